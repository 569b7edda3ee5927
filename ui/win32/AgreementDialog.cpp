// The agreement dialog's handlers.
#include "ui/win32/AgreementDialog.h"

#include "app/Dialogs.h"
#include "ui/presenter/AgreementTerms.h"
#include "ui/presenter/UiTexts.h"
#include "ui/res/resource.h"

namespace fwu::ui {

AgreementDialog::AgreementDialog(HINSTANCE instance, int codePage)
    : ModalDialog(instance, IDD_AGREEMENT),
      japanese_(IsJapanese(codePage)),
      termsText_(ComposeTerms(japanese_)) {}

BOOL AgreementDialog::OnInit() {
  SetControlText(IDE_TERMS, termsText_.c_str());
  // The limit holds the user back only; the text placed above is not cut.
  SendDlgItemMessageA(Window(), IDE_TERMS, EM_LIMITTEXT, kTermsLimit, 0);
  return TRUE;
}

bool AgreementDialog::OnCommand(int id, int notification) {
  (void)notification;
  if (id != IDOK) return false;
  closingAllowed = true;
  std::string text = ControlText(IDE_TERMS);
  // A text over the limit is refused like any failed exchange: the dialog
  // stays open. The read-only control and the composed texts keep below it.
  if (text.size() > kTermsLimit) return true;
  termsText_ = std::move(text);
  End(kDialogAccepted);
  return true;
}

void AgreementDialog::OnCancelRequest() {
  closingAllowed = true;
  End(kDialogDeclined);
}

bool AgreementDialog::OnPaint() {
  SetTitle(AgreementTitle(modelName).c_str());
  if (japanese_) {
    SetControlText(IDOK, kAgreeCaptionJapanese);
    SetControlText(IDCANCEL, kDeclineCaptionJapanese);
  }
  return false;
}

}  // namespace fwu::ui
