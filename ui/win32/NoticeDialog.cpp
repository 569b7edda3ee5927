// The notice dialog's handlers.
#include "ui/win32/NoticeDialog.h"

#include "ui/presenter/UiTexts.h"
#include "ui/res/resource.h"

namespace fwu::ui {

NoticeDialog::NoticeDialog(HINSTANCE instance, const NoticeVariant& variant)
    : ModalDialog(instance, variant.resourceId), variant_(variant) {
  SetText(variant.text);
}

void NoticeDialog::SetText(const char* text) {
  text_ = text != nullptr ? text : "";
  if (text_.size() > kNoticeTextLimit) text_.resize(kNoticeTextLimit);
}

BOOL NoticeDialog::OnInit() {
  SetControlText(variant_.textControlId, text_.c_str());
  SetTitle(kProductCaption);
  if (!variant_.hasCancelButton) return TRUE;
  // The dialog manager would give the focus to the first button, OK, and a
  // stray Space (or Enter on a focused button) would then agree to change
  // the settings and restart. The focus starts on CANCEL, the default.
  (void)SetFocus(GetDlgItem(Window(), IDB_NOTICE_CANCEL));  // the focus it had is of no use
  return FALSE;
}

bool NoticeDialog::OnCommand(int id, int notification) {
  (void)notification;
  if (id == IDOK) {
    text_ = ControlText(variant_.textControlId);
    closingAllowed = true;
    End(kDialogAccepted);
    return true;
  }
  if (id == IDB_NOTICE_CANCEL && variant_.hasCancelButton) {
    closingAllowed = true;
    End(kDialogDeclined);
    return true;
  }
  return false;
}

}  // namespace fwu::ui
