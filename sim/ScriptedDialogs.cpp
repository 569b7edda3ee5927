// The scripted dialogs double: answers from the script, records every dialog.
#include "sim/ScriptedDialogs.h"

#include <utility>

namespace fwu::sim {

// Answers dialogs at once from scripted results. Each dialog is built as a ShownDialog and passed
// to Record before the answer is worked out, so a scripted update window already finds its own
// entry in shown. KindName supplies the second word of a notice's name, which Count matches.
const char* ScriptedDialogs::KindName(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::Warning:
      return "warning";
    case NoticeKind::Reboot:
      return "reboot";
    case NoticeKind::Start:
      return "start";
    case NoticeKind::End:
      return "end";
    case NoticeKind::Cancel:
      return "cancel";
  }
  return "unknown";
}

int ScriptedDialogs::Count(const std::string& what) const {
  int n = 0;
  for (const ShownDialog& d : shown) {
    // The whole name must match: "notice" alone does not count "notice reboot".
    if (d.what == what) ++n;
  }
  return n;
}

void ScriptedDialogs::Record(ShownDialog dialog) {
  // The log entry comes first because dialog is moved from on the next line.
  if (log_ != nullptr) log_->push_back("Dialog " + dialog.what);
  shown.push_back(std::move(dialog));
}

int ScriptedDialogs::RunAgreement(const char* modelName) {
  ShownDialog d;
  d.what = "agreement";
  d.text = modelName != nullptr ? modelName : "";
  Record(std::move(d));
  return agreementAnswer;
}

int ScriptedDialogs::ShowNotice(NoticeKind kind, bool japanese, const char* text) {
  ShownDialog d;
  d.what = std::string("notice ") + KindName(kind);
  d.japanese = japanese;
  if (kind == NoticeKind::Reboot && text != nullptr) d.text = text;
  Record(std::move(d));
  return kind == NoticeKind::Reboot ? rebootAnswer : kDialogAccepted;
}

UpdateResult ScriptedDialogs::RunUpdateWindow(DriveBus& bus, int settingsChanged) {
  ShownDialog d;
  d.what = "update window";
  d.settingsChanged = settingsChanged;
  Record(std::move(d));
  if (updateWindow) return updateWindow(bus, settingsChanged);
  return settingsChanged == 0 ? UpdateResult::Leave : UpdateResult::RestoreAndRestart;
}

}  // namespace fwu::sim
