# Page identification accuracy on generated, distorted sheets: a measuring
# program (melvar_ident_accuracy --count 200 --pages 4 for the full set), and
# small samples of it as tests so that CI stays fast.
#
# The first sample runs identification as the batch does. Its floor is a
# guard against breakage, not the target: on two-page templates the hash
# stage takes a written page for the first page on some sheets (70 % on this
# sample). The second refuses hash answers, so feature matching and
# alignment must place every sheet.
if(TARGET Melvar AND TARGET sheetgen)
  add_executable(melvar_ident_accuracy ${CMAKE_CURRENT_SOURCE_DIR}/ident_accuracy.cpp)
  target_link_libraries(melvar_ident_accuracy PRIVATE Melvar sheetgen Threads::Threads)
  add_test(NAME melvar_ident_accuracy_sample
           COMMAND melvar_ident_accuracy --count 10 --pages 2 --threads 2 --require 0.6)
  add_test(NAME melvar_ident_accuracy_features_sample
           COMMAND melvar_ident_accuracy --count 10 --pages 2 --threads 2 --refuse-hash 1 --require 1.0)
endif()
