// The host double of the pass-through seam. It reads each request block the
// way the system driver does, from the bytes at their published offsets, so
// that the tests see the block the transport really built.
#include "sim/FakePassThroughApi.h"

#include <cctype>
#include <cstring>

#include "drive/ScsiPassThrough.h"

namespace fwu::sim {
namespace {

// Plays the Windows device calls in memory, with drive letters standing for virtual drives and for
// failures set by a test. CreateFile turns a path such as \\.\d: into a handle that remembers just
// the letter, and DeviceIoControl looks the letter up again, so a setting changed after the open
// still counts. PassThrough checks the request block, runs its command on the drive and writes the
// answer to the output block. Failing handle calls leave their reason in lastError_, which a later
// success does not clear. Letters are upper-cased, so d and D are one entry.
char Normalise(char letter) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

ScsiDirection DirectionOf(std::uint8_t dataIn) {
  switch (dataIn) {
    case kScsiIoctlDataOut:
      return ScsiDirection::Out;
    case kScsiIoctlDataIn:
      return ScsiDirection::In;
    default:
      return ScsiDirection::Unspecified;
  }
}

}  // namespace

// kErrorInsufficientBuffer and kErrorMessageNotFound get no text here, so FormatMessage fails for
// them until SetSystemMessage adds one.
FakePassThroughApi::FakePassThroughApi() {
  messages_[kErrorInvalidFunction] = "Incorrect function.\r\n";
  messages_[kErrorFileNotFound] = "The system cannot find the file specified.\r\n";
  messages_[kErrorAccessDenied] = "Access is denied.\r\n";
  messages_[kErrorInvalidHandle] = "The handle is invalid.\r\n";
  messages_[kErrorNotReady] = "The device is not ready.\r\n";
  messages_[kErrorInvalidParameter] = "The parameter is incorrect.\r\n";
  messages_[kErrorSemTimeout] = "The semaphore timeout period has expired.\r\n";
}

// Creates the entry with its defaults on first use. GetDriveType and CreateFile search the map
// instead, so that asking about a letter does not make it known.
FakePassThroughApi::Letter& FakePassThroughApi::At(char letter) {
  return letters_[Normalise(letter)];
}

void FakePassThroughApi::SetDriveType(char letter, std::uint32_t type) { At(letter).type = type; }

// Keeps the bare pointer, so the drive must outlive the requests sent to it. Failures set earlier
// on the letter stay in force.
void FakePassThroughApi::AttachDrive(char letter, VirtualDrive* drive, std::uint32_t type) {
  Letter& l = At(letter);
  l.drive = drive;
  l.type = type;
}

// With afterOpens 2, two opens pass and the third and later ones fail. An error of 0 lifts the
// failure.
void FakePassThroughApi::FailOpen(char letter, std::uint32_t error, int afterOpens) {
  Letter& l = At(letter);
  l.openError = error;
  l.opensBeforeFailure = afterOpens;
}

void FakePassThroughApi::FailDeviceControl(char letter, std::uint32_t error) {
  At(letter).controlError = error;
}

void FakePassThroughApi::FailCapabilities(char letter, std::uint32_t error) {
  At(letter).capabilitiesError = error;
}

// Changes only what the capabilities query reports; PassThrough does not hold requests to it.
void FakePassThroughApi::SetMaximumTransferLength(char letter, std::uint32_t bytes) {
  At(letter).maximumTransferLength = bytes;
}

void FakePassThroughApi::SetSystemMessage(std::uint32_t code, const std::string& text) {
  messages_[code] = text;
}

// Open handles, attached drives and set failures stay, so OpenHandles() can be above zero right
// after this.
void FakePassThroughApi::ClearRecords() {
  opens_.clear();
  requests_.clear();
  driveTypeQueries_.clear();
  capabilityQueries_ = 0;
  closes_ = 0;
}

bool FakePassThroughApi::Fail(std::uint32_t error) {
  lastError_ = error;
  return false;
}

std::uint32_t FakePassThroughApi::GetDriveType(const char* rootPath) {
  driveTypeQueries_.push_back(rootPath != nullptr ? rootPath : "");
  if (rootPath == nullptr || rootPath[0] == '\0' || rootPath[1] != ':') return kDriveNoRootDir;
  // Accepts "D:" and "D:\" only. Index 3 is read only after a backslash at index 2, so the test
  // never passes the terminator.
  if (rootPath[2] != '\0' && !(rootPath[2] == '\\' && rootPath[3] == '\0')) return kDriveNoRootDir;
  const auto found = letters_.find(Normalise(rootPath[0]));
  return found == letters_.end() ? kDriveNoRootDir : found->second.type;
}

DeviceHandle FakePassThroughApi::CreateFile(const char* path, std::uint32_t access,
                                            std::uint32_t shareMode,
                                            std::uint32_t creationDisposition,
                                            std::uint32_t flagsAndAttributes) {
  // Recorded before the checks, so refused opens show up in Opens() too; a null path is stored as
  // an empty string.
  opens_.push_back({path != nullptr ? path : "", access, shareMode, creationDisposition,
                    flagsAndAttributes});
  // Only the device form "\\.\X:" names a drive.
  if (path == nullptr || std::strlen(path) != 6 || std::strncmp(path, "\\\\.\\", 4) != 0 ||
      path[5] != ':') {
    lastError_ = kErrorFileNotFound;
    return DeviceHandle::Invalid;
  }
  const char name = Normalise(path[4]);
  const auto found = letters_.find(name);
  if (found == letters_.end()) {
    lastError_ = kErrorFileNotFound;
    return DeviceHandle::Invalid;
  }
  Letter& letter = found->second;
  if (letter.openError != 0) {
    if (letter.opensBeforeFailure > 0) {
      --letter.opensBeforeFailure;
    } else {
      lastError_ = letter.openError;
      return DeviceHandle::Invalid;
    }
  }
  if (letter.drive == nullptr) {
    lastError_ = kErrorFileNotFound;
    return DeviceHandle::Invalid;
  }
  // Values run 0x100, 0x104 and so on and are not reused, so a closed handle stays unknown instead
  // of reaching a newer open.
  const std::uintptr_t handle = nextHandle_;
  nextHandle_ += 4;
  handles_[handle] = name;
  return static_cast<DeviceHandle>(handle);
}

bool FakePassThroughApi::CloseHandle(DeviceHandle device) {
  const auto found = handles_.find(static_cast<std::uintptr_t>(device));
  if (found == handles_.end()) return Fail(kErrorInvalidHandle);
  handles_.erase(found);
  ++closes_;
  return true;
}

bool FakePassThroughApi::DeviceIoControl(DeviceHandle device, std::uint32_t controlCode, void* in,
                                         std::uint32_t inSize, void* out, std::uint32_t outSize,
                                         std::uint32_t* bytesReturned) {
  // Cleared first, so that each failure below reports zero bytes.
  if (bytesReturned != nullptr) *bytesReturned = 0;
  const auto found = handles_.find(static_cast<std::uintptr_t>(device));
  if (found == handles_.end()) return Fail(kErrorInvalidHandle);
  const char name = found->second;
  Letter& letter = At(name);
  if (controlCode == kIoctlScsiGetCapabilities) {
    ++capabilityQueries_;
    // A failure set for all device controls wins over one set for the capabilities query alone.
    // The query has been counted by then either way.
    if (letter.controlError != 0) return Fail(letter.controlError);
    if (letter.capabilitiesError != 0) return Fail(letter.capabilitiesError);
    if (out == nullptr || outSize < sizeof(IoScsiCapabilities)) {
      return Fail(kErrorInsufficientBuffer);
    }
    IoScsiCapabilities capabilities = {};
    capabilities.length = sizeof capabilities;
    capabilities.maximumTransferLength = letter.maximumTransferLength;
    // The default limit 0x20000 gives 32 + 1 = 33 pages: a buffer of 32 pages that starts in
    // mid-page touches one more.
    capabilities.maximumPhysicalPages = letter.maximumTransferLength / 4096 + 1;
    capabilities.alignmentMask = 1;
    std::memcpy(out, &capabilities, sizeof capabilities);
    if (bytesReturned != nullptr) *bytesReturned = sizeof capabilities;
    return true;
  }
  if (controlCode == kIoctlScsiPassThroughDirect) {
    return PassThrough(letter, name, in, inSize, out, outSize, bytesReturned);
  }
  return Fail(kErrorInvalidFunction);
}

bool FakePassThroughApi::PassThrough(Letter& letter, char name, void* in, std::uint32_t inSize,
                                     void* out, std::uint32_t outSize,
                                     std::uint32_t* bytesReturned) {
  if (in == nullptr || inSize < sizeof(ScsiPassThroughDirect)) {
    return Fail(kErrorInvalidParameter);
  }
  std::uint8_t* const block = static_cast<std::uint8_t*>(in);
  // The copy is taken before the drive or the set failure can act, so a test can inspect the
  // request as sent even when it fails. Blocks too short for the structure are refused above and
  // not recorded.
  requests_.push_back({name, std::vector<std::uint8_t>(block, block + inSize),
                       reinterpret_cast<std::uintptr_t>(in), outSize});
  if (letter.controlError != 0) return Fail(letter.controlError);

  ScsiPassThroughDirect sptd;
  // Works on a copy, which needs no alignment of the caller's block and keeps the checked values
  // fixed while duringRequest runs.
  std::memcpy(&sptd, block, sizeof sptd);
  if (sptd.length != sizeof sptd || sptd.cdbLength == 0 || sptd.cdbLength > sizeof sptd.cdb ||
      sptd.dataIn > kScsiIoctlDataUnspecified || out == nullptr ||
      outSize < sizeof(ScsiPassThroughDirect)) {
    return Fail(kErrorInvalidParameter);
  }
  // The sense area must start after the structure and end inside the output. The sum is 64 bits
  // wide because offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32 bits and pass.
  if (sptd.senseInfoLength != 0 &&
      (sptd.senseInfoOffset < sizeof sptd ||
       static_cast<std::uint64_t>(sptd.senseInfoOffset) + sptd.senseInfoLength > outSize)) {
    return Fail(kErrorInvalidParameter);
  }
  // The double reaches only memory inside the block it was handed; the data
  // pointer field holds the pointer's low 32 bits (drive/ScsiPassThrough.h).
  std::uint8_t* data = nullptr;
  if (sptd.dataTransferLength != 0) {
    // Unsigned subtraction gives the right distance even if the block crosses a 4 GB boundary: a
    // field of 0x10 less a block at 0xFFFFFFC0 is 0x50. Data lying before the block turns into a
    // huge offset, which the range check refuses.
    const std::uint32_t offset = sptd.dataBuffer - DataBufferField(in);
    if (offset < sizeof sptd ||
        static_cast<std::uint64_t>(offset) + sptd.dataTransferLength > inSize) {
      return Fail(kErrorInvalidParameter);
    }
    data = block + offset;
  }

  // A hook that sends a pass-through request of its own re-enters this line, so it has to stop
  // itself from recursing.
  if (duringRequest) duringRequest();

  ScsiRequest request;
  // Points into the local copy, so sptd may be changed only after Execute has returned.
  request.cdb = sptd.cdb;
  request.cdbLength = sptd.cdbLength;
  request.direction = DirectionOf(sptd.dataIn);
  request.data = data;
  request.dataLength = sptd.dataTransferLength;
  request.timeoutSeconds = sptd.timeOutValue;
  ScsiResult result;
  letter.drive->Execute(request, &result);
  // Leaves before any status or sense is written back, with *bytesReturned still 0.
  if (result.timedOut) return Fail(kErrorSemTimeout);

  std::uint8_t* const reply = static_cast<std::uint8_t*>(out);
  if (reply != block) std::memcpy(reply, block, sizeof sptd);
  // Saved before senseInfoLength is overwritten with the count really copied. With room for 32
  // bytes at offset 48 and 18 sense bytes from the drive, the field becomes 18 but the returned
  // size is 48 + 32 = 80.
  const std::uint32_t senseRoom = sptd.senseInfoLength;
  const std::uint32_t senseCopied =
      result.senseLength < senseRoom ? result.senseLength : senseRoom;
  sptd.scsiStatus = result.status;
  sptd.dataTransferLength = result.transferred;
  sptd.senseInfoLength = static_cast<std::uint8_t>(senseCopied);
  if (senseCopied != 0) std::memcpy(reply + sptd.senseInfoOffset, result.sense, senseCopied);
  std::memcpy(reply, &sptd, sizeof sptd);
  // Like the system driver: output ends with the sense bytes, so the data
  // written into the caller's block is not overwritten.
  const std::uint32_t returned = senseRoom != 0 ? sptd.senseInfoOffset + senseRoom
                                                : static_cast<std::uint32_t>(sizeof sptd);
  // The size is already fixed here, so lengths the hook edits in the reply do not change the byte
  // count.
  if (editReply) editReply(reply, returned);
  lastBytesReturned_ = returned;
  if (bytesReturned != nullptr) *bytesReturned = returned;
  return true;
}

std::uint32_t FakePassThroughApi::FormatMessage(std::uint32_t flags, std::uint32_t messageId,
                                                std::uint32_t languageId, char* buffer,
                                                std::uint32_t size) {
  (void)languageId;  // one language of messages only
  lastFormatFlags_ = flags;
  if ((flags & kFormatMessageFromSystem) == 0 || buffer == nullptr) {
    lastError_ = kErrorInvalidParameter;
    return 0;
  }
  const auto found = messages_.find(messageId);
  if (found == messages_.end()) {
    lastError_ = kErrorMessageNotFound;
    return 0;
  }
  const std::string& text = found->second;
  // The size includes the terminator, the result does not: "Access is denied.\r\n" needs 20 bytes
  // and returns 19.
  if (text.size() + 1 > size) {
    lastError_ = kErrorInsufficientBuffer;
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<std::uint32_t>(text.size());
}

}  // namespace fwu::sim
