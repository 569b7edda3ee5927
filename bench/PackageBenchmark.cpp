// How the worker's preparation of the send image compares with the least any
// preparation could cost: building and verifying the send image against one
// memcpy plus one plain byte sum over the same 196,608 bytes, measured in the
// same run. The ratio is printed at the end; it should stay at 3 or below.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "update/FirmwarePackage.h"

namespace {

void BuildAndVerify(benchmark::State& state) {
  const fwu::FirmwarePackage& package = fwu::CarriedPackage();
  std::vector<std::uint8_t> send(fwu::kSendImageSize);
  for (auto _ : state) {
    package.BuildSendImage(0, send.data());
    bool verified = package.VerifySendImage(0, send.data());
    benchmark::DoNotOptimize(verified);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fwu::kImageSize);
}
BENCHMARK(BuildAndVerify)->Name("BuildAndVerify");

void MemcpyAndSum(benchmark::State& state) {
  const std::uint8_t* image = fwu::CarriedPackage().Image(0);
  std::vector<std::uint8_t> send(fwu::kSendImageSize);
  for (auto _ : state) {
    std::memcpy(send.data(), image, fwu::kImageSize);
    benchmark::ClobberMemory();
    std::uint32_t sum = 0;
    for (std::uint32_t j = 0; j < fwu::kImageSize; ++j) sum += send[j];
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fwu::kImageSize);
}
BENCHMARK(MemcpyAndSum)->Name("MemcpyAndSum");

// Keeps the per-iteration time of each benchmark for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? 0.0 : found->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double work = reporter.Time("BuildAndVerify");
  const double baseline = reporter.Time("MemcpyAndSum");
  if (work > 0.0 && baseline > 0.0) {
    std::printf("build+verify / (memcpy+sum) = %.2f (aim: 3 or less)\n", work / baseline);
  }
  benchmark::Shutdown();
  return 0;
}
