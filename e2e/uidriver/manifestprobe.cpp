// manifestprobe: a test-only console program that prints what Windows tells
// a program carrying the shipped program's application manifest (or, built
// without it, a program with none): the version GetVersionExA reports, the
// version of the common controls the process loads, and whether its token
// is elevated. The Wine scenarios compare its lines per Windows version.
// Never shipped.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

namespace {

// DllGetVersion's record, as comctl32 fills it.
struct DllVersion {
  DWORD size;
  DWORD major;
  DWORD minor;
  DWORD build;
  DWORD platform;
};
using DllGetVersionProc = HRESULT(CALLBACK*)(DllVersion*);

void PrintVersion() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) {
    std::printf("version failed %lu\n", GetLastError());
    return;
  }
  std::printf("version %lu.%lu platform %lu\n", info.dwMajorVersion, info.dwMinorVersion,
              info.dwPlatformId);
}

void PrintCommonControls() {
  // As the program does, for its progress bar.
  InitCommonControls();
  HMODULE comctl = GetModuleHandleA("comctl32.dll");
  DllVersion version = {sizeof version, 0, 0, 0, 0};
  auto get = comctl == nullptr
                 ? nullptr
                 : reinterpret_cast<DllGetVersionProc>(
                       reinterpret_cast<void*>(GetProcAddress(comctl, "DllGetVersion")));
  if (get == nullptr || get(&version) != S_OK) {
    std::printf("comctl32 unknown\n");
    return;
  }
  // The file says which assembly the loader took: the system's own or the
  // side-by-side common controls of version 6 that the manifest names.
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(comctl, path, sizeof path);
  std::printf("comctl32 %lu from %s\n", version.major, length == 0 ? "?" : path);
}

void PrintElevation() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    std::printf("elevated unknown\n");
    return;
  }
  // TOKEN_ELEVATION (class 20): one DWORD, Vista and later.
  DWORD elevated = 0;
  DWORD size = 0;
  const BOOL known = GetTokenInformation(token, static_cast<TOKEN_INFORMATION_CLASS>(20),
                                         &elevated, sizeof elevated, &size);
  CloseHandle(token);
  if (known) {
    std::printf("elevated %lu\n", elevated);
  } else {
    std::printf("elevated unknown\n");
  }
}

}  // namespace

int main() {
  PrintVersion();
  PrintCommonControls();
  PrintElevation();
  return 0;
}
