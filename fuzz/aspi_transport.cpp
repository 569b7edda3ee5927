// Fuzz target: the ASPI transport against a layer whose every answer comes
// from the input: the host adapter count (8 and more included), each host
// adapter inquiry, and for each execute request the returned status, the
// request, host adapter and target status, the sense bytes, how many data
// bytes come back, and whether the request ends at once, after some polls, or
// stays with the layer (an abort honoured or not) until later polls let it go.
// Commands come from the input too: any CDB length, any data length, a null
// buffer. Properties, beyond no crash: no byte is written outside a caller's
// buffer (each is a heap block of exactly its length); the layer never writes
// into memory the transport has given back; no second request reaches a
// device the layer still holds one for; at most seven attempts a command;
// success only when the layer's last attempt said so; the kept sense is the
// sense of the last attempt the layer finished in time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "drive/AspiTransport.h"
#include "drive/CommandStatus.h"
#include "drive/UnitAttentionRetry.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTransport.h"
#include "platform/AspiApi.h"
#include "sim/ScriptedSystem.h"
#include "app/AspiMessages.h"

namespace {

using namespace fwu;

class FuzzLayer : public AspiApi {
 public:
  explicit FuzzLayer(fuzz::FuzzInput& input) : input_(input) {}
  ~FuzzLayer() override {
    for (void* block : live_) std::free(block);
  }

  // What the last execute request of a command did.
  int executes = 0;
  bool lastFinishedInTime = false;
  std::uint8_t lastStatus = 0;
  std::uint8_t lastSense[aspi::kSenseLen] = {};

  // The layer lets go of everything it still holds, writing its answers
  // into the blocks as a late layer does.
  void FinishAll() {
    while (!held_.empty()) Finish(held_.begin()->first, aspi::kSsComp);
  }

  std::uint32_t GetSystemDirectory(char* buffer, std::uint32_t size) override {
    std::snprintf(buffer, size, "C:\\WINDOWS\\SYSTEM");
    return 17;
  }
  LibraryHandle LoadLibrary(const char*) override { return static_cast<LibraryHandle>(1); }
  void FreeLibrary(LibraryHandle) override {}
  EntryPoint GetEntryPoint(LibraryHandle, const char*) override {
    return static_cast<EntryPoint>(1);
  }
  std::uint32_t CallSupportInfo(EntryPoint) override {
    return 0x0100u | (input_.Byte() % 10);  // SS_COMP and up to 9 adapters
  }
  std::uint32_t CallSendCommand(EntryPoint, void* requestBlock) override {
    auto* header = static_cast<aspi::SRB_Header*>(requestBlock);
    switch (header->SRB_Cmd) {
      case aspi::kScHaInquiry: {
        auto* inquiry = static_cast<aspi::SRB_HAInquiry*>(requestBlock);
        inquiry->HA_SCSI_ID = input_.Byte() % 9;
        inquiry->SRB_Status = (input_.Byte() & 3) != 0 ? aspi::kSsComp : input_.Byte();
        return inquiry->SRB_Status;
      }
      case aspi::kScExecScsiCmd:
        return Execute(static_cast<aspi::SRB_ExecSCSICmd*>(requestBlock));
      case aspi::kScAbortSrb: {
        auto* abort = static_cast<aspi::SRB_Abort*>(requestBlock);
        auto* target = static_cast<aspi::SRB_ExecSCSICmd*>(Resolve(abort->SRB_ToAbort));
        // The transport has read the request's answer before it aborts.
        if (target == current_) lastFinishedInTime = false;
        if (target == current_) current_ = nullptr;
        if (target != nullptr && held_.count(target) != 0 && (input_.Byte() & 1) != 0) {
          Finish(target, status::kAborted);
        }
        return aspi::kSsComp;
      }
      default:
        std::abort();
    }
  }
  aspi::LayerAddress AddressOf(void* pointer) override {
    addresses_.push_back(pointer);
    return static_cast<aspi::LayerAddress>(addresses_.size());
  }
  aspi::LayerAddress AddressOf(EventHandle event) override {
    return static_cast<aspi::LayerAddress>(event);
  }
  EventHandle CreateEvent() override {
    if (input_.Byte() == 0xEE) return EventHandle::Null;
    events_[nextEvent_] = false;
    return static_cast<EventHandle>(nextEvent_++);
  }
  bool PollEvent(EventHandle event) override {
    const auto id = static_cast<std::uint32_t>(event);
    if (events_.count(id) == 0) std::abort();  // a closed or unknown event
    for (auto& [block, left] : held_) {
      if (block->SRB_PostProc == id && --left.polls == 0) {
        Finish(block, aspi::kSsComp);
        break;
      }
    }
    const bool signalled = events_[id];
    events_[id] = false;
    return signalled;
  }
  void ResetEvent(EventHandle event) override { events_[static_cast<std::uint32_t>(event)] = false; }
  void CloseEvent(EventHandle event) override {
    if (events_.erase(static_cast<std::uint32_t>(event)) != 1) std::abort();
  }
  void* AllocateZeroed(std::uint32_t size) override {
    if (input_.Byte() == 0xEF) return nullptr;
    void* block = std::calloc(1, size);
    live_.insert(block);
    sizes_[block] = size;
    return block;
  }
  void ReleaseMemory(void* memory) override {
    for (const auto& [block, left] : held_) {
      if (static_cast<void*>(block) == memory) std::abort();  // the layer still holds it
    }
    if (live_.erase(memory) != 1) std::abort();
    sizes_.erase(memory);
    std::free(memory);
  }
  std::int64_t CalendarSeconds() override { return ++clock_; }
  void PumpOneMessage() override {}

 private:
  struct Held {
    int polls;
    std::uint8_t answer[3 + aspi::kSenseLen];
  };

  void* Resolve(aspi::LayerAddress address) const {
    return address >= 1 && address <= addresses_.size() ? addresses_[address - 1] : nullptr;
  }

  std::uint32_t Execute(aspi::SRB_ExecSCSICmd* srb) {
    ++executes;
    lastFinishedInTime = false;
    current_ = srb;
    // One request per device at a time.
    for (const auto& [block, left] : held_) {
      if (block->SRB_HaId == srb->SRB_HaId && block->SRB_Target == srb->SRB_Target) std::abort();
    }
    if (srb->SRB_HaId >= kAspiMaxHostAdapters || srb->SRB_Target >= kAspiMaxTargets) std::abort();
    auto* data = static_cast<std::uint8_t*>(Resolve(srb->SRB_BufPointer));
    if (srb->SRB_BufLen > 0 && (data == nullptr || !InsideLive(data, srb->SRB_BufLen))) {
      std::abort();
    }
    // The data that comes back, then the way the request ends.
    const std::uint32_t back = input_.Word() % (srb->SRB_BufLen + 1);
    input_.Bytes(data, back);
    Held held{};
    input_.Bytes(held.answer, sizeof held.answer);
    const std::uint8_t mode = input_.Byte() % 4;
    if (mode == 0) {
      Write(srb, held.answer);
      return srb->SRB_Status;
    }
    held.polls = mode == 1 ? 1 + input_.Byte() % 8 : 100000;  // 100000: past any wait
    held_[srb] = held;
    return aspi::kSsPending;
  }

  // A finished request never reads as pending.
  void Write(aspi::SRB_ExecSCSICmd* srb, const std::uint8_t* answer) {
    srb->SRB_Status = answer[0] == aspi::kSsPending ? aspi::kSsComp : answer[0];
    srb->SRB_HaStat = answer[1];
    srb->SRB_TargStat = answer[2];
    std::memcpy(srb->SenseArea, answer + 3, aspi::kSenseLen);
    if (srb != current_) return;
    lastFinishedInTime = true;
    lastStatus = srb->SRB_Status;
    std::memcpy(lastSense, answer + 3, aspi::kSenseLen);
  }

  void Finish(aspi::SRB_ExecSCSICmd* srb, std::uint8_t statusOverride) {
    if (!InsideLive(reinterpret_cast<std::uint8_t*>(srb), sizeof *srb)) std::abort();
    Held held = held_[srb];
    held_.erase(srb);
    if (statusOverride != aspi::kSsComp) held.answer[0] = statusOverride;
    Write(srb, held.answer);
    events_[srb->SRB_PostProc] = true;
  }

  bool InsideLive(const std::uint8_t* p, std::uint32_t length) const {
    for (const auto& [block, size] : sizes_) {
      const auto* start = static_cast<const std::uint8_t*>(block);
      if (p >= start && p + length <= start + size) return true;
    }
    return false;
  }

  fuzz::FuzzInput& input_;
  std::set<void*> live_;
  std::map<void*, std::uint32_t> sizes_;
  std::map<std::uint32_t, bool> events_;
  std::uint32_t nextEvent_ = 1;
  std::vector<void*> addresses_;
  std::map<aspi::SRB_ExecSCSICmd*, Held> held_;
  // The request of the command now being sent, until the transport aborts it.
  aspi::SRB_ExecSCSICmd* current_ = nullptr;
  std::int64_t clock_ = 1000;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  sim::ScriptedSystem system;
  system.version = sim::ScriptedSystem::Windows98();
  FuzzLayer layer(input);
  {
    AspiMessages messages(system);
    AspiTransport transport(layer, system, messages);
    const DriveList drives = transport.ScanDevices();
    for (const DriveDescription& drive : drives) {
      if (drive.address.hostAdapter > 6 || drive.address.target > 6 ||
          drive.vendor.size() != inquiry::kVendorLength || !drive.optical) {
        std::abort();
      }
    }
    for (int round = 0; round < 6 && !input.Empty(); ++round) {
      const std::size_t pick = input.Byte() % (drives.size() + 1);
      transport.SelectDevice(pick < drives.size() ? drives[pick] : DriveDescription());
      const fuzz::FuzzRequest command(input, aspi::kBounceUsable, true);
      layer.executes = 0;
      const CommandOutcome outcome = transport.Send(command.request);
      const std::uint8_t result = outcome.status;
      if (!command.GuardKept()) std::abort();
      if (layer.executes > kUnitAttentionAttempts) std::abort();
      if (!command.CdbFits() && (result != status::kMalformedRequest || layer.executes != 0)) std::abort();
      if (command.Moved() > aspi::kBounceUsable && layer.executes != 0) std::abort();
      if (result == status::kSucceeded &&
          (layer.executes == 0 || !layer.lastFinishedInTime || layer.lastStatus != aspi::kSsComp)) {
        std::abort();
      }
      if (layer.executes > 0 && layer.lastFinishedInTime && result != status::kDriveInUse) {
        if (outcome.Asc() != layer.lastSense[12] || outcome.Ascq() != layer.lastSense[13]) {
          std::abort();
        }
      }
    }
  }
  // The transport is gone; whatever it parked is still the layer's to write.
  layer.FinishAll();
  return 0;
}
