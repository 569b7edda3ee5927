// Whole runs of --help, --version, --list and --check: every exit code they
// give, the lines a person reads, the JSON a script reads, and that neither
// action ever changes a drive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "cli/ExitCodes.h"
#include "sim/InquiryReply.h"
#include "tests/cli/ConsoleRig.h"

namespace fwu::cli {
namespace {

using sim::InquiryReply;
using test::ConsoleRig;
using test::EmptyDrive;

// A column of the drive list: at least 11 characters and a blank.
std::string Pad(const std::string& text) {
  // A short text is filled to 11 and gets the blank, which makes the 12 characters that DEVICE and
  // its blanks take in the header; a longer one gets just the blank and pushes its row to the
  // right. The size is compared before the subtraction, which would wrap around for a longer text.
  return text + std::string(text.size() < 11 ? 11 - text.size() : 0, ' ') + " ";
}

TEST(ConsoleInfo, HelpVersionAndAWrongLine) {
  struct Case {
    std::vector<std::string> line;
    int exit;
    // Looked for as a part of standard output, while err has to match whole; an empty out is found
    // in any output, so the wrong line is told by its exit code and err.
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {{"--help"}, kExitDone, "Usage: qk4410upd [OPTION]...", ""},
      {{"--version"}, kExitDone, "qk4410upd 5.2.0 (carried firmware 1A14)\n", ""},
      {{"--lang", "ja", "--version"}, kExitDone, "qk4410upd 5.2.0（内蔵ファームウェア 1A14）", ""},
      {{"--bogus"},
       kExitUsage,
       "",
       "qk4410upd: unknown option --bogus\nTry 'qk4410upd --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line[0]);
    ConsoleRig rig;
    EXPECT_EQ(rig.Run(c.line), c.exit);
    EXPECT_NE(rig.console.out.find(c.out), std::string::npos) << rig.console.out;
    EXPECT_EQ(rig.console.err, c.err);
    EXPECT_EQ(rig.drive.CommandCount(), 0u) << "no drive is asked anything";
  }
}

TEST(ConsoleInfo, AWrongLineIsToldInTheLocalesLanguage) {
  ConsoleRig rig;
  rig.console.environment["LANG"] = "ja_JP.UTF-8";
  EXPECT_EQ(rig.Run({"--bogus"}), kExitUsage);
  // Only the hint follows the locale: the line that names the option stays English here.
  EXPECT_EQ(rig.console.err,
            "qk4410upd: unknown option --bogus\n詳しくは 'qk4410upd --help' を実行して下さい。\n");
}

TEST(ConsoleList, ListsEveryOpticalDriveWithItsVerdict) {
  ConsoleRig rig;
  sim::DriveConfig other = EmptyDrive();
  // The fields have fixed widths filled with blanks, 8 for the vendor and 16 for the product; the
  // counts 9 and 17 take in the closing zero.
  std::memcpy(other.vendor, "OTHERCO ", 9);
  std::memcpy(other.product, "DVD-ROM XY      ", 17);
  sim::VirtualDrive otherDrive(other);
  sim::OpticalEntry second;
  second.name = "sr1";
  second.generic = "sg1";
  second.vendor = "OTHERCO";
  second.model = "DVD-ROM XY";
  rig.Attach(second, &otherDrive);
  sim::VirtualDrive current(EmptyDrive("1A14"));
  sim::OpticalEntry third;
  third.name = "sr2";
  third.generic = "sg2";
  rig.Attach(third, &current);
  sim::OpticalEntry fourth;
  fourth.name = "sr3";
  fourth.generic = "sg3";
  fourth.revision = "1A13";
  rig.Attach(fourth, &current);
  // Two entries share the drive with 1A14, but sr3 cannot be opened and so is listed with what
  // sysfs says. That its row shows 1A13 proves it was not read from the drive.
  rig.devices.FailOpen(rig.Dev("sg3"), EACCES);

  // One drive without access does not spoil the list: its row says so and the run is done.
  EXPECT_EQ(rig.Run({"--list"}), kExitDone);

  const std::string expected =
      "DEVICE      SG          VENDOR    PRODUCT           REV   VERDICT\n" + Pad(rig.Dev("sr0")) +
      Pad(rig.Dev("sg0")) + "VANTRIX   OPTIC-RW QK-4410  1A12  Update available: 1A12 -> 1A14\n" +
      Pad(rig.Dev("sr1")) + Pad(rig.Dev("sg1")) +
      "OTHERCO   DVD-ROM XY        1A12  Not Support.\n" + Pad(rig.Dev("sr2")) +
      Pad(rig.Dev("sg2")) +
      "VANTRIX   OPTIC-RW QK-4410  1A14  Unnecessary Firmware Update Drive.\n" +
      Pad(rig.Dev("sr3")) + Pad(rig.Dev("sg3")) +
      "VANTRIX   OPTIC-RW QK-4410  1A13  No access: Permission denied\n";
  EXPECT_EQ(rig.console.out, expected);
  EXPECT_EQ(rig.console.err, "");
  EXPECT_EQ(rig.WritingCommands(), 0u);
  EXPECT_EQ(otherDrive.CountLogged(0x1D), 0u) << "another model gets no vendor page";
}

TEST(ConsoleList, JsonNamesEveryFieldAScriptNeeds) {
  ConsoleRig rig;
  EXPECT_EQ(rig.Run({"--list", "--json"}), kExitDone);
  // Compared whole, so the names, their order, the blanks and the line end are part of what a
  // script may count on.
  EXPECT_EQ(rig.console.out, "{\"drives\": [{\"device\": \"" + rig.Dev("sr0") + "\", \"sg\": \"" +
                                 rig.Dev("sg0") +
                                 "\", \"vendor\": \"VANTRIX\", \"product\": \"OPTIC-RW QK-4410\", "
                                 "\"revision\": \"1A12\", \"verdict\": \"update-available\", "
                                 "\"carried\": \"1A14\", \"transfer_limit\": 1048576}]}\n");
}

// Only line ends and printable ASCII: no escape sequence, no byte that
// breaks UTF-8 or JSON.
bool PlainText(const std::string& text) {
  for (const char c : text) {
    // As an unsigned value 9Bh is 155 and falls to the upper bound, whether or not char is signed;
    // 7Fh falls to it as well, and a tab to the lower one.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte != '\n' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

// A drive whose identification holds terminal controls and bytes from 80h
// up, read from INQUIRY (the sg node opens) or from sysfs (it does not).
TEST(ConsoleList, ADevicesIdentificationBytesAreShownAsData) {
  struct Case {
    const char* name;
    std::vector<std::string> line;
    bool sgOpens;
    const char* shown;  // the vendor as the output gives it (the check: as another model)
  };
  // Each byte that is not printable ASCII turns into one question mark and the others stay: ESC
  // [2J 9Bh ] E3h ; reads ?[2J?]?; in the list. No byte is dropped, so the length is kept.
  const Case cases[] = {
      {"the list from INQUIRY", {"--list"}, true, "?[2J?]?;"},
      {"the JSON list from INQUIRY", {"--list", "--json"}, true, "\"vendor\": \"?[2J?]?;\""},
      {"the check from INQUIRY", {"--check"}, true, "?[2J?]?; OPTIC-RW QK-4410"},
      {"the JSON list from sysfs", {"--list", "--json"}, false, "\"vendor\": \"?[1m?(\""},
      {"the list from sysfs", {"--list"}, false, "?[1m?("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::DriveConfig config = EmptyDrive();
    // Eight bytes and the closing zero, so the vendor field is full. E3h would begin a UTF-8
    // sequence of three bytes, and the semicolon cannot continue one.
    std::memcpy(config.vendor, "\x1b[2J\x9b]\xe3;", 9);
    sim::OpticalEntry entry;
    // C3h begins a two-byte sequence and 28h, a plain parenthesis, does not continue it: only the
    // first becomes a question mark.
    entry.vendor = "\x1b[1m\xc3\x28";
    ConsoleRig rig(config, entry);
    // The drive and the sysfs entry carry different vendors, so the text shown tells which of the
    // two was read.
    if (!c.sgOpens) rig.devices.FailOpen(rig.Dev("sg0"), EACCES);
    std::vector<std::string> line = c.line;
    // Of another vendor, the drive is no drive of the model: it is named.
    if (line[0] == "--check") line.push_back(rig.Dev("sr0"));
    rig.Run(line);
    EXPECT_TRUE(PlainText(rig.console.out)) << rig.console.out;
    EXPECT_TRUE(PlainText(rig.console.err)) << rig.console.err;
    // The list writes to standard output and the check's message about another model to standard
    // error; the text may stand in either.
    const std::string said = rig.console.out + rig.console.err;
    EXPECT_NE(said.find(c.shown), std::string::npos) << said;
  }
}

TEST(ConsoleList, NoOpticalDriveIsNotFoundInBothLanguages) {
  struct Case {
    const char* lang;
    const char* err;
  };
  for (const Case& c : {Case{"en", "qk4410upd: no optical drive found\n"},
                        Case{"ja", "qk4410upd: 光ディスクドライブが見つかりません\n"}}) {
    SCOPED_TRACE(c.lang);
    ConsoleRig rig;
    // A machine whose sysfs lists no block device at all.
    std::filesystem::remove_all(rig.tree.Roots().sys + "/class/block");
    EXPECT_EQ(rig.Run({"--list", "--lang", c.lang}), kExitNotFound);
    EXPECT_EQ(rig.console.out, "");
    EXPECT_EQ(rig.console.err, c.err);
    rig.console.err.clear();
    EXPECT_EQ(rig.Run({"--list", "--json"}), kExitNotFound);
    // The JSON list of no drives is still an object a script can read; the exit code tells that
    // none was found.
    EXPECT_EQ(rig.console.out, "{\"drives\": []}\n");
  }
}

// --check on one drive: the exit code of every verdict and failure, and the
// line that says it. The drive is never changed.
TEST(ConsoleCheck, EveryOutcomeHasItsExitCodeAndLine) {
  struct Case {
    const char* name;
    const char* revision;
    std::function<void(ConsoleRig&)> arrange;
    // A word that starts with DEV gets the fixture's device folder; other words, such as the bare
    // name sr0, go in as they are.
    std::vector<std::string> line;
    int exit;
    std::string out;  // with DEV standing for the fixture's device folder
    // Compared as the beginning of standard error, so a hint that follows the message may be left
    // out, and an empty text accepts whatever was written there.
    std::string err;
  };
  // The carried firmware is 1A14. Of the same line, 1A12 is older and gets the update, while 1A14
  // and 1A15 do not need it; 1B12 is told as firmware that is not supported, and 2A12 as a drive
  // that is not. The rows for another model name the drive, since without a name it would be
  // passed over and the run would end as not found.
  const Case cases[] = {
      {"update needed",
       "1A12",
       nullptr,
       {"--check"},
       kExitDone,
       "DEV/sr0: VANTRIX OPTIC-RW QK-4410 firmware 1A12: the update would install firmware 1A14 "
       "(about 3 minutes).\n",
       ""},
      {"named by its sg node",
       "1A12",
       nullptr,
       {"--check", "DEV/sg0"},
       kExitDone,
       "DEV/sr0: VANTRIX OPTIC-RW QK-4410 firmware 1A12: the update would install firmware 1A14 "
       "(about 3 minutes).\n",
       ""},
      {"named by its bare name",
       "1A12",
       nullptr,
       {"--check", "sr0"},
       kExitDone,
       "DEV/sr0: VANTRIX OPTIC-RW QK-4410 firmware 1A12: the update would install firmware 1A14 "
       "(about 3 minutes).\n",
       ""},
      {"current",
       "1A14",
       nullptr,
       {"--check"},
       kExitCurrent,
       "DEV/sr0: VANTRIX OPTIC-RW QK-4410 firmware 1A14: Unnecessary Firmware Update Drive.\n",
       ""},
      {"a newer one than carried",
       "1A15",
       nullptr,
       {"--check"},
       kExitCurrent,
       "DEV/sr0: VANTRIX OPTIC-RW QK-4410 firmware 1A15: Unnecessary Firmware Update Drive.\n",
       ""},
      {"firmware of another line",
       "1B12",
       nullptr,
       {"--check"},
       kExitNotSupported,
       "DEV/sr0: VANTRIX OPTIC-RW QK-4410 firmware 1B12: Not support firmware.\n",
       ""},
      {"firmware of another generation",
       "2A12",
       nullptr,
       {"--check"},
       kExitNotSupported,
       "DEV/sr0: VANTRIX OPTIC-RW QK-4410 firmware 2A12: Not Support.\n",
       ""},
      {"another model",
       "1A12",
       [](ConsoleRig& rig) {
         // 5 is the device type of CD and DVD drives and 36 the length of the standard INQUIRY
         // data. Only the drive's answer changes; the sysfs entry still names the model, so the
         // verdict comes from the INQUIRY.
         const auto inquiry = InquiryReply(5, "OTHERCO ", "DVD-ROM XY      ", "1000", 36);
         rig.drive.SetInquiryData(inquiry.data(), 36);
       },
       {"--check", "DEV/sr0"},
       kExitNotSupported,
       "",
       "qk4410upd: DEV/sr0: OTHERCO DVD-ROM XY is not the OPTIC-RW QK-4410: Not Support.\n"},
      {"the model's product field under another vendor",
       "1A12",
       [](ConsoleRig& rig) {
         // Product and revision are those of a supported drive; the vendor alone makes it another
         // model.
         const auto inquiry = InquiryReply(5, "ACME    ", "OPTIC-RW QK-4410", "1A12", 36);
         rig.drive.SetInquiryData(inquiry.data(), 36);
       },
       {"--check", "DEV/sr0"},
       kExitNotSupported,
       "",
       "qk4410upd: DEV/sr0: ACME OPTIC-RW QK-4410 is not the OPTIC-RW QK-4410: Not Support.\n"},
      {"no such device",
       "1A12",
       nullptr,
       {"--check", "DEV/sr7"},
       kExitNotFound,
       "",
       "qk4410upd: DEV/sr7: no such device\n"},
      {"not an optical drive",
       "1A12",
       [](ConsoleRig& rig) { rig.tree.AddBlock("sda"); },
       {"--check", "DEV/sda"},
       kExitNotSupported,
       "",
       "qk4410upd: DEV/sda: not an optical drive\n"},
      {"sg node without permission",
       "1A12",
       [](ConsoleRig& rig) { rig.devices.FailOpen(rig.Dev("sg0"), EACCES); },
       {"--check"},
       kExitNoAccess,
       "",
       "qk4410upd: DEV/sr0: cannot open its sg node DEV/sg0: Permission denied\n"},
      {"vendor commands filtered",
       "1A12",
       [](ConsoleRig& rig) { rig.devices.FailRequests(rig.Dev("sg0"), EPERM, 0x1D); },
       {"--check"},
       kExitNoAccess,
       "",
       "qk4410upd: DEV/sr0: the kernel refused the command on DEV/sg0: Operation not permitted\n"
       "  The update's vendor commands pass only on the sg node opened read-write"},
      {"no sg node",
       "1A12",
       [](ConsoleRig& rig) {
         // With generic empty the rig attaches only the block node. The new entry stands for the
         // same drive beside sr0, which keeps its sg node, so the row names sr1.
         sim::OpticalEntry bare;
         bare.name = "sr1";
         bare.generic.clear();
         rig.Attach(bare, &rig.drive);
       },
       {"--check", "DEV/sr1"},
       kExitNoAccess,
       "",
       "qk4410upd: DEV/sr1: the drive has no sg node: load the sg module (modprobe sg)\n"},
      {"the scan's INQUIRY fails",
       "1A12",
       [](ConsoleRig& rig) { rig.devices.FailRequests(rig.Dev("sg0"), EIO); },
       {"--check"},
       kExitFailed,
       "",
       "qk4410upd: DEV/sr0: the drive did not answer: SG_IO Error: 5\nDEV/sg0: Input/output "
       "error\n"},
      {"drive refuses the identity query",
       "1A12",
       [](ConsoleRig& rig) {
         // The refusal holds for each 1Dh command, so sending it again cannot get past it. The 26h
         // and 0 of the fault come back in the message as 26-00.
         rig.drive.InjectFault(sim::Fault::Check(0x1D, 5, 0x26, 0, sim::kFaultAlways));
       },
       {"--check"},
       kExitFailed,
       "",
       "qk4410upd: DEV/sr0: the drive did not answer: Send Diagnostic 26-00 (00)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleRig rig(EmptyDrive(c.revision));
    if (c.arrange) c.arrange(rig);
    std::vector<std::string> line = c.line;
    const std::string dev = rig.tree.Roots().dev;
    for (std::string& word : line) {
      if (word.compare(0, 3, "DEV") == 0) word = dev + word.substr(3);
    }
    const auto expand = [&](std::string text) {
      // The next search starts at the path just put in, which therefore must not hold DEV itself.
      for (std::size_t at = text.find("DEV"); at != std::string::npos; at = text.find("DEV", at)) {
        text.replace(at, 3, dev);
      }
      return text;
    };
    EXPECT_EQ(rig.Run(line), c.exit);
    EXPECT_EQ(rig.console.out, expand(c.out));
    EXPECT_EQ(rig.console.err.substr(0, expand(c.err).size()), expand(c.err));
    EXPECT_EQ(rig.WritingCommands(), 0u);
  }
}

// Without --device the check (and the update) takes the best drive of the
// machine: one to update before one that is current, and says why none
// will do otherwise.
TEST(ConsoleCheck, WithoutADeviceTheBestDriveOfTheMachineIsTaken) {
  struct Case {
    const char* name;
    std::vector<const char*> revisions;  // one drive of the model each; "-": another model
    int exit;
    const char* device;  // the drive the line names
  };
  // The places of the drives are set against their rank: 1A12 wins from second place over 1A14,
  // and 1A14 over 1B12. Between two that both need the update, the first one is taken.
  const Case cases[] = {
      {"the one to update after a current one", {"1A14", "1A12"}, kExitDone, "sr1"},
      {"the first of two to update", {"1A12", "1A13"}, kExitDone, "sr0"},
      {"current before firmware of another line", {"1B12", "1A14"}, kExitCurrent, "sr1"},
      {"another model is passed over", {"-", "1A12"}, kExitDone, "sr1"},
      {"only other models", {"-", "-"}, kExitNotFound, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rig makes the first drive itself, so revision 0 goes to its constructor and the loop
    // below starts at 1. For a dash the revision is only a filler; what makes it another model is
    // the device type.
    ConsoleRig rig(EmptyDrive(c.revisions[0][0] == '-' ? "1A12" : c.revisions[0]));
    // Type 0 is a direct-access device, a disk; vendor and product are still the model's, so this
    // alone takes the drive out of the choice.
    if (c.revisions[0][0] == '-') rig.drive.SetDeviceType(0);
    // The rig is handed plain pointers to these drives. Held through unique_ptr, they stay at
    // their address while the vector grows.
    std::vector<std::unique_ptr<sim::VirtualDrive>> more;
    for (std::size_t i = 1; i < c.revisions.size(); ++i) {
      const bool other = c.revisions[i][0] == '-';
      more.push_back(
          std::make_unique<sim::VirtualDrive>(EmptyDrive(other ? "1A12" : c.revisions[i])));
      if (other) more.back()->SetDeviceType(0);
      sim::OpticalEntry entry;
      entry.name = "sr" + std::to_string(i);
      entry.generic = "sg" + std::to_string(i);
      rig.Attach(entry, more.back().get());
    }
    EXPECT_EQ(rig.Run({"--check"}), c.exit);
    if (c.device != nullptr) {
      // The colon is compared too, so that a longer name that only begins with sr1 would not pass
      // for it.
      EXPECT_EQ(rig.console.out.compare(0, rig.Dev(c.device).size() + 1, rig.Dev(c.device) + ":"),
                0)
          << rig.console.out;
    } else {
      EXPECT_EQ(rig.console.err, "qk4410upd: no OPTIC-RW QK-4410 found\n");
    }
  }
}

TEST(ConsoleCheck, NoPermissionNamesTheGroupThatOwnsTheSgNode) {
  ConsoleRig rig;
  const std::string sg = rig.Dev("sg0");
  // The fixture's node is handed to group 24 (cdrom on Debian), as udev does.
  if (::chown(sg.c_str(), static_cast<uid_t>(-1), 24) != 0) {
    // Handing a file to a group takes root or membership of that group, so for other users the
    // case is skipped, not failed.
    GTEST_SKIP() << "the fixture's node cannot be given to another group by this user";
  }
  // Group 24 may have another name on another system, so the expected message takes it from the
  // rig's file tree instead of a fixed cdrom.
  const std::string group = rig.files.GroupOf(sg);
  rig.devices.FailOpen(sg, EACCES);
  EXPECT_EQ(rig.Run({"--check"}), kExitNoAccess);
  // The whole message is compared here, with both hints, where the table of outcomes looks only at
  // how it begins.
  EXPECT_EQ(rig.console.err,
            "qk4410upd: " + rig.Dev("sr0") + ": cannot open its sg node " + sg +
                ": Permission denied\n  " + sg + " belongs to group '" + group +
                "': add your user to that group and log in again, or run as root.\n"
                "  The update's vendor commands pass only on the sg node opened read-write; the "
                "kernel refuses them on the sr node unless the program runs as root or with "
                "CAP_SYS_RAWIO.\n");
}

// A query while an update runs would put INQUIRY and the identity query
// between the download's pages: it takes the update's lock and is refused,
// as a second update is, while the lock is held.
TEST(ConsoleQuery, WhileTheLockIsHeldAQueryIsRefusedAndTheDriveSeesNothing) {
  struct Case {
    std::vector<std::string> line;
    std::string out;  // LOCK: the lock path
    const char* err;
  };
  const char* held = "qk4410upd: refused: another copy of qk4410upd is running (lock LOCK)\n";
  // The language reaches standard error alone: with --lang ja the error in the JSON stays English,
  // so a script sees one wording. The list gives an empty drives array and the check a null
  // device, since no drive was looked at.
  const Case cases[] = {
      {{"--list"}, "", held},
      {{"--check"}, "", held},
      {{"--check", "sr0", "--lang", "ja"},
       "",
       "qk4410upd: 中止: qk4410upd は既に実行中です（ロック LOCK）\n"},
      {{"--list", "--json"},
       "{\"drives\": [], \"error\": \"refused: another copy of qk4410upd is running (lock LOCK)\"}\n",
       held},
      {{"--check", "--json", "--lang", "ja"},
       "{\"device\": null, \"verdict\": \"refused\", \"error\": \"refused: another copy of "
       "qk4410upd is running (lock LOCK)\"}\n",
       "qk4410upd: 中止: qk4410upd は既に実行中です（ロック LOCK）\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line[0] + (c.line.size() > 1 ? " " + c.line[1] : std::string()));
    ConsoleRig rig;
    rig.console.locksHeldElsewhere.insert(rig.LockPath());
    const auto expand = [&](std::string text) {
      // Each text holds the marker at most once, so one replacement is enough, and the empty ones
      // pass unchanged.
      const std::size_t at = text.find("LOCK");
      if (at != std::string::npos) text.replace(at, 4, rig.LockPath());
      return text;
    };
    EXPECT_EQ(rig.Run(c.line), kExitRefused);
    EXPECT_EQ(rig.console.out, expand(c.out));
    EXPECT_EQ(rig.console.err, expand(c.err));
    EXPECT_EQ(rig.drive.CommandCount(), 0u);
    EXPECT_TRUE(rig.devices.Opens().empty()) << "no node is even opened";
  }
}

// The list holds the lock to its end; the check of a drive that needs the
// update gives it back only to claim the drive exclusively, as the update
// does, so that no other copy reaches the drive in between.
TEST(ConsoleQuery, AQueryHoldsTheLockWhileItAsksTheDrive) {
  for (const char* mode : {"--list", "--check"}) {
    SCOPED_TRACE(mode);
    ConsoleRig rig;
    std::vector<std::string> events;
    std::size_t opensAtUnlock = 0;
    rig.console.onEvent = [&](const std::string& event) {
      // The count of commands goes in with the event, which places the lock among the drive's
      // commands: after 0 means before the first one.
      events.push_back(event + " after " + std::to_string(rig.drive.CommandCount()));
      // The number of opens so far is also the index of the first open that comes later, which is
      // where the claim is looked for.
      if (event == "unlock") opensAtUnlock = rig.devices.Opens().size();
    };
    EXPECT_EQ(rig.Run({mode}), kExitDone);
    // The lock and the unlock, and no other event; a different count ends the test here, because
    // the lines below read both.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "lock " + rig.LockPath() + " after 0");
    EXPECT_GT(rig.drive.CommandCount(), 0u);
    if (std::string(mode) == "--list") {
      // The count is the final one, so no command reached the drive after the unlock.
      EXPECT_EQ(events[1], "unlock after " + std::to_string(rig.drive.CommandCount()));
      continue;
    }
    // The claim opens the sr node, then the sg node, both exclusively.
    const auto& opens = rig.devices.Opens();
    ASSERT_GE(opens.size(), opensAtUnlock + 2) << "the drive is claimed after the lock is given back";
    EXPECT_EQ(opens[opensAtUnlock].path, rig.Dev("sr0"));
    EXPECT_EQ(opens[opensAtUnlock + 1].path, rig.Dev("sg0"));
    for (std::size_t i = opensAtUnlock; i < opensAtUnlock + 2; ++i) {
      EXPECT_NE(opens[i].flags & O_EXCL, 0) << "the next opens are the exclusive claim";
    }
  }
}

// A lock on something that is no device node stops every run, and so does a
// node another open holds exclusively; a node this user cannot open is
// passed over, as every command of the run passes it.
TEST(ConsoleQuery, ALockIsTakenOnlyOnADeviceNodeAndPassesOverOneItCannotOpen) {
  struct Case {
    const char* name;
    std::function<void(ConsoleRig&)> arrange;
    std::vector<std::string> line;
    int exit;
  };
  // EINVAL is the lock's answer for a path that is no device node. It is set for sg0, where the
  // first drive's lock is taken.
  const auto noDevice = [](ConsoleRig& rig) { rig.console.lockErrors[rig.LockPath()] = EINVAL; };
  const auto noAccess = [](ConsoleRig& rig) { rig.devices.FailOpen(rig.Dev("sg0"), EACCES); };
  // As an update holds the node through its download.
  const auto exclusive = [](ConsoleRig& rig) {
    (void)rig.devices.Open(rig.Dev("sg0").c_str(), O_RDWR | O_NONBLOCK | O_EXCL);
  };
  // A node that cannot be opened is no reason to refuse: the list ends as done, and check and
  // update end with no access. The exclusive rows leave their handle open, so the node is still
  // held when the run starts.
  const Case cases[] = {
      {"no device node, list", noDevice, {"--list"}, kExitRefused},
      {"no device node, check", noDevice, {"--check"}, kExitRefused},
      {"no device node, update", noDevice, {"--yes"}, kExitRefused},
      {"no access, list", noAccess, {"--list"}, kExitDone},
      {"no access, check", noAccess, {"--check"}, kExitNoAccess},
      {"no access, update", noAccess, {"--yes"}, kExitNoAccess},
      {"held exclusively, list", exclusive, {"--list"}, kExitRefused},
      {"held exclusively, check", exclusive, {"--check", "--json"}, kExitRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleRig rig;
    c.arrange(rig);
    EXPECT_EQ(rig.Run(c.line), c.exit);
    // Holds for the list that ends as done as well: its row then comes from sysfs, not from the
    // drive.
    EXPECT_EQ(rig.drive.CommandCount(), 0u);
    EXPECT_EQ(rig.console.locksHeld, 0);
  }
}

// --check --json prints one JSON object whatever the outcome, so that a
// script never has to parse the messages.
TEST(ConsoleCheck, JsonReportsEveryOutcome) {
  struct Case {
    const char* name;
    std::function<void(ConsoleRig&)> arrange;
    // Words added after --check --json --lang ja; empty for a check that names no drive.
    std::vector<std::string> line;
    int exit;
    std::string out;  // DEV: the fixture's device folder
  };
  // The keys tell how far the run got. error stands where the firmware was not judged, with a null
  // device if none was named or found; refused as a key stands beside the verdict
  // update-available, when the drive could take the update but a rule, such as a disc in it,
  // forbids it now.
  const Case cases[] = {
      {"no optical drive",
       [](ConsoleRig& rig) { std::filesystem::remove_all(rig.tree.Roots().sys + "/class/block"); },
       {},
       kExitNotFound,
       "{\"device\": null, \"verdict\": \"not-found\", \"error\": \"no optical drive found\"}\n"},
      {"no drive of the model",
       [](ConsoleRig& rig) { rig.drive.SetDeviceType(0); },
       {},
       kExitNotFound,
       "{\"device\": null, \"verdict\": \"not-found\", \"error\": \"no OPTIC-RW QK-4410 "
       "found\"}\n"},
      {"no such device",
       nullptr,
       {"DEV/sr7"},
       kExitNotFound,
       "{\"device\": \"DEV/sr7\", \"verdict\": \"not-found\", \"error\": \"DEV/sr7: no such "
       "device\"}\n"},
      {"not an optical drive",
       [](ConsoleRig& rig) { rig.tree.AddBlock("sda"); },
       {"DEV/sda"},
       kExitNotSupported,
       "{\"device\": \"DEV/sda\", \"verdict\": \"not-optical\", \"error\": \"DEV/sda: not an "
       "optical drive\"}\n"},
      {"a drive found",
       [](ConsoleRig& rig) { rig.devices.FailOpen(rig.Dev("sg0"), EACCES); },
       {},
       kExitNoAccess,
       "{\"device\": \"DEV/sr0\", \"sg\": \"DEV/sg0\", \"vendor\": \"VANTRIX\", \"product\": "
       "\"OPTIC-RW QK-4410\", \"revision\": \"1A12\", \"verdict\": \"no-access\", "
       "\"transfer_limit\": 1048576, \"error\": \"Permission denied\"}\n"},
      {"on battery: refused before any drive is sought",
       [](ConsoleRig& rig) { rig.tree.AddPowerSupply("BAT0", "Battery", "", "Discharging"); },
       {},
       kExitRefused,
       "{\"device\": null, \"verdict\": \"refused\", \"error\": \"refused: the computer runs "
       "on battery (BAT0 is discharging and no mains supply is online). Connect the mains "
       "adapter and try again.\"}\n"},
      {"a drive to update that a rule refuses",
       [](ConsoleRig& rig) { rig.drive.SetMediumPresent(true); },
       {},
       kExitRefused,
       "{\"device\": \"DEV/sr0\", \"sg\": \"DEV/sg0\", \"vendor\": \"VANTRIX\", \"product\": "
       "\"OPTIC-RW QK-4410\", \"revision\": \"1A12\", \"verdict\": \"update-available\", "
       "\"carried\": \"1A14\", \"transfer_limit\": 1048576, \"refused\": \"refused: there is a "
       "disc in DEV/sr0. Take it out and try again.\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleRig rig;
    if (c.arrange) c.arrange(rig);
    const std::string dev = rig.tree.Roots().dev;
    const auto expand = [&](std::string text) {
      for (std::size_t at = text.find("DEV"); at != std::string::npos; at = text.find("DEV", at)) {
        text.replace(at, 3, dev);
      }
      return text;
    };
    // Japanese is asked for in each row while the expected errors are English: the language must
    // not reach the JSON.
    std::vector<std::string> line = {"--check", "--json", "--lang", "ja"};
    for (const std::string& word : c.line) line.push_back(expand(word));
    EXPECT_EQ(rig.Run(line), c.exit);
    EXPECT_EQ(rig.console.out, expand(c.out));
    EXPECT_NE(rig.console.err, "") << "the message is told on standard error as well";
  }
}

// A run cut short before it reached a drive still gives a script its JSON.
TEST(ConsoleQuery, JsonIsPrintedWhenALogOrASignalCutsTheRunShort) {
  struct Case {
    const char* name;
    std::function<void(ConsoleRig&)> arrange;
    std::vector<std::string> line;
    int exit;
    const char* out;
  };
  // The hook runs at the first request already, the scan's INQUIRY, so the signal falls before any
  // drive is reported; that is why the outputs name none.
  const auto signalAtScan = [](ConsoleRig& rig) {
    rig.devices.editReply = [&rig](sg_io_hdr_t*) { rig.console.Deliver(SIGINT); };
  };
  const auto noLog = [](ConsoleRig& rig) { rig.console.logOpenError = EACCES; };
  // Neither cut leaves a drive to report, so the list prints an empty array with the error, and
  // the check a null device with a verdict for the cause: log-failed or stopped. SIGINT is the 2
  // in the text.
  const Case cases[] = {
      {"the list, no log", noLog, {"--list", "--log", "/root/x.log"}, kExitFailed,
       "{\"drives\": [], \"error\": \"cannot open the log file /root/x.log: Permission "
       "denied\"}\n"},
      {"the check, no log", noLog, {"--check", "--log", "/root/x.log"}, kExitFailed,
       "{\"device\": null, \"verdict\": \"log-failed\", \"error\": \"cannot open the log file "
       "/root/x.log: Permission denied\"}\n"},
      {"the list, a signal", signalAtScan, {"--list"}, kExitSignalBase + SIGINT,
       "{\"drives\": [], \"error\": \"stopped by signal 2; the drive was not written.\"}\n"},
      {"the check, a signal", signalAtScan, {"--check"}, kExitSignalBase + SIGINT,
       "{\"device\": null, \"verdict\": \"stopped\", \"error\": \"stopped by signal 2; the drive "
       "was not written.\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleRig rig;
    c.arrange(rig);
    std::vector<std::string> line = c.line;
    // Added at the end, after the path that --log takes as its value.
    line.push_back("--json");
    EXPECT_EQ(rig.Run(line), c.exit);
    EXPECT_EQ(rig.console.out, c.out);
    EXPECT_NE(rig.console.err, "") << "the message is told on standard error as well";
  }
}

}  // namespace
}  // namespace fwu::cli
