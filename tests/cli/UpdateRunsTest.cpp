// Whole update runs of qk4410upd through the fakes: the complete update, the
// safety rules that refuse it (each before the first command that changes
// the drive), a failing drive, the signals held off while the drive is
// written, the logind inhibitor around the download, the progress shown and
// the command trace.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include "cli/ExitCodes.h"
#include "tests/cli/ConsoleRig.h"
#include "update/CarriedPackageData.h"
#include "update/DownloadWorker.h"

namespace fwu::cli {
namespace {

using test::ConsoleRig;
using test::Contains;
using test::EmptyDrive;

// Runs the console program end to end on a rig of fake drive, device nodes, sysfs tree and
// console, and judges a run by its exit code, the text on both output streams and the drive's own
// command log. A test builds a ConsoleRig, arranges input, faults or signals on it, calls Run with
// the command line and then reads the rig. Arrangements have to be in place before Run, which has
// finished the whole update or refusal when it returns. Output and drive state stay in the rig
// between runs, so the tables build a new rig for each case, while the second-run test relies on
// the drive keeping its new revision.
TEST(ConsoleUpdate, TheCompleteUpdateFlashesTheDriveAndSaysSo) {
  ConsoleRig rig;
  std::vector<std::string> events;
  rig.console.onEvent = [&](const std::string& e) {
    // The count of writing commands is taken at the moment of the event, so the list proves order
    // against the drive's commands as well as order among the events.
    events.push_back(e + " after " + std::to_string(rig.WritingCommands()) + " writes");
  };
  rig.quiet.onWrite = [&](const std::string& path, const std::string& text) {
    // Sysfs writes go through the same recorder, so they land in one list with locks, signals and
    // the inhibitor. The fixture's root is cut off the path, and two characters of the text are
    // enough to tell "0\n" from "-1".
    rig.console.onEvent(path.substr(rig.tree.Roots().sys.size()) + " " + text.substr(0, 2));
  };
  rig.console.inputLines.push_back("y");

  EXPECT_EQ(rig.Run({}), kExitDone);

  EXPECT_EQ(std::string(rig.drive.Revision()), "1A14");
  EXPECT_EQ(rig.drive.FlashCount(), 1u);
  // The fake console adds up the waits it is asked for, so the total shows that neither the
  // progress display nor the signal handling lengthened the download.
  EXPECT_EQ(rig.console.SleptMilliseconds(), kDownloadWaitMilliseconds)
      << "the worker's own waits, nothing added";
  const std::string& out = rig.console.out;
  EXPECT_TRUE(Contains(out, "Firmware Update Utility for  OPTIC-RW QK-4410\n")) << out;
  EXPECT_TRUE(Contains(out, "5) Verify that no media is installed in the \"OPTIC-RW QK-4410\".\n"));
  EXPECT_TRUE(Contains(out, "The update takes about 3 minutes."));
  EXPECT_TRUE(Contains(out, "Do you accept the terms and start the update? [y/N] "));
  EXPECT_TRUE(Contains(
      out, "Updating " + rig.Dev("sr0") + " from firmware 1A12 to 1A14. Now Updating...\n"));
  EXPECT_TRUE(Contains(out, "10%, 1:55 left\n")) << "plain lines without a terminal";
  EXPECT_TRUE(Contains(out, "100%, 0:00 left\n"));
  EXPECT_TRUE(
      Contains(out, "Update Complete. " + rig.Dev("sr0") + " now reports firmware 1A14.\n"));
  EXPECT_EQ(rig.console.err, "");
  // The order is the contract: signals are held and polling is stopped while the count is still 0,
  // and both are undone at 10, which is 1 eject + 2 prepares + 6 blocks + 1 finish. Teardown
  // mirrors setup for the inhibitor and the signals, with the signals released last.
  const std::vector<std::string> expected = {
      "lock " + rig.LockPath() + " after 0 writes",
      // Given back for the exclusive open, which keeps the node from then on.
      "unlock after 0 writes",
      "hold signals after 0 writes",
      "/block/sr0/events_poll_msecs 0\n after 0 writes",
      "inhibit after 0 writes",
      // eject, two prepares, six blocks, finish
      "/block/sr0/events_poll_msecs -1 after 10 writes",
      "release inhibitor after 10 writes",
      "release signals after 10 writes",
  };
  EXPECT_EQ(events, expected);
  // A finished run must leave no device node open, or the exclusive open would keep other programs
  // off the drive.
  EXPECT_EQ(rig.devices.OpenHandles(), 0);
  const sim::LogEntry& last = rig.drive.LogAt(rig.drive.LogSize() - 1);
  EXPECT_EQ(last.cdb[0], 0x12) << "the closing INQUIRY reads the new revision";
}

// No input line is queued, so a run that still asked for the terms would get no answer and be
// refused.
TEST(ConsoleUpdate, WithYesAndNoTerminalTheUpdateRunsWithoutAsking) {
  ConsoleRig rig;
  rig.console.inputTerminal = false;
  EXPECT_EQ(rig.Run({"--yes", "--device", rig.Dev("sr0")}), kExitDone);
  EXPECT_EQ(rig.drive.FlashCount(), 1u);
  EXPECT_TRUE(Contains(rig.console.out, "The terms of use are accepted (--yes).\n"));
  EXPECT_FALSE(Contains(rig.console.out, "[y/N]"));
}

TEST(ConsoleUpdate, ASecondRunFindsTheDriveCurrent) {
  ConsoleRig rig;
  ASSERT_EQ(rig.Run({"--yes"}), kExitDone);
  // The console's text accumulates over runs, so the first run's output is dropped before the
  // second is judged.
  rig.console.out.clear();
  EXPECT_EQ(rig.Run({"--yes"}), kExitCurrent);
  // Still one flash in total: the first run's. The current revision ends the second run before the
  // download.
  EXPECT_EQ(rig.drive.FlashCount(), 1u);
  EXPECT_TRUE(Contains(rig.console.out, "Unnecessary Firmware Update Drive."));
  EXPECT_EQ(rig.Run({"--check"}), kExitCurrent);
}

// From the TEST UNIT READY after the claim on, the drive's INQUIRY replies
// carry bytes at offset: another drive, or the same one changed.
void AnswerAfterTheClaim(ConsoleRig& rig, std::size_t offset, const char* bytes) {
  // The flag is shared because the handler outlives this function and std::function may copy it; a
  // local variable would dangle, and a plain copied flag could differ between copies.
  auto claimed = std::make_shared<bool>(false);
  const std::string replaced = bytes;
  rig.devices.editReply = [claimed, offset, replaced](sg_io_hdr_t* header) {
    const std::uint8_t opcode = static_cast<const std::uint8_t*>(header->cmdp)[0];
    if (opcode == 0x00) *claimed = true;
    // The length test keeps the copy inside the caller's buffer and leaves shorter INQUIRY replies
    // alone. Offset 8 with 28 bytes (vendor 8, product 16, revision 4) ends at 36, as does offset
    // 32 with the 4 revision bytes, so both fit a 44-byte reply.
    if (opcode == 0x12 && *claimed && header->dxfer_len >= offset + replaced.size()) {
      std::memcpy(static_cast<std::uint8_t*>(header->dxferp) + offset, replaced.data(),
                  replaced.size());
    }
  };
}

// Every safety rule, each refusing before the drive is changed; --check
// asks the same rules (all but the terms and the drive's identity before the
// first vendor page) and answers as the update would.
TEST(ConsoleUpdate, SafetyRulesRefuseBeforeTheDriveIsChanged) {
  // One row is one rule: arrange breaks one condition on a fresh rig, or is null where the default
  // rig with this command line is already enough to be refused.
  struct Case {
    const char* name;
    std::function<void(ConsoleRig&)> arrange;
    std::vector<std::string> line;
    int exit;
    std::string message;      // DEV: the fixture's device folder; LOCK: the lock path
    bool updateOnly = false;  // only the update asks it: the terms, the drive's identity
  };
  // Rows that open an sg node drop the returned handle without closing it, so the node stays held
  // through the run as another program would hold it. Messages are looked for as substrings, so
  // some rows give just the beginning of a longer sentence.
  const Case cases[] = {
      {"on battery",
       [](ConsoleRig& rig) {
         rig.tree.AddPowerSupply("AC", "Mains", "0", "");
         rig.tree.AddPowerSupply("BAT0", "Battery", "", "Discharging");
       },
       {"--yes"},
       kExitRefused,
       "qk4410upd: refused: the computer runs on battery (BAT0 is discharging and no mains "
       "supply is online)."},
      {"another copy runs",
       [](ConsoleRig& rig) { rig.console.locksHeldElsewhere.insert(rig.LockPath()); },
       {"--yes"},
       kExitRefused,
       "qk4410upd: refused: another copy of qk4410upd is running (lock LOCK)\n"},
      {"the lock's node is no device node",
       [](ConsoleRig& rig) { rig.console.lockErrors[rig.LockPath()] = EINVAL; },
       {"--yes"},
       kExitRefused,
       "qk4410upd: refused: cannot take the lock on LOCK: it is not a device node\n"},
      {"the sg node held exclusively",
       [](ConsoleRig& rig) { (void)rig.devices.Open(rig.Dev("sg0").c_str(), O_RDWR | O_EXCL); },
       {"--yes"},
       kExitRefused,
       "qk4410upd: refused: LOCK is held by another copy of qk4410upd or by another program "
       "(Device or resource busy)\n"},
      {"a disc in the drive",
       [](ConsoleRig& rig) { rig.drive.SetMediumPresent(true); },
       {"--yes"},
       kExitRefused,
       "qk4410upd: refused: there is a disc in DEV/sr0. Take it out and try again.\n"},
      {"a mounted disc",
       [](ConsoleRig& rig) { rig.devices.SetMounted(rig.Dev("sr0"), true); },
       {"--yes"},
       kExitRefused,
       "qk4410upd: refused: DEV/sr0 is mounted or in use by another program"},
      {"the sg node in use",
       [](ConsoleRig& rig) { (void)rig.devices.Open(rig.Dev("sg0").c_str(), O_RDWR); },
       {"--yes"},
       kExitRefused,
       "qk4410upd: refused: DEV/sg0 is in use by another program"},
      {"no terminal to ask",
       [](ConsoleRig& rig) { rig.console.inputTerminal = false; },
       {},
       kExitRefused,
       "qk4410upd: refused: the terms need an answer and standard input is no terminal; give "
       "--yes to accept them.\n",
       true},
      {"the terms declined",
       [](ConsoleRig& rig) { rig.console.inputLines.push_back("n"); },
       {},
       kExitRefused,
       "",
       true},
      {"no answer at all", nullptr, {}, kExitRefused, "", true},
      {"a transfer limit below a download page",
       [](ConsoleRig& rig) {
         // The limit is in kilobytes: 16 * 1024 = 16384 bytes, less than the 32776 (0x8008) a
         // download page needs. This is reported as a failure rather than a refusal, hence the
         // other exit code.
         rig.tree.WriteFile("sys/class/block/sr0/queue/max_hw_sectors_kb", "16\n");
       },
       {"--yes"},
       kExitFailed,
       "qk4410upd: DEV/sr0: one command may move at most 16384 bytes on this drive (sysfs "
       "queue/max_hw_sectors_kb, max_segments), but the update needs 32776 bytes per command"},
      {"no access to the sg node",
       [](ConsoleRig& rig) { rig.devices.FailOpen(rig.Dev("sg0"), EACCES); },
       {"--yes"},
       kExitNoAccess,
       "qk4410upd: DEV/sr0: cannot open its sg node DEV/sg0: Permission denied\n"},
      {"another drive answers on the claimed node",
       [](ConsoleRig& rig) { AnswerAfterTheClaim(rig, 8, "ACME    OPTIC-RW QK-44109Z99"); },
       {"--yes"},
       kExitRefused,
       "qk4410upd: refused: DEV/sr0 now answers as ACME OPTIC-RW QK-4410 9Z99, not as the drive "
       "that was checked; no update command was sent to it. Check the drive again.\n",
       true},
      {"the revision changed on the claimed node",
       [](ConsoleRig& rig) { AnswerAfterTheClaim(rig, 32, "1A14"); },
       {"--yes"},
       kExitRefused,
       "qk4410upd: refused: DEV/sr0 now answers as VANTRIX OPTIC-RW QK-4410 1A14, not as the "
       "drive that was checked",
       true},
      {"no drive of the model named",
       nullptr,
       {"--yes", "--device", "DEV/sr5"},
       kExitNotFound,
       "qk4410upd: DEV/sr5: no such device\n"},
  };
  // Puts the rig's own paths in place of DEV and LOCK, since each fixture has its own folder. It
  // is used for expected messages and for command line words such as DEV/sr5.
  const auto expand = [](const ConsoleRig& rig, std::string text) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"DEV", rig.tree.Roots().dev},
                                   std::pair<std::string, std::string>{"LOCK", rig.LockPath()}}) {
      // The next search starts at the beginning of the inserted path, so a path that itself
      // contained the token would make this loop endless. Keep the tokens distinct from anything a
      // fixture path can hold.
      for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
      }
    }
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleRig rig;
    // Calling an empty std::function throws, so rows with nullptr are skipped here and in the
    // check below.
    if (c.arrange) c.arrange(rig);
    std::vector<std::string> line = c.line;
    for (std::string& word : line) word = expand(rig, word);
    EXPECT_EQ(rig.Run(line), c.exit);
    // The row for declined terms carries no text; DeclinedTermsSayNothingWasChanged compares that
    // message exactly.
    EXPECT_TRUE(Contains(rig.console.err, expand(rig, c.message))) << rig.console.err;
    EXPECT_EQ(rig.WritingCommands(), 0u);
    EXPECT_EQ(rig.drive.FlashCount(), 0u);
    // One SEND DIAGNOSTIC is allowed because checking the drive may send a vendor page without
    // changing it; that page is not among the writing commands, which must stay at 0. A second one
    // would mean the update had gone on after the refusal.
    EXPECT_LE(rig.drive.CountLogged(0x1D), 1u) << "no vendor page after the check's own";
    EXPECT_EQ(rig.console.locksHeld, 0) << "the lock is given back";
    EXPECT_EQ(rig.console.inhibitorsHeld, 0);
    // The download's waits go through the console, so an empty list shows that the run never got
    // as far as waiting on the drive.
    EXPECT_TRUE(rig.console.sleeps.empty());

    if (c.updateOnly) continue;
    // The check gets a rig of its own, arranged the same way, so that nothing the update run
    // printed, logged or changed can influence its answer.
    ConsoleRig check;
    if (c.arrange) c.arrange(check);
    // Taken after arranging and before the run: the rows that hold the sg node already have one
    // open handle, so comparing with 0 at the end would fail for them.
    const int handlesArranged = check.devices.OpenHandles();
    std::vector<std::string> checkLine = {"--check"};
    for (const std::string& word : c.line) {
      // Everything but --yes is carried over, so a row that names a device checks that same
      // device: {"--yes", "--device", "DEV/sr5"} becomes --check --device with the expanded path.
      if (word != "--yes") checkLine.push_back(expand(check, word));
    }
    EXPECT_EQ(check.Run(checkLine), c.exit) << "--check answers as the update would";
    EXPECT_TRUE(Contains(check.console.err, expand(check, c.message))) << check.console.err;
    EXPECT_EQ(check.console.out, "") << "no line says the update would install";
    EXPECT_EQ(check.WritingCommands(), 0u);
    EXPECT_EQ(check.console.locksHeld, 0);
    EXPECT_EQ(check.devices.OpenHandles(), handlesArranged) << "the check gives the drive back";
  }
}

TEST(ConsoleUpdate, DeclinedTermsSayNothingWasChanged) {
  ConsoleRig rig;
  // The table above answers "n"; here the whole word is given, and it has to count as a refusal
  // too.
  rig.console.inputLines.push_back("no");
  EXPECT_EQ(rig.Run({}), kExitRefused);
  EXPECT_EQ(rig.console.err, "The terms were not accepted; nothing was changed.\n")
      << "a message, on standard error";
  EXPECT_FALSE(Contains(rig.console.out, "not accepted"));
}

TEST(ConsoleUpdate, PowerRulesDecideByTheSuppliesSysfsShows) {
  // One sysfs power supply entry. Batteries leave online empty and chargers leave status empty;
  // scope is given just where a row depends on whether the supply feeds the computer or a
  // peripheral.
  struct Supply {
    const char* name;
    const char* type;
    const char* online;
    const char* status;
    const char* scope = "";
  };
  struct Case {
    const char* name;
    std::vector<Supply> supplies;
    bool refused;
    const char* rule;  // with -v, on standard error
  };
  // Read together, the rows fix the precedence. An online supply wins over a discharging battery,
  // unless its scope is Device. Without one, a discharging battery refuses the update, again
  // unless its scope is Device. Unknown mains with a charging battery, or no entries at all, lets
  // the update run.
  const Case cases[] = {
      {"no supplies: a desktop", {}, false, "power: no power supply entries: counted as mains\n"},
      {"mains online beside a discharging battery",
       {{"AC", "Mains", "1", ""}, {"BAT0", "Battery", "", "Discharging"}},
       false,
       "power: mains supply AC is online\n"},
      {"USB-C supply online",
       {{"ucsi-source-psy-USBC000:001", "USB", "1", ""}, {"BAT1", "Battery", "", "Discharging"}},
       false,
       "power: mains supply ucsi-source-psy-USBC000:001 is online\n"},
      {"battery charging, mains unknown",
       {{"BAT0", "Battery", "", "Charging"}},
       false,
       "power: no battery is discharging\n"},
      {"battery discharging",
       {{"AC", "Mains", "0", ""}, {"BAT0", "Battery", "", "Discharging"}},
       true,
       ""},
      {"a system battery discharging beside a mouse's, both scopes written",
       {{"BAT0", "Battery", "", "Discharging", "System"},
        {"hidpp_battery_0", "Battery", "", "Discharging", "Device"}},
       true,
       ""},
      {"only a wireless mouse's battery discharging",
       {{"AC", "Mains", "0", ""}, {"hidpp_battery_0", "Battery", "", "Discharging", "Device"}},
       false,
       "power: no battery is discharging\n"},
      {"a peripheral's charger online does not make a laptop on battery mains",
       {{"wacom_charger", "USB", "1", "", "Device"}, {"BAT0", "Battery", "", "Discharging"}},
       true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleRig rig;
    for (const Supply& s : c.supplies) {
      rig.tree.AddPowerSupply(s.name, s.type, s.online, s.status, s.scope);
    }
    const int exit = rig.Run({"--yes", "-v"});
    EXPECT_EQ(exit, c.refused ? kExitRefused : kExitDone);
    if (!c.refused) {
      // Compared as a prefix, so the power rule has to be the first thing on standard error, ahead
      // of the command trace that -v also writes there. Refused rows have no rule text to compare.
      EXPECT_EQ(rig.console.err.substr(0, std::string(c.rule).size()), c.rule);
    }
  }
}

TEST(ConsoleUpdate, WithoutLogindTheUpdateSaysSoAndGoesOn) {
  ConsoleRig rig;
  // A missing logind is a note and not a refusal: the exit code stays kExitDone and the drive is
  // flashed, but the user is told that sleep is not blocked.
  rig.console.logindError = "Could not connect: No such file or directory";
  EXPECT_EQ(rig.Run({"--yes"}), kExitDone);
  EXPECT_EQ(rig.console.err,
            "qk4410upd: note: no logind answered (Could not connect: No such file or directory): "
            "sleep and shutdown are not blocked during the update.\n");
  EXPECT_EQ(rig.drive.FlashCount(), 1u);
}

// logind turns a closed lid or a pressed power or suspend key into an
// action of its own, which only a lock on that key or switch holds off.
TEST(ConsoleUpdate, TheInhibitorHoldsOffSleepShutdownTheKeysAndTheLid) {
  ConsoleRig rig;
  EXPECT_EQ(rig.Run({"--yes"}), kExitDone);
  // One inhibitor has to cover all the locks. ASSERT stops the test here if there is none, since
  // the next statement reads element 0.
  ASSERT_EQ(rig.console.inhibited.size(), 1u);
  // Colons are put around the list so that an entry is matched whole, also the first and the last:
  // ":idle:" is found in ":sleep:idle:" but not in ":sleep:idle-hint:".
  const std::string what = ":" + rig.console.inhibited[0] + ":";
  for (const char* lock : {"sleep", "shutdown", "idle", "handle-power-key", "handle-suspend-key",
                           "handle-hibernate-key", "handle-lid-switch"}) {
    EXPECT_NE(what.find(std::string(":") + lock + ":"), std::string::npos) << lock;
  }
  EXPECT_EQ(rig.console.inhibitorsHeld, 0) << "released at the end";
}

TEST(ConsoleUpdate, ADriveRefusingABlockFailsAndKeepsItsFirmware) {
  ConsoleRig rig;
  // The drive answers one download page with a check condition of sense key 5, ASC 0x26, ASCQ
  // 0x00. The last two come back to the user as "26-00" in the failure message.
  rig.drive.InjectFault(sim::Fault::Check(0x1D, 5, 0x26, 0x00).OnPage(0xC0, 3));
  EXPECT_EQ(rig.Run({"--yes"}), kExitFailed);
  EXPECT_EQ(rig.console.err, "Update Failed. Send Diagnostic 26-00 (00)\n")
      << "a message, on standard error";
  EXPECT_FALSE(Contains(rig.console.out, "Update Failed.")) << rig.console.out;
  // The failed run has to leave the old revision running and no flash counted, and must still give
  // back the inhibitor and the device handles on its way out.
  EXPECT_EQ(std::string(rig.drive.Revision()), "1A12");
  EXPECT_EQ(rig.drive.FlashCount(), 0u);
  EXPECT_EQ(rig.console.inhibitorsHeld, 0);
  EXPECT_EQ(rig.devices.OpenHandles(), 0);
}

// Signals while the drive is written, caught ones and those that would end
// or stop the program by themselves: said, held off, and the update ends as
// it would have; those that do nothing by default are not said. Before the
// download, the run ends.
TEST(ConsoleUpdate, SignalsDuringTheDownloadAreHeldOff) {
  // sleepSignals pairs the number of a console sleep with the signal that arrives during it, which
  // places signals at known points of the download; said is how many of them must produce the
  // message.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> sleepSignals;  // sleep number, signal
    std::size_t said;
  };
  // SIGQUIT, SIGUSR1 and SIGTSTP would by default end or stop the process, so each is announced: 3
  // messages. SIGWINCH and SIGCHLD are ignored by default, so their row expects 0. The late sleep
  // 128 shows that the signals are still held after the last page has been sent.
  const Case cases[] = {
      {"Ctrl-C in the first wait", {{1, SIGINT}}, 1},
      {"SIGTERM, then a second Ctrl-C", {{2, SIGTERM}, {40, SIGINT}}, 2},
      {"SIGHUP in the wait after the finish page", {{128, SIGHUP}}, 1},
      {"Ctrl-\\, SIGUSR1 and Ctrl-Z", {{1, SIGQUIT}, {3, SIGUSR1}, {90, SIGTSTP}}, 3},
      {"a resized terminal and an ended child", {{2, SIGWINCH}, {5, SIGCHLD}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleRig rig;
    for (const auto& [sleep, signal] : c.sleepSignals) rig.console.SignalDuringSleep(sleep, signal);
    EXPECT_EQ(rig.Run({"--yes", "--log", "/var/log/update.log"}), kExitDone);
    EXPECT_EQ(rig.drive.FlashCount(), 1u);
    // Zero means that no signal took its default action, neither during the download nor when the
    // held signals were released afterwards.
    EXPECT_EQ(rig.console.killedBy, 0);
    const std::string message =
        "qk4410upd: the drive is being written: the update goes on and ends by itself.\n";
    // Standard error is compared as a whole, with the message repeated once per announced signal,
    // so any other text there fails the case too.
    std::string said;
    for (std::size_t i = 0; i < c.said; ++i) said += message;
    EXPECT_EQ(rig.console.err, said);
    std::size_t logged = 0;
    // The log also holds other output of the run, so the message is counted there instead of
    // comparing the full text.
    for (std::size_t at = rig.console.log.find(message); at != std::string::npos;
         at = rig.console.log.find(message, at + 1)) {
      ++logged;
    }
    EXPECT_EQ(logged, c.said) << "the log has every message";
  }
}

TEST(ConsoleUpdate, ASignalBeforeTheDownloadEndsTheRunAndWritesNothing) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ConsoleRig rig;
    // The signal arrives while the program reads the answer to the terms. That is why the run has
    // no --yes: with it there would be no read to interrupt.
    rig.console.SignalDuringRead(signal);
    EXPECT_EQ(rig.Run({}), kExitSignalBase + signal);
    EXPECT_EQ(rig.console.err, "qk4410upd: stopped by signal " + std::to_string(signal) +
                                   "; the drive was not written.\n");
    EXPECT_EQ(rig.WritingCommands(), 0u);
    EXPECT_EQ(rig.console.locksHeld, 0);
  }
}

TEST(ConsoleUpdate, ASignalDuringTheScanEndsEveryActionCleanly) {
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"--yes"}, std::vector<std::string>{"--check"},
        std::vector<std::string>{"--list"}}) {
    SCOPED_TRACE(line[0]);
    ConsoleRig rig;
    // Each reply of the drive delivers SIGINT, so the first command of the scan is already
    // interrupted. The run must stop without printing a partial drive list or result, whichever
    // action was asked for.
    rig.devices.editReply = [&](sg_io_hdr_t*) { rig.console.Deliver(SIGINT); };
    EXPECT_EQ(rig.Run(line), kExitSignalBase + SIGINT);
    EXPECT_EQ(rig.console.out, "");
    EXPECT_EQ(rig.console.err, "qk4410upd: stopped by signal 2; the drive was not written.\n");
    EXPECT_EQ(rig.WritingCommands(), 0u);
  }
}

TEST(ConsoleUpdate, OnATerminalTheProgressIsOneRedrawnBar) {
  ConsoleRig rig;
  rig.console.outputTerminal = true;
  EXPECT_EQ(rig.Run({"--yes"}), kExitDone);
  const std::string& out = rig.console.out;
  // The carriage return redraws the line in place. The bar is 40 cells wide, dots turning into
  // hashes, and the percentage is padded to three characters so that the columns stay put from 0%
  // to 100%. The newline comes with the last redraw.
  EXPECT_TRUE(Contains(out, "\r[" + std::string(40, '.') + "]   0%  2:07 left ")) << out;
  EXPECT_TRUE(Contains(out, "\r[" + std::string(40, '#') + "] 100%  0:00 left \n"));
  EXPECT_FALSE(Contains(out, "10%, ")) << "no plain lines on a terminal";
}

TEST(ConsoleUpdate, JapaneseRunsSayEverythingInJapanese) {
  ConsoleRig rig;
  // The language is taken from the environment here and from --lang in the second run below, so
  // both ways of choosing it are covered, one with a finished update and one with a refusal.
  rig.console.environment["LANG"] = "ja_JP.UTF-8";
  rig.console.inputLines.push_back("y");
  EXPECT_EQ(rig.Run({}), kExitDone);
  const std::string& out = rig.console.out;
  EXPECT_TRUE(Contains(out, "[注意事項]\n"));
  EXPECT_TRUE(Contains(out, "アップデートには約 3 分かかります。"));
  EXPECT_TRUE(Contains(out, "条件に合意してアップデートを開始しますか? [y/N] "));
  EXPECT_TRUE(Contains(out, "10%、残り 1:55\n"));
  EXPECT_TRUE(Contains(
      out, "アップデート終了。" + rig.Dev("sr0") + " のファームウェアは 1A14 になりました。\n"));

  ConsoleRig battery;
  // With no mains entry at all, a single discharging battery is enough to refuse.
  battery.tree.AddPowerSupply("BAT0", "Battery", "", "Discharging");
  EXPECT_EQ(battery.Run({"--yes", "--lang", "ja"}), kExitRefused);
  EXPECT_TRUE(
      Contains(battery.console.err, "qk4410upd: 中止: バッテリーで動作しています（BAT0 が放電中"));
}

TEST(ConsoleUpdate, VerboseAndTheLogShowEveryCommand) {
  ConsoleRig rig;
  EXPECT_EQ(rig.Run({"--yes", "-v", "--log", "/var/log/update.log"}), kExitDone);
  EXPECT_EQ(rig.console.logPath, "/var/log/update.log");
  const std::string sg = rig.Dev("sg0");
  // The allocation length 2C in the CDB is the 44 bytes the line reports. A good command is traced
  // with status 01 and scsi 00.
  EXPECT_TRUE(Contains(rig.console.err, "qk4410upd: " + sg +
                                            " Inquiry: 12 00 00 00 2C 00 data in 44 -> status 01 "
                                            "scsi 00 host 00 driver 00 errno 0 0 ms\n"))
      << rig.console.err;
  // The empty drive answers with a check condition (scsi 02), traced as status 04 together with
  // its sense bytes: key 02 is not ready, and 3A 00 is medium not present. For this update that
  // failure is the wanted answer, as a disc in the drive refuses the run.
  EXPECT_TRUE(
      Contains(rig.console.err,
               "Test Unit Ready: 00 00 00 00 00 00 data none 0 -> status 04 scsi 02 host 00 "
               "driver 08 errno 0 sense 70 00 02 00 00 00 00 0A 00 00 00 00 3A 00"));
  EXPECT_TRUE(Contains(rig.console.err, "Send Diagnostic: 1D 00 00 80 08 00 data out 32776"));
  // The log receives the same command trace as standard error and also the ordinary messages, so
  // it can be read without the console's output.
  EXPECT_TRUE(Contains(rig.console.log, "Send Diagnostic: 1D 00 00 80 08 00 data out 32776"));
  EXPECT_TRUE(Contains(rig.console.log, "Update Complete."));
}

TEST(ConsoleUpdate, ALogThatCannotBeOpenedStopsTheRunFirst) {
  struct Case {
    int error;
    const char* reason;
  };
  const Case cases[] = {
      {EACCES, "Permission denied"},
      {ELOOP, "it is a symbolic link"},
      {ENXIO, "it is not a regular file"},
      {EINVAL, "it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ConsoleRig rig;
    // The log is opened before any drive is touched; a run that cannot keep its log ends with no
    // command sent. ENXIO and EINVAL share one wording, while ELOOP is reported as a symbolic
    // link.
    rig.console.logOpenError = c.error;
    EXPECT_EQ(rig.Run({"--yes", "--log", "/tmp/x.log"}), kExitFailed);
    EXPECT_EQ(rig.console.err,
              std::string("qk4410upd: cannot open the log file /tmp/x.log: ") + c.reason + "\n");
    EXPECT_EQ(rig.drive.CommandCount(), 0u);
  }
}

TEST(ConsoleUpdate, ADamagedPackageIsRefusedBeforeAnyCommand) {
  std::vector<std::uint8_t> stored(carried::kStored, carried::kStored + carried::kStoredSize);
  // The change is made in a copy, so the carried data stays intact for the other tests. XOR with a
  // nonzero value always changes the byte, whatever it was.
  stored[0x100] ^= 0x5A;  // one byte of the first image
  // The package is given a pointer into stored, so stored has to stay alive and unresized for as
  // long as damaged is used.
  const FirmwarePackage damaged(stored.data(), carried::kEntryCount, carried::kTags,
                                carried::kVersions);
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"--yes"}, std::vector<std::string>{"--list"},
        std::vector<std::string>{"--check"}}) {
    SCOPED_TRACE(line[0]);
    ConsoleRig rig;
    EXPECT_EQ(rig.Run(line, damaged), kExitFailed);
    EXPECT_EQ(rig.console.err,
              "qk4410upd: the carried firmware package is damaged (entry 0: checksums); no drive "
              "was touched.\n");
    EXPECT_EQ(rig.drive.CommandCount(), 0u);
    // Stronger than counting commands: not even a device node may be opened, because the package
    // is verified ahead of the scan, also for --list and --check.
    EXPECT_TRUE(rig.devices.Opens().empty());
  }
}

}  // namespace
}  // namespace fwu::cli
