// How the worker's preparation of the send image compares with the least any
// preparation could cost: building and verifying the send image against one
// memcpy plus one plain byte sum over the same 196,608 bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/Ratios.h"
#include "update/FirmwarePackage.h"

namespace fwu::bench {
namespace {

void BuildAndVerify(benchmark::State& state) {
  const FirmwarePackage& package = CarriedPackage();
  std::vector<std::uint8_t> send(kSendImageSize);
  for (auto _ : state) {
    package.BuildSendImage(0, send.data());
    bool verified = package.VerifySendImage(0, send.data());
    benchmark::DoNotOptimize(verified);
    benchmark::ClobberMemory();
    if (!verified) state.SkipWithError("the carried package does not verify");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BuildAndVerify);

void BuildSendImage(benchmark::State& state) {
  const FirmwarePackage& package = CarriedPackage();
  std::vector<std::uint8_t> send(kSendImageSize);
  for (auto _ : state) {
    package.BuildSendImage(0, send.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BuildSendImage);

void VerifySendImage(benchmark::State& state) {
  const FirmwarePackage& package = CarriedPackage();
  std::vector<std::uint8_t> send(kSendImageSize);
  package.BuildSendImage(0, send.data());
  for (auto _ : state) {
    bool verified = package.VerifySendImage(0, send.data());
    benchmark::DoNotOptimize(verified);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(VerifySendImage);

// The floor: the same bytes copied once and summed once.
void MemcpyAndSum(benchmark::State& state) {
  const std::uint8_t* image = CarriedPackage().Image(0);
  std::vector<std::uint8_t> send(kSendImageSize);
  for (auto _ : state) {
    std::memcpy(send.data(), image, kImageSize);
    benchmark::ClobberMemory();
    std::uint32_t sum = 0;
    for (std::uint32_t j = 0; j < kImageSize; ++j) sum += send[j];
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(MemcpyAndSum);

// Reported only: the update waits 127.5 s for the drive, so a few tens of
// microseconds here buy nothing.
const FloorPair kBuildAndVerify("BuildAndVerify", "MemcpyAndSum", "reported; no target");

}  // namespace
}  // namespace fwu::bench
