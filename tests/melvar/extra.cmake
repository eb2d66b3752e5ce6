# Reading accuracy on generated papers with known answers: a measuring
# program, run by hand (not a test), e.g. build/bin/reading_accuracy 40, or
# build/bin/reading_accuracy --batch 300 for the reading after alignment
# through the batch call.
if(TARGET Melvar AND TARGET sheetgen)
  add_executable(reading_accuracy ${CMAKE_CURRENT_SOURCE_DIR}/reading_accuracy.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/batch_accuracy.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/hard_scan_accuracy.cpp)
  target_link_libraries(reading_accuracy PRIVATE Melvar sheetgen)
  # Smoke run only: six papers through the batch call must run and read most
  # fields; the figures come from the full run by hand.
  add_test(NAME reading_accuracy_batch_smoke
           COMMAND reading_accuracy --batch 6 ${CMAKE_CURRENT_BINARY_DIR}/reading_accuracy_smoke --expect 0.8)
endif()
