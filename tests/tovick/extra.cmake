# The store tests read and seed the databases directly.
find_package(SQLite3 REQUIRED)
target_link_libraries(tovick_tests PRIVATE SQLite::SQLite3)

# A second process on one store, for the tests that kill it or run it beside
# another.
add_executable(store_child store_child.cpp)
target_link_libraries(store_child PRIVATE TovickCore)
add_dependencies(tovick_tests store_child)
target_compile_definitions(tovick_tests PRIVATE STORE_CHILD="$<TARGET_FILE:store_child>")
