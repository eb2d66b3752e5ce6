# The scan-data store keeps its databases in SQLite 3.
find_package(SQLite3 REQUIRED)
target_link_libraries(TovickObjects PUBLIC SQLite::SQLite3)
# The student matcher reads the marking server's JSON replies.
find_package(jsoncpp REQUIRED)
target_link_libraries(TovickObjects PUBLIC JsonCpp::JsonCpp)
