// AspiTransport: loading of the ASPI layer, the host adapter walk, and the
// execution of one command as ASPI execute requests with the unit-attention
// retry. See AspiTransport.h for who owns the request memory and why a
// timed-out request may outlive its attempt.
#include "drive/AspiTransport.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "drive/AlignedData.h"
#include "drive/Cdb.h"
#include "drive/CommandStatus.h"
#include "drive/DriveModel.h"
#include "drive/UnitAttentionRetry.h"
#include "platform/CodePage.h"

namespace fwu {
namespace {

// Long enough for any system directory of the 9x family and the file name.
constexpr std::uint32_t kPathSize = 260;

// The layer writes the status byte while we watch it.
std::uint8_t ReadStatus(const std::uint8_t& field) {
  return *static_cast<const volatile std::uint8_t*>(&field);
}

// The status of a request that SendASPI32Command has answered: the block's
// own status, or the returned one when the layer refused the block at once
// without marking it.
std::uint8_t RequestStatus(const std::uint8_t& blockStatus, std::uint8_t returned) {
  const std::uint8_t status = ReadStatus(blockStatus);
  return status == aspi::kSsPending ? returned : status;
}

std::uint8_t DirectionFlag(CdbDirection direction) {
  switch (direction) {
    case CdbDirection::In:
      return aspi::kSrbDirIn;
    case CdbDirection::Out:
      return aspi::kSrbDirOut;
    case CdbDirection::None:
    case CdbDirection::Unspecified:
      break;
  }
  return 0;
}

}  // namespace

AspiTransport::AspiTransport(AspiApi& aspi, SystemApi& system, AspiNotices& notices)
    : aspi_(aspi), system_(system), notices_(notices) {
  Load();
}

AspiTransport::~AspiTransport() {
  ReleaseFinishedParked();
  // With a request still in the layer's hands, its code may yet run to finish
  // it: the library stays loaded (the process is ending anyway).
  if (library_ != LibraryHandle::Null && ParkedRequests() == 0) aspi_.FreeLibrary(library_);
}

bool AspiTransport::Initialised() const {
  return library_ != LibraryHandle::Null && supportInfo_ != EntryPoint::Null &&
         sendCommand_ != EntryPoint::Null;
}

bool AspiTransport::ProgramFolderPath(char* path) {
  char module[kPathSize];
  const std::uint32_t length = system_.GetModuleFileName(module, sizeof module);
  if (length == 0 || length >= sizeof module) return false;
  // The folder ends at the last backslash that is no second byte of a
  // double-byte character.
  const bool doubleByte = IsJapanese(system_.AnsiCodePage());
  std::size_t folderEnd = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (doubleByte && IsCp932LeadByte(static_cast<unsigned char>(module[i]))) {
      ++i;
    } else if (module[i] == '\\') {
      folderEnd = i + 1;
    }
  }
  if (folderEnd == 0) return false;
  const int written = std::snprintf(path, kPathSize, "%.*s%s", static_cast<int>(folderEnd), module,
                                    kAspiLibraryName);
  return written > 0 && static_cast<std::size_t>(written) < kPathSize;
}

bool AspiTransport::SystemFolderPath(char* path) {
  char directory[kPathSize];
  const std::uint32_t length = aspi_.GetSystemDirectory(directory, sizeof directory);
  if (length == 0 || length >= sizeof directory) return false;
  const char* separator = directory[length - 1] == '\\' ? "" : "\\";
  const int written =
      std::snprintf(path, kPathSize, "%s%s%s", directory, separator, kAspiLibraryName);
  return written > 0 && static_cast<std::size_t>(written) < kPathSize;
}

void AspiTransport::Load() {
  OsVersion version;
  if (!system_.GetVersion(&version)) {
    notices_.LoadFailed(AspiLoadMessage::NoVersionInfo);
    return;
  }
  if (version.platformId != kPlatformWindows) return;

  // The layer beside the program first (a common way of installing one on
  // 9x), then the one in the system directory; never a bare name, which
  // would let a wnaspi32.dll in the current directory or on the search path
  // stand in.
  char path[kPathSize];
  if (ProgramFolderPath(path)) library_ = aspi_.LoadLibrary(path);
  if (library_ == LibraryHandle::Null && SystemFolderPath(path)) {
    library_ = aspi_.LoadLibrary(path);
  }
  if (library_ != LibraryHandle::Null) supportInfo_ = aspi_.GetEntryPoint(library_, kSupportInfoEntry);
  bool ready = false;
  if (supportInfo_ != EntryPoint::Null) {
    const std::uint32_t answer = aspi_.CallSupportInfo(supportInfo_);
    if (((answer >> 8) & 0xFF) == aspi::kSsComp) {
      hostAdapterCount_ = static_cast<std::uint8_t>(answer & 0xFF);
      sendCommand_ = aspi_.GetEntryPoint(library_, kSendCommandEntry);
      ready = sendCommand_ != EntryPoint::Null;
    }
  }
  if (!ready) notices_.LoadFailed(AspiLoadMessage::LayerFailed);

  hostAdapter_ = 0;
  target_ = 0;
  lun_ = 0;
}

DriveList AspiTransport::ScanDevices() {
  if (!Initialised()) return drives_;
  drives_.clear();
  const int adapters =
      hostAdapterCount_ < kAspiMaxHostAdapters ? hostAdapterCount_ : kAspiMaxHostAdapters;
  for (int h = 0; h < adapters; ++h) {
    if (!InquireHostAdapter(static_cast<std::uint8_t>(h))) break;
    const std::uint8_t ownId = hostAdapterInquiry_.HA_SCSI_ID;
    for (int t = 0; t < kAspiMaxTargets; ++t) {
      if (t == ownId) continue;
      hostAdapter_ = static_cast<std::uint8_t>(h);
      target_ = static_cast<std::uint8_t>(t);
      lun_ = 0;
      DriveDescription drive;
      if (!Probe(&drive)) continue;
      drive.address.slot = static_cast<int>(drives_.size());
      drives_.push_back(drive);
    }
  }
  return drives_;
}

bool AspiTransport::InquireHostAdapter(std::uint8_t hostAdapter) {
  std::memset(&hostAdapterInquiry_, 0, sizeof hostAdapterInquiry_);
  hostAdapterInquiry_.SRB_Cmd = aspi::kScHaInquiry;
  hostAdapterInquiry_.SRB_HaId = hostAdapter;
  const std::uint8_t returned =
      static_cast<std::uint8_t>(aspi_.CallSendCommand(sendCommand_, &hostAdapterInquiry_));
  const std::int64_t start = aspi_.CalendarSeconds();
  while (ReadStatus(hostAdapterInquiry_.SRB_Status) == aspi::kSsPending &&
         returned == aspi::kSsPending) {
    if (aspi_.CalendarSeconds() - start >= kHostAdapterInquirySeconds) break;
    aspi_.PumpOneMessage();
  }
  return RequestStatus(hostAdapterInquiry_.SRB_Status, returned) == aspi::kSsComp;
}

bool AspiTransport::Probe(DriveDescription* drive) {
  std::uint8_t testUnitReady[6] = {op::kTestUnitReady, 0, 0, 0, 0, 0};
  CommandRequest ready;
  ready.cdb = testUnitReady;
  ready.cdbLength = 6;
  ready.timeoutSeconds = kAspiDefaultTimeout;
  ready.label = "Test Unit Ready";
  // A drive without a medium fails here and still answers INQUIRY.
  static_cast<void>(Send(ready));

  std::uint8_t answer[inquiry::kLength] = {};
  std::uint8_t inquiry[6] = {op::kInquiry, 0, 0, 0, inquiry::kLength, 0};
  CommandRequest request;
  request.cdb = inquiry;
  request.cdbLength = 6;
  request.timeoutSeconds = kProbeInquiryTimeout;
  request.data = answer;
  request.dataLength = sizeof answer;
  request.direction = CdbDirection::In;
  if (!Send(request).Succeeded()) return false;
  if (!IsOpticalType(answer[0]) || !ProductMatches(answer)) return false;
  DriveAddress address;
  address.bus = DriveBusKind::Aspi;
  address.hostAdapter = hostAdapter_;
  address.target = target_;
  *drive = DescribeDrive(address, answer);
  // The list entry shows vendor and product: both must be there in full.
  return drive->vendor.size() == inquiry::kVendorLength;
}

void AspiTransport::SelectDevice(const DriveDescription& drive) {
  if (drive.address.bus != DriveBusKind::Aspi) return;
  for (const DriveDescription& listed : drives_) {
    if (listed.address.hostAdapter != drive.address.hostAdapter ||
        listed.address.target != drive.address.target) {
      continue;
    }
    hostAdapter_ = listed.address.hostAdapter;
    target_ = listed.address.target;
    lun_ = 0;
    return;
  }
}

std::size_t AspiTransport::ParkedRequests() {
  SpinGuard guard(parkedLock_);
  return parked_.size();
}

CommandOutcome AspiTransport::Send(const CommandRequest& request) {
  CommandOutcome outcome;
  bool refusedBusy = false;
  if (request.cdb == nullptr || request.cdbLength == 0 ||
      request.cdbLength > sizeof(aspi::SRB_ExecSCSICmd::CDBByte)) {
    // No CDB the request block can carry: nothing is sent.
    outcome.status = status::kMalformedRequest;
  } else {
    outcome = SendWithUnitAttentionRetry(request.cdb, lun_,
                                         [&] { return Attempt(request, &refusedBusy); });
  }

  std::string label;
  {
    SpinGuard guard(labelLock_);
    // A caller refused as busy leaves the label to the command that runs;
    // its own text still names its own label.
    if (!refusedBusy && request.label != nullptr) commandLabel_ = request.label;
    if (outcome.Succeeded()) return outcome;
    label = request.label != nullptr ? request.label : commandLabel_;
  }
  AspiFailure failure;
  failure.requestStatus = outcome.status;
  failure.hostAdapterStatus = static_cast<std::uint8_t>(outcome.hostStatus);
  failure.targetStatus = outcome.scsiStatus;
  failure.sense = outcome.sense;
  failure.senseLength = aspi::kSenseLen;
  failure.label = label.c_str();
  // Composed outside the lock: an unknown status asks the user first.
  outcome.errorText = ComposeAspiErrorText(failure, notices_);
  return outcome;
}

std::atomic<bool>& AspiTransport::BusyMark(std::uint8_t hostAdapter, std::uint8_t target) {
  return busy_[hostAdapter][target];
}

CommandOutcome AspiTransport::Attempt(const CommandRequest& request, bool* refusedBusy) {
  CommandOutcome outcome;
  ReleaseFinishedParked();
  if (!Initialised()) {
    outcome.status = status::kTransportNotReady;
    return outcome;
  }
  // A null buffer moves nothing, whatever its length says.
  std::uint8_t* const caller = request.data;
  const std::uint32_t transferLength = caller != nullptr ? request.dataLength : 0;
  // Longer data would not fit the bounce buffer: refused before anything is
  // taken or sent.
  if (transferLength > aspi::kBounceUsable) {
    outcome.status = status::kTransferTooLarge;
    return outcome;
  }

  std::atomic<bool>& busy = BusyMark(hostAdapter_, target_);
  if (busy.exchange(true)) {
    *refusedBusy = true;
    outcome.status = status::kDriveInUse;
    return outcome;
  }

  std::uint8_t result = status::kSucceeded;
  const EventHandle event = aspi_.CreateEvent();
  void* memory = nullptr;
  if (event == EventHandle::Null) {
    result = status::kDriveInUse;
  } else {
    memory = aspi_.AllocateZeroed(sizeof(AspiAttemptBlock));
    if (memory == nullptr) result = status::kOutOfMemory;
  }
  if (memory == nullptr) {
    if (event != EventHandle::Null) aspi_.CloseEvent(event);
    busy.store(false);
    outcome.status = result;
    return outcome;
  }

  AspiAttemptBlock* block = new (memory) AspiAttemptBlock{};
  aspi::SRB_ExecSCSICmd& srb = block->request;
  std::uint8_t* data = AlignedData(block->bounce);
  if (transferLength > 0) std::memcpy(data, caller, transferLength);

  srb.SRB_Cmd = aspi::kScExecScsiCmd;
  srb.SRB_HaId = hostAdapter_;
  srb.SRB_Flags = static_cast<std::uint8_t>(aspi::kSrbEventNotify | DirectionFlag(request.direction));
  srb.SRB_Target = target_;
  srb.SRB_Lun = lun_;
  srb.SRB_BufLen = transferLength;
  srb.SRB_BufPointer = aspi_.AddressOf(static_cast<void*>(data));
  srb.SRB_SenseLen = aspi::kSenseLen;
  srb.SRB_CDBLen = request.cdbLength;
  srb.SRB_PostProc = aspi_.AddressOf(event);
  std::memcpy(srb.CDBByte, request.cdb, request.cdbLength);

  const std::uint8_t returned =
      static_cast<std::uint8_t>(aspi_.CallSendCommand(sendCommand_, &srb));
  // A request answered at once is complete and no signal follows.
  bool layerDone = true;
  if (returned == aspi::kSsPending) {
    layerDone = WaitForEvent(event, request.timeoutSeconds);
    if (layerDone) aspi_.ResetEvent(event);
  }

  outcome.status = RequestStatus(srb.SRB_Status, returned);
  outcome.hostStatus = srb.SRB_HaStat;
  outcome.scsiStatus = srb.SRB_TargStat;
  outcome.senseLength = aspi::kSenseLen;
  std::memcpy(outcome.sense, srb.SenseArea, aspi::kSenseLen);
  // The layer tells no short reply, and the Windows program reads every
  // reply whole: the whole buffer counts as carried.
  outcome.transferred = transferLength;

  if (!layerDone) layerDone = AbortPending(block, event);
  if (transferLength > 0) std::memcpy(caller, data, transferLength);

  if (layerDone) {
    aspi_.ReleaseMemory(memory);
    aspi_.CloseEvent(event);
    busy.store(false);
  } else {
    // The device stays busy until the layer lets the request go.
    SpinGuard guard(parkedLock_);
    parked_.push_back(ParkedRequest{block, event, &busy});
  }
  return outcome;
}

bool AspiTransport::WaitForEvent(EventHandle event, int timeoutSeconds) {
  const std::int64_t start = aspi_.CalendarSeconds();
  for (;;) {
    if (aspi_.PollEvent(event)) return true;
    if (aspi_.CalendarSeconds() - start >= timeoutSeconds) return false;
  }
}

bool AspiTransport::AbortPending(AspiAttemptBlock* block, EventHandle event) {
  // A request the layer has marked done only lacks its signal; anything
  // still pending is asked to stop.
  if (ReadStatus(block->request.SRB_Status) == aspi::kSsPending) {
    aspi::SRB_Abort& abort = block->abort;
    std::memset(&abort, 0, sizeof abort);
    abort.SRB_Cmd = aspi::kScAbortSrb;
    abort.SRB_HaId = block->request.SRB_HaId;
    abort.SRB_ToAbort = aspi_.AddressOf(static_cast<void*>(&block->request));
    // The answer says nothing about when the layer lets go of the block;
    // only the completion signal does.
    static_cast<void>(aspi_.CallSendCommand(sendCommand_, &abort));
  }
  return WaitForEvent(event, kAbortWaitSeconds);
}

void AspiTransport::ReleaseFinishedParked() {
  SpinGuard guard(parkedLock_);
  for (std::size_t i = 0; i < parked_.size();) {
    if (aspi_.PollEvent(parked_[i].event)) {
      aspi_.ReleaseMemory(parked_[i].block);
      aspi_.CloseEvent(parked_[i].event);
      parked_[i].busy->store(false);
      parked_.erase(parked_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace fwu
