// AboutDialog: the program name, its version and the supported model. It
// sends no drive command; OK closes it.
#pragma once

#include "ui/win32/ModalDialog.h"

namespace fwu::ui {

class AboutDialog : public ModalDialog {
 public:
  explicit AboutDialog(HINSTANCE instance);

 protected:
  BOOL OnInit() override;
  bool OnCommand(int id, int notification) override;
};

}  // namespace fwu::ui
