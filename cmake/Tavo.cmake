# Shared build helpers.

# Warnings for our own code only.
function(tavo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# tavo_library(<name> SOURCES ... [DEPS ...])
# One static library per folder; the folder is its public include root's child,
# so sources include "<folder>/<Header>.h" relative to the repository root.
function(tavo_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT A_SOURCES)
    # A folder whose code has not landed yet still gives a linkable target.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// no sources yet\n")
    set(A_SOURCES ${empty})
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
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

# Adds every direct subfolder of the current folder that has a CMakeLists.txt,
# so a new test or benchmark folder needs no edit of a shared file.
function(tavo_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
