// The status and sense texts: the stored tables, the lookups and both
// compose rules, including the warning an unknown ASPI request status raises.
#include "drive/StatusTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "sim/ScriptedSystem.h"
#include "app/AspiMessages.h"

namespace fwu {
namespace {

// Pins the exact texts and byte layout behind the drive error messages, layer by layer. The stored
// tables are read as raw bytes, the lookups are called code by code, and the compose functions
// then run on whole failures made of status bytes, a sense buffer and a label. The ASPI compose
// tests share a fixture whose scripted system records beeps and message boxes, which separates
// statuses that only yield a text from those that also raise a warning.
TEST(StatusTables, RecordsAreStoredAs65BytesWithPaddedTextsAndTheirClosingRecords) {
  struct TableCase {
    const char* name;
    const StatusRecord* table;
    // Taken with sizeof on the array itself, because the table member is only a pointer and has
    // lost the size.
    std::size_t bytes;
    int records;  // closing record included
    const char* closingText;
  };
  const TableCase tables[] = {
      {"aspi request", kAspiRequestStatusTable, sizeof kAspiRequestStatusTable, 10,
       "Bad Error Code."},
      {"host adapter", kHostAdapterStatusTable, sizeof kHostAdapterStatusTable, 5, ""},
      {"aspi target", kAspiTargetStatusTable, sizeof kAspiTargetStatusTable, 4, ""},
      {"pass-through target", kPassThroughTargetStatusTable,
       sizeof kPassThroughTargetStatusTable, 9, ""},
  };
  for (const TableCase& t : tables) {
    SCOPED_TRACE(t.name);
    // One code byte plus 64 text bytes per record, so the ten request records take 650 bytes.
    // Alignment padding or an extra record would break this.
    EXPECT_EQ(t.bytes, 65u * t.records);
    const std::uint8_t* raw = reinterpret_cast<const std::uint8_t*>(t.table);
    for (int i = 0; i < t.records; ++i) {
      const std::uint8_t* record = raw + 65 * i;
      const std::size_t length = std::strlen(reinterpret_cast<const char*>(record + 1));
      // At 63 characters the terminator still fits, in the record's last byte, offset 64. Stopping
      // here keeps a longer text from being taken for a padded one.
      ASSERT_LE(length, 63u);
      // Starts at the terminator: "Timeout." has 8 characters, so offsets 9 to 64 must be zero.
      for (std::size_t k = 1 + length; k < 65; ++k) EXPECT_EQ(record[k], 0) << i;
    }
    const StatusRecord& closing = t.table[t.records - 1];
    EXPECT_EQ(closing.code, 0);
    EXPECT_STREQ(closing.text, t.closingText);
  }
  // The ASPI table's real 00h record comes before its closing record.
  EXPECT_EQ(kAspiRequestStatusTable[8].code, 0x00);
  // Code 0 therefore occurs twice in this table, at index 8 and in the closing record at index 9.
  // A search that took the first code 0 as the end would answer "Timeout." for unknown codes
  // instead of "Bad Error Code."
  EXPECT_STREQ(kAspiRequestStatusTable[8].text, "Timeout.");
}

TEST(StatusLookups, KnownCodesGiveTheirTextsAndUnknownOnesTheFallback) {
  struct LookupCase {
    const char* table;
    std::uint8_t code;
    const char* text;
  };
  // The same code can read differently per table: 04h is "Condition Met." for pass-through but
  // unknown for ASPI, and 18h is a request conflict in one and a reservation conflict in the
  // other. The host adapter and target fallbacks append the code as two upper-case hex digits, so
  // 9 gives "09".
  const LookupCase cases[] = {
      {"request", 0x02, "Aborted."},
      {"request", 0x04, "Error."},
      {"request", 0x81, "Invalid HA."},
      {"request", 0x82, "No Device."},
      {"request", 0xE0, "Invalid SRB."},
      {"request", 0xE4, "Faild Initailize."},
      {"request", 0xE5, "ASPI is busy."},
      {"request", 0xE6, "Buffer size is too big."},
      {"request", 0x00, "Timeout."},
      {"request", 0x80, "Bad Error Code."},
      {"request", 0x01, "Bad Error Code."},
      {"ha", 0x11, "Selection timeout."},
      {"ha", 0x12, "Overrun or Underrun."},
      {"ha", 0x13, "Busfree ditect."},
      {"ha", 0x14, "Phase Error."},
      {"ha", 0x09, "Unknown Ha status:09"},
      {"ha", 0xAB, "Unknown Ha status:AB"},
      {"aspi target", 0x02, "Check Condition."},
      {"aspi target", 0x08, "Target Busy."},
      {"aspi target", 0x18, "Request Conflict."},
      {"aspi target", 0x28, "Unknown Target status:28"},
      {"aspi target", 0x04, "Unknown Target status:04"},
      {"pt target", 0x02, "Check Condition."},
      {"pt target", 0x04, "Condition Met."},
      {"pt target", 0x08, "Target Busy."},
      {"pt target", 0x10, "Intermediate."},
      {"pt target", 0x14, "Intermediate-Condition Met."},
      {"pt target", 0x18, "Reservation Conflict."},
      {"pt target", 0x22, "Command Terminated."},
      {"pt target", 0x28, "Queue Full."},
      {"pt target", 0xFF, "Unknown Target status:FF"},
  };
  for (const LookupCase& c : cases) {
    // The trace shows the code in decimal, so a failure at 0xAB is reported as 171.
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.code));
    const std::string table = c.table;
    std::string text;
    // The table name selects the function. A name that matches none of the four leaves text empty,
    // and the comparison below fails.
    if (table == "request") text = AspiRequestStatusText(c.code);
    if (table == "ha") text = HostAdapterStatusText(c.code);
    if (table == "aspi target") text = AspiTargetStatusText(c.code);
    if (table == "pt target") text = PassThroughTargetStatusText(c.code);
    EXPECT_EQ(text, c.text);
  }
}

TEST(SenseSuffix, ShowsAscAscqAndByte19WhenKept) {
  std::uint8_t sense[24] = {};
  sense[12] = 0x3A;
  sense[13] = 0x01;
  sense[19] = 0xC7;
  EXPECT_EQ(SenseSuffix(sense, 24), " 3A-01 (C7)");
  // 20 is the smallest length that still includes index 19.
  EXPECT_EQ(SenseSuffix(sense, 20), " 3A-01 (C7)");
  // A transport that keeps 14 bytes has no byte 19.
  EXPECT_EQ(SenseSuffix(sense, 14), " 3A-01 (00)");
  // With no sense data at all, the suffix keeps its shape and shows zeros.
  EXPECT_EQ(SenseSuffix(nullptr, 0), " 00-00 (00)");
}

class AspiComposeTest : public ::testing::Test {
 protected:
  sim::ScriptedSystem system;
  AspiMessages messages{system};
  // Only 14 bytes, so index 19 lies outside and a suffix built from this buffer ends in "(00)".
  std::uint8_t sense[14] = {};

  std::string Compose(std::uint8_t request, std::uint8_t ha, std::uint8_t target,
                      const char* label = "Inquiry") {
    AspiFailure failure;
    failure.requestStatus = request;
    failure.hostAdapterStatus = ha;
    failure.targetStatus = target;
    failure.sense = sense;
    failure.senseLength = sizeof sense;
    failure.label = label;
    return ComposeAspiErrorText(failure, messages);
  }
};

TEST_F(AspiComposeTest, EachRequestStatusAppendsItsTextWithoutAWarning) {
  sense[12] = 0x3A;
  struct ComposeCase {
    std::uint8_t request;
    std::uint8_t ha;
    std::uint8_t target;
    const char* tail;
  };
  // For request status 04h the order is host adapter status, then target status, then "Scsi
  // Error." when both are zero. The sense suffix follows only target status 02h, although
  // sense[12] is set for the whole table. The wording is not always that of the lookup table: 00h
  // gives "Aspi Timeout Error." here but "Timeout." there.
  const ComposeCase cases[] = {
      {0x00, 0, 0, "Aspi Timeout Error."},
      {0x02, 0, 0, "Aborted."},
      {0x03, 0, 0, "Failed Abort."},
      {0x04, 0x11, 0x02, "Selection timeout."},  // the host adapter status wins
      {0x04, 0x09, 0x00, "Unknown Ha status:09"},
      {0x04, 0x00, 0x08, "Target Busy."},
      {0x04, 0x00, 0x02, "Check Condition. 3A-00 (00)"},
      {0x04, 0x00, 0x28, "Unknown Target status:28"},
      {0x04, 0x00, 0x00, "Scsi Error."},
      {0x81, 0, 0, "Invalid Ha."},
      {0x82, 0, 0, "No Device."},
      {0xE0, 0, 0, "Invalid SRB."},
      {0xE4, 0, 0, "Faild Initailize."},
      {0xE5, 0, 0, "Aspi is busy."},
      {0xFD, 0, 0, "This target is executing now."},
      {0xFE, 0, 0, "Memory Allocation Error."},
      {0xFF, 0, 0, "Data Compare Error."},
  };
  for (const ComposeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.request) + "/" + std::to_string(c.ha) + "/" +
                 std::to_string(c.target));
    EXPECT_EQ(Compose(c.request, c.ha, c.target), std::string("Inquiry Status : ") + c.tail);
  }
  // Nothing clears the recordings inside the loop, so one check at the end covers every case.
  EXPECT_TRUE(system.messageBoxes.empty());
  EXPECT_TRUE(system.beeps.empty());
}

TEST_F(AspiComposeTest, StatusWithoutItsOwnTextWarnsWithBeepThenMessageBox) {
  struct WarnCase {
    std::uint8_t request;
    const char* boxText;
  };
  const WarnCase cases[] = {
      {0xE6, "Aspi Error : Buffer size is too big."},
      {0x80, "Aspi Error : Bad Error Code."},
      {0x01, "Aspi Error : Bad Error Code."},
  };
  for (const WarnCase& c : cases) {
    SCOPED_TRACE(c.request);
    // One system serves all cases, so the recordings are emptied each time. The call log is not,
    // which is why its size is noted first.
    system.messageBoxes.clear();
    system.beeps.clear();
    const int before = static_cast<int>(system.calls().size());
    // The caller gets a fixed text while the looked-up one goes to the message box. The nonzero
    // host adapter and target statuses show that neither is used on this path.
    EXPECT_EQ(Compose(c.request, 0x11, 0x02, "Send Diagnostic"),
              "Send Diagnostic Status : ASPI Error");
    ASSERT_EQ(system.beeps.size(), 1u);
    EXPECT_EQ(system.beeps[0], 0x30u);
    ASSERT_EQ(system.messageBoxes.size(), 1u);
    EXPECT_EQ(system.messageBoxes[0].text, c.boxText);
    EXPECT_EQ(system.messageBoxes[0].caption, "Firmware Update Utility");
    EXPECT_EQ(system.messageBoxes[0].style, 0x30u);
    // The beep comes first.
    ASSERT_EQ(static_cast<int>(system.calls().size()), before + 2);
    // Compares only the start of the entry, so anything logged after the name is accepted.
    EXPECT_EQ(system.calls()[before].rfind("MessageBeep", 0), 0u);
    EXPECT_EQ(system.calls()[before + 1], "MessageBox");
  }
}

TEST_F(AspiComposeTest, MissingLabelReadsAsEmpty) {
  // Only the label drops out; the separator stays, leading space included.
  EXPECT_EQ(Compose(0x82, 0, 0, nullptr), " Status : No Device.");
}

TEST(PassThroughCompose, CheckConditionGivesTheSuffixAloneOtherStatusesTheirText) {
  std::uint8_t sense[24] = {};
  sense[2] = 0x05;
  sense[12] = 0x24;
  sense[19] = 0x5A;
  // Unlike the ASPI text, 02h gives no "Check Condition." here, just the suffix.
  EXPECT_EQ(ComposePassThroughErrorText(0x02, sense, 24, ""), " 24-00 (5A)");
  EXPECT_EQ(ComposePassThroughErrorText(0x08, sense, 24, ""), "Target Busy.");
  // The label is joined directly, with no separator, so a caller that wants one must put it in the
  // label.
  EXPECT_EQ(ComposePassThroughErrorText(0x08, sense, 24, "Label"), "LabelTarget Busy.");
  EXPECT_EQ(ComposePassThroughErrorText(0x28, sense, 24, nullptr), "Queue Full.");
  EXPECT_EQ(ComposePassThroughErrorText(0x30, sense, 24, ""), "Unknown Target status:30");
}

}  // namespace
}  // namespace fwu
