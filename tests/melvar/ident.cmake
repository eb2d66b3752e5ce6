# Page identification accuracy on generated, distorted sheets: a measuring
# program (melvar_ident_accuracy --count 200 --pages 4 for the full set), and
# small samples of it as tests so that CI stays fast.
#
# The first sample runs identification as the batch does, the second refuses
# hash answers, so feature matching and alignment must place every sheet.
# The third has written-answer pages that differ only by their question
# numbers: the page check after alignment must tell every one apart.
if(TARGET Melvar AND TARGET sheetgen)
  add_executable(melvar_ident_accuracy ${CMAKE_CURRENT_SOURCE_DIR}/ident_accuracy.cpp)
  target_link_libraries(melvar_ident_accuracy PRIVATE MelvarCore sheetgen Threads::Threads)
  add_test(NAME melvar_ident_accuracy_sample
           COMMAND melvar_ident_accuracy --count 10 --pages 2 --threads 2 --require 1.0)
  add_test(NAME melvar_ident_accuracy_features_sample
           COMMAND melvar_ident_accuracy --count 10 --pages 2 --threads 2 --refuse-hash 1 --require 1.0)
  # Dithered scans of lean print, and L-shaped location marks whose corner
  # square alone is recorded: most sheets must be aligned by their marks.
  add_test(NAME melvar_ident_accuracy_dithered_marks_sample
           COMMAND melvar_ident_accuracy --count 10 --pages 2 --threads 2 --dither 1 --print-black 80 --require 0.9
                   --require-marks 0.7)
  add_test(NAME melvar_ident_accuracy_l_marks_sample
           COMMAND melvar_ident_accuracy --count 10 --pages 2 --threads 2 --l-marks 1 --require 0.9
                   --require-marks 0.5)
  add_test(NAME melvar_ident_accuracy_alike_pages_sample
           COMMAND melvar_ident_accuracy --count 12 --pages 4 --same-heading 1 --threads 2 --require 1.0)
endif()
