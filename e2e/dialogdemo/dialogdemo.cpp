// dialogdemo: a test-only Win32 program that opens one dialog of the program
// with scripted data, for the Wine scenarios and the screenshots. It shows
// the real dialog classes and templates; only what stands behind them is
// scripted: the main window's drives are virtual drives behind the
// pass-through seam double, and its worker sleeps a thousandth of each wait.
//
// Usage: dialogdemo DIALOG [--lang en|ja] [--settings N] [--drives N]
//   DIALOG      agreement, about, update, or notice-KIND with KIND one of
//               warning, reboot, start, end, cancel
//   --lang      the language (default: by the ANSI code page, 932 Japanese)
//   --settings  the main window's settingsChanged (default 1)
//   --drives    virtual drives behind E:, F:, ... (default 2: the first
//               needs the update, the second is current)
// Prints "result=N" (the modal result; for the main window its updateResult)
// and exits with N.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/AppTexts.h"
#include "drive/DriveBus.h"
#include "drive/PassThroughTransport.h"
#include "platform/win32/Win32ThreadApi.h"
#include "sim/FakePassThroughApi.h"
#include "sim/VirtualDrive.h"
#include "ui/presenter/Notices.h"
#include "ui/presenter/UiTexts.h"
#include "ui/win32/AboutDialog.h"
#include "ui/win32/AgreementDialog.h"
#include "ui/win32/NoticeDialog.h"
#include "ui/win32/UpdateDialog.h"
#include "update/FirmwarePackage.h"

namespace {

using namespace fwu;

// Real sleeps, a thousand times shorter: the worker's 127.5 seconds of waits
// take a moment, so the first timer tick already sees it ended.
class ShortSleeper : public Sleeper {
 public:
  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds / 1000); }
};

struct Options {
  std::string dialog;
  int codePage = static_cast<int>(GetACP());
  int settingsChanged = 1;
  int drives = 2;
};

bool Parse(int argc, char** argv, Options* options) {
  if (argc < 2) return false;
  options->dialog = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--lang" && std::strcmp(value, "ja") == 0) {
      options->codePage = kJapaneseCodePage;
    } else if (name == "--lang" && std::strcmp(value, "en") == 0) {
      options->codePage = 1252;
    } else if (name == "--settings") {
      options->settingsChanged = std::atoi(value);
    } else if (name == "--drives") {
      options->drives = std::atoi(value);
      if (options->drives < 0 || options->drives > 8) return false;
    } else {
      return false;
    }
  }
  return (argc % 2) == 0;
}

bool NoticeKindOf(const std::string& name, NoticeKind* kind) {
  struct Name {
    const char* text;
    NoticeKind kind;
  };
  const Name names[] = {{"notice-warning", NoticeKind::Warning},
                        {"notice-reboot", NoticeKind::Reboot},
                        {"notice-start", NoticeKind::Start},
                        {"notice-end", NoticeKind::End},
                        {"notice-cancel", NoticeKind::Cancel}};
  for (const Name& n : names) {
    if (name == n.text) {
      *kind = n.kind;
      return true;
    }
  }
  return false;
}

int RunUpdateWindow(HINSTANCE instance, const Options& options) {
  sim::FakePassThroughApi api;
  std::vector<std::unique_ptr<sim::VirtualDrive>> drives;
  for (int i = 0; i < options.drives; ++i) {
    sim::DriveConfig config;
    std::memcpy(config.revision, i == 0 ? "1A12" : "1A14", 4);
    config.powerOnAttentions = 0;
    drives.push_back(std::make_unique<sim::VirtualDrive>(config));
    api.AttachDrive(static_cast<char>('E' + i), drives.back().get());
  }
  PassThroughTransport transport(api, options.codePage);
  DriveBus bus(transport);
  Win32ThreadApi threads;
  ShortSleeper sleeper;
  ui::UpdateDialog window(instance, bus, CarriedPackage(), threads, sleeper, options.codePage,
                          options.settingsChanged);
  if (window.Run(nullptr) == -1) return -1;
  return static_cast<int>(window.UpdateResult());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: dialogdemo agreement|about|update|notice-KIND [--lang en|ja] "
                 "[--settings N] [--drives N]\n");
    return 2;
  }
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  const bool japanese = IsJapanese(options.codePage);

  INT_PTR result = -1;
  NoticeKind kind = NoticeKind::Warning;
  if (options.dialog == "agreement") {
    ui::AgreementDialog agreement(instance, options.codePage);
    agreement.modelName = kModelName;
    result = agreement.Run(nullptr);
  } else if (options.dialog == "about") {
    ui::AboutDialog about(instance);
    result = about.Run(nullptr);
  } else if (options.dialog == "update") {
    result = RunUpdateWindow(instance, options);
  } else if (NoticeKindOf(options.dialog, &kind)) {
    ui::NoticeDialog notice(instance, ui::FindNotice(kind, japanese));
    if (kind == NoticeKind::Reboot) notice.SetText(AppMessageText(AppMessage::RebootResumes, japanese));
    result = notice.Run(nullptr);
  } else {
    std::fprintf(stderr, "dialogdemo: unknown dialog %s\n", options.dialog.c_str());
    return 2;
  }
  std::printf("result=%d\n", static_cast<int>(result));
  std::fflush(stdout);
  return static_cast<int>(result);
}
