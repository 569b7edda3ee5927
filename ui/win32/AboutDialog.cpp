// The about box's handlers. It has no shutdown guard of its own: while it is
// open over the main window, the main window refuses the requests.
#include "ui/win32/AboutDialog.h"

#include "drive/DriveModel.h"
#include "ui/res/resource.h"

namespace fwu::ui {

AboutDialog::AboutDialog(HINSTANCE instance) : ModalDialog(instance, IDD_ABOUT) {
  closingAllowed = true;
}

BOOL AboutDialog::OnInit() {
  SetControlText(IDE_ABOUT_MODEL, kModelName);
  return TRUE;
}

bool AboutDialog::OnCommand(int id, int notification) {
  (void)notification;
  if (id != IDOK) return false;
  End(IDOK);
  return true;
}

}  // namespace fwu::ui
