// A small test-only dialog program that behaves like the real program where
// the harness and the UI driver meet it: a modal dialog whose texts are code
// page bytes set through the A functions (Japanese when the ANSI code page is
// 932), a drop-down list, a disabled button, a message box, a cancel request
// that is ignored, refused shutdown and suspend queries, an exit code, and a
// restart through ExitWindowsEx that resumes from the Run key. The harness's
// own scenarios prove themselves on it.
//
// Command line: [--exit-code N] [--resumed]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "e2e/uidriver/testwindow.h"

namespace {

const char kCaption[] = "E2E Test Window";
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kRunValue[] = "E2ETestWindow";

int exitCode = 0;
bool resumed = false;
bool japanese = false;
// Set once the window may let the session end: before it asks for the
// restart itself, as the real program does.
bool closingAllowed = false;

const char* Pick(const char* english, const char* japaneseText) {
  return japanese ? japaneseText : english;
}

// The resume entry: this program by its own module path, quoted.
void WriteResumeEntry() {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return;
  char command[MAX_PATH + 32];
  std::snprintf(command, sizeof command, "\"%s\" --resumed", path);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command),
                 static_cast<DWORD>(std::strlen(command) + 1));
  RegCloseKey(key);
}

void RemoveResumeEntry() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, kRunValue);
  RegCloseKey(key);
}

void FillDialog(HWND dialog) {
  SetDlgItemTextA(dialog, IDT_TEST_STATUS,
                  resumed ? Pick("Resumed.", "再開しました。") : Pick("Ready.", "準備完了"));
  OSVERSIONINFOA version;
  std::memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  char text[96] = "unknown";
  if (GetVersionExA(&version)) {
    std::snprintf(text, sizeof text, "%lu.%lu platform %lu codepage %u",
                  static_cast<unsigned long>(version.dwMajorVersion),
                  static_cast<unsigned long>(version.dwMinorVersion),
                  static_cast<unsigned long>(version.dwPlatformId), GetACP());
  }
  SetDlgItemTextA(dialog, IDT_TEST_VERSION, text);
  HWND list = GetDlgItem(dialog, IDC_TEST_LIST);
  SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("1:0: VANTRIX OPTIC-RW QK-4410"));
  SendMessageA(list, CB_ADDSTRING, 0,
               reinterpret_cast<LPARAM>(Pick("No drive", "ドライブがありません")));
  SendMessageA(list, CB_SETCURSEL, 0, 0);
}

INT_PTR Answer(HWND dialog, LRESULT result) {
  SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
  return TRUE;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      FillDialog(dialog);
      return TRUE;
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
      return Answer(dialog, closingAllowed ? TRUE : 0);
    case WM_POWER:
      return Answer(dialog, wParam == PWR_SUSPENDREQUEST ? PWR_FAIL : TRUE);
    case WM_POWERBROADCAST:
      return Answer(dialog, wParam == PBT_APMQUERYSUSPEND || wParam == PBT_APMQUERYSTANDBY
                                ? BROADCAST_QUERY_DENY
                                : TRUE);
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          EndDialog(dialog, exitCode);
          return TRUE;
        case IDCANCEL:
          // Escape and the close box do not close the window.
          SetDlgItemTextA(dialog, IDT_TEST_STATUS, Pick("Cancel ignored.", "キャンセルは無視"));
          return TRUE;
        case IDB_TEST_MESSAGE:
          MessageBoxA(dialog, Pick("Hello from the test window.", "テストウィンドウです。"),
                      kCaption, MB_OK);
          SetDlgItemTextA(dialog, IDT_TEST_STATUS, Pick("Message closed.", "閉じました。"));
          return TRUE;
        case IDB_TEST_RESTART:
          WriteResumeEntry();
          closingAllowed = true;
          if (!ExitWindowsEx(EWX_REBOOT, 0)) {
            closingAllowed = false;
            SetDlgItemTextA(dialog, IDT_TEST_STATUS, "Restart refused.");
          }
          return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  // Only this test program reads its command line; the options are fixed
  // words and one number, anything else is ignored.
  const char* exitOption = std::strstr(commandLine, "--exit-code ");
  if (exitOption != nullptr) exitCode = std::atoi(exitOption + std::strlen("--exit-code "));
  resumed = std::strstr(commandLine, "--resumed") != nullptr;
  japanese = GetACP() == 932;
  if (resumed) RemoveResumeEntry();
  INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_TESTWINDOW), nullptr,
                                   DialogProc, 0);
  return result < 0 ? 255 : static_cast<int>(result);
}
