# Reading accuracy on generated papers with known answers: a measuring
# program, run by hand (not a test), e.g. build/bin/reading_accuracy 40.
if(TARGET Melvar AND TARGET sheetgen)
  add_executable(reading_accuracy ${CMAKE_CURRENT_SOURCE_DIR}/reading_accuracy.cpp)
  target_link_libraries(reading_accuracy PRIVATE Melvar sheetgen)
endif()
