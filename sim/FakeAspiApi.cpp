// FakeAspiApi: the in-process ASPI layer of the host tests. Request blocks
// are read and written in place, as the real layer does; pointer fields are
// address tokens that this layer hands out and resolves.
#include "sim/FakeAspiApi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drive/CommandStatus.h"
#include "sim/AspiLayerCore.h"

namespace fwu::sim {
namespace {

// Plays the ASPI layer behind AspiApi, so that host tests can drive a transport and inspect what
// it did. The caller loads the library, asks for the entry points, takes memory, events and
// address tokens from here, and submits blocks through CallSendCommand. An execute request either
// ends inside that call or waits in pending_ until PollEvent, Abort or CompletePending finishes it
// and signals its event. Wrong use of handles, events or memory is appended to violations instead
// of stopping the run, so a test has to look at that list.
constexpr std::uintptr_t kLibrary = 0x5000;
constexpr std::uintptr_t kSupportInfoEntryPoint = 1;
constexpr std::uintptr_t kSendCommandEntryPoint = 2;

// Adapter 1, target 3 gives 0x0103, so each pair has its own key.
std::uint16_t DriveKey(std::uint8_t hostAdapter, std::uint8_t target) {
  return static_cast<std::uint16_t>((hostAdapter << 8) | target);
}

// Fills a fixed-width field: short text is padded with blanks, long text is cut, and no terminator
// is added.
void CopyText(std::uint8_t* field, std::size_t size, const char* text) {
  std::memset(field, ' ', size);
  const std::size_t length = std::strlen(text);
  std::memcpy(field, text, length < size ? length : size);
}

}  // namespace

FakeAspiApi::FakeAspiApi() = default;

FakeAspiApi::~FakeAspiApi() {
  // What the transport keeps for ever, the process end gives back.
  for (auto& allocation : allocations_) std::free(allocation.first);
}

void FakeAspiApi::Attach(std::uint8_t hostAdapter, std::uint8_t target, VirtualDrive* drive) {
  // Attaching again at the same place replaces the drive; a null drive makes Execute answer that
  // there is no device.
  drives_[DriveKey(hostAdapter, target)] = drive;
}

int FakeAspiApi::AdapterCount() const {
  return reportedAdapterCount >= 0 ? reportedAdapterCount : static_cast<int>(adapters.size());
}

std::size_t FakeAspiApi::OpenEvents() const {
  std::size_t open = 0;
  // Closed events stay in the map, so its size would count them too.
  for (const auto& event : events_) open += event.second.open ? 1 : 0;
  return open;
}

std::uint32_t FakeAspiApi::GetSystemDirectory(char* buffer, std::uint32_t size) {
  if (systemDirectoryFails) return 0;
  const auto length = static_cast<std::uint32_t>(systemDirectory.size());
  // A buffer that is too small gets the needed size, terminator included, and stays unwritten. The
  // default directory has 17 characters: a size of 17 returns 18, a size of 18 returns 17.
  if (length + 1 > size) return length + 1;
  std::memcpy(buffer, systemDirectory.c_str(), length + 1);
  return length;
}

LibraryHandle FakeAspiApi::LoadLibrary(const char* path) {
  // Recorded before the check, so failed attempts show up as well.
  loadedPaths.emplace_back(path);
  const std::string expected =
      libraryPath.empty() ? systemDirectory + "\\" + kAspiLibraryName : libraryPath;
  if (!libraryPresent || expected != path) return LibraryHandle::Null;
  // Entry points can be obtained and called only while this count is above zero.
  ++loadCount_;
  return static_cast<LibraryHandle>(kLibrary);
}

void FakeAspiApi::FreeLibrary(LibraryHandle library) {
  if (library != static_cast<LibraryHandle>(kLibrary) || loadCount_ == 0) {
    violations.emplace_back("FreeLibrary of a library that is not loaded");
    return;
  }
  --loadCount_;
  ++librariesFreed;
}

EntryPoint FakeAspiApi::GetEntryPoint(LibraryHandle library, const char* name) {
  entryPointsAsked.emplace_back(name);
  if (library != static_cast<LibraryHandle>(kLibrary) || loadCount_ == 0) return EntryPoint::Null;
  if (hasSupportInfo && std::strcmp(name, kSupportInfoEntry) == 0) {
    return static_cast<EntryPoint>(kSupportInfoEntryPoint);
  }
  if (hasSendCommand && std::strcmp(name, kSendCommandEntry) == 0) {
    return static_cast<EntryPoint>(kSendCommandEntryPoint);
  }
  return EntryPoint::Null;
}

std::uint32_t FakeAspiApi::CallSupportInfo(EntryPoint entry) {
  if (entry != static_cast<EntryPoint>(kSupportInfoEntryPoint) || loadCount_ == 0) {
    violations.emplace_back("support info called through a wrong entry point");
    return 0;
  }
  ++supportInfoCalls;
  const int count = supportStatus == 0x01 ? AdapterCount() : 0;
  // The status sits in bits 8 to 15 and the adapter count in the low byte: status 01h with one
  // adapter gives 0x0101.
  return (static_cast<std::uint32_t>(supportStatus) << 8) | (static_cast<std::uint32_t>(count) & 0xFF);
}

std::uint32_t FakeAspiApi::CallSendCommand(EntryPoint entry, void* requestBlock) {
  if (entry != static_cast<EntryPoint>(kSendCommandEntryPoint) || loadCount_ == 0) {
    violations.emplace_back("SendASPI32Command called through a wrong entry point");
    return status::kMalformedRequest;
  }
  auto* header = static_cast<aspi::SRB_Header*>(requestBlock);
  switch (header->SRB_Cmd) {
    case aspi::kScHaInquiry:
      return HostAdapterInquiry(static_cast<aspi::SRB_HAInquiry*>(requestBlock));
    case aspi::kScExecScsiCmd:
      return Execute(static_cast<aspi::SRB_ExecSCSICmd*>(requestBlock));
    case aspi::kScAbortSrb:
      return Abort(static_cast<aspi::SRB_Abort*>(requestBlock));
    default:
      header->SRB_Status = status::kMalformedRequest;
      return status::kMalformedRequest;
  }
}

void FakeAspiApi::FillInquiry(aspi::SRB_HAInquiry* block, const FakeHostAdapter& adapter) const {
  block->HA_Count = static_cast<std::uint8_t>(AdapterCount());
  block->HA_SCSI_ID = adapter.scsiId;
  CopyText(block->HA_ManagerId, sizeof block->HA_ManagerId, "ASPI for WIN32");
  CopyText(block->HA_Identifier, sizeof block->HA_Identifier, "FAKE ADAPTER");
  // The status goes last, after the fields it announces.
  block->SRB_Status = adapter.status;
}

std::uint8_t FakeAspiApi::HostAdapterInquiry(aspi::SRB_HAInquiry* block) {
  hostAdapterInquiries.push_back(block->SRB_HaId);
  Trace(ClockStep::AdapterInquiry, block->SRB_HaId);
  if (block->SRB_HaId >= AdapterCount() || block->SRB_HaId >= adapters.size()) {
    block->SRB_Status = status::kNoSuchAdapter;
    return status::kNoSuchAdapter;
  }
  const FakeHostAdapter& adapter = adapters[block->SRB_HaId];
  if (adapter.pendingPumps == 0) {
    FillInquiry(block, adapter);
    return block->SRB_Status;
  }
  block->SRB_Status = aspi::kSsPending;
  pendingInquiries_.push_back(PendingInquiry{block, adapter.pendingPumps});
  return aspi::kSsPending;
}

void FakeAspiApi::PumpOneMessage() {
  ++messagesPumped;
  Trace(ClockStep::Pump);
  for (std::size_t i = 0; i < pendingInquiries_.size();) {
    PendingInquiry& inquiry = pendingInquiries_[i];
    if (inquiry.pumpsLeft > 0 && --inquiry.pumpsLeft == 0) {
      FillInquiry(inquiry.block, adapters[inquiry.block->SRB_HaId]);
      pendingInquiries_.erase(pendingInquiries_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

std::uint8_t FakeAspiApi::Execute(aspi::SRB_ExecSCSICmd* block) {
  if (duringExecute) {
    std::function<void()> hook;
    hook.swap(duringExecute);
    hook();
  }
  Trace(ClockStep::Submission, block->CDBByte[0]);
  ExecRecord record;
  record.block = *block;
  void* data = Resolve(block->SRB_BufPointer);
  record.bufferAligned16 = data != nullptr && reinterpret_cast<std::uintptr_t>(data) % 16 == 0;
  record.bufferRoom = LiveRoom(data);
  record.bufferLive = record.bufferRoom > 0;
  const auto event = events_.find(block->SRB_PostProc);
  record.eventKnown = event != events_.end() && event->second.open;
  executes.push_back(record);

  if (block->SRB_HaId >= AdapterCount()) {
    block->SRB_Status = status::kNoSuchAdapter;
    return status::kNoSuchAdapter;
  }
  const auto drive = drives_.find(DriveKey(block->SRB_HaId, block->SRB_Target));
  if (drive == drives_.end() || drive->second == nullptr || block->SRB_Lun != 0) {
    block->SRB_Status = status::kNoSuchDevice;
    return status::kNoSuchDevice;
  }
  if (block->SRB_BufLen > record.bufferRoom) {
    violations.emplace_back("SRB_BufLen larger than the memory SRB_BufPointer names");
    block->SRB_Status = status::kMalformedRequest;
    return status::kMalformedRequest;
  }

  Pending request{block, block->SRB_PostProc, drive->second, -1};
  switch (completion) {
    case AspiCompletion::Immediate:
      if (Answer(block, *drive->second)) {
        if (hostAdapterStatus != 0) {
          block->SRB_HaStat = hostAdapterStatus;
          block->SRB_Status = status::kCommandFailed;
        }
        return block->SRB_Status;
      }
      break;  // the drive never answers: the request stays pending
    case AspiCompletion::AfterPolls:
      request.pollsLeft = pendingPolls > 0 ? pendingPolls : 1;
      break;
    case AspiCompletion::Held:
      break;
  }
  if (!record.eventKnown) violations.emplace_back("pending request without an open event");
  block->SRB_Status = aspi::kSsPending;
  pending_.push_back(request);
  return aspi::kSsPending;
}

std::uint8_t FakeAspiApi::Abort(aspi::SRB_Abort* block) {
  Trace(ClockStep::Abort);
  AbortRecord record;
  record.hostAdapter = block->SRB_HaId;
  void* target = Resolve(block->SRB_ToAbort);
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i].block != target) continue;
    record.namesPendingRequest = true;
    if (abortAnswer == AspiAbortAnswer::Honoured) {
      const Pending request = pending_[i];
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      Finish(request, status::kAborted);
    }
    break;
  }
  aborts.push_back(record);
  block->SRB_Status = status::kSucceeded;
  return status::kSucceeded;
}

void FakeAspiApi::Finish(const Pending& request, std::uint8_t statusOverride) {
  if (LiveRoom(request.block) < sizeof(aspi::SRB_ExecSCSICmd)) {
    violations.emplace_back("layer writes into a request block that was released");
  }
  // The layer writes whatever the transport did; the sanitizer build sees a
  // released block here as a use after free.
  aspi::SRB_ExecSCSICmd* block = request.block;
  void* data = Resolve(block->SRB_BufPointer);
  if (block->SRB_BufLen > 0 && LiveRoom(data) < block->SRB_BufLen) {
    violations.emplace_back("layer writes into a bounce buffer that was released");
  }
  bool finished = false;
  if (statusOverride == status::kSucceeded) {
    finished = Answer(block, *request.drive);
  }
  if (!finished) block->SRB_Status = status::kAborted;
  Signal(request.event);
}

bool FakeAspiApi::Answer(aspi::SRB_ExecSCSICmd* block, VirtualDrive& drive) {
  auto* data = static_cast<std::uint8_t*>(Resolve(block->SRB_BufPointer));
  // On false the block is unwritten, so the caller can still leave it pending or mark it aborted.
  if (!FinishExecuteRequest(block, data, drive)) return false;
  const bool dataOut = DirectionOfFlags(block->SRB_Flags) == ScsiDirection::Out;
  if (dataOutScribble != 0 && dataOut && data != nullptr) {
    std::memset(data, dataOutScribble, block->SRB_BufLen);
  }
  return true;
}

void FakeAspiApi::CompletePending() {
  std::vector<Pending> finishing;
  finishing.swap(pending_);
  for (const Pending& request : finishing) Finish(request, status::kSucceeded);
}

void FakeAspiApi::Signal(std::uint32_t event) {
  auto found = events_.find(event);
  if (found == events_.end() || !found->second.open) {
    violations.emplace_back("layer signals an event that was closed");
    return;
  }
  // The signal is a flag, not a count: two signals before a poll are seen as one.
  found->second.signalled = true;
}

// A token is the 1-based position in addresses_, so the first pointer gets 1 and 0 is left for
// null. Asking again for the same pointer returns the same token.
aspi::LayerAddress FakeAspiApi::AddressOf(void* pointer) {
  if (pointer == nullptr) return 0;
  const auto found = tokens_.find(pointer);
  if (found != tokens_.end()) return found->second;
  addresses_.push_back(pointer);
  const auto token = static_cast<aspi::LayerAddress>(addresses_.size());
  tokens_[pointer] = token;
  return token;
}

// Event tokens are the event ids and overlap the pointer tokens: 1 can name both. SRB_PostProc
// therefore goes to events_ and never through Resolve.
aspi::LayerAddress FakeAspiApi::AddressOf(EventHandle event) {
  return static_cast<aspi::LayerAddress>(event);
}

// Tokens outlive the memory they name, so a result that is not null may point to released memory;
// LiveRoom tells the difference.
void* FakeAspiApi::Resolve(aspi::LayerAddress address) const {
  if (address == 0 || address > addresses_.size()) return nullptr;
  return addresses_[address - 1];
}

std::uint32_t FakeAspiApi::LiveRoom(const void* p) const {
  if (p == nullptr || allocations_.empty()) return 0;
  auto* byte = static_cast<std::uint8_t*>(const_cast<void*>(p));
  // upper_bound finds the first allocation that starts after p, so only the one before it can
  // contain p. In 64 bytes starting at 1000, address 1010 has 54 bytes left and 1064 has none.
  auto next = allocations_.upper_bound(byte);
  if (next == allocations_.begin()) return 0;
  --next;
  auto* start = static_cast<std::uint8_t*>(next->first);
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(byte) -
                                reinterpret_cast<std::uintptr_t>(start);
  return offset < next->second ? static_cast<std::uint32_t>(next->second - offset) : 0;
}

EventHandle FakeAspiApi::CreateEvent() {
  if (failEvents > 0) {
    --failEvents;
    return EventHandle::Null;
  }
  ++eventsCreated;
  // Ids count up and are not handed back on close, so a late signal cannot reach a newer event.
  const std::uint32_t id = nextEvent_++;
  events_[id] = Event{};
  return static_cast<EventHandle>(id);
}

bool FakeAspiApi::PollEvent(EventHandle handle) {
  Trace(ClockStep::Poll);
  const auto id = static_cast<std::uint32_t>(handle);
  auto found = events_.find(id);
  if (found == events_.end() || !found->second.open) {
    violations.emplace_back("poll of an event that is not open");
    return false;
  }
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    Pending& request = pending_[i];
    if (request.event != id || request.pollsLeft <= 0) continue;
    if (--request.pollsLeft == 0) {
      const Pending finishing = request;
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      const bool answered = Answer(finishing.block, *finishing.drive);
      if (answered) {
        Signal(id);
      } else {
        pending_.push_back(Pending{finishing.block, id, finishing.drive, -1});
      }
    }
    break;
  }
  Event& event = events_[id];
  if (!event.signalled) return false;
  event.signalled = false;
  return true;
}

void FakeAspiApi::ResetEvent(EventHandle handle) {
  auto found = events_.find(static_cast<std::uint32_t>(handle));
  if (found == events_.end() || !found->second.open) {
    violations.emplace_back("reset of an event that is not open");
    return;
  }
  // Drops a signal nobody has polled yet; pending requests on this event keep their counts.
  found->second.signalled = false;
}

void FakeAspiApi::CloseEvent(EventHandle handle) {
  const auto id = static_cast<std::uint32_t>(handle);
  auto found = events_.find(id);
  if (found == events_.end() || !found->second.open) {
    violations.emplace_back("close of an event that is not open");
    return;
  }
  for (const Pending& request : pending_) {
    if (request.event == id) violations.emplace_back("event closed while its request is pending");
  }
  // The entry is only marked closed, so later use of the handle is found and reported.
  found->second.open = false;
}

void* FakeAspiApi::AllocateZeroed(std::uint32_t size) {
  if (failAllocations > 0) {
    --failAllocations;
    return nullptr;
  }
  void* memory = std::calloc(1, size);
  // The recorded size is what LiveRoom measures against and what the destructor goes by.
  if (memory != nullptr) allocations_[memory] = size;
  return memory;
}

void FakeAspiApi::ReleaseMemory(void* memory) {
  auto found = allocations_.find(memory);
  if (found == allocations_.end()) {
    violations.emplace_back("release of memory the layer did not hand out");
    return;
  }
  auto* start = static_cast<std::uint8_t*>(memory);
  // A block may lie anywhere inside the allocation, so the whole range is compared and not just
  // its start.
  for (const Pending& request : pending_) {
    auto* block = reinterpret_cast<std::uint8_t*>(request.block);
    if (block >= start && block < start + found->second) {
      violations.emplace_back("request block released while the layer holds it");
    }
  }
  // Dropping the entry makes LiveRoom return 0 for this memory and keeps the destructor from
  // freeing it twice.
  allocations_.erase(found);
  std::free(memory);
}

std::int64_t FakeAspiApi::CalendarSeconds() {
  const std::int64_t now = Now();
  ++clockReads_;
  Trace(ClockStep::Reading, now);
  return now;
}

}  // namespace fwu::sim
