# The store tests read and seed the databases directly.
find_package(SQLite3 REQUIRED)
target_link_libraries(tovick_tests PRIVATE SQLite::SQLite3)
