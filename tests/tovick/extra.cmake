# The store tests read and seed the databases directly.
find_package(SQLite3 REQUIRED)
target_link_libraries(tovick_tests PRIVATE SQLite::SQLite3)

# A second process on one store, for the tests that kill it or run it beside
# another.
add_executable(store_child store_child.cpp)
target_link_libraries(store_child PRIVATE TovickCore)
add_dependencies(tovick_tests store_child)
target_compile_definitions(tovick_tests PRIVATE STORE_CHILD="$<TARGET_FILE:store_child>")

# A teacher's fixes in a process that the fix crash test kills.
add_executable(fix_child fix_child.cpp)
target_link_libraries(fix_child PRIVATE TovickCore)
add_dependencies(tovick_tests fix_child)
target_compile_definitions(tovick_tests PRIVATE FIX_CHILD="$<TARGET_FILE:fix_child>")

# The worker and message cases under AddressSanitizer (and its leak check):
# the few sources they exercise, built instrumented into one test program,
# run as one CTest test.
set(ASAN_FLAGS -fsanitize=address -fno-omit-frame-pointer)
add_executable(lifetime_asan_tests
  ${PROJECT_SOURCE_DIR}/platform/src/messages.cpp
  ${PROJECT_SOURCE_DIR}/platform/src/system.cpp
  ${PROJECT_SOURCE_DIR}/Tovick/pipeline/iservice.cpp
  ${PROJECT_SOURCE_DIR}/Tovick/pipeline/librarythreads.cpp
  ${PROJECT_SOURCE_DIR}/Tovick/store/storelog.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/messages_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/iservice_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/windowmessages_test.cpp)
target_include_directories(lifetime_asan_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/platform/include ${PROJECT_SOURCE_DIR}/Tovick ${PROJECT_SOURCE_DIR}/Tovick/include
  ${PROJECT_SOURCE_DIR}/Melvar/include)
target_compile_options(lifetime_asan_tests PRIVATE ${ASAN_FLAGS})
target_link_options(lifetime_asan_tests PRIVATE ${ASAN_FLAGS})
target_link_libraries(lifetime_asan_tests PRIVATE GTest::gtest GTest::gtest_main Threads::Threads rt suite_private_files
  test_headers)
add_test(NAME lifetime_asan_tests COMMAND lifetime_asan_tests)
set_tests_properties(lifetime_asan_tests PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0")

# libTovick.so shows exactly what its public headers mark TOVICK_API.
add_test(NAME tovick_exports
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/check_exports.sh $<TARGET_FILE:Tovick>
    ${PROJECT_SOURCE_DIR}/Tovick/include TOVICK_API)

# The store bench: a program, run by hand (not a test).
add_executable(store_bench store_bench.cpp)
target_link_libraries(store_bench PRIVATE TovickCore)

# The download bench: a program, run by hand (not a test).
add_executable(download_bench download_bench.cpp)
target_link_libraries(download_bench PRIVATE TovickCore standin_server)

# The road (recognition with upload on) in a process that the road crash
# test kills.
add_executable(roadkill_child roadkill_child.cpp)
target_link_libraries(roadkill_child PRIVATE TovickCore sheetgen standin_server)
target_include_directories(roadkill_child PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
add_dependencies(tovick_tests roadkill_child)
target_compile_definitions(tovick_tests PRIVATE ROADKILL_CHILD="$<TARGET_FILE:roadkill_child>")

# A client process that ends right after stopping a scanner batch.
add_executable(scanexit_child scanexit_child.cpp)
target_link_libraries(scanexit_child PRIVATE TovickCore sheetgen standin_server)
target_include_directories(scanexit_child PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
add_dependencies(tovick_tests scanexit_child)
target_compile_definitions(tovick_tests PRIVATE SCANEXIT_CHILD="$<TARGET_FILE:scanexit_child>")

# A client that picks scanner mode and ends, with a scanner library that
# forwards to the system's libsane and holds static data as C++ backends do.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SANE_FOR_TESTS REQUIRED sane-backends)
pkg_get_variable(SANE_TESTS_LIBDIR sane-backends libdir)
add_library(backendlikesane SHARED backendlikesane.cpp)
target_include_directories(backendlikesane PRIVATE ${SANE_FOR_TESTS_INCLUDE_DIRS})
target_compile_definitions(backendlikesane PRIVATE SYSTEM_SANE_LIBRARY="${SANE_TESTS_LIBDIR}/libsane.so.1")
target_link_libraries(backendlikesane PRIVATE ${CMAKE_DL_LIBS})
add_executable(scannerexit_child scannerexit_child.cpp)
target_link_libraries(scannerexit_child PRIVATE TovickCore)
target_include_directories(scannerexit_child PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
add_dependencies(tovick_tests scannerexit_child backendlikesane)
target_compile_definitions(tovick_tests PRIVATE SCANNEREXIT_CHILD="$<TARGET_FILE:scannerexit_child>"
  BACKENDLIKE_SANE="$<TARGET_FILE:backendlikesane>")

# The store's result codes and its hostile-input cases under AddressSanitizer
# and UBSan (every enum load checked): the logic library's sources built
# instrumented into one test program with the tests that exercise them.
# The library's imported dependencies are known in its own folder only.
if(NOT TARGET JsonCpp::JsonCpp)
  find_package(jsoncpp REQUIRED)
endif()
find_package(CURL REQUIRED)
find_package(OpenCV 4 REQUIRED COMPONENTS core imgcodecs)
get_target_property(TOVICK_SANITIZED_SOURCES TovickObjects SOURCES)
get_target_property(TOVICK_SQLITE_SOURCES TovickSqlite SOURCES)
list(APPEND TOVICK_SANITIZED_SOURCES ${TOVICK_SQLITE_SOURCES})
get_target_property(TOVICK_SANITIZED_LIBS TovickObjects LINK_LIBRARIES)
list(REMOVE_ITEM TOVICK_SANITIZED_LIBS TovickSqlite)
set(STORE_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_executable(store_sanitized_tests ${TOVICK_SANITIZED_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/storeresultcodes_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/storefaults_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/storeexports_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/cppsqlite3_test.cpp)
target_include_directories(store_sanitized_tests PRIVATE ${PROJECT_SOURCE_DIR}/Tovick)
target_compile_definitions(store_sanitized_tests PRIVATE TOVICK_BUILDING)
target_compile_options(store_sanitized_tests PRIVATE ${STORE_SANITIZE_FLAGS})
target_link_options(store_sanitized_tests PRIVATE ${STORE_SANITIZE_FLAGS})
target_link_libraries(store_sanitized_tests PRIVATE ${TOVICK_SANITIZED_LIBS} SQLite::SQLite3 GTest::gtest
  GTest::gtest_main)
add_test(NAME store_sanitized_tests COMMAND store_sanitized_tests)
set_tests_properties(store_sanitized_tests PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
