// What one command costs on top of the drive's own answer, through each
// transport (ASPI, pass-through and the console program's SG_IO): TEST UNIT
// READY (no data) and an 8008h-byte SEND DIAGNOSTIC (the size of a block
// page), each set against a direct call of the virtual drive with the same
// request. The pass-through transport's per-request cost
// should be its 36,944-byte request block and nothing else, the ASPI
// transport's its one block of layer memory with the 8100h bounce buffer:
// every benchmark reports the C++ heap allocations per command (none
// expected) and the ASPI ones also the layer memory blocks per command (one).
// The SG_IO transport hands the kernel the caller's buffer and builds one
// sg_io_hdr on the stack: no copy, no allocation.
// The command carries the identity query page at the start of an 8008h-byte
// buffer: the drive takes its 8 listed bytes and answers good again and
// again, while the transports still move the whole buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/LeanSeams.h"
#include "bench/LeanSgIoSeams.h"
#include "bench/Ratios.h"
#include "bench/Rigs.h"
#include "drive/AlignedData.h"
#include "drive/Cdb.h"
#include "drive/CommandStatus.h"
#include "drive/linux/SgIoTransport.h"

namespace fwu::bench {
namespace {

constexpr std::uint16_t kBlockPageBytes = 0x8008;
constexpr std::uint8_t kIdentityPage[8] = {0x88, 0x00, 0x00, 0x04, 0x00, 0x40, 0x00, 0x00};

// An 8008h-byte buffer that starts with the identity query page.
std::vector<std::uint8_t> IdentityPageBuffer() {
  std::vector<std::uint8_t> page(kBlockPageBytes);
  std::memcpy(page.data(), kIdentityPage, sizeof kIdentityPage);
  return page;
}

// The counts of one benchmark's loop, per command.
template <typename Rig>
class PerCommand {
 public:
  explicit PerCommand(Rig& rig)
      : rig_(rig), allocations_(AllocationCount()), layerBlocks_(rig.LayerBlocks()) {}
  void Report(benchmark::State& state) const {
    const double commands = static_cast<double>(state.iterations());
    if (commands == 0) return;
    state.counters["allocs/cmd"] =
        static_cast<double>(AllocationCount() - allocations_) / commands;
    state.counters["layer blocks/cmd"] =
        static_cast<double>(rig_.LayerBlocks() - layerBlocks_) / commands;
  }

 private:
  Rig& rig_;
  std::uint64_t allocations_;
  std::uint64_t layerBlocks_;
};

// --- floors: the drive itself ------------------------------------------------

void DriveTestUnitReady(benchmark::State& state) {
  sim::VirtualDrive drive(SupportedDrive());
  std::uint8_t cdb[6] = {op::kTestUnitReady, 0, 0, 0, 0, 0};
  sim::ScsiRequest request;
  request.cdb = cdb;
  request.cdbLength = 6;
  for (auto _ : state) {
    sim::ScsiResult result;
    drive.Execute(request, &result);
    benchmark::DoNotOptimize(result.status);
  }
}
BENCHMARK(DriveTestUnitReady);

void DriveSendDiagnostic8008(benchmark::State& state) {
  auto drive = std::make_unique<sim::VirtualDrive>(SupportedDrive());
  std::vector<std::uint8_t> page = IdentityPageBuffer();
  std::uint8_t cdb[6] = {op::kSendDiagnostic, 0x00, 0, 0x00, sizeof kIdentityPage, 0};
  sim::ScsiRequest request;
  request.cdb = cdb;
  request.cdbLength = 6;
  request.direction = sim::ScsiDirection::Out;
  request.data = page.data();
  request.dataLength = kBlockPageBytes;
  for (auto _ : state) {
    sim::ScsiResult result;
    drive->Execute(request, &result);
    benchmark::DoNotOptimize(result.status);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(DriveSendDiagnostic8008);

// --- what the transports' contracts say one request costs ------------------------

// The pass-through transport: a cleared 36,944-byte request block, the data
// copied into its data area and back.
void PassThroughRequestBlock(benchmark::State& state) {
  const std::uint32_t length = static_cast<std::uint32_t>(state.range(0));
  auto block = std::make_unique<PassThroughBlock>();
  std::vector<std::uint8_t> data(kBlockPageBytes);
  for (auto _ : state) {
    std::memset(block.get(), 0, sizeof(PassThroughBlock));
    benchmark::ClobberMemory();
    if (length != 0) {
      std::memcpy(AlignedData(block->data), data.data(), length);
      benchmark::ClobberMemory();
      std::memcpy(data.data(), AlignedData(block->data), length);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(PassThroughRequestBlock)->Arg(0)->Arg(kBlockPageBytes);

void* volatile escaped = nullptr;

// The ASPI transport: one zeroed block of layer memory (request block and
// 8100h bounce buffer), the data copied into it and back, the block freed.
void AspiRequestBlock(benchmark::State& state) {
  const std::uint32_t length = static_cast<std::uint32_t>(state.range(0));
  std::vector<std::uint8_t> data(kBlockPageBytes);
  for (auto _ : state) {
    void* memory = std::calloc(1, sizeof(AspiAttemptBlock));
    // The block escapes, so that the compiler keeps the allocation.
    escaped = memory;
    if (memory == nullptr) {
      state.SkipWithError("no memory");
      break;
    }
    auto* block = static_cast<AspiAttemptBlock*>(memory);
    if (length != 0) {
      std::memcpy(block->bounce + 16, data.data(), length);
      benchmark::ClobberMemory();
      std::memcpy(data.data(), block->bounce + 16, length);
    }
    benchmark::ClobberMemory();
    std::free(memory);
  }
}
BENCHMARK(AspiRequestBlock)->Arg(0)->Arg(kBlockPageBytes);

// --- through the transports -----------------------------------------------------

template <typename Rig>
void TestUnitReadyThrough(benchmark::State& state) {
  auto rig = std::make_unique<Rig>();
  if (!rig->Ready()) {
    state.SkipWithError("no drive found");
    return;
  }
  DriveBus& bus = rig->Bus();
  const PerCommand<Rig> counts(*rig);
  for (auto _ : state) {
    if (!bus.TestUnitReady().Succeeded()) state.SkipWithError("TEST UNIT READY failed");
  }
  counts.Report(state);
}

template <typename Rig>
void SendDiagnosticThrough(benchmark::State& state) {
  auto rig = std::make_unique<Rig>();
  if (!rig->Ready()) {
    state.SkipWithError("no drive found");
    return;
  }
  DriveBus& bus = rig->Bus();
  // The identity query page in a buffer of a whole block page: the strict
  // drive accepts it, and the transport moves the 8008h bytes of a block.
  std::vector<std::uint8_t> page = IdentityPageBuffer();
  const PerCommand<Rig> counts(*rig);
  for (auto _ : state) {
    std::uint8_t cdb[6] = {op::kSendDiagnostic, 0x00, 0, 0x00, sizeof kIdentityPage, 0};
    if (!bus.ExecuteCdb6(cdb, 0, page.data(), kBlockPageBytes).Succeeded()) {
      state.SkipWithError("SEND DIAGNOSTIC failed");
    }
  }
  counts.Report(state);
}

struct LeanPassThrough : PassThroughRig {
  std::uint64_t LayerBlocks() const { return 0; }
};
struct LeanAspi : AspiRig {
  std::uint64_t LayerBlocks() const { return api->Allocations(); }
};

// The console program's road: the drive behind sr0 and sg0.
struct LeanSgIo {
  LeanSgIo() : drive(SupportedDrive()), devices(&drive), transport(devices, files) {}
  bool Ready() { return Select(bus); }
  DriveBus& Bus() { return bus; }
  std::uint64_t LayerBlocks() const { return 0; }

  sim::VirtualDrive drive;
  LeanScsiGenericApi devices;
  LeanFileTree files;
  SgIoTransport transport;
  DriveBus bus{transport};
};

void SgIoTestUnitReady(benchmark::State& state) { TestUnitReadyThrough<LeanSgIo>(state); }
BENCHMARK(SgIoTestUnitReady);

void SgIoSendDiagnostic8008(benchmark::State& state) { SendDiagnosticThrough<LeanSgIo>(state); }
BENCHMARK(SgIoSendDiagnostic8008);

void PassThroughTestUnitReady(benchmark::State& state) {
  TestUnitReadyThrough<LeanPassThrough>(state);
}
BENCHMARK(PassThroughTestUnitReady);

void PassThroughSendDiagnostic8008(benchmark::State& state) {
  SendDiagnosticThrough<LeanPassThrough>(state);
}
BENCHMARK(PassThroughSendDiagnostic8008);

void AspiTestUnitReady(benchmark::State& state) { TestUnitReadyThrough<LeanAspi>(state); }
BENCHMARK(AspiTestUnitReady);

void AspiSendDiagnostic8008(benchmark::State& state) { SendDiagnosticThrough<LeanAspi>(state); }
BENCHMARK(AspiSendDiagnostic8008);

const FloorPair kPassThroughReady("PassThroughTestUnitReady", "DriveTestUnitReady",
                                  "reported; no allocation");
const FloorPair kPassThroughBlock("PassThroughSendDiagnostic8008", "DriveSendDiagnostic8008",
                                  "reported; no allocation");
const FloorPair kSgIoReady("SgIoTestUnitReady", "DriveTestUnitReady", "reported; no allocation");
const FloorPair kSgIoBlock("SgIoSendDiagnostic8008", "DriveSendDiagnostic8008",
                           "reported; no allocation");
const FloorPair kAspiReady("AspiTestUnitReady", "DriveTestUnitReady", "reported");
const FloorPair kAspiBlock("AspiSendDiagnostic8008", "DriveSendDiagnostic8008", "reported");
// The same commands against what their request blocks alone cost: near 1
// when the block and the drive's answer are all a command costs.
const FloorPair kPassThroughReadyBlock("PassThroughTestUnitReady", "PassThroughRequestBlock/0",
                                       "near 1");
const FloorPair kPassThroughBlockBlock("PassThroughSendDiagnostic8008",
                                       "PassThroughRequestBlock/32776", "near 1");
const FloorPair kAspiReadyBlock("AspiTestUnitReady", "AspiRequestBlock/0", "near 1");
const FloorPair kAspiBlockBlock("AspiSendDiagnostic8008", "AspiRequestBlock/32776", "near 1");

}  // namespace
}  // namespace fwu::bench
