// journaltool.exe: the settings journal on the real registry, for the Wine
// scenarios. One command per run, results as lines on standard output:
//
//   journaltool seed nt|nt-safe|9x|9x-safe   seeds a test machine's keys
//   journaltool inspect                      needed 0|1
//   journaltool apply                        needed 0|1, count N (written to "Changed")
//   journaltool restore                      count N (written to "Changed")
//   journaltool journal                      entry "NNN" path|name|type|value, one a line
//
// The profile is the one of the program named "journaltool"; the platform is
// the one the system reports, as the update program decides it. Exit status
// 0 on success, 1 when the command failed, 2 for a usage error.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/Profile.h"
#include "app/RegistryKey.h"
#include "app/SettingsJournal.h"
#include "platform/win32/Win32RegistryApi.h"
#include "sim/RegText.h"
#include "sim/SystemFixtures.h"

namespace {

constexpr char kAppName[] = "journaltool";

bool IsNt() {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

int Seed(fwu::RegistryApi& api, const char* which) {
  struct Named {
    const char* name;
    fwu::SystemFixture fixture;
  };
  const Named fixtures[] = {{"nt", fwu::SystemFixture::Nt},
                            {"nt-safe", fwu::SystemFixture::NtSafe},
                            {"9x", fwu::SystemFixture::Win9x},
                            {"9x-safe", fwu::SystemFixture::Win9xSafe}};
  for (const Named& named : fixtures) {
    if (std::strcmp(named.name, which) != 0) continue;
    std::string error;
    if (!fwu::ApplyRegText(api, fwu::SystemFixtureText(named.fixture), &error)) {
      std::printf("seed failed: %s\n", error.c_str());
      return 1;
    }
    std::printf("seeded %s\n", which);
    return 0;
  }
  std::printf("unknown fixture %s\n", which);
  return 2;
}

// One value of an entry in the registry text form, or (missing).
std::string ValueText(fwu::RegistryKey& entry, const char* name) {
  std::uint8_t data[512];
  std::uint32_t size = sizeof data;
  std::uint32_t type = 0;
  if (entry.Api().QueryValueEx(entry.Handle(), name, &type, data, &size) != fwu::err::kSuccess) {
    return "(missing)";
  }
  return fwu::FormatRegValue("", type, data, size).substr(2);
}

int ListJournal(fwu::RegistryApi& api) {
  fwu::RegistryKey change(api);
  std::string path = std::string("Software\\") + fwu::kCompanyKey + "\\" + kAppName + "\\Change";
  if (change.Open(fwu::kHkeyCurrentUser, path.c_str(), fwu::reg::kKeyRead) != fwu::err::kSuccess) {
    std::printf("no journal\n");
    return 0;
  }
  for (std::uint32_t index = 0;; ++index) {
    char name[512];
    std::uint32_t size = sizeof name;
    if (api.EnumKeyEx(change.Handle(), index, name, &size) != fwu::err::kSuccess) break;
    fwu::RegistryKey entry(api);
    if (entry.Open(change.Handle(), name, fwu::reg::kKeyRead) != fwu::err::kSuccess) continue;
    std::printf("entry \"%s\" %s|%s|%s|%s\n", name, ValueText(entry, "SubKey_Name").c_str(),
                ValueText(entry, "Value_Name").c_str(), ValueText(entry, "Value_Type").c_str(),
                ValueText(entry, "Value").c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: journaltool seed FIXTURE | inspect | apply | restore | journal\n");
    return 2;
  }
  fwu::Win32RegistryApi api;
  fwu::Profile profile(api, kAppName);
  fwu::SettingsJournal journal(api, profile, IsNt());
  const std::string command = argv[1];
  if (command == "seed" && argc == 3) return Seed(api, argv[2]);
  if (command == "journal") return ListJournal(api);
  if (command == "inspect") {
    std::uint32_t count = 0;
    std::printf("needed %d\n", journal.ChangeSettings(false, &count) ? 1 : 0);
    return 0;
  }
  if (command == "apply") {
    std::uint32_t count = profile.ReadInt("", "Changed", 0);
    bool needed = journal.ChangeSettings(true, &count);
    long written = profile.WriteInt("", "Changed", count);
    std::printf("needed %d\ncount %lu\n", needed ? 1 : 0, static_cast<unsigned long>(count));
    return written == fwu::err::kSuccess ? 0 : 1;
  }
  if (command == "restore") {
    std::uint32_t count = profile.ReadInt("", "Changed", 0);
    journal.RestoreSettings(&count);
    long written = profile.WriteInt("", "Changed", count);
    std::printf("count %lu\n", static_cast<unsigned long>(count));
    return written == fwu::err::kSuccess ? 0 : 1;
  }
  std::printf("unknown command %s\n", command.c_str());
  return 2;
}
