// The code-to-text tables and the two compose rules of the drive layer's
// failure texts. The texts are English in both language modes and are kept
// letter for letter, typos included: they are what users report and what
// the README's table of messages lists.
#include "drive/StatusTexts.h"

#include <cstdio>

#include "cp932/drive/Messages.texts"
#include "drive/CommandStatus.h"
#include "platform/Text.h"

namespace fwu {

// The row for 00h is an ordinary entry here, so FindBeforeClosing must not be used on this table:
// it would stop at "Timeout." and never return it. AspiRequestStatusText counts
// kAspiRequestStatusRecords rows instead and reaches the last row by index, so a new row goes
// before the last one and the count must grow with it.
const StatusRecord kAspiRequestStatusTable[kAspiRequestStatusRecords + 1] = {
    {0x02, "Aborted."},
    {0x04, "Error."},
    {0x81, "Invalid HA."},
    {0x82, "No Device."},
    {0xE0, "Invalid SRB."},
    {0xE4, "Faild Initailize."},
    {0xE5, "ASPI is busy."},
    {0xE6, "Buffer size is too big."},
    {0x00, "Timeout."},
    {0x00, "Bad Error Code."},
};

// The 00h row is the stop mark for FindBeforeClosing; a row placed after it would never be found,
// and without it the search would run past the array.
const StatusRecord kHostAdapterStatusTable[5] = {
    {0x11, "Selection timeout."},
    {0x12, "Overrun or Underrun."},
    {0x13, "Busfree ditect."},
    {0x14, "Phase Error."},
    {0x00, ""},
};

// Kept apart from the pass-through table because the same byte can read differently: 18h is
// "Request Conflict." here and "Reservation Conflict." there.
const StatusRecord kAspiTargetStatusTable[4] = {
    {0x02, "Check Condition."},
    {0x08, "Target Busy."},
    {0x18, "Request Conflict."},
    {0x00, ""},
};

const StatusRecord kPassThroughTargetStatusTable[9] = {
    {0x02, "Check Condition."},
    {0x04, "Condition Met."},
    {0x08, "Target Busy."},
    {0x10, "Intermediate."},
    {0x14, "Intermediate-Condition Met."},
    {0x18, "Reservation Conflict."},
    {0x22, "Command Terminated."},
    {0x28, "Queue Full."},
    {0x00, ""},
};

namespace {

// Indexed by AspiLoadMessage.
constexpr Text kAspiLoadTexts[] = {{FWU_NO_VERSION_INFO}, {FWU_ASPI_INITIALIZE_FAIL}};

// Tables closed by the first record with code 00h: the record of the wanted
// byte, or null at the closing record.
const StatusRecord* FindBeforeClosing(const StatusRecord* table, std::uint8_t code) {
  // The stop test comes before the comparison, so a search for 00h gives null rather than the
  // empty closing text.
  for (const StatusRecord* r = table; r->code != 0x00; ++r) {
    if (r->code == code) return r;
  }
  return nullptr;
}

// The format must hold exactly one conversion that takes an unsigned. The longest result now,
// "Unknown Target status:" with two digits, is 24 characters; a text beyond 39 would be cut, not
// overrun.
std::string Hex(const char* format, std::uint8_t value) {
  char text[40];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  return text;
}

// Status 00h is in neither target table, so it comes out as "Unknown Target status:00".
std::string TargetText(const StatusRecord* table, std::uint8_t status) {
  if (const StatusRecord* r = FindBeforeClosing(table, status)) return r->text;
  return Hex("Unknown Target status:%02X", status);
}

}  // namespace

const char* AspiRequestStatusText(std::uint8_t status) {
  for (int i = 0; i < kAspiRequestStatusRecords; ++i) {
    if (kAspiRequestStatusTable[i].code == status) return kAspiRequestStatusTable[i].text;
  }
  return kAspiRequestStatusTable[kAspiRequestStatusRecords].text;
}

std::string HostAdapterStatusText(std::uint8_t status) {
  if (const StatusRecord* r = FindBeforeClosing(kHostAdapterStatusTable, status)) return r->text;
  return Hex("Unknown Ha status:%02X", status);
}

std::string AspiTargetStatusText(std::uint8_t status) {
  return TargetText(kAspiTargetStatusTable, status);
}

std::string PassThroughTargetStatusText(std::uint8_t status) {
  return TargetText(kPassThroughTargetStatusTable, status);
}

// Each byte is read only if senseLength covers it, and reads as 0 otherwise. With 14 bytes kept,
// sense[12] = 3Ah and sense[13] = 01h, the result is " 3A-01 (00)".
std::string SenseSuffix(const std::uint8_t* sense, std::size_t senseLength) {
  const unsigned asc = senseLength > 12 ? sense[12] : 0;
  const unsigned ascq = senseLength > 13 ? sense[13] : 0;
  const unsigned byte19 = senseLength > 19 ? sense[19] : 0;
  char text[24];
  std::snprintf(text, sizeof text, " %02X-%02X (%02X)", asc, ascq, byte19);
  return text;
}

const char* AspiLoadMessageText(AspiLoadMessage message, bool japanese) {
  return kAspiLoadTexts[static_cast<int>(message)].In(japanese);
}

std::string ComposeAspiErrorText(const AspiFailure& failure, AspiNotices& notices) {
  std::string text = failure.label ? failure.label : "";
  text += " Status : ";
  switch (failure.requestStatus) {
    case status::kStillRunning:
      text += "Aspi Timeout Error.";
      break;
    case status::kAborted:
      text += "Aborted.";
      break;
    case status::kAbortFailed:
      text += "Failed Abort.";
      break;
    case status::kCommandFailed:
      if (failure.hostAdapterStatus != 0) {
        text += HostAdapterStatusText(failure.hostAdapterStatus);
      } else if (failure.targetStatus != 0) {
        text += AspiTargetStatusText(failure.targetStatus);
        if (failure.targetStatus == 0x02) text += SenseSuffix(failure.sense, failure.senseLength);
      } else {
        text += "Scsi Error.";
      }
      break;
    case status::kNoSuchAdapter:
      text += "Invalid Ha.";
      break;
    case status::kNoSuchDevice:
      text += "No Device.";
      break;
    case status::kMalformedRequest:
      text += "Invalid SRB.";
      break;
    case status::kTransportNotReady:
      text += "Faild Initailize.";
      break;
    case status::kTransportBusy:
      text += "Aspi is busy.";
      break;
    case status::kDriveInUse:
      text += "This target is executing now.";
      break;
    case status::kOutOfMemory:
      text += "Memory Allocation Error.";
      break;
    case 0xFF:
      text += "Data Compare Error.";
      break;
    default: {
      text += "ASPI Error";
      char warning[160];
      std::snprintf(warning, sizeof warning, "%s : %s", "Aspi Error",
                    AspiRequestStatusText(failure.requestStatus));
      notices.ErrorWarning(warning);
      break;
    }
  }
  return text;
}

std::string ComposePassThroughErrorText(std::uint8_t scsiStatus, const std::uint8_t* sense,
                                        std::size_t senseLength, const char* label) {
  std::string text = label ? label : "";
  // The sense suffix brings its own leading space and nothing else is put between label and text.
  // With an empty label, 02h gives a line such as " 3A-01 (00)" and 08h gives "Target Busy.";
  // sense is read only for 02h.
  if (scsiStatus == 0x02) {
    text += SenseSuffix(sense, senseLength);
  } else {
    text += PassThroughTargetStatusText(scsiStatus);
  }
  return text;
}

}  // namespace fwu
