// The package generator: its refusals, the layout it writes, the source it
// generates and reads back, the release check and the placeholder image.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/FirmwareRecord.h"
#include "tests/package/PackageTestSupport.h"
#include "tools/pkggen/Pkggen.h"
#include "update/FirmwarePackage.h"

namespace fwu {
namespace {

namespace fs = std::filesystem;
using test::HandEntry;
using test::OwnedPackage;
using test::PatternFirmware;

// Each test works in a scratch directory of its own and calls the generator in process through
// Run, which leaves the texts of the latest call in out_ and err_. The tests tell outcomes apart
// by exit code: 0 for success, 1 for input that is refused, 2 for a command line that cannot be
// understood.
class Pkggen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name keeps the tests of one run apart, and the seed is shared by all of them. Two
    // processes that run the same test with the same seed would use the same directory.
    dir_ = fs::temp_directory_path() /
           ("pkggen-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An aborted run can leave its directory behind. A leftover out.cpp or q.bin would break the
    // tests that expect no output file, so the directory starts empty.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Binary mode keeps bytes of value 0Ah from being translated on Windows, which would change the
  // image's length. The stream is destroyed before the caller gets the path, so the file is
  // complete and closed when the generator opens it.
  std::string WriteImage(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }

  // Both texts are replaced on each call, so a check of err_ must come before the next Run.
  int Run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = pkggen::Run(args, out, err);
    out_ = out.str();
    err_ = err.str();
    return code;
  }

  fs::path dir_;
  std::string out_;
  std::string err_;
};

// A refused entry gives exit code 1, a message that holds the case's text, and no output file.
TEST_F(Pkggen, RefusesBadEntriesAndSaysWhy) {
  const std::string good = WriteImage("good.bin", PatternFirmware(1));
  // An image is exactly 30000h = 196608 bytes. 2FFFFh and 30001h are one byte short and one byte
  // too long, the nearest sizes that must be refused.
  const std::string shortImage = WriteImage("short.bin", std::vector<std::uint8_t>(0x2FFFF));
  const std::string longImage = WriteImage("long.bin", std::vector<std::uint8_t>(0x30001));
  const std::string emptyImage = WriteImage("empty.bin", {});
  // Each row spoils one field and keeps the others valid, so the message can only come from that
  // field. Block count 7 and block count -1 fail differently: the first is a number out of range,
  // the second is not accepted as a number, although a level may be negative.
  const struct {
    std::string image, tag, version, level, blocks, why;
  } cases[] = {
      {shortImage, "pm", "1A14", "0x20", "6", "196607 bytes; a firmware image is exactly 196608"},
      {longImage, "pm", "1A14", "0x20", "6", "196609 bytes"},
      {emptyImage, "pm", "1A14", "0x20", "6", "0 bytes"},
      {Path("missing.bin"), "pm", "1A14", "0x20", "6", "cannot be opened"},
      {good, "p", "1A14", "0x20", "6", "tag \"p\" is not 2 characters"},
      {good, "pmx", "1A14", "0x20", "6", "tag \"pmx\" is not 2 characters"},
      {good, "", "1A14", "0x20", "6", "tag \"\" is not 2 characters"},
      {good, "p\n", "1A14", "0x20", "6", "not printable"},
      {good, "pm", "1A1", "0x20", "6", "version \"1A1\" is not 4 characters"},
      {good, "pm", "1A145", "0x20", "6", "version \"1A145\" is not 4 characters"},
      {good, "pm", "1AX4", "0x20", "6", "two-digit number"},
      {good, "pm", "1A14", "256", "6", "level \"256\""},
      {good, "pm", "1A14", "0x20", "7", "block count 7 is outside 0 to 6"},
      {good, "pm", "1A14", "0x20", "-1", "block count \"-1\" is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Run({"--out", Path("out.cpp"), "--entry", c.image, c.tag, c.version, c.level,
                   c.blocks}),
              1);
    EXPECT_NE(err_.find(c.why), std::string::npos) << err_;
    // All cases name the same output path, so a file written by an earlier case would also show up
    // here.
    EXPECT_FALSE(fs::exists(Path("out.cpp")));
  }
}

// The two entries differ in version, 1A14 and 1A15, and are still refused: the tag alone must be
// unique within a package.
TEST_F(Pkggen, RefusesATagGivenTwice) {
  const std::string image = WriteImage("a.bin", PatternFirmware(1));
  EXPECT_EQ(Run({"--out", Path("out.cpp"), "--entry", image, "pm", "1A14", "32", "6", "--entry",
                 image, "pm", "1A15", "32", "6"}),
            1);
  EXPECT_NE(err_.find("given twice"), std::string::npos) << err_;
}

TEST_F(Pkggen, WrongCommandLinesAreUsageErrors) {
  const std::string image = WriteImage("a.bin", PatternFirmware(1));
  // These lines fail by their shape, before any value matters: no arguments, an unknown option, an
  // output without entries, entries without an output, or an option that lacks a value. A complete
  // line with a bad value belongs to exit code 1 instead.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--frobnicate"},
      {"--out", Path("out.cpp")},
      {"--entry", image, "pm", "1A14", "0x20", "6"},
      {"--out", Path("out.cpp"), "--entry", image, "pm", "1A14", "0x20"},
      {"--check"},
      {"--check", Path("out.cpp"), "--firmware"},
      {"--placeholder", Path("p.bin"), "1A14", "pm"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(Run(args), 2);
    EXPECT_NE(err_.find("usage:"), std::string::npos);
  }
}

// Levels from -128 to 255 are accepted and stored as a signed byte. Values above 127 wrap: 0x90 is
// 144, and 144 - 256 = -112, so 255 and -1 are the same level. A prefix or suffix without digits,
// such as "0x" or "h", is refused.
TEST(PkggenLevel, ReadsTheUsualSpellingsOfAByte) {
  const struct {
    const char* text;
    bool ok;
    int level;
  } cases[] = {
      {"0x20", true, 0x20}, {"32", true, 0x20},  {"20h", true, 0x20}, {"-1", true, -1},
      {"255", true, -1},    {"0x90", true, -112}, {"-128", true, -128}, {"0", true, 0},
      {"256", false, 0},    {"-129", false, 0},  {"", false, 0},      {"0x", false, 0},
      {"1x", false, 0},     {"0x1FF", false, 0}, {"h", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // 99 is not the expected level of any row, so a parser that reports success without storing a
    // level fails the comparison.
    std::int8_t level = 99;
    std::string why;
    EXPECT_EQ(pkggen::ParseLevel(c.text, &level, &why), c.ok) << why;
    if (c.ok) {
      EXPECT_EQ(level, c.level);
    }
  }
}

// The generator's layout equals the one the tests lay out from the
// definition, byte for byte, for more than one entry (level padding, parallel
// arrays, zero words 13-15).
TEST(PkggenLayout, StoresEntriesInTheParallelArrays) {
  // Two entries need 4 level bytes, (2 + 3) & ~3, so bytes 2 and 3 are padding. With a single
  // entry an error in the step from one entry to the next would stay hidden.
  std::vector<pkggen::EntrySpec> specs(2);
  specs[0] = {PatternFirmware(4), "pm", "1A14", 0x20, 6};
  // The negative level checks the conversion to an unsigned byte: -7 is stored as F9h.
  specs[1] = {PatternFirmware(5), "qx", "2B03", -7, 3};
  const std::vector<std::uint8_t> stored = pkggen::StoreEntries(specs);
  OwnedPackage reference({HandEntry{PatternFirmware(4), "pm", "1A14", 0x20, 6},
                          HandEntry{PatternFirmware(5), "qx", "2B03", -7, 3}});
  ASSERT_EQ(stored.size(), StoredPackageSize(2));
  EXPECT_TRUE(stored == reference.Stored());
  // One entry takes 4 level bytes, 30000h image bytes, 64 checksum bytes and 4 bytes of block
  // count: 196680 = 30048h.
  EXPECT_EQ(StoredPackageSize(1), 0x30048u);
}

TEST(PkggenSource, ReadsBackWhatItWrites) {
  std::vector<pkggen::EntrySpec> specs(2);
  specs[0] = {PatternFirmware(4), "pm", "1A14", 0x20, 6};
  specs[1] = {PatternFirmware(5), "q\"", "2B03", -7, 3};  // a quote stays data
  const std::vector<std::uint8_t> stored = pkggen::StoreEntries(specs);
  const std::string source = pkggen::WriteSource(stored, {"pm", "q\""}, {"1A14", "2B03"});
  pkggen::ParsedPackage parsed;
  std::string why;
  // Everything after this reads the parsed package, so a failed parse ends the test here.
  ASSERT_TRUE(pkggen::ParseSource(source, &parsed, &why)) << why;
  EXPECT_TRUE(parsed.stored == stored);
  // The declared size is a value of its own in the source, separate from the number of array
  // elements, and both must agree with what was stored.
  EXPECT_EQ(parsed.declaredSize, stored.size());
  EXPECT_EQ(parsed.entryCount, 2);
  EXPECT_EQ(parsed.tags, (std::vector<std::string>{"pm", "q\""}));
  EXPECT_EQ(parsed.versions, (std::vector<std::string>{"1A14", "2B03"}));
  std::vector<std::string> problems;
  // CheckPackage takes one firmware per entry, in entry order. It accepts two entries and a
  // foreign tag here; the demand for this build's single entry belongs to the --check command.
  EXPECT_TRUE(pkggen::CheckPackage(parsed, {PatternFirmware(4), PatternFirmware(5)}, &problems));

  ASSERT_FALSE(pkggen::ParseSource("int main() {}", &parsed, &why));
  EXPECT_NE(why.find("kStored"), std::string::npos);
}

// The release check on a package that is wrong in one way at a time.
TEST(PkggenCheck, FindsEveryKindOfInconsistency) {
  std::vector<pkggen::EntrySpec> specs(1);
  // With one entry the offsets are fixed: level at 0, padding at 1 to 3, image at 4, checksums at
  // 30004h, block count at 30044h. The changes below write straight to these places.
  specs[0] = {PatternFirmware(9), "pm", "1A14", 0x20, 6};
  pkggen::ParsedPackage good;
  good.stored = pkggen::StoreEntries(specs);
  good.declaredSize = static_cast<std::uint32_t>(good.stored.size());
  good.entryCount = 1;
  good.tags = {"pm"};
  good.versions = {"1A14"};

  using Change = void (*)(pkggen::ParsedPackage&);
  // The first change hits the stored position of firmware byte 7, whose class is 7 % 13 = 7, so
  // word 7 must be named. Dropping the last byte leaves 196679 stored bytes against a declared
  // 196680.
  const struct {
    const char* why;
    Change change;
  } cases[] = {
      {"checksum word 7",
       [](pkggen::ParsedPackage& p) { p.stored[4 + kImageOrderTable[7]] ^= 0x10; }},
      {"checksum word 5", [](pkggen::ParsedPackage& p) { p.stored[0x30004 + 4 * 5] ^= 1; }},
      {"padding byte 2", [](pkggen::ParsedPackage& p) { p.stored[2] = 1; }},
      {"block count 7", [](pkggen::ParsedPackage& p) { p.stored[0x30044] = 7; }},
      {"block count -1", [](pkggen::ParsedPackage& p) { test::PutLe32(&p.stored[0x30044], ~0u); }},
      {"tag \"pmx\" is not 2", [](pkggen::ParsedPackage& p) { p.tags[0] = "pmx"; }},
      {"version \"1A\" is not 4", [](pkggen::ParsedPackage& p) { p.versions[0] = "1A"; }},
      {"stored bytes are 196679", [](pkggen::ParsedPackage& p) { p.stored.pop_back(); }},
      {"kStoredSize says 5", [](pkggen::ParsedPackage& p) { p.declaredSize = 5; }},
      {"has 0 entries", [](pkggen::ParsedPackage& p) { p.entryCount = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Every change is made to a fresh copy, so faults do not add up from case to case.
    pkggen::ParsedPackage package = good;
    c.change(package);
    std::vector<std::string> problems;
    EXPECT_FALSE(pkggen::CheckPackage(package, {}, &problems));
    // One change may cause several problems, so the expected text may stand in any of them.
    bool named = false;
    for (const std::string& problem : problems) {
      named = named || problem.find(c.why) != std::string::npos;
    }
    EXPECT_TRUE(named) << testing::PrintToString(problems);
  }

  std::vector<std::string> problems;
  EXPECT_TRUE(pkggen::CheckPackage(good, {PatternFirmware(9)}, &problems));
  pkggen::ParsedPackage spareWords = good;
  // The 13 sums fill words 0 to 12 of the 16. Word 14 is not compared, so a value there is
  // accepted, although the generator writes zero.
  spareWords.stored[0x30004 + 4 * 14] = 0x77;
  EXPECT_TRUE(pkggen::CheckPackage(spareWords, {}, &problems));
  // The package is consistent in itself, so only the comparison with the given firmware can fail.
  // The two patterns already differ in their first byte, hence offset 0h.
  EXPECT_FALSE(pkggen::CheckPackage(good, {PatternFirmware(10)}, &problems));
  EXPECT_NE(problems.back().find("differs from the given firmware at offset 0h"), std::string::npos)
      << problems.back();
}

TEST_F(Pkggen, GeneratesAPackageThatTheCheckAccepts) {
  const std::string image = WriteImage("fw.bin", PatternFirmware(3));
  const std::string other = WriteImage("other.bin", PatternFirmware(4));
  ASSERT_EQ(Run({"--out", Path("p.cpp"), "--entry", image, "pm", "1A14", "0x20", "6"}), 0) << err_;
  EXPECT_EQ(Run({"--check", Path("p.cpp"), "--firmware", image}), 0) << err_;
  EXPECT_NE(out_.find("consistent, 1 entry"), std::string::npos) << out_;
  EXPECT_EQ(Run({"--check", Path("p.cpp"), "--firmware", other}), 1);
  EXPECT_NE(err_.find("differs from the given firmware"), std::string::npos) << err_;

  // One value of the array changed by hand: the check names the class.
  std::ifstream in(Path("p.cpp"));
  // The extra parentheses around the first argument keep this line from being parsed as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // This relies on the stored array being the first initialiser in the source that opens with a
  // brace and a line break.
  const std::size_t array = text.find("= {\n") + 4;
  const std::size_t firstImageValue = [&] {
    std::size_t at = array;
    // The first four values are the level and its three padding bytes. Skipping four commas, each
    // with the character behind it, leads to the value at offset 4, the first image byte.
    for (int i = 0; i < 4; ++i) at = text.find(',', at) + 2;
    return at;
  }();
  const std::size_t end = text.find(',', firstImageValue);
  const int value = std::stoi(text.substr(firstImageValue, end - firstImageValue));
  // Flipping bit 0 moves the value by one and keeps it within a byte, so the source still parses
  // and just one checksum class is off.
  text.replace(firstImageValue, end - firstImageValue, std::to_string(value ^ 1));
  std::ofstream(Path("p.cpp"), std::ios::trunc) << text;
  // No firmware is given, so the stored checksums alone have to reveal the change.
  EXPECT_EQ(Run({"--check", Path("p.cpp")}), 1);
  EXPECT_NE(err_.find("checksum word"), std::string::npos) << err_;

  std::ofstream(Path("junk.cpp")) << "// not a package\n";
  EXPECT_EQ(Run({"--check", Path("junk.cpp")}), 1);
  EXPECT_NE(err_.find("no readable kStored"), std::string::npos) << err_;
}

// The release check pins this build's identity: a package that is sound in
// itself but carries another tag, version, level or block count, or more
// than the one entry, is refused with every difference named.
TEST_F(Pkggen, CheckRefusesAPackageOfAnotherIdentity) {
  const std::string image = WriteImage("fw.bin", PatternFirmware(3));
  // An entry is a flat list of four strings per package entry. An empty list of reasons marks the
  // row that must be accepted.
  const struct {
    std::vector<std::string> entry;  // TAG VERSION LEVEL BLOCKS, or two entries
    std::vector<std::string> why;
  } cases[] = {
      {{"pm", "1A14", "0x20", "6"}, {}},
      {{"xx", "2B03", "41h", "5"},
       {"tag \"xx\"; this build carries \"pm\"", "version \"2B03\"; this build carries \"1A14\"",
        "level 41h; this build carries 20h", "block count 5; this build carries 6"}},
      {{"pM", "1A14", "0x20", "6"}, {"tag \"pM\""}},
      {{"pm", "1A15", "0x20", "6"}, {"version \"1A15\""}},
      {{"pm", "1A14", "0x21", "6"}, {"level 21h"}},
      {{"pm", "1A14", "0x20", "0"}, {"block count 0"}},
      {{"pm", "1A14", "0x20", "6", "qx", "1A14", "0x20", "6"}, {"2 entries; this build carries exactly 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.entry));
    std::vector<std::string> args = {"--out", Path("p.cpp")};
    for (std::size_t i = 0; i < c.entry.size(); i += 4) {
      args.insert(args.end(), {"--entry", image, c.entry[i], c.entry[i + 1], c.entry[i + 2],
                               c.entry[i + 3]});
    }
    // The generator accepts every row, so the refusal that follows comes from the check and not
    // from the entry's format.
    ASSERT_EQ(Run(args), 0) << err_;
    EXPECT_EQ(Run({"--check", Path("p.cpp"), "--firmware", image}), c.why.empty() ? 0 : 1);
    for (const std::string& why : c.why) EXPECT_NE(err_.find(why), std::string::npos) << err_;
    if (c.why.empty()) {
      EXPECT_NE(out_.find("tag \"pm\" version \"1A14\" as this build carries"), std::string::npos)
          << out_;
    }
  }
}

TEST_F(Pkggen, PlaceholderIsFixedAndCarriesItsIdentity) {
  // The placeholder depends on its arguments alone: a second call with the same ones gives the
  // same bytes.
  const std::vector<std::uint8_t> image = pkggen::MakePlaceholder("1A14", "pm", 0x20);
  ASSERT_EQ(image.size(), kImageSize);
  EXPECT_TRUE(image == pkggen::MakePlaceholder("1A14", "pm", 0x20));
  firmware::FirmwareIdentity identity{};
  ASSERT_TRUE(firmware::ReadFirmwareIdentity(image.data(), kImageSize, &identity));
  // The explicit lengths take just the 4 and 2 characters of the fields, so no terminating zero is
  // needed behind them.
  EXPECT_EQ(std::string(identity.revision, 4), "1A14");
  EXPECT_EQ(std::string(identity.tag, 2), "pm");
  EXPECT_EQ(identity.level, 0x20);
  // Pseudo-random, not a fill: every byte value turns up.
  bool seen[256] = {};
  for (std::uint8_t b : image) seen[b] = true;
  EXPECT_EQ(std::count(std::begin(seen), std::end(seen), true), 256);

  const std::vector<std::uint8_t> other = pkggen::MakePlaceholder("1A15", "qq", 0x41);
  ASSERT_TRUE(firmware::ReadFirmwareIdentity(other.data(), kImageSize, &identity));
  EXPECT_EQ(std::string(identity.revision, 4), "1A15");
  EXPECT_EQ(identity.level, 0x41);

  // The command must write the same bytes as the function, with the level in its other spelling. A
  // tag of the wrong length is refused with code 1 and leaves no file.
  ASSERT_EQ(Run({"--placeholder", Path("p.bin"), "1A14", "pm", "20h"}), 0) << err_;
  EXPECT_TRUE(test::ReadBytes(Path("p.bin")) == image);
  EXPECT_EQ(Run({"--placeholder", Path("q.bin"), "1A14", "pmx", "20h"}), 1);
  EXPECT_FALSE(fs::exists(Path("q.bin")));
}

}  // namespace
}  // namespace fwu
