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
