# Host-only micro benchmarks of the update engine (Google Benchmark); run
# <build>/benchmarks by hand. Not part of the test suite: timings vary by machine.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  file(GLOB FWU_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  add_executable(benchmarks ${FWU_BENCH_SOURCES})
  target_link_libraries(benchmarks PRIVATE fwu_update benchmark::benchmark)
else()
  message(STATUS "Google Benchmark not found: no benchmarks target")
endif()
