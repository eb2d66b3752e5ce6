# -DORVO_SANITIZE=ON: the whole suite built with AddressSanitizer and UBSan,
# in a build folder of its own (for instance build-asan). Every program gets
# the sanitizers' default options compiled in (sanitizeroptions.cpp), so the
# tests, the children they start and the programs run by hand report the
# same way without any environment: the first fault ends the process with
# its report.
set(ORVO_SANITIZE_COMPILE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer)
set(ORVO_SANITIZE_LINK_FLAGS -fsanitize=address,undefined)

function(orvo_sanitize_flags)
  add_compile_options(${ORVO_SANITIZE_COMPILE_FLAGS})
  add_link_options(${ORVO_SANITIZE_LINK_FLAGS})
endfunction()

# Adds the default options to every program defined in dir and below. The
# sanitizers read them from the program itself (a definition in a library
# does not count), so each executable compiles them.
function(orvo_sanitize_programs dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizeroptions.cpp)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    orvo_sanitize_programs(${subdir})
  endforeach()
endfunction()
