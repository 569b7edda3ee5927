// The virtual drive's request path and state. Freestanding on purpose (see
// VirtualDrive.h): it is compiled into the test-only ASPI layer and the
// test-only Wine driver as well, with -fno-exceptions -fno-rtti, so it uses
// nothing beyond <cstdint> and <cstring>.
#include "sim/VirtualDrive.h"

#include <cstring>

namespace fwu::sim {
namespace {

// Plays an optical drive in memory that answers SCSI commands and accepts firmware downloads.
// Execute is the way in: it asks the power gate, looks for an injected fault, lets Run dispatch on
// the opcode and has Log record the outcome. An identity query takes two commands joined by
// queryPending_, one to ask and one to fetch the reply. A download moves phase_ through prepare 1,
// prepare 2 and numbered blocks to a closing page, which takes the new identity from the collected
// image. SaveState and LoadState carry the drive's state, but neither faults nor log, from one
// instance to another.
constexpr std::uint8_t kVendorPage = 0x88;
constexpr std::uint8_t kFunctionIdentity = 0x40;
constexpr std::uint8_t kFunctionPrepare = 0xF0;
constexpr std::uint8_t kFunctionBlock = 0xC0;
// A page length counts the bytes after the first four, so the list length in the CDB is always
// four more: 4 + 4 = 8 for a control page and 0x8004 + 4 = 0x8008 for a block page. Change the
// constants in pairs, or SendDiagnostic refuses the page.
constexpr std::uint16_t kControlPageLength = 0x0004;
constexpr std::uint16_t kBlockPageLength = 0x8004;
constexpr std::uint16_t kControlListLength = 8;
constexpr std::uint16_t kBlockListLength = 0x8008;
constexpr std::uint8_t kSelfTestBit = 0x04;    // SEND DIAGNOSTIC byte 1
constexpr std::uint8_t kPageFormatBit = 0x10;  // SEND DIAGNOSTIC byte 1

constexpr std::uint8_t kKeyNotReady = 0x02;
constexpr std::uint8_t kKeyIllegalRequest = 0x05;
constexpr std::uint8_t kKeyUnitAttention = 0x06;
constexpr std::uint8_t kAscParameterListLength = 0x1A;
constexpr std::uint8_t kAscInvalidOpcode = 0x20;
constexpr std::uint8_t kAscLbaOutOfRange = 0x21;
constexpr std::uint8_t kAscInvalidCdbField = 0x24;
constexpr std::uint8_t kAscInvalidPageField = 0x26;
constexpr std::uint8_t kAscPowerOn = 0x29;
constexpr std::uint8_t kAscSequenceError = 0x2C;
constexpr std::uint8_t kAscNoMedium = 0x3A;
constexpr std::uint8_t kAscRemovalPrevented = 0x53;
constexpr std::uint8_t kAscPageOutOfOrder = 0x80;
constexpr std::uint8_t kAscImageRejected = 0x81;

constexpr char kStateMagic[4] = {'Q', 'K', 'V', 'D'};
constexpr std::uint8_t kStateVersion = 1;

// LogAt returns a reference, so an index out of range needs an object that outlives the call.
constexpr LogEntry kNoEntry{};

std::uint32_t Smaller(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }

std::uint16_t Be16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

std::uint32_t Be32(const std::uint8_t* at) {
  // The casts come before the shifts because a byte of 0x80 or more moved up by 24 would not fit a
  // signed int.
  return (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16) |
         (static_cast<std::uint32_t>(at[2]) << 8) | static_cast<std::uint32_t>(at[3]);
}

void PutLe16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t Le16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t Le32(const std::uint8_t* at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return v;
}

// Copies a configured text of width characters, stopping at its zero and
// padding the rest with pad.
void CopyField(std::uint8_t* to, const char* from, std::uint32_t width, std::uint8_t pad) {
  std::uint32_t i = 0;
  // The width is tested before the character, so a text that fills the field needs no terminating
  // zero.
  for (; i < width && from[i] != '\0'; ++i) to[i] = static_cast<std::uint8_t>(from[i]);
  for (; i < width; ++i) to[i] = pad;
}

// Builds fixed-format sense data, where byte 7 counts the bytes that follow it, hence the size
// less 8. Clearing transferred matters to SendDiagnostic, which has already set it when it finds a
// bad page.
void CheckCondition(ScsiResult* result, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  result->status = kScsiCheckCondition;
  std::memset(result->sense, 0, sizeof result->sense);
  result->sense[0] = 0x70;
  result->sense[2] = key;
  result->sense[7] = kSenseSize - 8;
  result->sense[12] = asc;
  result->sense[13] = ascq;
  result->senseLength = kSenseSize;
  result->transferred = 0;
}

// The CDB length each group of opcodes needs before its fields can be read.
std::uint8_t RequiredCdbLength(std::uint8_t opcode) {
  // Opcodes outside these groups fall back to 6, which lets them through to the default case of
  // Run: 0x88 is refused there as an invalid opcode, not here for its length.
  if (opcode < 0x20) return 6;
  if (opcode < 0x60) return 10;
  if (opcode >= 0xA0 && opcode < 0xC0) return 12;
  return 6;
}

}  // namespace

VirtualDrive::VirtualDrive() : VirtualDrive(DriveConfig{}) {}

VirtualDrive::VirtualDrive(const DriveConfig& config) : config_(config) {
  std::memset(inquiryOverride_, 0, sizeof inquiryOverride_);
  // The fifth byte of revision_ and the third of tag_ hold the terminating zero. Later updates
  // copy only 4 and 2 bytes, so the zeros set here stay in place.
  CopyField(reinterpret_cast<std::uint8_t*>(revision_), config.revision, 4, ' ');
  revision_[4] = '\0';
  CopyField(reinterpret_cast<std::uint8_t*>(tag_), config.tag, 2, 0);
  tag_[2] = '\0';
  level_ = config.level;
  mediumPresent_ = config.mediumPresent;
  pendingAttentions_ = config.powerOnAttentions;
  std::memset(image_, 0, sizeof image_);
  ClearFaults();
}

// Flashed identity, flash count, faults and log survive a power cycle. receivedBlocks_ may stay as
// it is, because an idle phase refuses blocks and prepare 1 resets the count. The medium is
// present afterwards whatever the configuration said.
void VirtualDrive::PowerOn() {
  pendingAttentions_ = config_.powerOnAttentions;
  mediumPresent_ = true;
  removalPrevented_ = false;
  queryPending_ = false;
  phase_ = DownloadPhase::Idle;
}

void VirtualDrive::SetInquiryData(const std::uint8_t* data, std::uint32_t length) {
  // Longer data is cut to the reply size. A length of 0 switches back to the reply built from the
  // configuration, and data is then not read.
  inquiryOverrideLength_ = Smaller(length, kInquiryDataSize);
  if (inquiryOverrideLength_ != 0) std::memcpy(inquiryOverride_, data, inquiryOverrideLength_);
}

bool VirtualDrive::InjectFault(const Fault& fault) {
  // Slots are searched in array order here and in MatchFault, so a fault placed in a freed early
  // slot takes precedence over older ones behind it. A negative times never runs out; a times of 0
  // occupies its slot without ever firing.
  for (FaultSlot& slot : faults_) {
    if (slot.used) continue;
    slot.fault = fault;
    slot.used = true;
    slot.skipLeft = fault.skip;
    slot.timesLeft = fault.times;
    return true;
  }
  return false;
}

void VirtualDrive::ClearFaults() {
  for (FaultSlot& slot : faults_) {
    slot.used = false;
    slot.skipLeft = 0;
    slot.timesLeft = 0;
  }
}

VirtualDrive::FaultSlot* VirtualDrive::MatchFault(const ScsiRequest& request) {
  const std::uint8_t opcode = request.cdb[0];
  bool hasPage = false;
  std::uint8_t function = 0;
  std::uint8_t argument = 0;
  // Function and argument are bytes 5 and 6 of the page header, so a shorter buffer counts as
  // having no page, and faults that ask for either do not match it.
  if (opcode == 0x1D && request.data != nullptr && request.dataLength >= 8) {
    hasPage = true;
    function = request.data[5];
    argument = request.data[6];
  } else if (opcode == 0x1C && queryPending_) {
    // The command that fetches results carries no page of its own, so the pending query lends it
    // the identity function to match on.
    hasPage = true;
    function = kFunctionIdentity;
  }
  for (FaultSlot& slot : faults_) {
    if (!slot.used || slot.fault.opcode != opcode) continue;
    if ((slot.fault.matchFunction || slot.fault.matchArgument) && !hasPage) continue;
    if (slot.fault.matchFunction && slot.fault.function != function) continue;
    if (slot.fault.matchArgument && slot.fault.argument != argument) continue;
    // A slot that is still skipping lets the search go on, so a later slot can fire for the same
    // request. With skip 2 and times 1, the first two matching requests pass, the third is faulted
    // and the slot is free again.
    if (slot.skipLeft > 0) {
      --slot.skipLeft;
      continue;
    }
    if (slot.timesLeft == 0) continue;
    // Freeing the slot only clears its flag; the fault data stays readable through the returned
    // pointer until InjectFault fills the slot again.
    if (slot.timesLeft > 0 && --slot.timesLeft == 0) slot.used = false;
    return &slot;
  }
  return nullptr;
}

void VirtualDrive::Execute(const ScsiRequest& request, ScsiResult* result) {
  *result = ScsiResult{};
  // Without power the request is neither logged nor counted against a fault, as this returns
  // before MatchFault.
  if (powerGate_ != nullptr && !powerGate_(powerGateContext_)) {
    result->timedOut = true;
    return;
  }
  // This has to come before MatchFault and Run, which both read the first CDB byte unchecked.
  if (request.cdb == nullptr || request.cdbLength == 0) {
    CheckCondition(result, kKeyIllegalRequest, kAscInvalidOpcode, 0);
    Log(request, *result, false);
    return;
  }
  // A missing buffer counts as length 0, which keeps the handlers from copying to or from a null
  // pointer.
  std::uint32_t dataLength = request.data != nullptr ? request.dataLength : 0;
  bool faulted = false;
  if (FaultSlot* slot = MatchFault(request)) {
    faulted = true;
    const Fault& fault = slot->fault;
    // Check condition, busy and timeout answer without calling Run, so the drive's state does not
    // move.
    switch (fault.kind) {
      case FaultKind::CheckCondition:
        CheckCondition(result, fault.senseKey, fault.asc, fault.ascq);
        Log(request, *result, true);
        return;
      case FaultKind::Busy:
        result->status = kScsiBusy;
        Log(request, *result, true);
        return;
      case FaultKind::Timeout:
        result->timedOut = true;
        Log(request, *result, true);
        return;
      case FaultKind::ShortTransfer:
        // The command still runs, only with less data. An 8-byte control page cut to 4 is then
        // refused by SendDiagnostic for its parameter list length, while the log keeps the full
        // length of the request.
        dataLength = Smaller(dataLength, fault.shortLength);
        break;
    }
  }
  Run(request, dataLength, result);
  Log(request, *result, faulted);
}

void VirtualDrive::Run(const ScsiRequest& request, std::uint32_t dataLength, ScsiResult* result) {
  const std::uint8_t opcode = request.cdb[0];
  // The handlers read CDB fields without checks of their own, READ(10) up to byte 8, and rely on
  // this test.
  if (request.cdbLength < RequiredCdbLength(opcode)) {
    CheckCondition(result, kKeyIllegalRequest, kAscInvalidCdbField, 0);
    return;
  }
  switch (opcode) {
    case 0x00:
      if (!mediumPresent_) CheckCondition(result, kKeyNotReady, kAscNoMedium, 0);
      return;
    case 0x12:
      Inquiry(request, dataLength, result);
      return;
    case 0x1B:
      StartStop(request, result);
      return;
    case 0x1C:
      ReceiveResults(request, dataLength, result);
      return;
    case 0x1D:
      SendDiagnostic(request, dataLength, result);
      return;
    case 0x1E:
      removalPrevented_ = (request.cdb[4] & 1) != 0;
      return;
    case 0x28:
      Read10(request, dataLength, result);
      return;
    default:
      CheckCondition(result, kKeyIllegalRequest, kAscInvalidOpcode, 0);
      return;
  }
}

void VirtualDrive::Inquiry(const ScsiRequest& request, std::uint32_t dataLength,
                           ScsiResult* result) {
  if ((request.cdb[1] & 0x01) != 0 || request.cdb[2] != 0) {
    CheckCondition(result, kKeyIllegalRequest, kAscInvalidCdbField, 0);
    return;
  }
  std::uint8_t reply[kInquiryDataSize];
  std::uint32_t replyLength = kInquiryDataSize;
  if (inquiryOverrideLength_ != 0) {
    std::memcpy(reply, inquiryOverride_, inquiryOverrideLength_);
    // An override may be shorter than the buffer. The bytes behind it are never set, so the reply
    // must end here.
    replyLength = inquiryOverrideLength_;
  } else {
    std::memset(reply, 0, sizeof reply);
    reply[0] = config_.deviceType & 0x1F;
    reply[1] = 0x80;  // removable medium
    reply[3] = 0x32;  // ATAPI version 3, response data format 2
    reply[4] = kInquiryDataSize - 5;
    CopyField(reply + 8, config_.vendor, 8, ' ');
    CopyField(reply + 16, config_.product, 16, ' ');
    std::memcpy(reply + 32, revision_, 4);
  }
  const std::uint32_t n = Smaller(Smaller(request.cdb[4], replyLength), dataLength);
  if (n != 0) std::memcpy(request.data, reply, n);
  result->transferred = n;
}

void VirtualDrive::StartStop(const ScsiRequest& request, ScsiResult* result) {
  const bool start = (request.cdb[4] & 0x01) != 0;
  const bool loadEject = (request.cdb[4] & 0x02) != 0;
  // Without the load/eject bit the command succeeds and changes nothing. Prevented removal blocks
  // an eject but not a load.
  if (!loadEject) return;
  if (start) {
    mediumPresent_ = true;
    return;
  }
  if (removalPrevented_) {
    CheckCondition(result, kKeyIllegalRequest, kAscRemovalPrevented, 0x02);
    return;
  }
  mediumPresent_ = false;
}

void VirtualDrive::Read10(const ScsiRequest& request, std::uint32_t dataLength,
                          ScsiResult* result) {
  // READ(10) is the only command that uses up an attention, one per call. With two pending, two
  // reads fail and the third goes on to the medium and range checks.
  if (pendingAttentions_ > 0) {
    --pendingAttentions_;
    CheckCondition(result, kKeyUnitAttention, kAscPowerOn, 0);
    return;
  }
  if (!mediumPresent_) {
    CheckCondition(result, kKeyNotReady, kAscNoMedium, 0);
    return;
  }
  const std::uint32_t lba = Be32(request.cdb + 2);
  const std::uint32_t count = Be16(request.cdb + 7);
  // The sum is taken in 64 bits; in 32 bits, block 0xFFFFFFFF with a count of 1 would wrap to 0
  // and pass.
  if (static_cast<std::uint64_t>(lba) + count > config_.blockCount) {
    CheckCondition(result, kKeyIllegalRequest, kAscLbaOutOfRange, 0);
    return;
  }
  // A fixed pattern per block, so that a reader can tell blocks apart.
  const std::uint32_t n = Smaller(count * kBlockLength, dataLength);
  for (std::uint32_t i = 0; i < n; ++i) {
    // Byte 3 of a read that starts at block 5 is 5 ^ 3 = 6.
    request.data[i] = static_cast<std::uint8_t>((lba + i / kBlockLength) ^ i);
  }
  result->transferred = n;
}

void VirtualDrive::SendDiagnostic(const ScsiRequest& request, std::uint32_t dataLength,
                                  ScsiResult* result) {
  const std::uint8_t* cdb = request.cdb;
  const bool selfTest = (cdb[1] & kSelfTestBit) != 0;
  const bool pageFormat = (cdb[1] & kPageFormatBit) != 0;
  const std::uint16_t listLength = Be16(cdb + 3);
  // Byte 2 is reserved and the control byte asks for nothing this drive
  // does; a self test takes no parameter list, and the vendor pages are not
  // in the standard page format.
  if (cdb[2] != 0 || cdb[5] != 0 || (selfTest && listLength != 0) ||
      (listLength != 0 && pageFormat)) {
    CheckCondition(result, kKeyIllegalRequest, kAscInvalidCdbField, 0);
    return;
  }
  if (selfTest) return;  // the drive's own self test passes
  if (listLength == 0) return;
  // Eight bytes are the page header read below. The buffer can be shorter than the list when a
  // short transfer fault has cut it.
  if (dataLength < listLength || listLength < 8) {
    CheckCondition(result, kKeyIllegalRequest, kAscParameterListLength, 0);
    return;
  }
  result->transferred = listLength;
  const std::uint8_t* page = request.data;
  const std::uint16_t pageLength = Be16(page + 2);
  const std::uint8_t function = page[5];
  const std::uint8_t argument = page[6];
  if (page[0] != kVendorPage || page[1] != 0 || page[4] != 0 || page[7] != 0 ||
      static_cast<std::uint32_t>(pageLength) + 4 != listLength) {
    // A bad header leaves a running download and a pending query alone, unlike the checks in
    // DownloadPage, which drop the download.
    CheckCondition(result, kKeyIllegalRequest, kAscInvalidPageField, 0);
    return;
  }
  switch (function) {
    case kFunctionIdentity:
      if (pageLength != kControlPageLength || argument != 0) {
        CheckCondition(result, kKeyIllegalRequest, kAscInvalidPageField, 0);
        return;
      }
      // The phase is not touched, so the identity can be asked for in the middle of a download.
      queryPending_ = true;
      return;
    case kFunctionPrepare:
    case kFunctionBlock:
      // Any prepare or block page cancels a query that has not been fetched; fetching it
      // afterwards gives a sequence error.
      queryPending_ = false;
      DownloadPage(function, argument, pageLength, listLength, page, result);
      return;
    default:
      CheckCondition(result, kKeyIllegalRequest, kAscInvalidPageField, 0);
      return;
  }
}

void VirtualDrive::AbandonDownload(ScsiResult* result, std::uint8_t asc) {
  // From idle only prepare 1 leads on, so after any such error the host has to send the whole
  // image again.
  phase_ = DownloadPhase::Idle;
  CheckCondition(result, kKeyIllegalRequest, asc, 0);
}

void VirtualDrive::DownloadPage(std::uint8_t function, std::uint8_t argument,
                                std::uint16_t pageLength, std::uint16_t listLength,
                                const std::uint8_t* page, ScsiResult* result) {
  const bool control = pageLength == kControlPageLength && listLength == kControlListLength;
  if (function == kFunctionPrepare) {
    if (!control || (argument != 0x00 && argument != 0xFF)) {
      AbandonDownload(result, kAscInvalidPageField);
    } else if (argument == 0x00) {
      // Prepare 1 always starts a download afresh.
      phase_ = DownloadPhase::Prepared1;
      receivedBlocks_ = 0;
    } else if (phase_ != DownloadPhase::Prepared1) {
      // Prepare 2 counts only directly after prepare 1; sending it twice drops the download.
      AbandonDownload(result, kAscPageOutOfOrder);
    } else {
      phase_ = DownloadPhase::Prepared2;
    }
    return;
  }

  if (argument == 0x00) {
    if (!control) {
      AbandonDownload(result, kAscInvalidPageField);
      return;
    }
    // Closing right after prepare 2, with no block received, passes this test and is left for
    // ReadFirmwareIdentity to judge.
    if (phase_ != DownloadPhase::Prepared2 && phase_ != DownloadPhase::Receiving) {
      AbandonDownload(result, kAscPageOutOfOrder);
      return;
    }
    // Set before the image is judged, so a rejected image also needs a new prepare 1. Revision,
    // tag, level and flash count then keep their old values.
    phase_ = DownloadPhase::Idle;
    firmware::FirmwareIdentity identity;
    if (!firmware::ReadFirmwareIdentity(image_, ReceivedLength(), &identity)) {
      CheckCondition(result, kKeyIllegalRequest, kAscImageRejected, 0);
      return;
    }
    std::memcpy(revision_, identity.revision, 4);
    std::memcpy(tag_, identity.tag, 2);
    level_ = identity.level;
    ++flashCount_;
    // The new firmware starts as after a reset.
    pendingAttentions_ = config_.powerOnAttentions;
    return;
  }

  if (pageLength != kBlockPageLength || listLength != kBlockListLength) {
    AbandonDownload(result, kAscInvalidPageField);
    return;
  }
  if (phase_ != DownloadPhase::Prepared2 && phase_ != DownloadPhase::Receiving) {
    AbandonDownload(result, kAscPageOutOfOrder);
    return;
  }
  // Blocks count from 1: after two blocks only number 3 is taken, and a repeated or skipped one
  // drops the download. Number 0 has already gone to the closing branch, so 255 is the highest
  // that can match.
  if (argument != static_cast<std::uint8_t>(receivedBlocks_ + 1)) {
    AbandonDownload(result, kAscPageOutOfOrder);
    return;
  }
  // Keeps the copy below within image_.
  if (receivedBlocks_ >= kMaxDownloadBlocks) {
    AbandonDownload(result, kAscInvalidPageField);
    return;
  }
  std::memcpy(image_ + receivedBlocks_ * kDownloadBlockSize, page + 8, kDownloadBlockSize);
  ++receivedBlocks_;
  phase_ = DownloadPhase::Receiving;
}

void VirtualDrive::ReceiveResults(const ScsiRequest& request, std::uint32_t dataLength,
                                  ScsiResult* result) {
  // The flag is not cleared by reading, so the same reply can be fetched repeatedly until a
  // prepare or block page or PowerOn ends it.
  if (!queryPending_) {
    CheckCondition(result, kKeyIllegalRequest, kAscSequenceError, 0);
    return;
  }
  std::uint8_t reply[kIdentityReplySize] = {};
  reply[0] = kVendorPage;
  reply[3] = kIdentityReplySize - 4;
  reply[5] = kFunctionIdentity;
  std::memcpy(reply + 6, tag_, 2);
  std::memcpy(reply + 8, revision_, 4);
  reply[15] = level_;
  const std::uint32_t n = Smaller(Smaller(Be16(request.cdb + 3), kIdentityReplySize), dataLength);
  if (n != 0) std::memcpy(request.data, reply, n);
  result->transferred = n;
}

void VirtualDrive::Log(const ScsiRequest& request, const ScsiResult& result, bool faulted) {
  std::uint32_t slot;
  // The log is a ring. Once it is full, the oldest entry is overwritten and the start moves on by
  // one, so index 0 still names the oldest. Were the capacity 4 and the start 3, index 2 would be
  // slot (3 + 2) % 4 = 1.
  if (logSize_ < kLogCapacity) {
    slot = (logStart_ + logSize_) % kLogCapacity;
    ++logSize_;
  } else {
    slot = logStart_;
    logStart_ = (logStart_ + 1) % kLogCapacity;
  }
  LogEntry& e = log_[slot];
  e = LogEntry{};
  // ClearLog does not reset this number, so entries from before and after a clear cannot be
  // confused.
  e.sequence = sequence_++;
  e.cdbLength = request.cdbLength;
  const std::uint32_t kept = Smaller(request.cdbLength, sizeof e.cdb);
  if (request.cdb != nullptr && kept != 0) std::memcpy(e.cdb, request.cdb, kept);
  e.direction = request.direction;
  e.dataLength = request.dataLength;
  // The page is recorded from the request as sent, even when the drive refused it or a fault
  // answered instead.
  if (request.cdb != nullptr && request.cdbLength != 0 && request.cdb[0] == 0x1D &&
      request.data != nullptr && request.dataLength >= 8) {
    e.hasPage = true;
    e.pageCode = request.data[0];
    e.pageLength = Be16(request.data + 2);
    e.pageFunction = request.data[5];
    e.pageArgument = request.data[6];
    // The checksum covers the list length named in the CDB, capped by the buffer; a CDB under 5
    // bytes has no such field, so the buffer length serves.
    const std::uint32_t listed = request.cdbLength >= 5 ? Be16(request.cdb + 3) : request.dataLength;
    e.pageCrc = firmware::Crc32(request.data, Smaller(listed, request.dataLength));
  }
  e.status = result.status;
  if (result.senseLength != 0) {
    e.senseKey = result.sense[2] & 0x0F;
    e.asc = result.sense[12];
    e.ascq = result.sense[13];
  }
  e.transferred = result.transferred;
  e.timedOut = result.timedOut;
  e.faulted = faulted;
}

std::uint32_t VirtualDrive::LogSize() const { return logSize_; }

const LogEntry& VirtualDrive::LogAt(std::uint32_t index) const {
  if (index >= logSize_) return kNoEntry;
  return log_[(logStart_ + index) % kLogCapacity];
}

// A negative pageFunction accepts every entry with the opcode. Refused and faulted requests count
// too, but entries the ring has overwritten do not.
std::uint32_t VirtualDrive::CountLogged(std::uint8_t opcode, int pageFunction) const {
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < logSize_; ++i) {
    const LogEntry& e = LogAt(i);
    if (e.cdbLength == 0 || e.cdb[0] != opcode) continue;
    if (pageFunction >= 0 && (!e.hasPage || e.pageFunction != pageFunction)) continue;
    ++n;
  }
  return n;
}

void VirtualDrive::ClearLog() {
  logStart_ = 0;
  logSize_ = 0;
}

// Returns the bytes written, or 0 for a null or too small buffer. Numbers are stored low byte
// first whatever the host's byte order. The configuration, an INQUIRY override and the power gate
// are not part of the blob.
std::uint32_t VirtualDrive::SaveState(std::uint8_t* blob, std::uint32_t size) const {
  if (blob == nullptr || size < kStateSize) return 0;
  std::memset(blob, 0, kStateHeaderSize);
  std::memcpy(blob, kStateMagic, 4);
  blob[4] = kStateVersion;
  blob[5] = static_cast<std::uint8_t>(phase_);
  PutLe16(blob + 6, pendingAttentions_);
  std::memcpy(blob + 8, revision_, 4);
  std::memcpy(blob + 12, tag_, 2);
  blob[14] = level_;
  // A drive with a medium and a pending query stores 1 | 4 = 5; LoadState tests the same bits.
  blob[15] = static_cast<std::uint8_t>((mediumPresent_ ? 1 : 0) | (removalPrevented_ ? 2 : 0) |
                                       (queryPending_ ? 4 : 0));
  PutLe32(blob + 16, receivedBlocks_);
  PutLe32(blob + 20, flashCount_);
  std::memcpy(blob + kStateHeaderSize, image_, kReceivedImageCapacity);
  return kStateSize;
}

// Every check comes before the first assignment, so a refused blob leaves the drive as it was.
bool VirtualDrive::LoadState(const std::uint8_t* blob, std::uint32_t size) {
  if (blob == nullptr || size < kStateSize) return false;
  if (std::memcmp(blob, kStateMagic, 4) != 0 || blob[4] != kStateVersion) return false;
  if (blob[5] > static_cast<std::uint8_t>(DownloadPhase::Receiving)) return false;
  const std::uint32_t blocks = Le32(blob + 16);
  // The count later becomes an offset into image_, so a larger one must not get in.
  if (blocks > kMaxDownloadBlocks) return false;
  phase_ = static_cast<DownloadPhase>(blob[5]);
  pendingAttentions_ = Le16(blob + 6);
  std::memcpy(revision_, blob + 8, 4);
  std::memcpy(tag_, blob + 12, 2);
  level_ = blob[14];
  mediumPresent_ = (blob[15] & 1) != 0;
  removalPrevented_ = (blob[15] & 2) != 0;
  queryPending_ = (blob[15] & 4) != 0;
  receivedBlocks_ = blocks;
  flashCount_ = Le32(blob + 20);
  std::memcpy(image_, blob + kStateHeaderSize, kReceivedImageCapacity);
  return true;
}

}  // namespace fwu::sim
