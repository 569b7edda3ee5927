// The UpdateView double: it keeps the window's state (texts, enabled
// controls, list, progress, timers) the way the dialog would and records
// everything shown, in order. Used by the presenter tests and as the main
// window of the whole-program machine.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/Dialogs.h"
#include "ui/presenter/UpdateView.h"
#include "ui/res/resource.h"

namespace fwu::sim {

// Stands in for the window by storing what each call sets and keeping logs of what was shown, with
// no real window behind it. Setters overwrite the current state, while progress, status texts,
// messages and notices are also appended to lists a test can read afterwards. The two hooks,
// onNotice and onEnd, run inside the call that triggers them, after its data is stored. There is
// no lock, so calls and reads must not overlap across threads.
struct ShownNotice {
  NoticeKind kind;
  bool japanese;
};

class RecordingView : public ui::UpdateView {
 public:
  RecordingView() {
    // The template's states.
    enabled[IDB_START_UPDATE] = false;
    enabled[IDB_CLOSE_WINDOW] = true;
    enabled[IDC_DRIVE_LIST] = true;
  }

  void SetTitle(const char* text) override { title = text; }
  void SetControlText(int controlId, const char* text) override {
    texts[controlId] = text;
    // The map holds just the latest text; the history also keeps repeats of the same status.
    if (controlId == IDT_STATUS) statusHistory.push_back(text);
  }
  void EnableControl(int controlId, bool on) override { enabled[controlId] = on; }
  void SetMenuItemText(int commandId, const char* text) override { menuTexts[commandId] = text; }
  void SetProgressRange(int low, int high) override {
    progressLow = low;
    progressHigh = high;
  }
  void SetProgress(int position) override { progress.push_back(position); }
  void ClearList() override {
    list.clear();
    // An index into the old list would point at nothing, or later at a different item.
    selection = -1;
  }
  void AddListItem(const char* text) override { list.push_back(text); }
  int ListSelection() override { return selection; }
  void SelectListItem(int index) override {
    // With three items, 0 to 2 are accepted, while 3 or -1 clears the selection.
    selection = index >= 0 && index < static_cast<int>(list.size()) ? index : -1;
  }
  void Repaint() override { ++repaints; }
  bool StartTimer(int timerId, std::uint32_t milliseconds) override {
    // A refused start leaves the map alone, so a timer already on under this id stays on.
    if (failTimer) return false;
    // Only noted: nothing here fires the timer. Starting the same id again replaces its interval.
    timers[timerId] = milliseconds;
    return true;
  }
  void StopTimer(int timerId) override { timers.erase(timerId); }
  void ShowMessage(const char* text) override {
    messages.push_back(text);
    // Messages and notices share this list, which keeps their order relative to each other.
    events.push_back(std::string("message ") + text);
  }
  int ShowNotice(NoticeKind kind, bool japanese) override {
    notices.push_back({kind, japanese});
    events.push_back("notice " + std::to_string(static_cast<int>(kind)));
    if (onNotice) onNotice(kind);
    return kDialogAccepted;  // the notices close with OK only
  }
  void ShowAbout() override { ++aboutShown; }
  void Beep() override { ++beeps; }
  void SetBusyCursor(bool on) override { busy = on; }
  void EndDialog(int result) override {
    // Set before the hook runs, so onEnd can already read the result.
    ended = result;
    if (onEnd) onEnd();
  }

  int Progress() const { return progress.empty() ? -1 : progress.back(); }
  // Not const because the lookup inserts an empty text when no status was set. The reference
  // follows later status changes.
  const std::string& Status() { return texts[IDT_STATUS]; }
  int NoticeCount(NoticeKind kind) const {
    int count = 0;
    for (const ShownNotice& n : notices) count += n.kind == kind ? 1 : 0;
    return count;
  }
  bool TimerOn(int timerId) const { return timers.count(timerId) != 0; }

  std::string title;
  std::map<int, std::string> texts;
  std::vector<std::string> statusHistory;
  std::map<int, bool> enabled;
  std::map<int, std::string> menuTexts;
  int progressLow = -1;
  int progressHigh = -1;
  std::vector<int> progress;
  std::vector<std::string> list;
  int selection = -1;
  int repaints = 0;
  std::map<int, std::uint32_t> timers;
  bool failTimer = false;
  std::vector<std::string> messages;
  std::vector<ShownNotice> notices;
  std::function<void(NoticeKind)> onNotice;
  std::vector<std::string> events;
  int aboutShown = 0;
  int beeps = 0;
  bool busy = false;
  // Empty until EndDialog is called, which keeps a result of 0 distinct from a dialog still open.
  std::optional<int> ended;
  // Called inside EndDialog: what the window reads from the presenter then.
  std::function<void()> onEnd;
};

}  // namespace fwu::sim
