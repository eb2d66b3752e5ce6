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

# Sets out to TRUE when target links Qt's GUI module or the scanner layer
# (SANE's backends), directly or through the suite's own libraries
# (generator expressions are not followed).
function(orvo_links_system_keepers target out)
  set(${out} FALSE PARENT_SCOPE)
  set(pending ${target})
  set(seen "")
  while(pending)
    list(POP_FRONT pending current)
    # Qt's imported targets are known only in the folders that found Qt.
    if(current STREQUAL "Qt5::Gui" OR current STREQUAL "Qt5::Widgets" OR current STREQUAL "platform_twain")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(imported ${current} IMPORTED)
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      if(link AND NOT link MATCHES "^\\$<" AND NOT link MATCHES "-NOTFOUND$")
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
endfunction()

# Adds the default options to every program defined in dir and below. The
# sanitizers read them from the program itself (a definition in a library
# does not count), so each executable compiles them. Programs with Qt's GUI
# or the scanner layer trace allocations through the system's libraries, so
# that the leak suppressions of what Qt and SANE's backends keep see who made
# them; the others keep the fast tracing (the engine allocates a lot).
function(orvo_sanitize_programs dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizeroptions.cpp)
      orvo_links_system_keepers(${target} keepers)
      if(keepers)
        target_compile_definitions(${target} PRIVATE ORVO_SANITIZE_TRACE_SYSTEM_LIBRARIES)
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    orvo_sanitize_programs(${subdir})
  endforeach()
endfunction()
