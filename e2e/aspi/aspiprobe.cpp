// aspiprobe: a console program of the Wine scenarios (never shipped) that
// proves the ASPI road without the real program. It runs the real
// AspiTransport on the Win32 seams, so the layer is loaded the way the
// program loads it, and prints which file was loaded, the scan, and the
// INQUIRY of the first drive found. Message boxes are printed instead of
// shown, so a failed load ends the run rather than waiting for a click.
// Exit code: 0 a supported drive was found, 1 none, 2 the layer did not load.
#include <windows.h>

#include <cstdio>
#include <cstring>

// <windows.h> maps these names to their A or W functions; the seams' methods
// carry the plain names.
#undef CreateEvent
#undef CreateMutex
#undef GetCurrentDirectory
#undef GetModuleFileName
#undef GetSystemDirectory
#undef LoadLibrary
#undef LookupPrivilegeValue
#undef MessageBox

#include "drive/AspiTransport.h"
#include "drive/CommandStatus.h"
#include "drive/DriveBus.h"
#include "drive/TransportPeek.h"
#include "ui/presenter/DriveListText.h"
#include "platform/win32/Win32AspiApi.h"
#include "platform/win32/Win32SystemApi.h"
#include "app/AspiMessages.h"

namespace {

class ConsoleSystemApi : public fwu::Win32SystemApi {
 public:
  int MessageBox(const char* text, const char* caption, std::uint32_t style) override {
    std::printf("message box: [%s] %s (style %08X)\n", caption, text, static_cast<unsigned>(style));
    return IDOK;
  }
};

}  // namespace

int main() {
  ConsoleSystemApi system;
  fwu::Win32AspiApi aspi;
  fwu::AspiMessages messages(system);
  fwu::AspiTransport transport(aspi, system, messages);

  HMODULE layer = GetModuleHandleA("wnaspi32.dll");
  char path[MAX_PATH] = "(not loaded)";
  if (layer != nullptr && GetModuleFileNameA(layer, path, sizeof path) == 0) {
    std::snprintf(path, sizeof path, "(unknown path)");
  }
  std::printf("layer: %s\n", path);
  std::printf("initialised: %s\n", fwu::TransportPeek::Initialised(transport) ? "yes" : "no");
  if (!fwu::TransportPeek::Initialised(transport)) return 2;
  std::printf("host adapters: %u\n", fwu::TransportPeek::HostAdapterCount(transport));

  fwu::DriveBus bus(transport);
  const fwu::DriveList found = bus.ScanDevices();
  std::printf("found: %u\n", static_cast<unsigned>(found.size()));
  for (std::size_t i = 0; i < found.size(); ++i) {
    std::printf("device %u: %s\n", static_cast<unsigned>(i),
                fwu::ui::DriveListText(found[i]).c_str());
  }
  if (found.empty()) return 1;

  bus.SelectDevice(found[0]);
  std::uint8_t reply[36] = {};
  const fwu::CommandOutcome outcome = bus.Inquiry(reply, sizeof reply);
  std::printf("inquiry status: %02X\n", outcome.status);
  if (outcome.Succeeded()) {
    std::printf("inquiry: type %u, \"%.8s\" \"%.16s\" \"%.4s\"\n", reply[0] & 0x1F,
                reinterpret_cast<const char*>(reply + 8), reinterpret_cast<const char*>(reply + 16),
                reinterpret_cast<const char*>(reply + 32));
  } else {
    std::printf("error: %s\n", outcome.errorText.c_str());
  }
  return 0;
}
