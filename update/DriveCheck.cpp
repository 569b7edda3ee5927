// Identification and version check of the selected drive. CheckDrive reads the
// INQUIRY data and the vendor identity reply into one 256-byte buffer and
// decides, step by step, whether the carried firmware is for this drive and
// newer than its own; SelectPackage repeats the identity reads when the
// update starts and records which entry the drive's tag selects.
#include "update/DriveCheck.h"

#include <cstring>

#include "drive/CommandStatus.h"

namespace fwu {

namespace {

constexpr std::uint32_t kBufferSize = 256;
constexpr std::uint8_t kInquiryLength = 44;
constexpr std::uint32_t kProductOffset = 16;
constexpr std::uint32_t kProductLength = 16;
constexpr std::uint32_t kRevisionOffset = 32;
constexpr std::uint32_t kRevisionLength = 4;
constexpr std::uint16_t kQueryLength = 8;
constexpr std::uint16_t kReplyLength = 16;
constexpr std::uint32_t kReplyTagOffset = 6;
constexpr std::uint32_t kReplyLevelOffset = 15;

struct VerdictTexts {
  const char* english;
  const char* japanese;
};

// Indexed by DriveVerdict.
constexpr VerdictTexts kVerdictTexts[] = {
    {"Not Support.", "サポートしないCD ドライブです。"},
    {"Not support firmware.", "サポートしないファームウェアです。"},
    {"Unnecessary Firmware Update Drive.", "ファームウェアのアップデートは不要です。"},
    {" ", " "},
};

// Copies at most limit characters up to the first zero byte ("%.Ns").
void CopyText(const std::uint8_t* from, std::uint32_t limit, char* to) {
  std::uint32_t length = 0;
  while (length < limit && from[length] != 0) {
    to[length] = static_cast<char>(from[length]);
    ++length;
  }
  to[length] = '\0';
}

// The vendor page with function 40h: asks the drive for its firmware identity.
void WriteIdentityQuery(std::uint8_t* buffer) {
  const std::uint8_t query[kQueryLength] = {0x88, 0x00, 0x00, 0x04, 0x00, 0x40, 0x00, 0x00};
  std::memcpy(buffer, query, sizeof query);
}

// Identity query and reply; the reply lands in the first 16 bytes of buffer.
bool QueryIdentity(DriveBus& bus, std::uint8_t* buffer) {
  WriteIdentityQuery(buffer);
  bus.SetDataBuffer(buffer, kQueryLength);
  if (bus.SendDiagnostic(0, kQueryLength) != status::kComplete) return false;
  bus.SetDataBuffer(buffer, kReplyLength);
  return bus.ReceiveDiagnosticResults(kReplyLength) == status::kComplete;
}

// The two-digit number of a revision or version: characters 2 and 3 read as
// a decimal field of at most two characters. The field must start with a
// digit; anything else (a blank, a sign, a letter, nothing) gives no number,
// so that a revision nobody can read is never taken as older.
bool RevisionNumber(const char* text, int* number) {
  if (std::strlen(text) < 3) return false;
  const char* field = text + 2;
  if (field[0] < '0' || field[0] > '9') return false;
  *number = field[0] - '0';
  if (field[1] >= '0' && field[1] <= '9') *number = *number * 10 + (field[1] - '0');
  return true;
}

// The level character as the drive reports it, lower-case letters folded to
// upper case; bytes from 80h up count as negative and stay as they are.
std::int8_t FoldedLevel(std::uint8_t reported) {
  std::int8_t level = static_cast<std::int8_t>(reported);
  // 61h to 7Fh: 7Fh is the largest positive signed byte.
  if (level >= 0x61) level = static_cast<std::int8_t>(level - 0x20);
  return level;
}

}  // namespace

const char* VerdictText(DriveVerdict verdict, bool japanese) {
  const VerdictTexts& texts = kVerdictTexts[static_cast<int>(verdict)];
  return japanese ? texts.japanese : texts.english;
}

DriveVerdict CheckDrive(DriveBus& bus, const FirmwarePackage& package, std::uint8_t* buffer,
                        CheckObserver* observer) {
  std::memset(buffer, 0, kBufferSize);
  bus.SetDataBuffer(buffer, kInquiryLength);
  const bool inquired = bus.Inquiry(kInquiryLength) == status::kComplete;

  char revision[kRevisionLength + 1] = {};
  char product[kProductLength + 1] = {};
  if (inquired) {
    CopyText(buffer + kRevisionOffset, kRevisionLength, revision);
    CopyText(buffer + kProductOffset, kProductLength, product);
  }
  if (observer != nullptr) observer->InquiryFinished(inquired, inquired ? revision : nullptr);
  if (!inquired) return DriveVerdict::NotSupported;

  if (std::strstr(product, kModelName) == nullptr) return DriveVerdict::NotSupported;
  if (revision[0] != '1') return DriveVerdict::NotSupported;
  if (revision[1] != 'A') return DriveVerdict::FirmwareNotSupported;

  if (!QueryIdentity(bus, buffer)) return DriveVerdict::NotSupported;
  const std::int8_t level = FoldedLevel(buffer[kReplyLevelOffset]);
  char tag[3];
  CopyText(buffer + kReplyTagOffset, 2, tag);

  const int entry = package.FindPackage(tag);
  if (entry == kNoPackage) return DriveVerdict::NotSupported;
  if (observer != nullptr) observer->PackageMatched(entry);

  int driveNumber = 0;
  int packageNumber = 0;
  if (!RevisionNumber(revision, &driveNumber) ||
      !RevisionNumber(package.Version(entry), &packageNumber)) {
    return DriveVerdict::FirmwareNotSupported;
  }
  if (driveNumber > packageNumber) return DriveVerdict::UpdateNotNeeded;
  if (driveNumber == packageNumber && package.Level(entry) <= level) {
    return DriveVerdict::UpdateNotNeeded;
  }
  return DriveVerdict::UpdateNeeded;
}

SelectOutcome SelectPackage(DriveBus& bus, const FirmwarePackage& package, std::uint8_t* buffer,
                            int* index) {
  // Only the command status of the INQUIRY matters here; CheckDrive has
  // examined its data for this drive already.
  bus.SetDataBuffer(buffer, kInquiryLength);
  if (bus.Inquiry(kInquiryLength) != status::kComplete) return SelectOutcome::CommandFailed;
  if (!QueryIdentity(bus, buffer)) return SelectOutcome::CommandFailed;
  char tag[3];
  CopyText(buffer + kReplyTagOffset, 2, tag);
  for (*index = 0; *index < package.EntryCount(); ++*index) {
    if (std::strcmp(package.Tag(*index), tag) == 0) return SelectOutcome::Selected;
  }
  return SelectOutcome::NoEntry;
}

}  // namespace fwu
