// Checks the release identity compiled into the program's resources: the
// version information that the file's properties show (fixed version,
// both language blocks and their translation list) and the application
// manifest (resource, execution level, common controls, supported systems,
// and a form that Windows XP reads without harm). The resources are
// compiled here with the build's own script, or read from FWU_RESOURCE_FILE
// (e.g. the Windows build's qk4410upd.res); the tests skip when the resource
// compiler is not installed.

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/ResFile.h"
#include "tests/ui/ResourceFixture.h"
#include "ui/presenter/UiTexts.h"
#include "ui/res/resource.h"

namespace fwu::test {
namespace {

// Finds version, manifest and dialog entries by type ordinal in the fixture's parsed resource
// list, decodes their bytes and compares the result with literals. The version tests share one
// path: ReadVersion picks the single entry and ReadVersionNode turns it into a tree, which is then
// searched by key. The manifest tests share another: SetUp turns the text into a flat list of
// start tags once, and the tests read that list. Tree nodes, tags and entries are handed out as
// pointers into their owners, so the owner has to outlive them and stay unchanged.
constexpr int kRtDialog = 5;
constexpr int kRtVersion = 16;
constexpr int kRtManifest = 24;
// These are the values of the Windows headers, written out because no Windows header is included
// here.
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BDu;
constexpr std::uint32_t kVosWindows32 = 0x4;
constexpr std::uint32_t kVftApp = 0x1;

// One node of a VS_VERSIONINFO tree: key, value and children.
struct VersionNode {
  std::u16string key;
  // Taken from the node's type word, where 1 means text. It also decides the unit of the value
  // length.
  bool text = false;
  // Raw bytes as stored; for a text node they are little-endian UTF-16 and include the terminator
  // if the length counts it.
  std::vector<std::uint8_t> value;
  std::vector<VersionNode> children;

  // Looks at direct children only and returns the first exact match, so a duplicate key stays
  // hidden from this lookup. The pointer leads into this node's vector.
  const VersionNode* Child(const std::u16string& name) const {
    for (const VersionNode& child : children) {
      if (child.key == name) return &child;
    }
    return nullptr;
  }
  std::u16string Text() const {
    std::u16string result;
    // Stepping by whole pairs leaves out an odd last byte instead of reading beyond the value.
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
      const char16_t c = static_cast<char16_t>(value[i] | (value[i + 1] << 8));
      // The stored length normally counts the terminating zero; stopping here keeps it out of
      // comparisons with plain literals.
      if (c == 0) break;
      result.push_back(c);
    }
    return result;
  }
};

// Reads the node at the reader's position; false when a length points
// outside its parent.
bool ReadVersionNode(ByteReader& r, std::size_t end, VersionNode* node) {
  // The stored length counts from the node's first byte, header included, so the start has to be
  // kept before anything is read.
  const std::size_t start = r.offset();
  const std::uint32_t length = r.Read(2);
  const std::uint32_t valueLength = r.Read(2);
  node->text = r.Read(2) == 1;
  node->key = r.String();
  r.AlignTo4();
  const std::size_t nodeEnd = start + length;
  // The three leading words take 6 bytes, so a smaller length cannot be real. Refusing it also
  // guarantees progress: each accepted child moves the reader on by at least 6 bytes, and a length
  // of 0 cannot loop forever.
  if (!r.ok() || length < 6 || nodeEnd > end) return false;
  // Text values count 16-bit characters, binary values bytes.
  std::size_t valueBytes = node->text ? valueLength * 2u : valueLength;
  // This also catches a key that ran past the node's own end, because the offset is then already
  // too large. For text, "5.2.0" with its terminator has a stored length of 6 and takes 12 bytes.
  if (r.offset() + valueBytes > nodeEnd) return false;
  const std::size_t valueStart = r.offset();
  for (std::size_t i = 0; i < valueBytes; ++i) {
    node->value.push_back(static_cast<std::uint8_t>(r.Read(1)));
  }
  r.Seek(valueStart + valueBytes);
  r.AlignTo4();
  // Whatever follows the value up to the node's end is children. Each is bounded by this node's
  // end, not by the end of the resource, so a child cannot claim bytes of its parent's next
  // sibling.
  while (r.ok() && r.offset() < nodeEnd) {
    VersionNode child;
    if (!ReadVersionNode(r, nodeEnd, &child)) return false;
    node->children.push_back(child);
    // A child's length may leave out the padding behind it, so the next sibling is looked for at
    // the next 4-byte boundary.
    r.AlignTo4();
  }
  // The last alignment may have stepped over the node's end; going back to it lets the caller do
  // its own alignment from the exact position.
  r.Seek(nodeEnd);
  return r.ok();
}

std::uint32_t Dword(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  // Bytes out of range read as 0, which looks like a real zero field. Callers therefore assert the
  // value's size before they expect zeros.
  if (at + 4 > bytes.size()) return 0;
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Widens char by char without decoding, so it is right for 7-bit text only.
std::u16string Ascii16(const std::string& text) { return std::u16string(text.begin(), text.end()); }


class ReleaseResourceTest : public ResourceFixture {
 protected:
  std::vector<const ResEntry*> FindAll(int type) const {
    std::vector<const ResEntry*> found;
    for (const ResEntry& entry : entries_) {
      // The pointers lead into entries_ and hold only while that vector is unchanged.
      if (entry.type.ordinal == type) found.push_back(&entry);
    }
    return found;
  }

  // The one version resource, parsed; fails the test when there is not
  // exactly one or it does not parse.
  void ReadVersion(VersionNode* root) const {
    // ASSERT_ macros return from this helper only, not from the test. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that they do not go on with a half-filled tree.
    const std::vector<const ResEntry*> found = FindAll(kRtVersion);
    ASSERT_EQ(found.size(), 1u) << "one version resource";
    EXPECT_EQ(found[0]->name.ordinal, 1);
    ByteReader r(found[0]->data.data(), found[0]->data.size());
    ASSERT_TRUE(ReadVersionNode(r, found[0]->data.size(), root));
    ASSERT_EQ(root->key, u"VS_VERSION_INFO");
  }

  std::string Manifest() const {
    const std::vector<const ResEntry*> found = FindAll(kRtManifest);
    if (found.size() != 1u) return std::string();
    return std::string(found[0]->data.begin(), found[0]->data.end());
  }
};

TEST_F(ReleaseResourceTest, FixedVersionIs520ForAWin32ApplicationWithoutDate) {
  VersionNode root;
  ASSERT_NO_FATAL_FAILURE(ReadVersion(&root));
  // The size has to be settled first: Dword gives 0 beyond the end, and a truncated block would
  // pass the zero checks below.
  ASSERT_EQ(root.value.size(), 52u);  // VS_FIXEDFILEINFO
  EXPECT_EQ(Dword(root.value, 0), kFixedInfoSignature);
  // The high half is the major and the low half the minor number, so 5.2 is 0005h and 0002h. The
  // next field holds the last two parts in the same way.
  EXPECT_EQ(Dword(root.value, 8), 0x00050002u) << "file version 5.2";
  EXPECT_EQ(Dword(root.value, 12), 0x00000000u) << "file version .0.0";
  EXPECT_EQ(Dword(root.value, 16), 0x00050002u) << "product version 5.2";
  EXPECT_EQ(Dword(root.value, 20), 0x00000000u) << "product version .0.0";
  EXPECT_EQ(Dword(root.value, 28), 0u) << "no debug, pre-release or patched flag";
  EXPECT_EQ(Dword(root.value, 32), kVosWindows32);
  EXPECT_EQ(Dword(root.value, 36), kVftApp);
  // A file date would make two builds differ.
  EXPECT_EQ(Dword(root.value, 44), 0u);
  EXPECT_EQ(Dword(root.value, 48), 0u);
}

TEST_F(ReleaseResourceTest, BothLanguageBlocksCarryTheSameNamesAndVersion) {
  VersionNode root;
  ASSERT_NO_FATAL_FAILURE(ReadVersion(&root));
  const VersionNode* strings = root.Child(u"StringFileInfo");
  ASSERT_NE(strings, nullptr);
  const std::map<std::u16string, std::u16string> common = {
      {u"CompanyName", u"VANTRIX"},
      {u"FileVersion", u"5.2.0"},
      {u"InternalName", u"qk4410upd"},
      {u"LegalCopyright", u"Copyright (C) VANTRIX. All rights reserved."},
      {u"OriginalFilename", u"qk4410upd.exe"},
      {u"ProductName", u"Firmware Update Utility"},
      {u"ProductVersion", u"5.2.0"},
  };
  // A block's key is language and code page in hex: 0409h with 04E4h (1252) for US English, 0411h
  // with 03A4h (932) for Japanese.
  const struct {
    const char16_t* block;
    const char16_t* description;
  } cases[] = {
      {u"040904E4", u"Firmware Update Utility for OPTIC-RW QK-4410"},
      // Converted from code page 932 by the resource compiler: the check
      // that the Japanese block does not arrive as mojibake.
      {u"041103A4", u"OPTIC-RW QK-4410 用ファームウェア アップデート ユーティリティ"},
  };
  // Together with the lookup of each expected block below, the equal count rules out a third
  // block.
  ASSERT_EQ(strings->children.size(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.block, c.block + 8));
    const VersionNode* block = strings->Child(c.block);
    ASSERT_NE(block, nullptr);
    std::map<std::u16string, std::u16string> expected = common;
    expected[u"FileDescription"] = c.description;
    std::map<std::u16string, std::u16string> actual;
    for (const VersionNode& value : block->children) {
      EXPECT_TRUE(value.text);
      // The map would silently drop a repeated key, so the result of emplace is checked as well.
      EXPECT_TRUE(actual.emplace(value.key, value.Text()).second) << "a key twice";
    }
    // Comparing whole maps makes a missing name and an unexpected one fail alike.
    EXPECT_EQ(actual, expected);
  }
}

TEST_F(ReleaseResourceTest, TranslationNamesExactlyTheTwoBlocks) {
  VersionNode root;
  ASSERT_NO_FATAL_FAILURE(ReadVersion(&root));
  const VersionNode* variables = root.Child(u"VarFileInfo");
  ASSERT_NE(variables, nullptr);
  const VersionNode* translation = variables->Child(u"Translation");
  ASSERT_NE(translation, nullptr);
  EXPECT_FALSE(translation->text);
  ASSERT_EQ(translation->value.size(), 8u);
  // Pairs of 16-bit language and code page; each names a string block, as
  // Explorer looks the block up by that pair.
  std::set<std::u16string> fromTranslation;
  for (std::size_t at = 0; at < translation->value.size(); at += 4) {
    // Read as one little-endian value, the language lands in the low half and the code page in the
    // high half. The bytes 09 04 E4 04 give 04E40409h, which prints as "040904E4".
    const std::uint32_t pair = Dword(translation->value, at);
    // Eight hex digits and the terminator.
    char name[9];
    std::snprintf(name, sizeof name, "%04X%04X", pair & 0xFFFFu, pair >> 16);
    fromTranslation.insert(Ascii16(name));
  }
  EXPECT_EQ(fromTranslation, (std::set<std::u16string>{u"040904E4", u"041103A4"}));
  const VersionNode* strings = root.Child(u"StringFileInfo");
  ASSERT_NE(strings, nullptr);
  std::set<std::u16string> blocks;
  for (const VersionNode& block : strings->children) blocks.insert(block.key);
  // Checked in both directions: a listed pair without a block fails, and so does a block that the
  // list does not name.
  EXPECT_EQ(blocks, fromTranslation);
}

TEST_F(ReleaseResourceTest, TheVersionShownInTheWindowsIsTheFileVersion) {
  VersionNode root;
  ASSERT_NO_FATAL_FAILURE(ReadVersion(&root));
  const VersionNode* strings = root.Child(u"StringFileInfo");
  ASSERT_NE(strings, nullptr);
  const VersionNode* block = strings->Child(u"040904E4");
  ASSERT_NE(block, nullptr);
  const VersionNode* version = block->Child(u"ProductVersion");
  ASSERT_NE(version, nullptr);
  const std::u16string shown = u"Ver." + version->Text();
  EXPECT_EQ(Ascii16(ui::kVersionText), shown);
  // The about box carries its version text in the template.
  bool found = false;
  // The search goes on after a match, so each about box in the resources is checked, for instance
  // one per language.
  for (const ResEntry* entry : FindAll(kRtDialog)) {
    if (entry->name.ordinal != IDD_ABOUT) continue;
    DialogTemplate dialog;
    ASSERT_TRUE(ReadDialog(entry->data, &dialog));
    for (const DialogControl& control : dialog.controls) {
      if (control.id != static_cast<std::uint32_t>(IDT_ABOUT_VERSION)) continue;
      found = true;
      EXPECT_EQ(control.title.text, shown);
    }
  }
  EXPECT_TRUE(found) << "the about box's version text";
}

// The start tags of an XML text with their attributes, in order; a
// comment, declaration or end tag is skipped. Empty when the text is not
// a sequence of well-formed tags and balanced elements.
struct XmlTag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  // An absent attribute and an empty one both give an empty string.
  std::string Attribute(const std::string& key) const {
    for (const auto& attribute : attributes) {
      if (attribute.first == key) return attribute.second;
    }
    return std::string();
  }
};

std::vector<XmlTag> ParseTags(const std::string& xml) {
  std::vector<XmlTag> tags;
  // Names of the elements still open, innermost last; an end tag has to match the last one.
  std::vector<std::string> open;
  std::size_t at = 0;
  while ((at = xml.find('<', at)) != std::string::npos) {
    // Comments are handled before the search for '>', because they may contain tags of their own:
    // in "<!-- <c> -->" the first '>' belongs to "<c>".
    if (xml.compare(at, 4, "<!--") == 0) {
      const std::size_t end = xml.find("-->", at + 4);
      if (end == std::string::npos) return {};
      at = end + 3;
      continue;
    }
    // The first '>' ends the tag even inside quotes. A start tag with a raw '>' in a value is
    // therefore cut short and refused below for its unclosed quote.
    const std::size_t end = xml.find('>', at);
    if (end == std::string::npos) return {};
    std::string body = xml.substr(at + 1, end - at - 1);
    at = end + 1;
    if (!body.empty() && body[0] == '?') continue;
    if (!body.empty() && body[0] == '/') {
      // The name must match exactly, so "</a >" is refused too.
      if (open.empty() || open.back() != body.substr(1)) return {};
      open.pop_back();
      continue;
    }
    const bool selfClosing = !body.empty() && body.back() == '/';
    // The slash has to go before the name and attributes are read, or "<b/>" would be named "b/".
    if (selfClosing) body.pop_back();
    XmlTag tag;
    std::size_t i = body.find_first_of(" \t\r\n");
    // Without white space i is npos; substr then takes the whole body as the name and the
    // attribute loop is not entered.
    tag.name = body.substr(0, i);
    while (i != std::string::npos && i < body.size()) {
      i = body.find_first_not_of(" \t\r\n", i);
      // Only white space was left, as in "<b />".
      if (i == std::string::npos) break;
      const std::size_t equals = body.find('=', i);
      // The length test comes before the index, so a body ending in '=' is refused without reading
      // past it. Single-quoted and unquoted values are refused as well.
      if (equals == std::string::npos || equals + 1 >= body.size() || body[equals + 1] != '"') {
        return {};
      }
      const std::size_t close = body.find('"', equals + 2);
      if (close == std::string::npos) return {};
      // For the body a x="1", i is 2, equals 3 and close 6: the name is one character from 2 and
      // the value one character from 5.
      tag.attributes.emplace_back(body.substr(i, equals - i),
                                  body.substr(equals + 2, close - equals - 2));
      i = close + 1;
    }
    if (!selfClosing) open.push_back(tag.name);
    tags.push_back(tag);
  }
  // An element left open makes the whole text invalid, so the tags already collected are dropped.
  if (!open.empty()) return {};
  return tags;
}

class ManifestTest : public ReleaseResourceTest {
 protected:
  void SetUp() override {
    ReleaseResourceTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from there, so it has to be asked for
    // here before the entries are used. GoogleTest then does not run the test body, and the tests
    // can use entry_ without a null check.
    if (IsSkipped() || HasFatalFailure()) return;
    const std::vector<const ResEntry*> found = FindAll(kRtManifest);
    ASSERT_EQ(found.size(), 1u) << "one manifest";
    entry_ = found[0];
    text_ = std::string(entry_->data.begin(), entry_->data.end());
    tags_ = ParseTags(text_);
    ASSERT_FALSE(tags_.empty()) << "the manifest is not well-formed";
  }

  // The pointers lead into tags_, which is not changed after SetUp. Matching ignores nesting, so
  // equal names at different depths all come back.
  std::vector<const XmlTag*> Tags(const std::string& name) const {
    std::vector<const XmlTag*> found;
    for (const XmlTag& tag : tags_) {
      if (tag.name == name) found.push_back(&tag);
    }
    return found;
  }

  const ResEntry* entry_ = nullptr;
  std::string text_;
  std::vector<XmlTag> tags_;
};

TEST_F(ManifestTest, IsTheProcessManifestInUtf8) {
  // Only resource 1 is read when a process starts.
  EXPECT_EQ(entry_->name.ordinal, 1);
  EXPECT_EQ(entry_->language, 0) << "neutral language";
  // A match at position 0 means the text starts with this; further attributes may follow the
  // encoding.
  EXPECT_EQ(text_.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u);
  EXPECT_NE(static_cast<unsigned char>(text_[0]), 0xEFu) << "no byte-order mark";
  ASSERT_FALSE(Tags("assembly").empty());
  EXPECT_EQ(tags_[0].name, "assembly");
  EXPECT_EQ(tags_[0].Attribute("xmlns"), "urn:schemas-microsoft-com:asm.v1");
  EXPECT_EQ(tags_[0].Attribute("manifestVersion"), "1.0");
  // The program's own identity comes first and matches the file version.
  ASSERT_GE(tags_.size(), 2u);
  // Tags are kept in document order, so index 1 is the first start tag after the root's.
  EXPECT_EQ(tags_[1].name, "assemblyIdentity");
  EXPECT_EQ(tags_[1].Attribute("version"), "5.2.0.0");
  EXPECT_EQ(tags_[1].Attribute("type"), "win32");
  EXPECT_EQ(tags_[1].Attribute("processorArchitecture"), "x86");
}

TEST_F(ManifestTest, AsksForAdministratorRights) {
  const std::vector<const XmlTag*> levels = Tags("requestedExecutionLevel");
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0]->Attribute("level"), "requireAdministrator");
  EXPECT_EQ(levels[0]->Attribute("uiAccess"), "false");
  const std::vector<const XmlTag*> trust = Tags("trustInfo");
  ASSERT_EQ(trust.size(), 1u);
  // This element carries a default namespace of its own, v3, while the root declares v1.
  EXPECT_EQ(trust[0]->Attribute("xmlns"), "urn:schemas-microsoft-com:asm.v3");
}

TEST_F(ManifestTest, DependsOnCommonControlsSix) {
  std::vector<const XmlTag*> controls;
  // The program's own identity uses the same element name, so the dependency has to be picked out
  // by its name attribute.
  for (const XmlTag* identity : Tags("assemblyIdentity")) {
    if (identity->Attribute("name") == "Microsoft.Windows.Common-Controls") {
      controls.push_back(identity);
    }
  }
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0]->Attribute("version"), "6.0.0.0");
  EXPECT_EQ(controls[0]->Attribute("type"), "win32");
  EXPECT_EQ(controls[0]->Attribute("processorArchitecture"), "x86");
  EXPECT_EQ(controls[0]->Attribute("publicKeyToken"), "6595b64144ccf1df");
  EXPECT_EQ(controls[0]->Attribute("language"), "*");
}

TEST_F(ManifestTest, DeclaresTheSystemsFromVistaToTen) {
  std::set<std::string> ids;
  for (const XmlTag* os : Tags("supportedOS")) ids.insert(os->Attribute("Id"));
  // Set equality rejects a missing system as well as an additional one.
  EXPECT_EQ(ids, (std::set<std::string>{
                     "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
                     "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
                     "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
                     "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
                     "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
                 }));
  const std::vector<const XmlTag*> compatibility = Tags("compatibility");
  ASSERT_EQ(compatibility.size(), 1u);
  EXPECT_EQ(compatibility[0]->Attribute("xmlns"), "urn:schemas-microsoft-com:compatibility.v1");
}

// Windows XP SP2 (without its hotfix) restarts the computer when one element
// declares the same namespace under two prefixes.
TEST_F(ManifestTest, NoElementDeclaresANamespaceTwice) {
  for (const XmlTag& tag : tags_) {
    SCOPED_TRACE(tag.name);
    std::set<std::string> namespaces;
    for (const auto& attribute : tag.attributes) {
      // Accepts the default declaration and the prefixed ones; an attribute that merely begins
      // with "xmlns" but has no colon is passed over.
      if (attribute.first != "xmlns" && attribute.first.rfind("xmlns:", 0) != 0) continue;
      // The set holds the namespace, not the prefix: xmlns="urn:a" beside xmlns:b="urn:a" fails at
      // the second insert. It starts empty for each tag, so a child may repeat its parent's
      // namespace.
      EXPECT_TRUE(namespaces.insert(attribute.second).second) << attribute.second;
    }
  }
}

// Needs no fixture, so the parser is tested even where the resource tests skip. The first two
// cases show what is counted: "<b/>" counts, but an end tag, a declaration and a tag inside a
// comment do not. The others break nesting, closing, quoting and comment end in turn.
TEST(ManifestParserTest, RefusesUnbalancedOrBrokenTags) {
  const struct {
    const char* xml;
    std::size_t tags;  // 0: refused
  } cases[] = {
      {"<a x=\"1\"><b/></a>", 2},
      {"<?xml version=\"1.0\"?><!-- <c> --><a></a>", 1},
      {"<a><b></a></b>", 0},
      {"<a><b/>", 0},
      {"<a x=1/>", 0},
      {"<a x=\"1/>", 0},
      {"<a><!-- never closed </a>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(ParseTags(c.xml).size(), c.tags);
  }
}

}  // namespace
}  // namespace fwu::test
