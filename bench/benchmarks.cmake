# Host-only benchmarks of the update engine and the drive transports (Google
# Benchmark), each figure printed against a floor measured in the same run;
# scripts/bench runs them and scripts/size-report measures the shipped .exe.
# The CTest test benchmarks_smoke (label "bench") runs every benchmark once,
# so the suite notices when one stops building or running; it judges no
# timing.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  file(GLOB FWU_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  add_executable(benchmarks ${FWU_BENCH_SOURCES})
  target_link_libraries(benchmarks PRIVATE fwu_sim fwu_core benchmark::benchmark
                        Threads::Threads)
  # The SG_IO transport's rows (cli/console.cmake builds it).
  target_link_libraries(benchmarks PRIVATE fwu_sgio)
  add_test(NAME benchmarks_smoke COMMAND benchmarks --smoke --benchmark_color=false)
  set_tests_properties(benchmarks_smoke PROPERTIES LABELS bench TIMEOUT 300)
else()
  message(STATUS "Google Benchmark not found: no benchmarks target")
endif()
