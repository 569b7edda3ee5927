// restartguard: a test-only window that holds back a restart of the Wine
// session so that a scenario can look at what a program left in the registry
// just before the system would have restarted. Under Wine a program's
// ExitWindowsEx(EWX_REBOOT) asks every window through WM_QUERYENDSESSION;
// this window refuses while it holds, and counts the refused requests in its
// status text ("held 1"), which proves that the restart was asked for. Its
// Release button (id 102) lets go and asks for the same restart itself, so
// the session then restarts as the held request would have made it do, and
// the next session starts the Run entries.
//
// Window title "Restart Guard"; status text id 101. Never shipped.
#include <windows.h>

#include <cstdio>

namespace {

constexpr int kStatusId = 101;
constexpr int kReleaseId = 102;
const char kClassName[] = "QkvRestartGuard";
const char kTitle[] = "Restart Guard";

int heldRequests = 0;
bool released = false;

void ShowCount(HWND window) {
  char text[32];
  std::snprintf(text, sizeof text, "held %d", heldRequests);
  SetDlgItemTextA(window, kStatusId, text);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      HINSTANCE instance = reinterpret_cast<CREATESTRUCTA*>(lParam)->hInstance;
      CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusId)), instance,
                      nullptr);
      CreateWindowExA(0, "BUTTON", "Release", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 40, 100,
                      24, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kReleaseId)),
                      instance, nullptr);
      ShowCount(window);
      return 0;
    }
    case WM_QUERYENDSESSION:
      if (released) return TRUE;
      ++heldRequests;
      ShowCount(window);
      return FALSE;
    case WM_ENDSESSION:
      if (wParam) DestroyWindow(window);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kReleaseId && !released) {
        released = true;
        SetDlgItemTextA(window, kStatusId, "released");
        if (!ExitWindowsEx(EWX_REBOOT, 0)) {
          released = false;
          SetDlgItemTextA(window, kStatusId, "restart refused");
        }
      }
      return 0;
    case WM_CLOSE:
      // Only the session's end closes the guard.
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassA(&windowClass)) return 1;
  HWND window = CreateWindowExA(0, kClassName, kTitle, WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE,
                                700, 10, 240, 120, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
