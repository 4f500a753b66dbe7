# The core and its tests on the fakes, with nothing of Qt or SDL: the build that proves the
# core portable (cross-built for Windows and run under Wine by scripts/test-windows).
# GoogleTest comes from its sources (Debian's googletest package): no prebuilt library
# exists for the target.
if(NOT QELVO_BUILD_TESTS)
  return()
endif()

set(QELVO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
if(NOT EXISTS ${QELVO_GTEST_SOURCE}/googletest/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${QELVO_GTEST_SOURCE}: install the googletest package "
                      "or set QELVO_GTEST_SOURCE")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QELVO_GTEST_SOURCE}/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Our warning flags are for our code.
set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS "")

enable_testing()
add_subdirectory(tests)
