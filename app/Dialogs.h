// What the start-up roads show besides message boxes: the agreement, the
// notices and the main update window. The Win32 implementation runs the real
// modal dialogs (ui/win32); tests script the answers (sim/ScriptedDialogs).
#pragma once

#include "drive/DriveBus.h"

namespace fwu {

enum class NoticeKind { Warning, Reboot, Start, End, Cancel };

inline constexpr int kDialogAccepted = 1;
inline constexpr int kDialogDeclined = 2;

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The agreement with the model name in its title: 1 accepted, 2 declined.
  virtual int RunAgreement(const char* modelName) = 0;
  // A notice in the variant of the language; text is the caller's text for
  // the reboot notice and ignored for the others. 1 OK, 2 CANCEL (reboot).
  virtual int ShowNotice(NoticeKind kind, bool japanese, const char* text) = 0;
  // The main update window, modal; returns the updateResult it left
  // (2: leave without restore and restart).
  virtual int RunUpdateWindow(DriveBus& bus, int settingsChanged) = 0;
};

}  // namespace fwu
