# Test glue for cross-builds, whose programs run under an emulator.
#
# GoogleTest is built for the target from the sources Debian's googletest
# package ships (the host's libraries cannot be linked into target programs).
set(LUMO_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources built for the target")
if(NOT EXISTS ${LUMO_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${LUMO_GOOGLETEST_SOURCE_DIR} (scripts/bootstrap --windows)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# The sources define the GTest::gtest and GTest::gtest_main targets.
add_subdirectory(${LUMO_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Listing every case of a suite means one more start of the emulator per
# suite, and running each case on its own one start per case; under Wine a
# start costs seconds. Each suite therefore runs as one test (its cases still
# report one by one in the output), with the labels and environment the
# listing would have given its cases.
function(gtest_discover_tests target)
  cmake_parse_arguments(D "" "WORKING_DIRECTORY;DISCOVERY_TIMEOUT" "PROPERTIES" ${ARGN})
  add_test(NAME ${target} COMMAND ${target})
  if(D_WORKING_DIRECTORY)
    set_tests_properties(${target} PROPERTIES WORKING_DIRECTORY ${D_WORKING_DIRECTORY})
  endif()
  if(D_PROPERTIES)
    set_tests_properties(${target} PROPERTIES ${D_PROPERTIES})
  endif()
endfunction()
