// NoticeDialog: one variant of a notice (a kind in one language), bound to
// its own template, with the kind's fixed text or, for the reboot notice, the
// text its caller sets. OK ends it with 1, the CANCEL of a reboot notice
// with 2; nothing else closes it.
#pragma once

#include <string>

#include "ui/presenter/Notices.h"
#include "ui/win32/ModalDialog.h"

namespace fwu::ui {

class NoticeDialog : public ModalDialog {
 public:
  NoticeDialog(HINSTANCE instance, const NoticeVariant& variant);

  // The text shown; cut to the notice limit.
  void SetText(const char* text);
  const std::string& Text() const { return text_; }

 protected:
  BOOL OnInit() override;
  bool OnCommand(int id, int notification) override;

 private:
  const NoticeVariant& variant_;
  std::string text_;
};

}  // namespace fwu::ui
