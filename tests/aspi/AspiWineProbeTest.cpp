// The test-only ASPI layer under Wine in Windows 98 mode, through the real
// AspiTransport on the Win32 seams (e2e/aspi/run-probe and aspiprobe.exe).
// Runs when FWU_WINDOWS_BUILD names a windows build directory that is up to
// date (scripts/build windows, then FWU_WINDOWS_BUILD=build/windows) and Wine
// is installed; skips otherwise, so a stale build never fails the host suite.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fwu::test {
namespace {

// Runs the probe script through the shell and judges it by exit code and printed lines. The test
// first checks that the build and Wine are there, then makes a temporary Wine prefix, runs its
// cases in it and deletes it. The cases share that prefix, and the drive state kept in it, so
// their order matters.
std::string RepositoryRoot() {
  const std::string file = __FILE__;
  // Cuts at the last "/tests/aspi/", so the path the compiler was given must have a directory in
  // front of "tests".
  return file.substr(0, file.rfind("/tests/aspi/"));
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// An exit code of -1 stands for a command that could not be started or did not exit normally.
struct ProbeRun {
  int exitCode = -1;
  std::string output;
};

ProbeRun RunProbe(const std::string& arguments) {
  ProbeRun run;
  // Standard error joins the output, so lines from both streams can be searched and shown on a
  // failure.
  const std::string command = arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> chunk;
  std::size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.output.append(chunk.data(), got);
  // The pipe has been read to its end by now; closing it earlier could break off a probe that is
  // still writing.
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(AspiWineProbeTest, LayerLoadsFromTheSystemFolderAndKeepsTheDriveAcrossProcesses) {
  const std::string root = RepositoryRoot();
  const char* given = std::getenv("FWU_WINDOWS_BUILD");
  // An empty variable counts as unset. GTEST_SKIP returns from the test, so no prefix is created
  // on the skipping paths.
  if (given == nullptr || given[0] == '\0') {
    GTEST_SKIP() << "FWU_WINDOWS_BUILD does not name a windows build";
  }
  const std::string build = given;
  if (std::system("command -v wine >/dev/null 2>&1") != 0) GTEST_SKIP() << "Wine is not installed";
  if (!Exists(build + "/e2e/aspi/wnaspi32.dll") || !Exists(build + "/e2e/aspi/aspiprobe.exe")) {
    GTEST_SKIP() << "no wnaspi32.dll and aspiprobe.exe in " << build
                 << " (build the windows configuration or set FWU_WINDOWS_BUILD)";
  }
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char prefixTemplate[] = "/tmp/aspi-probe-test.XXXXXX";
  ASSERT_NE(mkdtemp(prefixTemplate), nullptr);
  const std::string prefix = prefixTemplate;
  // The two variables are removed so that settings in the caller's environment cannot redirect the
  // drive's state or log.
  const std::string probe = "env -u FWU_VDRIVE_STATE -u FWU_VDRIVE_LOG " + root +
                            "/e2e/aspi/run-probe --prefix " + prefix + " " + build;

  struct Case {
    const char* name;
    std::string options;
    int exitCode;
    std::vector<std::string> expected;
  };
  // The second row depends on the first: it asks for revision 1A14 but expects 1A10, because
  // --keep-state makes the stored drive win over the option.
  const Case cases[] = {
      {"fresh drive on 1:2, answers later through the event",
       "--revision 1A10 --adapters 2 --target 1:2 --pending 20", 0,
       {"layer: C:\\windows\\system32\\wnaspi32.dll", "host adapters: 2", "found: 1",
        "device 0: 1:2: VANTRIX OPTIC-RW QK-44101A10", "pending srb=", "done later"}},
      {"a second process finds the drive's state",
       "--keep-state --revision 1A14 --adapters 2 --target 1:2", 0,
       {"device 0: 1:2: VANTRIX OPTIC-RW QK-44101A10", "start drive=state file"}},
      {"no adapters", "--support E8", 2,
       {"message box: [Firmware Update Utility] ASPI Initialize Fail!", "initialised: no"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeRun run = RunProbe(probe + " " + c.options);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    for (const std::string& line : c.expected) {
      EXPECT_NE(run.output.find(line), std::string::npos) << "missing: " << line << "\n" << run.output;
    }
  }
  // The loop uses EXPECT only, so a failing case still gets as far as this removal.
  EXPECT_EQ(std::system(("rm -rf " + prefix).c_str()), 0);
}

}  // namespace
}  // namespace fwu::test
