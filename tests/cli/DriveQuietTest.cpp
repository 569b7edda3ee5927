// The drive kept to the update alone: the media polling as each setting of
// the kernel has it (switched off for the download and put back on every
// way out, or refused where this user cannot switch it off), another
// process holding the drive's nodes, and a signal in the time between the
// terms and the first write.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>

#include "cli/ExitCodes.h"
#include "tests/cli/ConsoleRig.h"
#include "update/DownloadWorker.h"

namespace fwu::cli {
namespace {

using test::ConsoleRig;
using test::Contains;

// The polling's value at each command that changes the drive: the eject and
// every download page.
std::vector<std::string> PollingAtEachWrite(ConsoleRig& rig) {
  std::vector<std::string> seen;
  rig.devices.editReply = [&](sg_io_hdr_t* header) {
    const std::uint8_t opcode = header->cmdp[0];
    const auto* page = static_cast<const std::uint8_t*>(header->dxferp);
    // These are the commands ConsoleRig::WritingCommands counts: 1Bh, and 1Dh with F0h or C0h in
    // byte 5 of its page. The opcode is tested first, so the data pointer is not followed for
    // another command, which may carry no data.
    const bool download = opcode == 0x1D && (page[5] == 0xF0 || page[5] == 0xC0);
    if (opcode != 0x1B && !download) return;
    std::string text;
    (void)rig.quiet.ReadAttribute(rig.PollingPath(), &text);
    // An entry is made whatever the read returned, so the list is as long as the number of writing
    // commands, even where the attribute is absent.
    seen.push_back(text);
  };
  return seen;
}

TEST(ConsoleQuiet, PollingIsSwitchedOffForTheDownloadAndPutBack) {
  struct Case {
    const char* name;
    const char* own;          // events_poll_msecs; null: absent
    const char* defaultPoll;  // events_dfl_poll_msecs; null: absent
    bool mayWrite;
    int exit;
    // The texts written to the drive's own attribute, in order: the switch-off, then the old
    // value. Empty means that nothing was touched, either because nothing polls or because the run
    // is refused.
    std::vector<std::string> writes;
    std::string err;  // DEV: the fixture's device folder
  };
  // The drive's own value decides unless it is -1, which hands the choice to the default: -1 with
  // 2000 is polled, 0 with 2000 is not, and -1 with a default of 0 or with none is not either. A
  // value that is no number counts as polling, with ? in place of the interval.
  const Case cases[] = {
      {"Debian's default, as root", "-1\n", "2000\n", true, kExitDone, {"0\n", "-1\n"}, ""},
      {"set for the drive, as root", "2000\n", "0\n", true, kExitDone, {"0\n", "2000\n"}, ""},
      {"switched off already", "0\n", "2000\n", false, kExitDone, {}, ""},
      {"the default of no polling", "-1\n", "0\n", false, kExitDone, {}, ""},
      {"the default without its parameter", "-1\n", nullptr, false, kExitDone, {}, ""},
      {"no media events for the drive", nullptr, "2000\n", false, kExitDone, {}, ""},
      {"polled, and the user may not write it",
       "-1\n",
       "2000\n",
       false,
       kExitRefused,
       {},
       "qk4410upd: refused: the kernel polls DEV/sr0 for media every 2000 ms, and only root can "
       "switch that off for the update (SYS/block/sr0/events_poll_msecs). Run qk4410upd as root "
       "(sudo).\n"},
      {"a value that is no number, not writable",
       "often\n",
       "0\n",
       false,
       kExitRefused,
       {},
       "qk4410upd: refused: the kernel polls DEV/sr0 for media every ? ms, and only root can "
       "switch that off for the update (SYS/block/sr0/events_poll_msecs). Run qk4410upd as root "
       "(sudo).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleRig rig;
    const std::string own = rig.PollingPath();
    const std::string fallback =
        rig.tree.Roots().sys + "/module/block/parameters/events_dfl_poll_msecs";
    // The rig starts with Debian's two values; they go first, so that a null in the row really
    // leaves the attribute absent.
    rig.quiet.attributes.clear();
    if (c.own != nullptr) rig.quiet.attributes[own] = {c.own, c.mayWrite};
    if (c.defaultPoll != nullptr) rig.quiet.attributes[fallback] = {c.defaultPoll, false};
    const std::vector<std::string>& polling = PollingAtEachWrite(rig);

    EXPECT_EQ(rig.Run({"--yes"}), c.exit);

    std::string err = c.err;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"DEV", rig.tree.Roots().dev},
                                   {"SYS", rig.tree.Roots().sys}}) {
      // The search goes on from where the path was put in, so a folder's path must not hold the
      // marker it replaces.
      for (std::size_t at = err.find(from); at != std::string::npos; at = err.find(from, at)) {
        err.replace(at, from.size(), to);
      }
    }
    EXPECT_EQ(rig.console.err, err);
    std::vector<std::string> written;
    for (const auto& [path, text] : rig.quiet.writes) {
      // The default applies to the whole machine, so a write to any path but the drive's own fails
      // here.
      EXPECT_EQ(path, own);
      written.push_back(text);
    }
    EXPECT_EQ(written, c.writes);
    if (c.own != nullptr) {
      EXPECT_EQ(rig.quiet.attributes[own].text, c.own) << "as it was";
    }
    if (c.exit == kExitDone) {
      EXPECT_EQ(rig.drive.FlashCount(), 1u);
      // Checked before the loop, which would pass on an empty list.
      ASSERT_EQ(polling.size(), 10u);
      for (const std::string& value : polling) {
        // Where nothing was switched off there is nothing to hold at 0; in the two rows run as
        // root all ten values must read 0.
        EXPECT_TRUE(c.own == nullptr || written.empty() || value == "0\n") << value;
      }
    } else {
      EXPECT_EQ(rig.WritingCommands(), 0u);
      EXPECT_FALSE(Contains(rig.console.out, "Firmware Update Utility"))
          << "refused before the terms";
    }
  }
}

TEST(ConsoleQuiet, EveryWayOutPutsThePollingBack) {
  struct Case {
    const char* name;
    std::function<void(ConsoleRig&)> arrange;
    int exit;
    std::uint32_t writes;  // write commands the drive took
  };
  const Case cases[] = {
      {"a block the drive refuses",
       [](ConsoleRig& rig) {
         // Sense key 5 with 26/00 is an invalid field in the parameter list. The download breaks
         // off part way: 6 writing commands reach the drive where a full run takes 10, and the
         // polling must come back all the same.
         rig.drive.InjectFault(sim::Fault::Check(0x1D, 5, 0x26, 0x00).OnPage(0xC0, 3));
       },
       kExitFailed, 6},
      {"a signal while logind is asked",
       [](ConsoleRig& rig) {
         // The signal comes after the hold began and before the first write, so the run ends by
         // itself with the signal's exit code, no writing command, and the polling put back.
         rig.console.onEvent = [&rig](const std::string& e) {
           if (e == "inhibit") rig.console.Deliver(SIGTERM);
         };
       },
       kExitSignalBase + SIGTERM, 0},
      {"SIGQUIT while logind is asked",
       [](ConsoleRig& rig) {
         rig.console.onEvent = [&rig](const std::string& e) {
           if (e == "inhibit") rig.console.Deliver(SIGQUIT);
         };
       },
       kExitSignalBase + SIGQUIT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleRig rig;
    c.arrange(rig);
    EXPECT_EQ(rig.Run({"--yes"}), c.exit);
    EXPECT_EQ(rig.WritingCommands(), c.writes);
    ASSERT_EQ(rig.quiet.writes.size(), 2u);
    EXPECT_EQ(rig.quiet.writes[0].second, "0\n");
    EXPECT_EQ(rig.quiet.writes[1].second, "-1\n");
    EXPECT_EQ(rig.console.killedBy, 0) << "held from the terms on";
    EXPECT_FALSE(rig.console.signalsHeld);
    EXPECT_EQ(rig.console.inhibitorsHeld, 0);
    EXPECT_EQ(rig.devices.OpenHandles(), 0);
  }
}

TEST(ConsoleQuiet, PollingThatCannotChangeRefusesOrIsTold) {
  {
    SCOPED_TRACE("the switch-off fails");
    ConsoleRig rig;
    // The first write to the attribute is the switch-off, so it is the one that fails, and the run
    // must stop while the drive is still untouched.
    rig.quiet.attributes[rig.PollingPath()].writeError = EIO;
    EXPECT_EQ(rig.Run({"--yes"}), kExitRefused);
    EXPECT_EQ(rig.console.err, "qk4410upd: refused: cannot switch off the media polling of " +
                                   rig.Dev("sr0") + " (" + rig.PollingPath() +
                                   ": Input/output error); the drive was not written.\n");
    EXPECT_EQ(rig.WritingCommands(), 0u);
    EXPECT_EQ(rig.console.inhibitorsHeld, 0);
    EXPECT_EQ(rig.console.locksHeld, 0);
  }
  {
    SCOPED_TRACE("the old value does not go back");
    ConsoleRig rig;
    // The switch-off has to succeed and the restore fail, so the error is set only once a write
    // has come in; the next write to that path meets it.
    rig.quiet.onWrite = [&](const std::string& path, const std::string&) {
      rig.quiet.attributes[path].writeError = EBUSY;
    };
    // The firmware is already in the drive by then, so a failed restore is a note and not a
    // failure of the run.
    EXPECT_EQ(rig.Run({"--yes"}), kExitDone);
    EXPECT_EQ(rig.drive.FlashCount(), 1u);
    EXPECT_EQ(rig.console.err, "qk4410upd: note: the media polling of " + rig.Dev("sr0") +
                                   " could not be put back to -1 (" + rig.PollingPath() +
                                   ": Device or resource busy); the kernel takes its default "
                                   "again at the next boot.\n");
  }
}

TEST(ConsoleQuiet, AnotherProcessHoldingTheDriveRefusesTheUpdate) {
  ConsoleRig rig;
  rig.quiet.holders.holders.push_back({4242, "sg_inq", rig.Dev("sr0")});
  EXPECT_EQ(rig.Run({"--yes"}), kExitRefused);
  EXPECT_EQ(rig.console.err, "qk4410upd: refused: " + rig.Dev("sr0") +
                                 " is open in another program (sg_inq, process 4242). Close it "
                                 "and try again.\n");
  // Both nodes of the drive are asked about, since a program may hold it through either one.
  EXPECT_EQ(rig.quiet.asked, (std::vector<std::string>{rig.Dev("sr0"), rig.Dev("sg0")}));
  EXPECT_EQ(rig.WritingCommands(), 0u);
  // Holders are looked for before the polling is touched, so there is nothing to put back.
  EXPECT_TRUE(rig.quiet.writes.empty());
  EXPECT_EQ(rig.devices.OpenHandles(), 0);
  EXPECT_EQ(rig.console.locksHeld, 0);
}

TEST(ConsoleQuiet, ProcessesThatCannotBeLookedAtAreToldWithVerbose) {
  // Processes that cannot be read do not stop the update; the run ends as done both ways and the
  // note appears with -v alone.
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    ConsoleRig rig;
    rig.quiet.holders.unseen = 3;
    EXPECT_EQ(rig.Run(verbose ? std::vector<std::string>{"--yes", "-v"}
                              : std::vector<std::string>{"--yes"}),
              kExitDone);
    EXPECT_EQ(Contains(rig.console.err,
                       "qk4410upd: the open files of 3 processes of other users cannot be read: "
                       "only root sees whether one of them holds the drive.\n"),
              verbose);
  }
}

// The time between the answer and the first write: a signal there ends the
// run with nothing written, wherever it falls, and never fails a command.
TEST(ConsoleQuiet, ASignalBeforeTheFirstWriteEndsTheRun) {
  struct Case {
    const char* name;
    int signal;
    const char* event;  // delivered at this console event; null: at the selection's INQUIRY
  };
  const Case cases[] = {
      {"Ctrl-C during the package selection", SIGINT, nullptr},
      {"SIGUSR1 during the package selection", SIGUSR1, nullptr},
      {"SIGHUP as the hold begins", SIGHUP, "hold signals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleRig rig;
    // The scan sends INQUIRY too. The flag lets only one sent after the signals are held count,
    // which is the selection's.
    bool held = false;
    rig.console.onEvent = [&](const std::string& e) {
      if (e == "hold signals") held = true;
      if (c.event != nullptr && e == c.event) rig.console.Deliver(c.signal);
    };
    rig.devices.editReply = [&](sg_io_hdr_t* header) {
      if (c.event == nullptr && held && header->cmdp[0] == 0x12) rig.console.Deliver(c.signal);
    };
    EXPECT_EQ(rig.Run({"--yes"}), kExitSignalBase + c.signal);
    EXPECT_EQ(rig.console.err, "qk4410upd: stopped by signal " + std::to_string(c.signal) +
                                   "; the drive was not written.\n");
    EXPECT_EQ(rig.WritingCommands(), 0u);
    EXPECT_EQ(rig.console.killedBy, 0);
    EXPECT_EQ(rig.console.inhibitorsHeld, 0);
  }
}

}  // namespace
}  // namespace fwu::cli
