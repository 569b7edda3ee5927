// VirtualDrive: a SCSI target model of the VANTRIX OPTIC-RW QK-4410, the one
// drive every test talks to. It sits behind the host doubles of both
// transports, inside the test-only wnaspi32.dll and inside the test-only
// Wine device driver, so its request path is freestanding: no exceptions, no
// RTTI, no allocation, fixed-size state, only <cstdint>/<cstring>-level calls.
//
// Commands answered: TEST UNIT READY, INQUIRY, START STOP UNIT, PREVENT ALLOW
// MEDIUM REMOVAL, READ(10) (2048-byte blocks), SEND DIAGNOSTIC and RECEIVE
// DIAGNOSTIC RESULTS with the vendor page 88h:
//   function 40h  identity query; the next RECEIVE DIAGNOSTIC RESULTS reads
//                 16 bytes: 88 00 00 0C 00 40, tag (2), revision (4),
//                 00 00 00, level
//   function F0h  prepare 1 (argument 00h), then prepare 2 (argument FFh),
//                 page length 0004h, parameter list length 8
//   function C0h  block n (argument n = 1, 2, ...; page length 8004h,
//                 parameter list length 8008h, 8000h data bytes), then
//                 finish (argument 00h, page length 0004h, length 8)
// The blocks are assembled in arrival order into the received image. Finish
// checks the identity record of the image (firmware/FirmwareRecord.h) and its
// CRC-32, so blocks or bytes in a wrong place are refused; a valid image
// "flashes" the drive: revision, tag and level become the record's and the
// drive reports power-on unit attentions again, as after a reset. A refused
// image leaves the old firmware in place.
//
// Every SEND DIAGNOSTIC is checked field by field as the drive defines it:
// CDB byte 1 with the self-test bit and the page-format bit clear whenever a
// parameter list follows (a self test carries none), CDB bytes 2 and 5 zero,
// and in every page the reserved header bytes 1, 4 and 7 zero.
//
// Sense codes of its refusals (CHECK CONDITION, fixed-format sense):
//   5/20h/00  unknown opcode            5/24h/00  invalid field in the CDB
//   5/1Ah/00  parameter list length     5/26h/00  invalid field in the page
//                                                 (parameter list)
//   5/2Ch/00  results read without a query before it
//   5/80h/00  download page out of order (the download is abandoned)
//   5/81h/00  finish: the received image has no valid identity record or
//             its CRC-32 does not match
//   5/21h/00  READ(10) beyond the last block
//   2/3Ah/00  no medium (TEST UNIT READY, READ(10) after an eject)
//   5/53h/02  eject while removal is prevented
//   6/29h/00  power-on unit attention (READ(10) only, powerOnAttentions times)
#pragma once

#include <cstdint>

#include "firmware/FirmwareRecord.h"

namespace fwu::sim {

inline constexpr std::uint32_t kSenseSize = 18;
inline constexpr std::uint32_t kBlockLength = 2048;
inline constexpr std::uint32_t kDownloadBlockSize = 0x8000;
inline constexpr std::uint32_t kMaxDownloadBlocks = 6;
inline constexpr std::uint32_t kReceivedImageCapacity = kDownloadBlockSize * kMaxDownloadBlocks;
inline constexpr std::uint32_t kInquiryDataSize = 96;
inline constexpr std::uint32_t kIdentityReplySize = 16;
inline constexpr std::uint32_t kLogCapacity = 256;
inline constexpr std::uint32_t kMaxFaults = 8;

// SCSI status bytes.
inline constexpr std::uint8_t kScsiGood = 0x00;
inline constexpr std::uint8_t kScsiCheckCondition = 0x02;
inline constexpr std::uint8_t kScsiBusy = 0x08;

// The direction the host stated for the data phase. The drive moves data the
// way each command defines; the stated direction is only logged.
enum class ScsiDirection : std::uint8_t { Unspecified = 0, In = 1, Out = 2 };

// One command as a host hands it over. data points at dataLength bytes: the
// bytes to send for a data-out command, the room for the reply for data-in.
struct ScsiRequest {
  const std::uint8_t* cdb = nullptr;
  std::uint8_t cdbLength = 0;
  ScsiDirection direction = ScsiDirection::Unspecified;
  std::uint8_t* data = nullptr;
  std::uint32_t dataLength = 0;
  std::uint32_t timeoutSeconds = 0;
};

// The outcome. sense is filled (senseLength 18) only with CHECK CONDITION.
// timedOut: the command never completed; what that means is the host's
// business (the ASPI host leaves the request pending, the pass-through host
// fails the device control). transferred: data bytes moved either way.
struct ScsiResult {
  std::uint8_t status = kScsiGood;
  std::uint8_t sense[kSenseSize] = {};
  std::uint8_t senseLength = 0;
  std::uint32_t transferred = 0;
  bool timedOut = false;
};

// How the drive starts. Texts are taken without their terminating zero:
// vendor 8, product 16, revision 4 characters, a shorter text padded with
// blanks; tag 2 characters, a shorter one padded with zero bytes.
struct DriveConfig {
  std::uint8_t deviceType = 5;  // INQUIRY byte 0, low five bits
  char vendor[9] = "VANTRIX ";
  char product[17] = "OPTIC-RW QK-4410";
  char revision[5] = "1A12";
  char tag[3] = "pm";
  std::uint8_t level = 0x20;
  // READ(10) reports 6/29h this many times after each power-on and flash.
  std::uint16_t powerOnAttentions = 1;
  std::uint32_t blockCount = 1000;  // READ(10) capacity in 2048-byte blocks
  bool mediumPresent = true;
};

enum class FaultKind : std::uint8_t {
  CheckCondition,  // status 02h with the fault's sense key, ASC, ASCQ
  Busy,            // status 08h
  Timeout,         // never completes: timedOut set
  ShortTransfer,   // runs, but moves at most shortLength data bytes
};

inline constexpr std::int32_t kFaultAlways = -1;

// Matches a command by opcode and, when matchFunction / matchArgument are
// set, by the vendor page: for SEND DIAGNOSTIC the page in its data, for
// RECEIVE DIAGNOSTIC RESULTS the query it answers. The first skip matching
// commands pass untouched, then the fault fires times times (kFaultAlways:
// for ever). Except for ShortTransfer a fired fault leaves the drive's state
// as it was: the command is not run.
struct Fault {
  std::uint8_t opcode = 0;
  bool matchFunction = false;
  std::uint8_t function = 0;
  bool matchArgument = false;
  std::uint8_t argument = 0;
  FaultKind kind = FaultKind::CheckCondition;
  std::uint8_t senseKey = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  std::uint32_t shortLength = 0;
  std::int32_t skip = 0;
  std::int32_t times = 1;

  static Fault UnitAttention(std::uint8_t opcode, std::int32_t times, std::uint8_t asc = 0x29) {
    Fault f;
    f.opcode = opcode;
    f.senseKey = 0x06;
    f.asc = asc;
    f.times = times;
    return f;
  }
  static Fault Check(std::uint8_t opcode, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq,
                     std::int32_t times = 1) {
    Fault f;
    f.opcode = opcode;
    f.senseKey = key;
    f.asc = asc;
    f.ascq = ascq;
    f.times = times;
    return f;
  }
  static Fault Of(FaultKind kind, std::uint8_t opcode, std::int32_t times = 1) {
    Fault f;
    f.kind = kind;
    f.opcode = opcode;
    f.times = times;
    return f;
  }
  // Narrows the fault to one vendor page.
  Fault& OnPage(std::uint8_t pageFunction, std::uint8_t pageArgument) {
    matchFunction = true;
    function = pageFunction;
    matchArgument = true;
    argument = pageArgument;
    return *this;
  }
  Fault& OnFunction(std::uint8_t pageFunction) {
    matchFunction = true;
    function = pageFunction;
    return *this;
  }
};

// One command as the drive saw it.
struct LogEntry {
  std::uint32_t sequence = 0;  // counts every command since construction
  std::uint8_t cdb[16] = {};
  std::uint8_t cdbLength = 0;
  ScsiDirection direction = ScsiDirection::Unspecified;
  std::uint32_t dataLength = 0;  // as the host gave it
  // SEND DIAGNOSTIC with at least 8 data bytes: the page header it carried.
  bool hasPage = false;
  std::uint8_t pageCode = 0;
  std::uint16_t pageLength = 0;
  std::uint8_t pageFunction = 0;
  std::uint8_t pageArgument = 0;
  // CRC-32 of the parameter list as the drive took it (the list length of
  // the CDB, at most the data length), for hosts that log what was sent.
  std::uint32_t pageCrc = 0;
  // Result.
  std::uint8_t status = 0;
  std::uint8_t senseKey = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  std::uint32_t transferred = 0;
  bool timedOut = false;
  bool faulted = false;  // an injected fault decided the result
};

enum class DownloadPhase : std::uint8_t { Idle, Prepared1, Prepared2, Receiving };

// The bytes SaveState writes: a small header, then the received image.
inline constexpr std::uint32_t kStateHeaderSize = 32;
inline constexpr std::uint32_t kStateSize = kStateHeaderSize + kReceivedImageCapacity;

class VirtualDrive {
 public:
  VirtualDrive();
  explicit VirtualDrive(const DriveConfig& config);

  // The request path: freestanding, never fails, always fills *result.
  void Execute(const ScsiRequest& request, ScsiResult* result);

  // A power cycle: pending attentions re-armed, medium loaded, removal
  // allowed, download and pending query forgotten. Firmware identity stays.
  void PowerOn();

  // Replaces the INQUIRY reply with exactly these bytes (at most 96; fewer
  // make a short reply). Length 0 returns to the built reply.
  void SetInquiryData(const std::uint8_t* data, std::uint32_t length);
  void SetDeviceType(std::uint8_t type) { config_.deviceType = type; }
  void SetMediumPresent(bool present) { mediumPresent_ = present; }
  void SetPendingAttentions(std::uint16_t count) { pendingAttentions_ = count; }

  // Returns false when all fault slots are taken.
  bool InjectFault(const Fault& fault);
  void ClearFaults();

  // Asked before each command with context; false means the drive has lost
  // its power: the command is not run, not logged, and never completes
  // (timedOut). Lets a test cut the power at one exact command. Null: none.
  using PowerGate = bool (*)(void* context);
  void SetPowerGate(PowerGate gate, void* context) {
    powerGate_ = gate;
    powerGateContext_ = context;
  }

  // The firmware the drive reports (INQUIRY revision, identity tag and level).
  const char* Revision() const { return revision_; }  // 4 characters and a zero
  const char* Tag() const { return tag_; }            // 2 characters and a zero
  std::uint8_t Level() const { return level_; }
  std::uint32_t FlashCount() const { return flashCount_; }
  bool MediumPresent() const { return mediumPresent_; }
  bool RemovalPrevented() const { return removalPrevented_; }
  std::uint16_t PendingAttentions() const { return pendingAttentions_; }
  DownloadPhase Phase() const { return phase_; }
  // Blocks of the current (or last finished) download, in arrival order.
  std::uint32_t ReceivedBlocks() const { return receivedBlocks_; }
  const std::uint8_t* ReceivedImage() const { return image_; }
  std::uint32_t ReceivedLength() const { return receivedBlocks_ * kDownloadBlockSize; }
  // CRC-32 of the received image (ReceivedLength bytes).
  std::uint32_t ReceivedImageCrc() const {
    return firmware::Crc32(image_, ReceivedLength());
  }

  // The log keeps the last kLogCapacity commands; index 0 is the oldest kept.
  std::uint32_t LogSize() const;
  const LogEntry& LogAt(std::uint32_t index) const;
  std::uint32_t CommandCount() const { return sequence_; }
  // Commands in the log with this opcode (and page function, if given >= 0).
  std::uint32_t CountLogged(std::uint8_t opcode, int pageFunction = -1) const;
  void ClearLog();

  // Flat state for hosts that keep the drive in a file across processes:
  // firmware identity, pending attentions, download progress, received
  // image. SaveState returns the bytes written (kStateSize) or 0 when size is
  // too small; LoadState returns false (and changes nothing) for a blob that
  // is not one SaveState wrote.
  std::uint32_t SaveState(std::uint8_t* blob, std::uint32_t size) const;
  bool LoadState(const std::uint8_t* blob, std::uint32_t size);

 private:
  struct FaultSlot {
    Fault fault;
    bool used;
    std::int32_t skipLeft;
    std::int32_t timesLeft;
  };

  void Run(const ScsiRequest& request, std::uint32_t dataLength, ScsiResult* result);
  void Inquiry(const ScsiRequest& request, std::uint32_t dataLength, ScsiResult* result);
  void StartStop(const ScsiRequest& request, ScsiResult* result);
  void Read10(const ScsiRequest& request, std::uint32_t dataLength, ScsiResult* result);
  void SendDiagnostic(const ScsiRequest& request, std::uint32_t dataLength, ScsiResult* result);
  void ReceiveResults(const ScsiRequest& request, std::uint32_t dataLength, ScsiResult* result);
  void DownloadPage(std::uint8_t function, std::uint8_t argument, std::uint16_t pageLength,
                    std::uint16_t listLength, const std::uint8_t* page, ScsiResult* result);
  void AbandonDownload(ScsiResult* result, std::uint8_t asc);
  FaultSlot* MatchFault(const ScsiRequest& request);
  void Log(const ScsiRequest& request, const ScsiResult& result, bool faulted);

  DriveConfig config_;
  std::uint8_t inquiryOverride_[kInquiryDataSize];
  std::uint32_t inquiryOverrideLength_ = 0;

  char revision_[5];
  char tag_[3];
  std::uint8_t level_;
  std::uint32_t flashCount_ = 0;
  std::uint16_t pendingAttentions_ = 0;
  bool mediumPresent_ = true;
  bool removalPrevented_ = false;
  bool queryPending_ = false;

  DownloadPhase phase_ = DownloadPhase::Idle;
  std::uint32_t receivedBlocks_ = 0;
  std::uint8_t image_[kReceivedImageCapacity];

  FaultSlot faults_[kMaxFaults];
  PowerGate powerGate_ = nullptr;
  void* powerGateContext_ = nullptr;

  LogEntry log_[kLogCapacity];
  std::uint32_t sequence_ = 0;
  std::uint32_t logStart_ = 0;
  std::uint32_t logSize_ = 0;
};

}  // namespace fwu::sim
