# Shared build helpers.

# Warnings for our own code only.
function(tavo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# tavo_library(<name> SOURCES ... [PUBLIC ...] [PRIVATE ...] [DEPS ...])
# One static library per folder; the repository root is every library's include root, so
# sources include "<folder>/<Header>.h". PUBLIC: what the library's own headers need; PRIVATE:
# what only its sources use. DEPS is the same as PUBLIC.
function(tavo_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC;PRIVATE" ${ARGN})
  if(NOT A_SOURCES)
    message(FATAL_ERROR "tavo_library(${name}): no SOURCES")
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_DEPS OR A_PUBLIC)
    target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_PUBLIC})
  endif()
  if(A_PRIVATE)
    target_link_libraries(${name} PRIVATE ${A_PRIVATE})
  endif()
  tavo_warnings(${name})
endfunction()

# tavo_test(<name> SOURCES ... [DEPS ...] [ENV ...] [TIMEOUT s])
# A GoogleTest executable registered with ctest; widgets run offscreen and the
# program folder, settings and traces stay inside the build tree.
function(tavo_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock tavo_testsupport)
  tavo_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};TAVO_BINARY_DIR=${PROJECT_BINARY_DIR};TAVO_PROGRAM_DIR=${TAVO_PROGRAM_DIR};${A_ENV}")
endfunction()

# tavo_program_part(<target>...)
# Marks targets that put a file into the program folder (${TAVO_PROGRAM_DIR}) without being a
# program built there, such as a custom target that makes a data file.
function(tavo_program_part)
  foreach(target IN LISTS ARGN)
    set_property(TARGET ${target} PROPERTY TAVO_PROGRAM_PART TRUE)
  endforeach()
endfunction()

# Every target under `dir` (and its subfolders).
function(_tavo_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _tavo_targets_under(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The aggregate target `program_folder`: every program whose RUNTIME_OUTPUT_DIRECTORY is the
# program folder and every target marked with tavo_program_part, so whatever joins the folder
# later is built by it too. Called once the product folders are added.
function(tavo_program_folder_target)
  add_custom_target(program_folder)
  _tavo_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(out ${target} RUNTIME_OUTPUT_DIRECTORY)
    get_target_property(part ${target} TAVO_PROGRAM_PART)
    if(part OR (type STREQUAL "EXECUTABLE" AND out STREQUAL TAVO_PROGRAM_DIR))
      add_dependencies(program_folder ${target})
    endif()
  endforeach()
endfunction()
