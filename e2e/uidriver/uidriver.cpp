// The UI driver of the Wine scenarios: a test-only console program that finds
// another process's windows and works them the way a person would (read the
// texts, click buttons, press Escape or Enter, answer message boxes) and
// sends the shutdown and power queries a session would send. Texts are read
// with the A functions, so in the program's code page (combo box items
// excepted, see CmdCombo), and printed as UTF-8 so that scenarios written in
// UTF-8 can compare Japanese texts.
//
// Usage: uidriver <command> [arguments] [--timeout MS]; see Usage() below.
// Exit codes: 0 done, 1 window or control not found in time, 2 usage error,
// 3 control disabled or hidden, 4 the message was not answered.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitUsage = 2;
constexpr int kExitState = 3;
constexpr int kExitNoAnswer = 4;

constexpr DWORD kPollMs = 50;
constexpr UINT kSendTimeoutMs = 5000;
// The ids Windows gives the text and the icon of a message box, and the
// highest id of its buttons (IDCONTINUE).
constexpr int kMessageBoxTextId = 0xFFFF;
constexpr int kMessageBoxIconId = 0x0440;
constexpr int kLastAnswerId = 11;

// ---- text conversions --------------------------------------------------

std::string Utf8FromWide(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()),
                                 nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), &out[0], size,
                      nullptr, nullptr);
  return out;
}

std::wstring WideFrom(UINT codePage, const std::string& text) {
  if (text.empty()) return std::wstring();
  int size = MultiByteToWideChar(codePage, 0, text.c_str(), static_cast<int>(text.size()),
                                 nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(codePage, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size);
  return out;
}

// Bytes in the ANSI code page (what the A functions return) as UTF-8.
std::string Utf8FromAnsi(const std::string& ansi) { return Utf8FromWide(WideFrom(CP_ACP, ansi)); }

// Written with WriteFile so that no CRT text mode turns \n into \r\n and no
// console code page conversion touches the UTF-8 bytes.
void Out(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (out != INVALID_HANDLE_VALUE && out != nullptr && !text.empty()) {
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}
void Err(const std::string& text) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (err != INVALID_HANDLE_VALUE && err != nullptr && !text.empty()) {
    WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

// Control texts may hold line breaks; one line per item keeps the output
// easy to cut in a shell, so they are written as \r and \n.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

// ---- reading windows ---------------------------------------------------

// WM_GETTEXT is marshalled across processes; GetWindowText is not for
// controls of another process.
bool ReadText(HWND hwnd, std::string* text) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &length)) {
    return false;
  }
  // Lengths are in bytes of the code page for the A messages; leave room for
  // a double-byte character the count may split and the terminator.
  std::vector<char> buffer(static_cast<size_t>(length) + 4, '\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied)) {
    return false;
  }
  buffer.back() = '\0';
  *text = std::string(buffer.data());
  return true;
}

std::string ClassName(HWND hwnd) {
  char name[256] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

// A window's own title, read without sending it a message (top-level
// windows keep their caption where every process can read it).
std::string Title(HWND hwnd) {
  char title[512] = {};
  GetWindowTextA(hwnd, title, sizeof title);
  return title;
}

bool IsMessageBox(HWND hwnd);

struct FindRequest {
  std::string titleUtf8;  // exact title; empty matches any
  bool messageBoxOnly = false;
  HWND found = nullptr;
};

BOOL CALLBACK FindTopLevel(HWND hwnd, LPARAM param) {
  auto* request = reinterpret_cast<FindRequest*>(param);
  if (!IsWindowVisible(hwnd)) return TRUE;
  if (!request->titleUtf8.empty() && Utf8FromAnsi(Title(hwnd)) != request->titleUtf8) return TRUE;
  if (request->messageBoxOnly && !IsMessageBox(hwnd)) return TRUE;
  // Z order: the first match is the one on top (a message box above its
  // owner when both carry the same caption).
  request->found = hwnd;
  return FALSE;
}

HWND FindWindowOnce(const std::string& titleUtf8, bool messageBoxOnly) {
  FindRequest request;
  request.titleUtf8 = titleUtf8;
  request.messageBoxOnly = messageBoxOnly;
  EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&request));
  return request.found;
}

HWND WaitWindow(const std::string& titleUtf8, bool messageBoxOnly, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    HWND hwnd = FindWindowOnce(titleUtf8, messageBoxOnly);
    if (hwnd != nullptr) return hwnd;
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(kPollMs);
  }
}

struct ChildList {
  HWND parent = nullptr;
  std::vector<HWND> children;
};

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM param) {
  auto* list = reinterpret_cast<ChildList*>(param);
  // Only direct children: a combo box's own edit or list is no control of
  // the dialog.
  if (GetParent(hwnd) == list->parent) list->children.push_back(hwnd);
  return TRUE;
}

std::vector<HWND> Children(HWND parent) {
  ChildList list;
  list.parent = parent;
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&list));
  return list.children;
}

// A message box is a dialog of its text (id FFFFh), an optional icon and
// push buttons with the standard answer ids only. The id test alone is not
// enough: dialogs give their labels the same id (IDC_STATIC, -1).
bool IsMessageBox(HWND hwnd) {
  if (ClassName(hwnd) != "#32770") return false;
  bool hasText = false;
  for (HWND child : Children(hwnd)) {
    int id = GetDlgCtrlID(child) & 0xFFFF;
    std::string kind = ClassName(child);
    if (kind == "Static" && id == kMessageBoxTextId) {
      hasText = true;
    } else if (kind == "Static" && id == kMessageBoxIconId) {
      continue;
    } else if (kind != "Button" || id < IDOK || id > kLastAnswerId) {
      return false;
    }
  }
  return hasText;
}

// ---- arguments ---------------------------------------------------------

struct Args {
  std::vector<std::string> positional;  // UTF-8
  DWORD timeoutMs = 10000;
  bool force = false;
  bool bmClick = false;
  int button = IDOK;
  std::string title;  // --title for msgbox
  bool hasPid = false;
  DWORD pid = 0;
};

bool ParseNumber(const std::string& text, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long parsed = std::strtoll(text.c_str(), &end, 0);
  if (end == nullptr || *end != '\0') return false;
  *value = parsed;
  return true;
}

// Arguments come as UTF-16 from the command line so that a UTF-8 title
// given by a scenario arrives whatever the code page.
bool ParseArgs(int argc, wchar_t** argv, std::string* command, Args* args) {
  if (argc < 2) return false;
  *command = Utf8FromWide(argv[1]);
  for (int i = 2; i < argc; ++i) {
    std::string arg = Utf8FromWide(argv[i]);
    auto needValue = [&](long long* value) {
      if (i + 1 >= argc) return false;
      return ParseNumber(Utf8FromWide(argv[++i]), value);
    };
    long long value = 0;
    if (arg == "--timeout") {
      if (!needValue(&value) || value < 0) return false;
      args->timeoutMs = static_cast<DWORD>(value);
    } else if (arg == "--force") {
      args->force = true;
    } else if (arg == "--bm-click") {
      args->bmClick = true;
    } else if (arg == "--button") {
      if (!needValue(&value)) return false;
      args->button = static_cast<int>(value);
    } else if (arg == "--pid") {
      if (!needValue(&value) || value < 0) return false;
      args->hasPid = true;
      args->pid = static_cast<DWORD>(value);
    } else if (arg == "--title") {
      if (i + 1 >= argc) return false;
      args->title = Utf8FromWide(argv[++i]);
    } else {
      args->positional.push_back(arg);
    }
  }
  return true;
}

bool ControlId(const std::string& text, int* id) {
  long long value = 0;
  if (!ParseNumber(text, &value) || value < 0 || value > 0xFFFF) return false;
  *id = static_cast<int>(value);
  return true;
}

// Named messages and values, so that scenarios read like the behaviour.
struct Named {
  const char* name;
  long long value;
};
constexpr Named kValues[] = {
    {"PBT_APMQUERYSUSPEND", 0x0000},  {"PBT_APMQUERYSTANDBY", 0x0001},
    {"PBT_APMQUERYSUSPENDFAILED", 0x0002}, {"PBT_APMSUSPEND", 0x0004},
    {"PBT_APMRESUMESUSPEND", 0x0007}, {"PBT_APMPOWERSTATUSCHANGE", 0x000A},
    {"PWR_SUSPENDREQUEST", 1},        {"PWR_SUSPENDRESUME", 2},
    {"PWR_CRITICALRESUME", 3},        {"ENDSESSION_LOGOFF", static_cast<long long>(0x80000000u)},
    {"TRUE", 1},                      {"FALSE", 0},
};

bool ParseValue(const std::string& text, long long* value) {
  for (const Named& named : kValues) {
    if (text == named.name) {
      *value = named.value;
      return true;
    }
  }
  return ParseNumber(text, value);
}

// ---- commands ----------------------------------------------------------

HWND NeedWindow(const std::string& title, const Args& args) {
  HWND hwnd = WaitWindow(title, false, args.timeoutMs);
  if (hwnd == nullptr) Err("uidriver: no visible window titled \"" + title + "\"\n");
  return hwnd;
}

HWND NeedControl(HWND window, int id) {
  HWND control = GetDlgItem(window, id);
  if (control == nullptr) Err("uidriver: window has no control " + std::to_string(id) + "\n");
  return control;
}

std::string Hex(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

int CmdWait(const Args& args) {
  if (args.positional.size() != 1) return kExitUsage;
  HWND hwnd = NeedWindow(args.positional[0], args);
  if (hwnd == nullptr) return kExitNotFound;
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  Out("hwnd=" + Hex(hwnd) + "\tpid=" + std::to_string(pid) + "\tclass=" + ClassName(hwnd) +
      "\n");
  return kExitOk;
}

int CmdWaitGone(const Args& args) {
  if (args.positional.size() != 1) return kExitUsage;
  DWORD start = GetTickCount();
  while (FindWindowOnce(args.positional[0], false) != nullptr) {
    if (GetTickCount() - start >= args.timeoutMs) {
      Err("uidriver: window \"" + args.positional[0] + "\" still there\n");
      return kExitNotFound;
    }
    Sleep(kPollMs);
  }
  return kExitOk;
}

BOOL CALLBACK PrintTopLevel(HWND hwnd, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  Out(Hex(hwnd) + "\t" + std::to_string(pid) + "\t" + ClassName(hwnd) + "\t" +
      (IsWindowVisible(hwnd) ? "1" : "0") + "\t" + OneLine(Utf8FromAnsi(Title(hwnd))) + "\n");
  return TRUE;
}

int CmdWindows(const Args& args) {
  if (!args.positional.empty()) return kExitUsage;
  EnumWindows(PrintTopLevel, 0);
  return kExitOk;
}

int CmdList(const Args& args) {
  if (args.positional.size() != 1) return kExitUsage;
  HWND window = NeedWindow(args.positional[0], args);
  if (window == nullptr) return kExitNotFound;
  for (HWND child : Children(window)) {
    std::string text;
    if (!ReadText(child, &text)) text = "";
    Out(std::to_string(GetDlgCtrlID(child)) + "\t" + ClassName(child) + "\t" +
        (IsWindowEnabled(child) ? "1" : "0") + "\t" + (IsWindowVisible(child) ? "1" : "0") +
        "\t" + OneLine(Utf8FromAnsi(text)) + "\n");
  }
  return kExitOk;
}

int CmdText(const Args& args) {
  if (args.positional.size() != 2) return kExitUsage;
  int id = 0;
  if (!ControlId(args.positional[1], &id)) return kExitUsage;
  HWND window = NeedWindow(args.positional[0], args);
  if (window == nullptr) return kExitNotFound;
  HWND control = NeedControl(window, id);
  if (control == nullptr) return kExitNotFound;
  std::string text;
  if (!ReadText(control, &text)) return kExitNoAnswer;
  Out(Utf8FromAnsi(text) + "\n");
  return kExitOk;
}

// Polls a control until its text is the expected one: status texts change
// while the program works.
int CmdWaitText(const Args& args) {
  if (args.positional.size() != 3) return kExitUsage;
  int id = 0;
  if (!ControlId(args.positional[1], &id)) return kExitUsage;
  DWORD start = GetTickCount();
  std::string last;
  for (;;) {
    HWND window = FindWindowOnce(args.positional[0], false);
    HWND control = window != nullptr ? GetDlgItem(window, id) : nullptr;
    std::string text;
    if (control != nullptr && ReadText(control, &text)) {
      last = Utf8FromAnsi(text);
      if (last == args.positional[2]) return kExitOk;
    }
    if (GetTickCount() - start >= args.timeoutMs) {
      Err("uidriver: text of " + std::to_string(id) + " is \"" + OneLine(last) + "\"\n");
      return kExitNotFound;
    }
    Sleep(kPollMs);
  }
}

int CmdCombo(const Args& args) {
  if (args.positional.size() != 2) return kExitUsage;
  int id = 0;
  if (!ControlId(args.positional[1], &id)) return kExitUsage;
  HWND window = NeedWindow(args.positional[0], args);
  if (window == nullptr) return kExitNotFound;
  HWND combo = NeedControl(window, id);
  if (combo == nullptr) return kExitNotFound;
  DWORD_PTR count = 0;
  DWORD_PTR selected = 0;
  if (!SendMessageTimeoutA(combo, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &count) ||
      !SendMessageTimeoutA(combo, CB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &selected)) {
    return kExitNoAnswer;
  }
  if (static_cast<LRESULT>(count) == CB_ERR) return kExitNoAnswer;
  for (DWORD_PTR i = 0; i < count; ++i) {
    // The item texts are read with the W messages: Wine hands another
    // process's CB_GETLBTEXT in the A form back unconverted (UTF-16 bytes).
    // The program set them as code page bytes, so the Unicode text is their
    // exact conversion.
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(combo, CB_GETLBTEXTLEN, i, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                             &length) ||
        static_cast<LRESULT>(length) == CB_ERR) {
      return kExitNoAnswer;
    }
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 2, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buffer.data()),
                             SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied) ||
        static_cast<LRESULT>(copied) == CB_ERR) {
      return kExitNoAnswer;
    }
    buffer.back() = L'\0';
    Out(std::string(i == selected ? "*" : " ") + "\t" + OneLine(Utf8FromWide(buffer.data())) +
        "\n");
  }
  return kExitOk;
}

// Posted, not sent: the click may open a modal dialog, and a sent message
// would not return before that dialog closes.
int CmdClick(const Args& args) {
  if (args.positional.size() != 2) return kExitUsage;
  int id = 0;
  if (!ControlId(args.positional[1], &id)) return kExitUsage;
  HWND window = NeedWindow(args.positional[0], args);
  if (window == nullptr) return kExitNotFound;
  HWND button = NeedControl(window, id);
  if (button == nullptr) return kExitNotFound;
  // A person cannot click a greyed or hidden button: neither may a scenario.
  if (!args.force && (!IsWindowEnabled(button) || !IsWindowVisible(button))) {
    Err("uidriver: control " + std::to_string(id) + " is disabled or hidden\n");
    return kExitState;
  }
  BOOL posted = args.bmClick
                    ? PostMessageA(button, BM_CLICK, 0, 0)
                    : PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                   reinterpret_cast<LPARAM>(button));
  return posted ? kExitOk : kExitNoAnswer;
}

// The key goes where a person's key press would: to the control with the
// focus (the dialog manager turns Escape and Enter into commands there).
int CmdKey(const Args& args) {
  if (args.positional.size() != 2) return kExitUsage;
  WPARAM key = 0;
  if (args.positional[1] == "escape") {
    key = VK_ESCAPE;
  } else if (args.positional[1] == "enter") {
    key = VK_RETURN;
  } else if (args.positional[1] == "space") {
    key = VK_SPACE;
  } else {
    return kExitUsage;
  }
  HWND window = NeedWindow(args.positional[0], args);
  if (window == nullptr) return kExitNotFound;
  HWND target = window;
  GUITHREADINFO info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  DWORD thread = GetWindowThreadProcessId(window, nullptr);
  if (GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr &&
      (info.hwndFocus == window || IsChild(window, info.hwndFocus))) {
    target = info.hwndFocus;
  }
  UINT scan = MapVirtualKeyA(static_cast<UINT>(key), 0);
  LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
  LPARAM up = down | (static_cast<LPARAM>(1) << 30) | (static_cast<LPARAM>(1) << 31);
  if (!PostMessageA(target, WM_KEYDOWN, key, down)) return kExitNoAnswer;
  // The key down may have closed the dialog already (Enter on its default
  // button): its key up then has nowhere to go, as for a person.
  if (!PostMessageA(target, WM_KEYUP, key, up) && IsWindow(target)) return kExitNoAnswer;
  return kExitOk;
}

// The close box: the dialog manager turns it into a cancel request.
int CmdClose(const Args& args) {
  if (args.positional.size() != 1) return kExitUsage;
  HWND window = NeedWindow(args.positional[0], args);
  if (window == nullptr) return kExitNotFound;
  return PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? kExitOk : kExitNoAnswer;
}

int SendAndPrint(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &result)) {
    Err("uidriver: no answer\n");
    return kExitNoAnswer;
  }
  Out("result=" + std::to_string(static_cast<long long>(static_cast<LRESULT>(result))) + "\n");
  return kExitOk;
}

int CmdSend(UINT message, const Args& args, bool needWParam) {
  size_t wanted = needWParam ? 2 : 1;
  if (args.positional.size() < wanted || args.positional.size() > wanted + 1) return kExitUsage;
  long long wParam = 0;
  long long lParam = 0;
  if (needWParam && !ParseValue(args.positional[1], &wParam)) return kExitUsage;
  if (args.positional.size() == wanted + 1 && !ParseValue(args.positional[wanted], &lParam)) {
    return kExitUsage;
  }
  HWND window = NeedWindow(args.positional[0], args);
  if (window == nullptr) return kExitNotFound;
  return SendAndPrint(window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

int CmdMessageBox(const Args& args) {
  if (!args.positional.empty()) return kExitUsage;
  HWND box = WaitWindow(args.title, true, args.timeoutMs);
  if (box == nullptr) {
    Err("uidriver: no message box\n");
    return kExitNotFound;
  }
  std::string text;
  HWND textControl = GetDlgItem(box, kMessageBoxTextId);
  if (textControl == nullptr || !ReadText(textControl, &text)) return kExitNoAnswer;
  Out("title=" + OneLine(Utf8FromAnsi(Title(box))) + "\n");
  Out("text=" + OneLine(Utf8FromAnsi(text)) + "\n");
  HWND button = GetDlgItem(box, args.button);
  if (button == nullptr) {
    Err("uidriver: message box has no button " + std::to_string(args.button) + "\n");
    return kExitNotFound;
  }
  if (!PostMessageA(box, WM_COMMAND, MAKEWPARAM(args.button, BN_CLICKED),
                    reinterpret_cast<LPARAM>(button))) {
    return kExitNoAnswer;
  }
  // Returns once this box is gone, so that the next step cannot find it
  // again in place of the window that follows it.
  DWORD start = GetTickCount();
  while (IsWindow(box) && IsWindowVisible(box)) {
    if (GetTickCount() - start >= args.timeoutMs) {
      Err("uidriver: the message box did not close\n");
      return kExitNoAnswer;
    }
    Sleep(kPollMs);
  }
  return kExitOk;
}

// Waits for the process of a window (or of a process id) to end and prints
// its exit code. The process handle is taken first, so the code is kept
// however fast the process ends afterwards.
int CmdWaitExit(const Args& args) {
  DWORD pid = args.pid;
  if (!args.hasPid) {
    if (args.positional.size() != 1) return kExitUsage;
    HWND window = NeedWindow(args.positional[0], args);
    if (window == nullptr) return kExitNotFound;
    GetWindowThreadProcessId(window, &pid);
  } else if (!args.positional.empty()) {
    return kExitUsage;
  }
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (process == nullptr) {
    Err("uidriver: cannot open process " + std::to_string(pid) + "\n");
    return kExitNotFound;
  }
  DWORD waited = WaitForSingleObject(process, args.timeoutMs);
  DWORD code = 0;
  bool ended = waited == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (!ended) {
    Err("uidriver: process " + std::to_string(pid) + " still running\n");
    return kExitNotFound;
  }
  Out("exit=" + std::to_string(code) + "\n");
  return kExitOk;
}

void Usage() {
  Err("usage: uidriver COMMAND [ARGS] [--timeout MS]\n"
      "  wait TITLE                      wait for a visible top-level window\n"
      "  wait-gone TITLE                 wait until no such window is visible\n"
      "  windows                         list top-level windows: hwnd pid class visible title\n"
      "  list TITLE                      list controls: id class enabled visible text\n"
      "  text TITLE ID                   print a control's text\n"
      "  wait-text TITLE ID TEXT         wait until a control shows TEXT\n"
      "  combo TITLE ID                  print a combo box's items (* marks the selection)\n"
      "  click TITLE ID [--force] [--bm-click]\n"
      "  key TITLE escape|enter|space\n"
      "  close TITLE                     the close box (SC_CLOSE)\n"
      "  query-end-session TITLE [LPARAM]\n"
      "  end-session TITLE WPARAM [LPARAM]\n"
      "  power TITLE WPARAM              WM_POWER\n"
      "  power-broadcast TITLE WPARAM [LPARAM]\n"
      "  msgbox [--title T] [--button ID] print a message box's title and text, click OK,\n"
      "                                  return when it has closed\n"
      "  wait-exit TITLE | --pid PID     print the exit code when the process ends\n");
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string command;
  Args args;
  if (argv == nullptr || !ParseArgs(argc, argv, &command, &args)) {
    Usage();
    return kExitUsage;
  }
  LocalFree(argv);

  int result = kExitUsage;
  if (command == "wait") {
    result = CmdWait(args);
  } else if (command == "wait-gone") {
    result = CmdWaitGone(args);
  } else if (command == "windows") {
    result = CmdWindows(args);
  } else if (command == "list") {
    result = CmdList(args);
  } else if (command == "text") {
    result = CmdText(args);
  } else if (command == "wait-text") {
    result = CmdWaitText(args);
  } else if (command == "combo") {
    result = CmdCombo(args);
  } else if (command == "click") {
    result = CmdClick(args);
  } else if (command == "key") {
    result = CmdKey(args);
  } else if (command == "close") {
    result = CmdClose(args);
  } else if (command == "query-end-session") {
    result = CmdSend(WM_QUERYENDSESSION, args, false);
  } else if (command == "end-session") {
    result = CmdSend(WM_ENDSESSION, args, true);
  } else if (command == "power") {
    result = CmdSend(WM_POWER, args, true);
  } else if (command == "power-broadcast") {
    result = CmdSend(WM_POWERBROADCAST, args, true);
  } else if (command == "msgbox") {
    result = CmdMessageBox(args);
  } else if (command == "wait-exit") {
    result = CmdWaitExit(args);
  }
  if (result == kExitUsage) Usage();
  return result;
}
