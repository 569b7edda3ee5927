// The program's name from its module path (AppName, ExeName) and the text of
// the resume entry in the Run key.
#include "app/ProgramPath.h"

#include <gtest/gtest.h>

#include <string>

namespace fwu {
namespace {

struct NameCase {
  const char* path;
  int codePage;
  const char* name;
};

TEST(ProgramNameTest, TakesTheFileNameWithoutDirectoryAndLastExtension) {
  // "表" is 95h 5Ch in code page 932: its second byte is a backslash.
  const std::string tableChar = "\x95\x5C";
  const std::string japaneseName = "C:\\TOOLS\\" + tableChar + "UPD.EXE";
  const NameCase cases[] = {
      {"D:\\TOOLS\\UPD.EXE", 1252, "UPD"},
      {"C:\\UPD.exe", 1252, "UPD"},
      {"C:\\TOOLS\\UPD.V2.EXE", 1252, "UPD.V2"},  // only the last extension goes
      {"C:\\TOOLS\\UPD", 1252, "UPD"},            // no extension
      {"C:\\TOOLS.D\\UPD", 1252, "UPD"},          // a dot in the directory is no extension
      {"UPD.EXE", 1252, "UPD"},                   // no backslash at all
      {"C:/TOOLS/UPD.EXE", 1252, "C:/TOOLS/UPD"},  // only backslashes separate
      {"\\\\server\\share\\tools\\qk4410upd.exe", 1252, "qk4410upd"},
      {"C:\\TOOLS\\.exe", 1252, ""},  // nothing but an extension
      {"C:\\TOOLS\\", 1252, ""},
      {"", 1252, ""},
      {japaneseName.c_str(), 932, "\x95\x5CUPD"},  // the trail byte is no separator
      {japaneseName.c_str(), 1252, "UPD"},         // single-byte code page: it is one
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " cp " + std::to_string(c.codePage));
    EXPECT_EQ(ProgramNameFromModulePath(c.path, c.codePage), c.name);
  }
}

TEST(ProgramNameTest, HandlesAPathOfMaximumLength) {
  // MAX_PATH 260 with the terminator: 259 characters of path.
  const std::string path = "C:\\" + std::string(248, 'D') + "\\UPD.EXE";
  ASSERT_EQ(path.size(), 259u);
  EXPECT_EQ(ProgramNameFromModulePath(path.c_str(), 1252), "UPD");
  EXPECT_EQ(ProgramNameFromModulePath(nullptr, 1252), "");
}

TEST(ProgramNameTest, ToleratesALeadByteCutOffAtTheEnd) {
  EXPECT_EQ(ProgramNameFromModulePath("C:\\A\\UPD\x95", 932), "UPD\x95");
}

struct EntryCase {
  const char* modulePath;
  const char* entry;
};

TEST(ResumeEntryTest, NamesTheModuleAndQuotesPathsWithBlanks) {
  const EntryCase cases[] = {
      {"C:\\UPD.exe", "C:\\UPD.exe"},
      {"C:\\TOOLS\\UPD.exe", "C:\\TOOLS\\UPD.exe"},
      {"C:\\Program Files\\Vantrix\\UPD.exe", "\"C:\\Program Files\\Vantrix\\UPD.exe\""},
      {"C:\\TOOLS\\MY UPD.EXE", "\"C:\\TOOLS\\MY UPD.EXE\""},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.modulePath);
    char out[kPathBufferSize];
    ASSERT_TRUE(BuildResumeEntry(c.modulePath, out, sizeof(out)));
    EXPECT_STREQ(out, c.entry);
  }
}

TEST(ResumeEntryTest, RefusesWhatDoesNotFitAndEmptyPaths) {
  char out[12];
  out[0] = 'x';
  EXPECT_FALSE(BuildResumeEntry("C:\\UPD.exe", out, 10));  // 10 characters need 11 bytes
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(BuildResumeEntry("C:\\UPD.exe", out, 11));
  EXPECT_STREQ(out, "C:\\UPD.exe");
  // With quotes "C:\A B.exe" needs 13 bytes.
  EXPECT_FALSE(BuildResumeEntry("C:\\A B.exe", out, sizeof(out)));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(BuildResumeEntry("", out, sizeof(out)));
  EXPECT_FALSE(BuildResumeEntry(nullptr, out, sizeof(out)));
  EXPECT_FALSE(BuildResumeEntry("C:\\UPD.exe", nullptr, 0));
}

}  // namespace
}  // namespace fwu
