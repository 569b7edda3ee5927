// DriveQuiet: keeps the drive to the update alone while it is written. The
// block layer polls a CD drive for media events (GET EVENT STATUS
// NOTIFICATION, every 2 s where udev sets the default, as Debian's does),
// and every ordinary open of the sr node sends the kernel's own commands;
// neither is held off by the exclusive opens of the claim. So before the
// terms are shown the update is refused while another process holds the
// drive's sr or sg node open, or while the drive is polled and this user
// cannot switch the polling off (only root can); once the terms are
// accepted the polling is switched off through the drive's
// events_poll_msecs and its old value put back when the update ends,
// whichever way. A poll is a command the drive would get in the middle of
// writing its flash.
#pragma once

#include <string>

#include "cli/ConsoleOutput.h"
#include "cli/ConsoleTexts.h"
#include "drive/linux/SgIoNodes.h"
#include "platform/DriveQuietApi.h"

namespace fwu::cli {

extern const Text kNodeHeld;
extern const Text kHoldersUnseen;
extern const Text kPollingNeedsRoot;
extern const Text kPollingNotSwitchedOff;
extern const Text kPollingNotRestored;

// The polling of one drive as sysfs shows it.
struct PollingReading {
  std::string path;   // <sys>/block/srN/events_poll_msecs
  std::string value;  // as read, without its line end: "-1" (the default), "0", "2000"
  // Milliseconds between polls (0: none, also without the attribute), after
  // the default of -1 is resolved; a value that is no number counts as
  // polled (-1).
  long interval = 0;
};

PollingReading ReadPolling(DriveQuietApi& api, const std::string& sysRoot, const std::string& name);

class DriveQuiet {
 public:
  DriveQuiet(DriveQuietApi& api, const std::string& sysRoot, const OpticalNode& node);
  // Puts the old polling back if it is still switched off (a run that
  // ends before the download: nothing to tell).
  ~DriveQuiet();
  DriveQuiet(const DriveQuiet&) = delete;
  DriveQuiet& operator=(const DriveQuiet&) = delete;

  // The refusal (no text: nothing refuses): another process holds a node
  // open, or the drive is polled and this user cannot stop it. *note gets
  // what -v tells (processes that could not be looked at), if anything.
  Message Refusal(Message* note);
  // Switches the polling off; the message of a failure (no text on success
  // and when the drive is not polled).
  Message SwitchOffPolling();
  // Writes the old value back (once); the message of a failure, else none.
  Message RestorePolling();

 private:
  DriveQuietApi& api_;
  OpticalNode node_;
  PollingReading polling_;
  bool switchedOff_ = false;
};

}  // namespace fwu::cli
