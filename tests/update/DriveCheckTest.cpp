// The identification and version check and the package selection, run
// against the virtual drive through the pass-through transport and DriveBus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/InquiryReply.h"
#include "tests/update/UpdateTestSupport.h"
#include "update/DriveCheck.h"

namespace fwu {
namespace {

using sim::DriveWith;
using sim::InquiryReply;
using test::DriveBench;

// Calls CheckDrive, SelectPackage and VerdictText and compares their answers with the drive's
// command log and with what an observer was told. A check sends INQUIRY, then the identity query,
// then the read of its reply, all through one buffer of the caller, so bytes that a later command
// does not overwrite keep their earlier content. INQUIRY data that rules the drive out ends the
// check before the query. SelectPackage sends the same three commands but goes by the tag only and
// reports an entry index. Drive configuration, INQUIRY data and faults have to be in place before
// the call.
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kSendDiagnostic = 0x1D;
constexpr std::uint8_t kReceiveResults = 0x1C;

// What the window is told while a check runs.
class RecordingObserver : public CheckObserver {
 public:
  // Each call adds a word and a blank to events, so one string comparison shows which calls came,
  // how often and in what order.
  void InquiryFinished(bool succeeded, const char* text) override {
    events += succeeded ? "inquiry-ok " : "inquiry-failed ";
    // A null text leaves revision at "(none)", which keeps a missing revision apart from an empty
    // one.
    if (text != nullptr) revision = text;
  }
  void PackageMatched(int entry) override {
    events += "matched ";
    matched = entry;
  }
  std::string events;
  std::string revision = "(none)";
  int matched = kNoPackage;
};

// Revision, tag and level configure the virtual drive; verdict and queried are what the check must
// make of them.
struct VerdictCase {
  const char* name;
  const char* revision;
  const char* tag;
  std::uint8_t level;
  DriveVerdict verdict;
  bool queried;  // the identity query was sent
};

// gtest finds this function by argument-dependent lookup, so it has to stay in the namespace of
// VerdictCase. Failing rows are then shown by name instead of as raw bytes.
void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class Verdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, FollowTheCheckOrder) {
  const VerdictCase& c = GetParam();
  DriveBench bench(DriveWith(c.revision, "VANTRIX ", c.tag, c.level));
  ASSERT_EQ(bench.Scanned(), 1);
  std::uint8_t buffer[256];
  RecordingObserver observer;
  EXPECT_EQ(CheckDrive(bench.Bus(), CarriedPackage(), buffer, &observer), c.verdict);
  // The observer must get at most the four revision characters, without the INQUIRY data that
  // follows them in the buffer.
  EXPECT_EQ(observer.revision, std::string(c.revision, strnlen(c.revision, 4)));
  // Revisions such as 1B12 and 2A12 are refused from the INQUIRY data alone, so neither the query
  // nor the read of its reply is sent.
  EXPECT_EQ(bench.Drive().CountLogged(kSendDiagnostic), c.queried ? 1u : 0u);
  EXPECT_EQ(bench.Drive().CountLogged(kReceiveResults), c.queried ? 1u : 0u);
  // The match is told once the tag fits, whatever the digits give: 1Axx with tag pm ends as
  // FirmwareNotSupported and is still reported as matched. The comparison keeps case, so PM does
  // not match.
  const bool matches = c.queried && std::strcmp(c.tag, "pm") == 0;
  EXPECT_EQ(observer.events, matches ? "inquiry-ok matched " : "inquiry-ok ");
  EXPECT_EQ(observer.matched, matches ? 0 : kNoPackage);
}

// The carried version is 1A14. The level decides only when the revision is the same: 00h and 1Fh
// lie below 20h and ask for the update, 20h, 41h and 61h do not, and 90h and FFh are treated like
// 00h. 1A12 is updated even at level 7Fh, and 1A15 is left alone even at 00h. The character after
// the line letter must be a digit, so 1A-9 and a blank there are refused, while 1A1x passes on its
// single digit and counts as older.
INSTANTIATE_TEST_SUITE_P(
    Table, Verdicts,
    ::testing::Values(
        VerdictCase{"Older_Level00", "1A12", "pm", 0x00, DriveVerdict::UpdateNeeded, true},
        VerdictCase{"Older_LevelA", "1A12", "pm", 0x41, DriveVerdict::UpdateNeeded, true},
        VerdictCase{"Older_Level7F", "1A12", "pm", 0x7F, DriveVerdict::UpdateNeeded, true},
        VerdictCase{"Older_Level90", "1A12", "pm", 0x90, DriveVerdict::UpdateNeeded, true},
        VerdictCase{"Same_Level00", "1A14", "pm", 0x00, DriveVerdict::UpdateNeeded, true},
        VerdictCase{"Same_Level1F", "1A14", "pm", 0x1F, DriveVerdict::UpdateNeeded, true},
        VerdictCase{"Same_LevelBlank", "1A14", "pm", 0x20, DriveVerdict::UpdateNotNeeded, true},
        VerdictCase{"Same_LevelA", "1A14", "pm", 0x41, DriveVerdict::UpdateNotNeeded, true},
        VerdictCase{"Same_Levela", "1A14", "pm", 0x61, DriveVerdict::UpdateNotNeeded, true},
        VerdictCase{"Same_Level90", "1A14", "pm", 0x90, DriveVerdict::UpdateNeeded, true},
        VerdictCase{"Same_LevelFF", "1A14", "pm", 0xFF, DriveVerdict::UpdateNeeded, true},
        VerdictCase{"Newer_Level00", "1A15", "pm", 0x00, DriveVerdict::UpdateNotNeeded, true},
        VerdictCase{"Newer_Level90", "1A15", "pm", 0x90, DriveVerdict::UpdateNotNeeded, true},
        VerdictCase{"OneDigit", "1A1x", "pm", 0x20, DriveVerdict::UpdateNeeded, true},
        VerdictCase{"NoDigits", "1Axx", "pm", 0x20, DriveVerdict::FirmwareNotSupported, true},
        VerdictCase{"BlankDigit", "1A 9", "pm", 0x20, DriveVerdict::FirmwareNotSupported, true},
        VerdictCase{"SignedDigit", "1A-9", "pm", 0x20, DriveVerdict::FirmwareNotSupported, true},
        VerdictCase{"OtherLine", "1B12", "pm", 0x20, DriveVerdict::FirmwareNotSupported, false},
        VerdictCase{"OtherGeneration", "2A12", "pm", 0x20, DriveVerdict::NotSupported, false},
        VerdictCase{"UpperCaseTag", "1A12", "PM", 0x20, DriveVerdict::NotSupported, true},
        VerdictCase{"OneCharacterTag", "1A12", "p", 0x20, DriveVerdict::NotSupported, true}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });


TEST(CheckDrive, ExaminesTheProductNotTheVendor) {
  const struct {
    const char* name;
    const char* vendor;
    const char* product;  // 16 bytes, zero bytes included
    DriveVerdict verdict;
  } cases[] = {
      {"other vendor", "ACME    ", "OPTIC-RW QK-4410", DriveVerdict::UpdateNeeded},
      {"model cut by a zero byte", "VANTRIX ", "OPTIC-RW\0QK-4410", DriveVerdict::NotSupported},
      {"other model", "VANTRIX ", "OPTIC-RW QK-4411", DriveVerdict::NotSupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriveBench bench(DriveWith("1A12"));
    // The explicit length keeps the zero byte and what follows it; a string built from the pointer
    // alone would end after the 8 characters of OPTIC-RW.
    const std::vector<std::uint8_t> data =
        InquiryReply(5, c.vendor, std::string(c.product, 16), "1A12", 36);
    bench.Drive().SetInquiryData(data.data(), static_cast<std::uint32_t>(data.size()));
    std::uint8_t buffer[256];
    // The foreign vendor still gets UpdateNeeded because CheckDrive does not compare the vendor;
    // the target search does that filtering. The observer may be null.
    EXPECT_EQ(CheckDrive(bench.Bus(), CarriedPackage(), buffer, nullptr), c.verdict);
  }
}

TEST(CheckDrive, SendsTheIdentityQueryPageAndReadsSixteenBytes) {
  DriveBench bench(DriveWith("1A12"));
  std::uint8_t buffer[256];
  ASSERT_EQ(CheckDrive(bench.Bus(), CarriedPackage(), buffer, nullptr), DriveVerdict::UpdateNeeded);
  sim::VirtualDrive& drive = bench.Drive();
  ASSERT_EQ(drive.LogSize(), 3u);
  EXPECT_EQ(drive.LogAt(0).cdb[0], kInquiry);
  EXPECT_EQ(drive.LogAt(0).cdb[4], 44);
  const sim::LogEntry& query = drive.LogAt(1);
  EXPECT_EQ(query.cdb[0], kSendDiagnostic);
  EXPECT_EQ(query.cdb[1], 0x00);
  // 4 header bytes plus the 4 bytes that pageLength counts.
  EXPECT_EQ(query.dataLength, 8u);
  EXPECT_TRUE(query.hasPage);
  EXPECT_EQ(query.pageCode, 0x88);
  EXPECT_EQ(query.pageLength, 4);
  EXPECT_EQ(query.pageFunction, 0x40);
  EXPECT_EQ(query.pageArgument, 0x00);
  const sim::LogEntry& reply = drive.LogAt(2);
  EXPECT_EQ(reply.cdb[0], kReceiveResults);
  // CDB bytes 3 and 4 are the allocation length, high byte first. 16 bytes are just enough to
  // reach the level in byte 15.
  EXPECT_EQ(reply.cdb[3], 0);
  EXPECT_EQ(reply.cdb[4], 16);
}

TEST(CheckDrive, FailedCommandsGiveNotSupported) {
  const struct {
    const char* name;
    sim::Fault fault;
    const char* events;
    // Commands in the log, the failed one included. The 3 for the busy reply means that the read
    // is not sent again.
    int commands;
  } cases[] = {
      {"INQUIRY", sim::Fault::Check(kInquiry, 0x05, 0x24, 0x00), "inquiry-failed ", 1},
      {"identity query", sim::Fault::Check(kSendDiagnostic, 0x05, 0x26, 0x00), "inquiry-ok ",
       2},
      {"identity reply", sim::Fault::Check(kReceiveResults, 0x05, 0x2C, 0x00), "inquiry-ok ",
       3},
      {"busy identity reply", sim::Fault::Of(sim::FaultKind::Busy, kReceiveResults),
       "inquiry-ok ", 3},
      // Only 6 bytes come back: bytes 6 and 7 keep the query's 00h 00h, an
      // empty tag that no entry carries.
      {"short identity reply",
       [] {
         sim::Fault f = sim::Fault::Of(sim::FaultKind::ShortTransfer, kReceiveResults);
         f.shortLength = 6;
         return f;
       }(),
       "inquiry-ok ", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriveBench bench(DriveWith("1A12"));
    ASSERT_TRUE(bench.Drive().InjectFault(c.fault));
    std::uint8_t buffer[256];
    // The filler keeps a buffer that happened to hold zeros from passing for one the check has
    // written, which matters for the 00h 00h tag of the short reply.
    std::memset(buffer, 0xEE, sizeof buffer);
    RecordingObserver observer;
    EXPECT_EQ(CheckDrive(bench.Bus(), CarriedPackage(), buffer, &observer),
              DriveVerdict::NotSupported);
    // A failure after the INQUIRY does not take back "inquiry-ok", which has been told by then.
    EXPECT_EQ(observer.events, c.events);
    EXPECT_EQ(bench.Drive().LogSize(), static_cast<std::uint32_t>(c.commands));
  }
}

// A reply shorter than 16 bytes leaves the unread bytes as they were once the
// query page was written: bytes 0-7 the page, bytes 8-15 the INQUIRY data.
// The INQUIRY data here carries "pm" in bytes 6 and 7 (which the page must
// cover) and a chosen byte 15 (which a short reply leaves as the level).
TEST(CheckDrive, ShortIdentityRepliesLeaveTheUnreadBytesAsTheyWere) {
  const struct {
    const char* name;
    // Number of reply bytes that arrive. The tag in bytes 6 and 7 needs at least 8 of them, the
    // level in byte 15 needs all 16.
    std::uint32_t replyBytes;
    std::uint8_t inquiryByte15;
    DriveVerdict verdict;
    bool matched;
  } cases[] = {
      {"whole reply: the drive's level 00h", 16, 'A', DriveVerdict::UpdateNeeded, true},
      {"15 bytes: the level is INQUIRY byte 15, A", 15, 'A', DriveVerdict::UpdateNotNeeded, true},
      {"15 bytes: the level is INQUIRY byte 15, 10h", 15, 0x10, DriveVerdict::UpdateNeeded, true},
      {"8 bytes: tag read, level from INQUIRY", 8, 'A', DriveVerdict::UpdateNotNeeded, true},
      {"6 bytes: the tag is the page's 00h 00h", 6, 'A', DriveVerdict::NotSupported, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The drive has the package's own revision, so the verdict hangs on the level. Its own level
    // 00h asks for the update, hence an UpdateNotNeeded can only come from INQUIRY byte 15.
    DriveBench bench(DriveWith("1A14", "VANTRIX ", "pm", 0x00));
    std::vector<std::uint8_t> data = InquiryReply(5, "VANTRIX ", "OPTIC-RW QK-4410", "1A14", 36);
    // If the query page did not cover these two bytes, the 6-byte case would find "pm" here and
    // match.
    data[6] = 'p';
    data[7] = 'm';
    // Byte 15 is the last one of the vendor field, normally the blank that ends "VANTRIX ". It is
    // free to carry a level because the check does not compare the vendor.
    data[15] = c.inquiryByte15;
    bench.Drive().SetInquiryData(data.data(), static_cast<std::uint32_t>(data.size()));
    sim::Fault shortReply = sim::Fault::Of(sim::FaultKind::ShortTransfer, kReceiveResults);
    shortReply.shortLength = c.replyBytes;
    ASSERT_TRUE(bench.Drive().InjectFault(shortReply));
    std::uint8_t buffer[256];
    RecordingObserver observer;
    EXPECT_EQ(CheckDrive(bench.Bus(), CarriedPackage(), buffer, &observer), c.verdict);
    EXPECT_EQ(observer.matched, c.matched ? 0 : kNoPackage);
    EXPECT_EQ(bench.Drive().CountLogged(kReceiveResults), 1u);
  }
}

TEST(CheckDrive, FailedInquiryReportsNoRevisionAndClearsTheBuffer) {
  DriveBench bench(DriveWith("1A12"));
  ASSERT_TRUE(bench.Drive().InjectFault(sim::Fault::Check(kInquiry, 0x05, 0x24, 0x00)));
  std::uint8_t buffer[256];
  std::memset(buffer, 0xEE, sizeof buffer);
  RecordingObserver observer;
  EXPECT_EQ(CheckDrive(bench.Bus(), CarriedPackage(), buffer, &observer),
            DriveVerdict::NotSupported);
  EXPECT_EQ(observer.revision, "(none)");
  // 44 is the length the INQUIRY asks for; only the bytes behind it are tested. They held EEh
  // before the call, so the zeros must come from CheckDrive.
  for (int i = 44; i < 256; ++i) ASSERT_EQ(buffer[i], 0) << i;
}

TEST(VerdictText, HasBothLanguages) {
  const struct {
    DriveVerdict verdict;
    const char* english;
    const char* japanese;
    std::uint8_t firstBytes[2];  // code page 932
  } cases[] = {
      {DriveVerdict::NotSupported, "Not Support.", "サポートしないCD ドライブです。", {0x83, 0x54}},
      {DriveVerdict::FirmwareNotSupported, "Not support firmware.",
       "サポートしないファームウェアです。", {0x83, 0x54}},
      {DriveVerdict::UpdateNotNeeded, "Unnecessary Firmware Update Drive.",
       "ファームウェアのアップデートは不要です。", {0x83, 0x74}},
      {DriveVerdict::UpdateNeeded, " ", " ", {0x20, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_STREQ(VerdictText(c.verdict, false), c.english);
    EXPECT_STREQ(VerdictText(c.verdict, true), c.japanese);
    // The string comparison above would also pass if both sides were compiled in the same wrong
    // encoding; in UTF-8 the first byte would be E3h. The bytes are read as unsigned because 83h
    // in a signed char is negative and would not equal 0x83.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(VerdictText(c.verdict, true));
    EXPECT_EQ(bytes[0], c.firstBytes[0]);
    EXPECT_EQ(bytes[1], c.firstBytes[1]);
  }
}

TEST(SelectPackage, SetsTheIndexOfTheMatchingEntry) {
  DriveBench bench(DriveWith("1A12"));
  std::uint8_t buffer[256];
  // 77 is neither the matching entry nor the entry count, so an index that was left unwritten
  // would show.
  int index = 77;
  std::string failureText;
  EXPECT_EQ(SelectPackage(bench.Bus(), CarriedPackage(), buffer, &index, &failureText),
            SelectOutcome::Selected);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(bench.Drive().CountLogged(kInquiry), 1u);
  // Counts only pages with function 40h, the identity query.
  EXPECT_EQ(bench.Drive().CountLogged(kSendDiagnostic, 0x40), 1u);
  EXPECT_EQ(bench.Drive().CountLogged(kReceiveResults), 1u);
}

// SelectPackage does not repeat the version comparison: a current drive of
// the right tag is still selected.
TEST(SelectPackage, DoesNotCompareVersions) {
  // For a revision above 1A14 CheckDrive answers UpdateNotNeeded. A caller that wants the version
  // judged has to use CheckDrive, since Selected says nothing about it.
  DriveBench bench(DriveWith("1A99", "VANTRIX ", "pm", 0x7F));
  std::uint8_t buffer[256];
  int index = 77;
  std::string failureText;
  EXPECT_EQ(SelectPackage(bench.Bus(), CarriedPackage(), buffer, &index, &failureText),
            SelectOutcome::Selected);
  EXPECT_EQ(index, 0);
}

TEST(SelectPackage, AnUnknownTagLeavesTheIndexBehindTheLastEntry) {
  for (const char* tag : {"PM", "p", "qq"}) {
    SCOPED_TRACE(tag);
    DriveBench bench(DriveWith("1A12", "VANTRIX ", tag));
    std::uint8_t buffer[256];
    int index = 77;
    std::string failureText;
    EXPECT_EQ(SelectPackage(bench.Bus(), CarriedPackage(), buffer, &index, &failureText),
              SelectOutcome::NoEntry);
    EXPECT_EQ(failureText, "") << "no command failed";
    // The count is one past the last valid entry, so the index must not be used before the outcome
    // has been looked at.
    EXPECT_EQ(index, CarriedPackage().EntryCount());
  }
}

TEST(SelectPackage, FailedCommandsAreReportedWithTheDriveErrorText) {
  // The three commands fail in turn, so each later round also shows that the commands before the
  // failing one went through.
  for (std::uint8_t opcode : {kInquiry, kSendDiagnostic, kReceiveResults}) {
    SCOPED_TRACE(static_cast<int>(opcode));
    DriveBench bench(DriveWith("1A12"));
    ASSERT_TRUE(bench.Drive().InjectFault(sim::Fault::Check(opcode, 0x05, 0x24, 0x00)));
    std::uint8_t buffer[256];
    int index = 0;
    std::string failureText;
    EXPECT_EQ(SelectPackage(bench.Bus(), CarriedPackage(), buffer, &index, &failureText),
              SelectOutcome::CommandFailed);
    // The 24-00 repeats the injected codes 24h and 00h, so the text belongs to this very failure.
    EXPECT_NE(failureText.find("24-00 (00)"), std::string::npos) << failureText;
    // The failed command is logged as well, which makes it the last entry when the selection stops
    // there.
    EXPECT_EQ(bench.Drive().LogAt(bench.Drive().LogSize() - 1).cdb[0], opcode)
        << "nothing is sent after the failed command";
  }
}

}  // namespace
}  // namespace fwu
