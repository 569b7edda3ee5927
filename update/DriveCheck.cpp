// Identification and version check of the selected drive. CheckDrive reads the
// INQUIRY data and the vendor identity reply into one 256-byte buffer and
// decides, step by step, whether the carried firmware is for this drive and
// newer than its own; SelectPackage repeats the identity reads when the
// update starts and records which entry the drive's tag selects.
#include "update/DriveCheck.h"

#include <cstring>
#include <utility>

#include "cp932/update/Verdicts.texts"
#include "drive/CommandStatus.h"
#include "platform/Text.h"

namespace fwu {

namespace {

constexpr std::uint32_t kBufferSize = 256;
constexpr std::uint32_t kRevisionOffset = inquiry::kRevisionOffset;
constexpr std::uint32_t kRevisionLength = inquiry::kRevisionLength;
constexpr std::uint16_t kQueryLength = kVendorPageHeaderSize;
constexpr std::uint16_t kIdentityPageLength = 4;
constexpr std::uint8_t kIdentityFunction = 0x40;
constexpr std::uint16_t kReplyLength = 16;
constexpr std::uint32_t kReplyTagOffset = 6;
constexpr std::uint32_t kReplyLevelOffset = 15;

// Indexed by DriveVerdict.
constexpr Text kVerdictTexts[] = {
    {FWU_VERDICT_NOT_SUPPORTED},
    {FWU_VERDICT_FIRMWARE_NOT_SUPPORTED},
    {FWU_VERDICT_CURRENT},
    {FWU_VERDICT_UPDATE_NEEDED},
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

// A reply is read only when it came in full up to the last field read:
// bytes the drive never sent are no answer to judge.
bool Carried(const CommandOutcome& outcome, std::uint32_t needed) {
  return outcome.Succeeded() && outcome.transferred >= needed;
}

// Identity query (the vendor page with function 40h) and reply; the reply
// lands in the first 16 bytes of buffer. *failed: the outcome of the command
// that failed.
enum class Identity { Read, CommandFailed, CutShort };
Identity QueryIdentity(DriveBus& bus, std::uint8_t* buffer, CommandOutcome* failed) {
  WriteVendorPageHeader(buffer, kIdentityPageLength, kIdentityFunction, 0x00);
  CommandOutcome outcome = bus.SendDiagnostic(0, buffer, kQueryLength);
  if (outcome.Succeeded()) outcome = bus.ReceiveDiagnosticResults(buffer, kReplyLength);
  if (!outcome.Succeeded()) {
    *failed = std::move(outcome);
    return Identity::CommandFailed;
  }
  return Carried(outcome, kReplyLength) ? Identity::Read : Identity::CutShort;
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
  return kVerdictTexts[static_cast<int>(verdict)].In(japanese);
}

DriveVerdict CheckDrive(DriveBus& bus, const FirmwarePackage& package, std::uint8_t* buffer,
                        CheckObserver* observer) {
  std::memset(buffer, 0, kBufferSize);
  const CommandOutcome answer = bus.Inquiry(buffer, inquiry::kLength);
  if (!answer.Succeeded() && observer != nullptr) observer->CommandFailed(answer);
  const bool inquired = Carried(answer, kRevisionOffset + kRevisionLength);

  char revision[kRevisionLength + 1] = {};
  if (inquired) CopyText(buffer + kRevisionOffset, kRevisionLength, revision);
  if (observer != nullptr) observer->InquiryFinished(inquired, inquired ? revision : nullptr);
  if (!inquired) return DriveVerdict::NotSupported;

  if (!ProductMatches(buffer)) return DriveVerdict::NotSupported;
  if (revision[0] != '1') return DriveVerdict::NotSupported;
  if (revision[1] != 'A') return DriveVerdict::FirmwareNotSupported;

  CommandOutcome failed;
  switch (QueryIdentity(bus, buffer, &failed)) {
    case Identity::Read:
      break;
    case Identity::CommandFailed:
      if (observer != nullptr) observer->CommandFailed(failed);
      return DriveVerdict::NotSupported;
    case Identity::CutShort:
      return DriveVerdict::NotSupported;
  }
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
                            int* index, std::string* failureText,
                            const DriveDescription* checked) {
  // CheckDrive has examined the INQUIRY data of this drive already; without
  // checked only the command status matters here.
  std::memset(buffer, 0, inquiry::kLength);
  const CommandOutcome answer = bus.Inquiry(buffer, inquiry::kLength);
  if (!answer.Succeeded()) {
    if (failureText != nullptr) *failureText = answer.errorText;
    return SelectOutcome::CommandFailed;
  }
  if (checked != nullptr) {
    const DriveDescription now = DescribeDrive(checked->address, buffer);
    if (now.vendor != checked->vendor || now.product != checked->product ||
        now.revision != checked->revision || now.deviceType != checked->deviceType) {
      return SelectOutcome::OtherDrive;
    }
  }
  CommandOutcome failed;
  const Identity identity = QueryIdentity(bus, buffer, &failed);
  if (identity == Identity::CommandFailed) {
    if (failureText != nullptr) *failureText = failed.errorText;
    return SelectOutcome::CommandFailed;
  }
  // A reply cut short names no tag.
  char tag[3] = {};
  if (identity == Identity::Read) CopyText(buffer + kReplyTagOffset, 2, tag);
  const int entry = identity == Identity::Read ? package.FindPackage(tag) : kNoPackage;
  *index = entry == kNoPackage ? package.EntryCount() : entry;
  return entry == kNoPackage ? SelectOutcome::NoEntry : SelectOutcome::Selected;
}

}  // namespace fwu
