// AgreementDialog: the terms of use and the update instructions, accepted
// with "I Agree" (1) or declined with "Not Agree", Enter, Escape or the close
// box (2). The terms are composed in the system's language at construction.
#pragma once

#include <string>

#include "ui/win32/ModalDialog.h"

namespace fwu::ui {

class AgreementDialog : public ModalDialog {
 public:
  AgreementDialog(HINSTANCE instance, int codePage);

  // Shown in the title; set by the caller before the dialog runs.
  std::string modelName;

 protected:
  BOOL OnInit() override;
  bool OnCommand(int id, int notification) override;
  void OnCancelRequest() override;
  bool OnPaint() override;

 private:
  const bool japanese_;
  std::string termsText_;
};

}  // namespace fwu::ui
