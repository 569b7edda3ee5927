// AspiTransport: loading of the ASPI layer, the host adapter walk, and the
// execution of one command as ASPI execute requests with the unit-attention
// retry. See AspiTransport.h for who owns the request memory and why a
// timed-out request may outlive its attempt.
#include "drive/AspiTransport.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "drive/Cdb.h"
#include "drive/CommandStatus.h"
#include "drive/DriveBus.h"
#include "drive/StatusTexts.h"
#include "drive/UnitAttentionRetry.h"
#include "platform/CodePage.h"
#include "product/Product.h"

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

std::uint8_t DirectionFlag(std::uint8_t opcode) {
  switch (DirectionOf(opcode)) {
    case CdbDirection::In:
      return aspi::kSrbDirIn;
    case CdbDirection::Out:
      return aspi::kSrbDirOut;
    case CdbDirection::Unspecified:
      break;
  }
  return 0;
}

// The data area starts at the first 16-byte boundary after the buffer's
// start, 1 to 16 bytes in.
std::uint8_t* AlignedData(std::uint8_t* bounce) {
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bounce);
  const std::uintptr_t aligned = (start + 16) & ~static_cast<std::uintptr_t>(15);
  return bounce + (aligned - start);
}

bool IsOpticalType(std::uint8_t byte0) {
  const std::uint8_t type = byte0 & 0x1F;
  return type == 4 || type == 5 || type == 7;
}

}  // namespace

AspiTransport::AspiTransport(AspiApi& aspi, SystemApi& system) : aspi_(aspi), system_(system) {
  Load();
}

AspiTransport::~AspiTransport() {
  ReleaseFinishedParked();
  // With a request still in the layer's hands, its code may yet run to finish
  // it: the library stays loaded (the process is ending anyway).
  if (library_ != LibraryHandle::Null && parked_.empty()) aspi_.FreeLibrary(library_);
}

bool AspiTransport::Initialised() const {
  return library_ != LibraryHandle::Null && supportInfo_ != EntryPoint::Null &&
         sendCommand_ != EntryPoint::Null;
}

void AspiTransport::ShowLoadMessage(const char* english, const char* japanese) {
  const bool useJapanese = IsJapanese(system_.AnsiCodePage());
  system_.MessageBox(useJapanese ? japanese : english, kProductCaption, mb::kOk);
}

void AspiTransport::Load() {
  OsVersion version;
  if (!system_.GetVersion(&version)) {
    ShowLoadMessage("Cannot get operationg system information.",
                    "オペレーティングシステムの情報を取得できません。");
    return;
  }
  if (version.platformId != kPlatformWindows) return;

  // Only the copy in the system directory is loaded: a bare name would let a
  // wnaspi32.dll in the current directory or on the search path stand in.
  char directory[kPathSize];
  char path[kPathSize];
  const std::uint32_t length = aspi_.GetSystemDirectory(directory, sizeof directory);
  bool pathOk = length > 0 && length < sizeof directory;
  if (pathOk) {
    const char* separator = directory[length - 1] == '\\' ? "" : "\\";
    const int written =
        std::snprintf(path, sizeof path, "%s%s%s", directory, separator, kAspiLibraryName);
    pathOk = written > 0 && static_cast<std::size_t>(written) < sizeof path;
  }
  if (pathOk) library_ = aspi_.LoadLibrary(path);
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
  if (!ready) ShowLoadMessage("ASPI Initialize Fail!", "ASPI初期化に失敗しました。");

  hostAdapter_ = 0;
  target_ = 0;
  lun_ = 0;
  dataBuffer_ = nullptr;
  dataLength_ = 0;
}

std::uint8_t AspiTransport::ScanDevices() {
  if (!Initialised()) return 0;
  std::memset(deviceList_, 0, sizeof deviceList_);
  std::uint8_t count = 0;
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
      std::string identification;
      if (Probe(&identification) != status::kComplete) continue;
      if (identification.size() < 24 ||
          identification.compare(8, 16, kModelName) != 0) {
        continue;
      }
      std::snprintf(deviceList_[count], sizeof deviceList_[count], "%d:%d: %16.28s", h, t,
                    identification.c_str());
      ++count;
    }
  }
  return count;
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

std::uint8_t AspiTransport::Probe(std::string* identification) {
  identification->clear();
  std::uint8_t testUnitReady[6] = {op::kTestUnitReady, 0, 0, 0, 0, 0};
  CommandRequest ready;
  ready.cdb = testUnitReady;
  ready.cdbLength = 6;
  ready.timeoutSeconds = kAspiDefaultTimeout;
  ready.carriesData = false;
  ready.label = "Test Unit Ready";
  // A drive without a medium fails here and still answers INQUIRY.
  static_cast<void>(Send(ready));

  std::memset(probeAnswer_, 0, sizeof probeAnswer_);
  SetDataBuffer(probeAnswer_, 44);
  std::uint8_t inquiry[6] = {op::kInquiry, 0, 0, 0, 0x2C, 0};
  CommandRequest request;
  request.cdb = inquiry;
  request.cdbLength = 6;
  request.timeoutSeconds = kProbeInquiryTimeout;
  request.carriesData = true;
  request.label = nullptr;
  const std::uint8_t result = Send(request);
  if (result == status::kComplete && IsOpticalType(probeAnswer_[0])) {
    const char* text = reinterpret_cast<const char*>(probeAnswer_ + 8);
    std::size_t length = 0;
    while (length < 28 && text[length] != '\0') ++length;
    identification->assign(text, length);
  }
  return result;
}

std::string AspiTransport::DeviceText(int index) const {
  if (index < 0 || index >= kAspiDeviceSlots) return std::string();
  return deviceList_[index];
}

void AspiTransport::SelectDevice(std::uint8_t index) {
  if (index >= kAspiDeviceSlots) return;
  const char* text = deviceList_[index];
  const bool digits = text[0] >= '0' && text[0] < '0' + kAspiMaxHostAdapters && text[1] == ':' &&
                      text[2] >= '0' && text[2] < '0' + kAspiMaxTargets;
  if (!digits) return;
  hostAdapter_ = static_cast<std::uint8_t>(text[0] - '0');
  target_ = static_cast<std::uint8_t>(text[2] - '0');
  lun_ = 0;
}

void AspiTransport::SetDataBuffer(std::uint8_t* buffer, std::uint32_t length) {
  dataBuffer_ = buffer;
  dataLength_ = length;
}

void AspiTransport::LastSense(std::uint8_t* asc, std::uint8_t* ascq) const {
  *asc = sense_[12];
  *ascq = sense_[13];
}

std::string AspiTransport::LastErrorText() const { return errorText_; }

std::uint8_t AspiTransport::Send(const CommandRequest& request) {
  if (request.label != nullptr) commandLabel_ = request.label;
  std::uint8_t result;
  if (request.cdb == nullptr || request.cdbLength == 0 ||
      request.cdbLength > sizeof(aspi::SRB_ExecSCSICmd::CDBByte)) {
    // No CDB the request block can carry: nothing is sent.
    result = status::kInvalidSrb;
  } else {
    result = SendWithUnitAttentionRetry(request.cdb, lun_, sense_, [&] {
      return Attempt(request.cdb, request.cdbLength, request.timeoutSeconds, request.carriesData);
    });
  }
  if (result != status::kComplete) {
    AspiFailure failure;
    failure.requestStatus = result;
    failure.hostAdapterStatus = hostAdapterStatus_;
    failure.targetStatus = targetStatus_;
    failure.sense = sense_;
    failure.senseLength = sizeof sense_;
    failure.label = commandLabel_.c_str();
    errorText_ = ComposeAspiErrorText(failure, system_);
  }
  return result;
}

std::atomic<bool>& AspiTransport::BusyMark(std::uint8_t hostAdapter, std::uint8_t target) {
  return busy_[hostAdapter][target];
}

std::uint8_t AspiTransport::Attempt(const std::uint8_t* cdb, std::uint8_t cdbLength,
                                    int timeoutSeconds, bool carriesData) {
  ReleaseFinishedParked();
  if (!Initialised()) return status::kNotInitialised;
  const std::uint32_t transferLength = carriesData ? dataLength_ : 0;
  // Longer data would not fit the bounce buffer: refused before anything is
  // taken or sent.
  if (transferLength > aspi::kBounceUsable) return status::kBufferTooBig;

  std::atomic<bool>& busy = BusyMark(hostAdapter_, target_);
  if (busy.exchange(true)) return status::kDeviceBusy;

  std::uint8_t result = status::kComplete;
  const EventHandle event = aspi_.CreateEvent();
  void* memory = nullptr;
  if (event == EventHandle::Null) {
    result = status::kDeviceBusy;
  } else {
    memory = aspi_.AllocateZeroed(sizeof(AspiAttemptBlock));
    if (memory == nullptr) result = status::kNoMemory;
  }
  if (memory == nullptr) {
    if (event != EventHandle::Null) aspi_.CloseEvent(event);
    busy.store(false);
    return result;
  }

  AspiAttemptBlock* block = new (memory) AspiAttemptBlock{};
  aspi::SRB_ExecSCSICmd& srb = block->request;
  std::uint8_t* data = AlignedData(block->bounce);
  const bool copyData = transferLength > 0 && dataBuffer_ != nullptr;
  if (copyData) std::memcpy(data, dataBuffer_, transferLength);

  srb.SRB_Cmd = aspi::kScExecScsiCmd;
  srb.SRB_HaId = hostAdapter_;
  srb.SRB_Flags = static_cast<std::uint8_t>(aspi::kSrbEventNotify | DirectionFlag(cdb[0]));
  srb.SRB_Target = target_;
  srb.SRB_Lun = lun_;
  srb.SRB_BufLen = transferLength;
  srb.SRB_BufPointer = aspi_.AddressOf(static_cast<void*>(data));
  srb.SRB_SenseLen = aspi::kSenseLen;
  srb.SRB_CDBLen = cdbLength;
  srb.SRB_PostProc = aspi_.AddressOf(event);
  std::memcpy(srb.CDBByte, cdb, cdbLength);

  const std::uint8_t returned =
      static_cast<std::uint8_t>(aspi_.CallSendCommand(sendCommand_, &srb));
  // A request answered at once is complete and no signal follows.
  bool layerDone = true;
  if (returned == aspi::kSsPending) {
    layerDone = WaitForEvent(event, timeoutSeconds);
    if (layerDone) aspi_.ResetEvent(event);
  }

  result = RequestStatus(srb.SRB_Status, returned);
  hostAdapterStatus_ = srb.SRB_HaStat;
  targetStatus_ = srb.SRB_TargStat;
  std::memcpy(sense_, srb.SenseArea, sizeof sense_);

  if (!layerDone) layerDone = AbortPending(block, event);
  if (copyData) std::memcpy(dataBuffer_, data, transferLength);

  if (layerDone) {
    aspi_.ReleaseMemory(memory);
    aspi_.CloseEvent(event);
  } else {
    parked_.push_back(ParkedRequest{block, event});
  }
  busy.store(false);
  return result;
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
  for (std::size_t i = 0; i < parked_.size();) {
    if (aspi_.PollEvent(parked_[i].event)) {
      aspi_.ReleaseMemory(parked_[i].block);
      aspi_.CloseEvent(parked_[i].event);
      parked_.erase(parked_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace fwu
