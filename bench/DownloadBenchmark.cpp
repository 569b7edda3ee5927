// The host's share of one whole update and of the device scans. A download
// through the worker (no-op sleeper, DriveBus, each transport on its lean
// seam and on the test double of sim/, a virtual drive that answers at once)
// is set against nine memcpy passes over the 196,608 bytes it moves. The
// scans (26 drive letters; 7 host adapters x 7 targets) are set against the
// INQUIRY answers of the drives they find, and run for growing numbers of
// drives or host adapters to show that the cost grows linearly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/LeanSeams.h"
#include "bench/Ratios.h"
#include "bench/Rigs.h"
#include "drive/Cdb.h"
#include "update/DownloadWorker.h"
#include "update/FirmwarePackage.h"

namespace fwu::bench {
namespace {

// One update through a fresh rig each time, so that a test double's records
// never grow from one update to the next; the set-up is not timed.
template <typename Rig>
void Download(benchmark::State& state) {
  NoSleep sleeper;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<Rig>();
    const bool ready = rig->Ready();
    WorkerParameter parameter;
    parameter.bus = &rig->Bus();
    parameter.package = &CarriedPackage();
    parameter.sleeper = &sleeper;
    const std::uint64_t before = AllocationCount();
    state.ResumeTiming();
    const std::uint32_t result = RunDownload(parameter, 0);
    state.PauseTiming();
    allocations += AllocationCount() - before;
    if (!ready || result != kWorkerSucceeded || rig->Drive().FlashCount() != 1) {
      state.SkipWithError("the download did not flash the drive");
    }
    rig.reset();
    state.ResumeTiming();
  }
  if (state.iterations() > 0) {
    state.counters["allocs/update"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
  }
}

struct SimPassThrough : SimRig {
  SimPassThrough() : SimRig(true) {}
};
struct SimAspi : SimRig {
  SimAspi() : SimRig(false) {}
};

void DownloadPassThrough(benchmark::State& state) { Download<PassThroughRig>(state); }
BENCHMARK(DownloadPassThrough)->Unit(benchmark::kMicrosecond);
void DownloadAspi(benchmark::State& state) { Download<AspiRig>(state); }
BENCHMARK(DownloadAspi)->Unit(benchmark::kMicrosecond);
void DownloadPassThroughSimDouble(benchmark::State& state) { Download<SimPassThrough>(state); }
BENCHMARK(DownloadPassThroughSimDouble)->Unit(benchmark::kMicrosecond);
void DownloadAspiSimDouble(benchmark::State& state) { Download<SimAspi>(state); }
BENCHMARK(DownloadAspiSimDouble)->Unit(benchmark::kMicrosecond);

// The floor of a download: its bytes moved nine times.
void NineMemcpy(benchmark::State& state) {
  std::vector<std::uint8_t> from(kImageSize, 0x5A);
  std::vector<std::uint8_t> to(kImageSize);
  for (auto _ : state) {
    for (int pass = 0; pass < 9; ++pass) {
      std::memcpy(to.data(), from.data(), kImageSize);
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(NineMemcpy)->Unit(benchmark::kMicrosecond);

const FloorPair kDownloadPassThrough("DownloadPassThrough", "NineMemcpy",
                                     "reported; under 1 ms per update");
const FloorPair kDownloadAspi("DownloadAspi", "NineMemcpy", "reported; under 1 ms per update");
const FloorPair kDownloadPassThroughSim("DownloadPassThroughSimDouble", "NineMemcpy",
                                        "reported; under 1 ms per update");
const FloorPair kDownloadAspiSim("DownloadAspiSimDouble", "NineMemcpy",
                                 "reported; under 1 ms per update");

// --- scans ------------------------------------------------------------------------

void ReportScan(benchmark::State& state, std::uint64_t allocationsBefore, int n) {
  state.SetComplexityN(n);
  if (state.iterations() == 0) return;
  state.counters["allocs/scan"] = static_cast<double>(AllocationCount() - allocationsBefore) /
                                  static_cast<double>(state.iterations());
}

// 26 letters, the first range(0) of them from E on with the supported drive.
void ScanLetters(benchmark::State& state) {
  const int drives = static_cast<int>(state.range(0));
  auto rig = std::make_unique<PassThroughRig>(drives);
  const std::uint64_t before = AllocationCount();
  for (auto _ : state) {
    if (rig->bus.ScanDevices().size() != static_cast<std::size_t>(drives)) {
      state.SkipWithError("the scan missed a drive");
    }
  }
  ReportScan(state, before, drives);
}
BENCHMARK(ScanLetters)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(22)->Complexity(benchmark::oN);

// range(0) host adapters of 7 targets, one drive at 0:0.
void ScanTargets(benchmark::State& state) {
  const int adapters = static_cast<int>(state.range(0));
  auto rig = std::make_unique<AspiRig>(adapters);
  const std::uint64_t before = AllocationCount();
  for (auto _ : state) {
    if (rig->bus->ScanDevices().size() != 1) state.SkipWithError("the scan missed the drive");
  }
  ReportScan(state, before, adapters * 7);
}
BENCHMARK(ScanTargets)->DenseRange(1, 7)->Complexity(benchmark::oN);

// The drive's own INQUIRY answer, the floor of a scan that finds one drive.
void DriveInquiry(benchmark::State& state) {
  sim::VirtualDrive drive(SupportedDrive());
  std::uint8_t cdb[6] = {op::kInquiry, 0, 0, 0, 0x2C, 0};
  std::uint8_t reply[256] = {};
  sim::ScsiRequest request;
  request.cdb = cdb;
  request.cdbLength = 6;
  request.direction = sim::ScsiDirection::In;
  request.data = reply;
  request.dataLength = 0x2C;
  for (auto _ : state) {
    sim::ScsiResult result;
    drive.Execute(request, &result);
    benchmark::DoNotOptimize(result.status);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(DriveInquiry);

const FloorPair kScanLetters("ScanLetters/1", "DriveInquiry", "reported; linear in drives");
const FloorPair kScanTargets("ScanTargets/7", "DriveInquiry", "reported; linear in targets");

}  // namespace
}  // namespace fwu::bench
