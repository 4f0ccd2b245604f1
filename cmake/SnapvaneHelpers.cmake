# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of a folder belongs to its library: new modules only add
# files, never edit the build.
function(snapvane_glob out dir)
  file(GLOB _files CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per folder of tests, registered test by test.
#   snapvane_test_folder(NAME DIR [DISPLAY] LIBS...)
# DISPLAY marks tests that use the shared X server: they never run at the
# same time as each other.
function(snapvane_test_folder name dir)
  set(_libs ${ARGN})
  set(_props TIMEOUT 300)
  list(FIND _libs DISPLAY _i)
  if(NOT _i EQUAL -1)
    list(REMOVE_AT _libs ${_i})
    list(APPEND _props RESOURCE_LOCK display)
  endif()
  snapvane_glob(_srcs ${dir})
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${_libs} GTest::gtest GTest::gmock)
  # A folder may bring its own main (Qt tests need a QApplication).
  if(NOT EXISTS ${dir}/main.cpp)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    SNAPVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SNAPVANE_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    SNAPVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${_props})
endfunction()
