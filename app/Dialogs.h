// What the start-up roads show besides message boxes: the agreement, the
// notices and the main update window. The Win32 implementation runs the real
// modal dialogs (ui/win32); tests script the answers (sim/ScriptedDialogs).
#pragma once

#include "drive/DriveBus.h"

namespace fwu {

enum class NoticeKind { Warning, Reboot, Start, End, Cancel };

// The answers of the agreement and of the notices: OK (or I Agree), CANCEL.
inline constexpr int kDialogAccepted = 1;
inline constexpr int kDialogDeclined = 2;

// What the main window leaves for the roads when it closes.
enum class UpdateResult {
  RestoreAndRestart = 1,  // put the journalled settings back and restart
  Leave = 2,              // nothing to restore: end without restart
};

// The cancel notice asks whether the settings are put back and the system
// restarted now: its OK says yes. It has no usable CANCEL; any other answer
// leaves without restoring, as a window that changed nothing does.
constexpr UpdateResult ResultOfCancelNotice(int answer) {
  return answer == kDialogAccepted ? UpdateResult::RestoreAndRestart : UpdateResult::Leave;
}

// The answer of a dialog as the roads read it from its modal run. They take
// every answer but a decline as "go on", so a dialog that could not be
// created (the run returns -1), which the user never saw, counts as declined.
constexpr int AnswerOfModalRun(long modalResult) {
  return modalResult == kDialogAccepted ? kDialogAccepted : kDialogDeclined;
}

// A main window that could not be created leaves what closing it at once
// would: restore and restart when settings were changed for the update.
constexpr UpdateResult ResultOfUnshownWindow(int settingsChanged) {
  return settingsChanged != 0 ? UpdateResult::RestoreAndRestart : UpdateResult::Leave;
}

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The agreement with the model name in its title: 1 accepted, 2 declined.
  virtual int RunAgreement(const char* modelName) = 0;
  // A notice in the variant of the language; text is the caller's text for
  // the reboot notice and ignored for the others. 1 OK, 2 CANCEL (reboot).
  virtual int ShowNotice(NoticeKind kind, bool japanese, const char* text) = 0;
  // The main update window, modal; returns the updateResult it left.
  virtual UpdateResult RunUpdateWindow(DriveBus& bus, int settingsChanged) = 0;
};

}  // namespace fwu
