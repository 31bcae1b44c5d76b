# Google Benchmark for cross-builds: built for the target from Debian's source
# package, which scripts/bootstrap --windows fetches and unpacks (no binary
# package exists for the target, and the host's library cannot be linked).
set(LUMO_BENCHMARK_SOURCE_DIR /var/cache/lumo/benchmark CACHE PATH "Google Benchmark sources built for the target")
if(NOT EXISTS ${LUMO_BENCHMARK_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "Google Benchmark sources not found in ${LUMO_BENCHMARK_SOURCE_DIR} (scripts/bootstrap --windows)")
endif()
# Only the library: its own tests would need a second GoogleTest, and its
# -Werror is for its own CI, not for another compiler's new warnings.
set(BENCHMARK_ENABLE_TESTING OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_GTEST_TESTS OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_WERROR OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_INSTALL OFF CACHE BOOL "" FORCE)
set(BENCHMARK_INSTALL_DOCS OFF CACHE BOOL "" FORCE)
# Debian's sources read no version from git; "0.0.0" makes them take the one
# their project() names.
set(GIT_VERSION 0.0.0 CACHE STRING "" FORCE)
# The sources define the benchmark::benchmark and benchmark::benchmark_main targets.
add_subdirectory(${LUMO_BENCHMARK_SOURCE_DIR} ${CMAKE_BINARY_DIR}/benchmark EXCLUDE_FROM_ALL)
