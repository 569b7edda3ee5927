// The benchmark program: runs the registered benchmarks with the console
// output of Google Benchmark, then prints every figure against its floor.
// With --smoke every benchmark runs once (the test suite's check that they
// still build and run; the figures of a smoke run mean nothing).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/Ratios.h"

namespace fwu::bench {

std::vector<Ratio>& Ratios() {
  static std::vector<Ratio> ratios;
  return ratios;
}

namespace {

// Keeps the fastest per-iteration time of each benchmark over its
// repetitions: the least disturbed measurement on a shared machine.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) ++errors_;
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      const std::string name = run.run_name.str();
      const auto found = seconds_.find(name);
      if (found == seconds_.end() || seconds < found->second) seconds_[name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  int Errors() const { return errors_; }
  double Time(const std::string& name) const {
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? 0.0 : found->second;
  }

 private:
  std::map<std::string, double> seconds_;
  int errors_ = 0;
};

}  // namespace
}  // namespace fwu::bench

int main(int argc, char** argv) {
  // --smoke is ours; the rest belongs to Google Benchmark.
  bool smoke = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  static char minTime[] = "--benchmark_min_time=0";
  if (smoke) args.push_back(minTime);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  fwu::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-44s %-30s %9s  %s\n", "figure", "floor", "ratio",
              smoke ? "aim (a smoke run: the figures mean nothing)" : "aim");
  for (const fwu::bench::Ratio& ratio : fwu::bench::Ratios()) {
    const double work = reporter.Time(ratio.work);
    const double floor = reporter.Time(ratio.floor);
    if (work <= 0.0 || floor <= 0.0) continue;
    std::printf("%-44s %-30s %9.2f  %s\n", ratio.work.c_str(), ratio.floor.c_str(), work / floor,
                ratio.aim.c_str());
  }
  benchmark::Shutdown();
  // A benchmark that could not do its work (a failed command, a drive that
  // was not flashed) fails the run, so the smoke test notices it.
  if (reporter.Errors() != 0) {
    std::printf("%d benchmark(s) failed\n", reporter.Errors());
    return 1;
  }
  return 0;
}
