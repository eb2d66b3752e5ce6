# Page identification accuracy on generated, distorted sheets: a measuring
# program (melvar_ident_accuracy --count 200 for the full set), and a small
# sample of it as a test so that CI stays fast.
if(TARGET Melvar AND TARGET sheetgen)
  add_executable(melvar_ident_accuracy ${CMAKE_CURRENT_SOURCE_DIR}/ident_accuracy.cpp)
  target_link_libraries(melvar_ident_accuracy PRIVATE Melvar sheetgen Threads::Threads)
  add_test(NAME melvar_ident_accuracy_sample
           COMMAND melvar_ident_accuracy --count 10 --pages 2 --threads 2 --require 0.9)
endif()
