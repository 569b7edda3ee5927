// ScriptedDialogs: the Dialogs double. Tests script the user's answers to
// the agreement and the reboot notice and what the main update window does
// (by default it leaves the result the real window leaves without an update:
// 2 when no settings were changed, 1 otherwise); every dialog shown is
// recorded with its language and text, and noted in a shared call log when
// one is given.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/Dialogs.h"

namespace fwu::sim {

struct ShownDialog {
  std::string what;  // "agreement", "notice warning", "notice reboot", ..., "update window"
  bool japanese = false;
  std::string text;     // model name of the agreement, text of a reboot notice
  int settingsChanged = 0;  // update window only
};

class ScriptedDialogs : public Dialogs {
 public:
  explicit ScriptedDialogs(std::vector<std::string>* log = nullptr) : log_(log) {}

  int agreementAnswer = kDialogAccepted;
  int rebootAnswer = kDialogAccepted;
  // What the main window does while it is open; returns its updateResult.
  std::function<UpdateResult(DriveBus& bus, int settingsChanged)> updateWindow;

  std::vector<ShownDialog> shown;
  int Count(const std::string& what) const;

  int RunAgreement(const char* modelName) override;
  int ShowNotice(NoticeKind kind, bool japanese, const char* text) override;
  UpdateResult RunUpdateWindow(DriveBus& bus, int settingsChanged) override;

  static const char* KindName(NoticeKind kind);

 private:
  void Record(ShownDialog dialog);

  std::vector<std::string>* log_;
};

}  // namespace fwu::sim
