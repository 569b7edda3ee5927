// ptprobe: scans the drive letters with the pass-through transport over the
// real Win32 seam and prints what it found, one fact a line, for the Wine
// scenarios to compare:
//   count N
//   entry I "TEXT"
//   last error "TEXT"        (escaped: \n, \r, \xHH for bytes outside ASCII)
// With the argument "identify" it then selects entry 0 and prints the
// INQUIRY revision and the vendor identity reply:
//   inquiry STATUS revision "XXXX"
//   identity STATUS tag "XX" level HH
// Exit code 0 when the scan (and the identification, if asked) went as
// expected by its own rules, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#undef CreateFile
#undef FormatMessage
#undef GetDriveType

#include "drive/CommandStatus.h"
#include "drive/DriveBus.h"
#include "drive/PassThroughTransport.h"
#include "drive/TransportPeek.h"
#include "platform/win32/Win32PassThroughApi.h"
#include "ui/presenter/DriveListText.h"

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    char hex[8];
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int Identify(fwu::DriveBus& bus, const fwu::DriveDescription& drive) {
  std::uint8_t buffer[256] = {};
  bus.SelectDevice(drive);
  const std::uint8_t inquiry = bus.Inquiry(buffer, fwu::inquiry::kLength).status;
  std::printf("inquiry %02X revision \"%s\"\n", inquiry,
              Escaped(std::string(reinterpret_cast<char*>(buffer) + 32, 4)).c_str());
  const std::uint8_t query[8] = {0x88, 0x00, 0x00, 0x04, 0x00, 0x40, 0x00, 0x00};
  std::memcpy(buffer, query, sizeof query);
  fwu::CommandOutcome identityOutcome = bus.SendDiagnostic(0, buffer, 8);
  if (identityOutcome.Succeeded()) {
    std::memset(buffer, 0, 16);
    identityOutcome = bus.ReceiveDiagnosticResults(buffer, 16);
  }
  const std::uint8_t identity = identityOutcome.status;
  std::printf("identity %02X tag \"%s\" level %02X\n", identity,
              Escaped(std::string(reinterpret_cast<char*>(buffer) + 6, 2)).c_str(), buffer[15]);
  if (identity != fwu::status::kSucceeded) {
    std::printf("last error \"%s\"\n", Escaped(identityOutcome.errorText).c_str());
  }
  return inquiry == fwu::status::kSucceeded && identity == fwu::status::kSucceeded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  fwu::Win32PassThroughApi api;
  fwu::PassThroughTransport passThrough(api, static_cast<int>(GetACP()));
  fwu::DriveBus bus(passThrough);

  const fwu::DriveList drives = bus.ScanDevices();
  const int count = static_cast<int>(drives.size());
  std::printf("count %d\n", count);
  for (int i = 0; i < count; ++i) {
    std::printf("entry %d \"%s\"\n", i, Escaped(fwu::ui::DriveListText(drives[i])).c_str());
  }
  std::printf("last error \"%s\"\n",
              Escaped(fwu::TransportPeek::ScanText(passThrough)).c_str());
  std::fflush(stdout);

  if (argc > 1 && std::strcmp(argv[1], "identify") == 0) {
    if (count == 0) return 1;
    const int result = Identify(bus, drives[0]);
    std::fflush(stdout);
    return result;
  }
  return 0;
}
