# Reading accuracy on generated papers with known answers: a measuring
# program, run by hand (not a test), e.g. build/bin/reading_accuracy 40, or
# build/bin/reading_accuracy --batch 300 for the reading after alignment
# through the batch call.
if(TARGET Melvar AND TARGET sheetgen)
  add_executable(reading_accuracy ${CMAKE_CURRENT_SOURCE_DIR}/reading_accuracy.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/batch_accuracy.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/hard_scan_accuracy.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/degraded_accuracy.cpp)
  target_link_libraries(reading_accuracy PRIVATE MelvarCore sheetgen)
  # Smoke run only: six papers through the batch call must run and read most
  # fields; the figures come from the full run by hand.
  add_test(NAME reading_accuracy_batch_smoke
           COMMAND reading_accuracy --batch 6 ${CMAKE_CURRENT_BINARY_DIR}/reading_accuracy_smoke --expect 0.8)
  # Two-page papers: every page must be taken for its own page.
  add_test(NAME reading_accuracy_two_page_sample
           COMMAND reading_accuracy --batch 4 ${CMAKE_CURRENT_BINARY_DIR}/reading_accuracy_two_page --two-page
                   --expect 0.99)
  # Hard scans (grey copies, blur, dithering, shaded columns, 80 dpi): no
  # blank may come back as an answer, and the coarse scans must be refused.
  add_test(NAME reading_accuracy_hard_scans_sample
           COMMAND reading_accuracy --hard 2 ${CMAKE_CURRENT_BINARY_DIR}/reading_accuracy_hard --expect-clean)
  # The worst copies (copies of copies, 1-bit at a poor threshold, ordered and
  # error-diffusion dither, a dog-eared corner on dark backing, keystone):
  # every sheet must be identified and read, none refused, and none silent
  # (read as clean with a confident wrong value).
  add_test(NAME reading_accuracy_worst_copies_sample
           COMMAND reading_accuracy --degraded 2 ${CMAKE_CURRENT_BINARY_DIR}/reading_accuracy_degraded
                   --expect-read 1.0 --expect-no-silent)
endif()
