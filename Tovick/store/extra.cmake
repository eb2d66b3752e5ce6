# The scan-data store keeps its databases in SQLite 3.
find_package(SQLite3 REQUIRED)
target_link_libraries(Tovick PRIVATE SQLite::SQLite3)
