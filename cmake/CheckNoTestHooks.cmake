# Looks for the test hooks in compiled files: the names of their variables and their
# messages. Two ways to run it:
#
#   cmake -DFILES="a;b" -P CheckNoTestHooks.cmake
#     fails when any of the files carries a hook (make build runs it on the program).
#
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DMAKE_PROGRAM=ninja -DC_COMPILER=... -DCXX_COMPILER=...
#         -DHOOKED="a,b,c" -P CheckNoTestHooks.cmake
#     configures SOURCE_DIR (Ninja) with the defaults a packager gets (a Release build, no options)
#     into BINARY_DIR, checks that the options there leave the hooks out, compiles only the
#     sources that hold the hooks and checks their objects; HOOKED are the same objects of a
#     build with the hooks, which must show them, so the check is known to see what it looks
#     for.

cmake_minimum_required(VERSION 3.25)

set(hook_pattern "VL_TEST_DRIVER|VL_PERIODS|VL_PUBLIC_PROBES|Test driver listening|Periods overridden|Public probes overridden")

function(hooks_in file out)
  file(STRINGS "${file}" found REGEX "${hook_pattern}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(require_clean)
  set(failed FALSE)
  foreach(file ${ARGN})
    if(NOT EXISTS "${file}")
      message(SEND_ERROR "missing: ${file}")
      set(failed TRUE)
      continue()
    endif()
    hooks_in("${file}" found)
    if(found)
      list(JOIN found "\n    " lines)
      message(SEND_ERROR "${file} carries test hooks:\n    ${lines}")
      set(failed TRUE)
    endif()
  endforeach()
  if(failed)
    message(FATAL_ERROR "test hooks found")
  endif()
endfunction()

if(DEFINED FILES)
  require_clean(${FILES})
  message(STATUS "no test hooks in ${FILES}")
  return()
endif()

foreach(var SOURCE_DIR BINARY_DIR MAKE_PROGRAM CXX_COMPILER C_COMPILER HOOKED)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

string(REPLACE "," ";" HOOKED "${HOOKED}")
# The control: the hooked objects show what the check looks for.
foreach(object ${HOOKED})
  hooks_in("${object}" found)
  if(NOT found)
    message(FATAL_ERROR "${object} is built with the hooks but the check finds none")
  endif()
endforeach()

# Only the build type, and what the machine needs, is given: every option that bears on the
# hooks takes its default. The pages are left out (VL_UI only chooses whether they are
# embedded; their API base is still decided and checked below), so npm does not run here.
file(REMOVE "${BINARY_DIR}/CMakeCache.txt")
set(configure ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${BINARY_DIR}" -G Ninja
  "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_COMPILER=${C_COMPILER}"
  "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" -DVL_UI=OFF)
execute_process(COMMAND ${configure} RESULT_VARIABLE result OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring a default build failed:\n${output}")
endif()

file(STRINGS "${BINARY_DIR}/CMakeCache.txt" options REGEX "^VL_TEST(S|_HOOKS):BOOL=")
foreach(option ${options})
  if(NOT option MATCHES "=OFF$")
    message(FATAL_ERROR "a default build has ${option}")
  endif()
endforeach()
list(LENGTH options count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "VL_TESTS and VL_TEST_HOOKS not both in the cache: ${options}")
endif()
file(READ "${BINARY_DIR}/ui/page_api_base.txt" page_base)
string(STRIP "${page_base}" page_base)
if(page_base)
  message(FATAL_ERROR "a default build's pages send their requests to ${page_base}")
endif()

# The objects of the sources that hold the hooks, by their file names.
set(hook_sources periods.cpp settings.cpp test_driver.cpp)
execute_process(COMMAND ${MAKE_PROGRAM} -C "${BINARY_DIR}" -t targets all
  OUTPUT_VARIABLE targets RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "listing the targets of ${BINARY_DIR} failed")
endif()
string(REPLACE "\n" ";" targets "${targets}")
set(objects "")
foreach(line ${targets})
  if(line MATCHES "^([^:]*/(vl_state|vl_auth_network|vl_app_shell)\\.dir/(.*/)?([a-z_]+\\.cpp)\\.o):")
    if(CMAKE_MATCH_4 IN_LIST hook_sources)
      list(APPEND objects "${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES objects)
list(LENGTH objects count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "expected the three objects of ${hook_sources}, found: ${objects}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${BINARY_DIR}" --target ${objects}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "compiling the hook sources failed:\n${output}")
endif()
list(TRANSFORM objects PREPEND "${BINARY_DIR}/")
require_clean(${objects})
message(STATUS "a default build leaves out the test hooks")
