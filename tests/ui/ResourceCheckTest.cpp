// Reads the compiled resources and checks every dialog template (id,
// language, size, font, styles, controls), the menu and the icon against one
// table. The resources are compiled here with the build's own script (or
// taken from FWU_RESOURCE_FILE, e.g. the Windows build's qk4410upd.res); the
// test skips when the resource compiler is not installed.
#include <iconv.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/ResFile.h"
#include "tests/ui/ResourceFixture.h"
#include "ui/presenter/Notices.h"
#include "ui/presenter/UiTexts.h"
#include "ui/res/resource.h"

namespace fwu::ui {
namespace {

using test::DialogControl;
using test::DialogTemplate;
using test::ResEntry;

// Window, dialog and control styles (Win32 values).
constexpr std::uint32_t kWsPopup = 0x80000000u;
constexpr std::uint32_t kWsVisible = 0x10000000u;
constexpr std::uint32_t kWsDisabled = 0x08000000u;
// The caption value holds two bits, and one of them is kWsBorder (0x00C00000 contains 0x00800000),
// so a check for the border alone also passes on a window with a caption.
constexpr std::uint32_t kWsCaption = 0x00C00000u;
constexpr std::uint32_t kWsBorder = 0x00800000u;
constexpr std::uint32_t kWsVScroll = 0x00200000u;
constexpr std::uint32_t kWsSysMenu = 0x00080000u;
constexpr std::uint32_t kWsTabStop = 0x00010000u;
constexpr std::uint32_t kDs3dLook = 0x0004;
constexpr std::uint32_t kDsSetFont = 0x0040;
constexpr std::uint32_t kDsModalFrame = 0x0080;
constexpr std::uint32_t kDsCenter = 0x0800;
constexpr std::uint32_t kDsCenterMouse = 0x1000;
constexpr std::uint32_t kWsExAppWindow = 0x00040000u;
// The low sixteen bits of a control's style depend on its window class: 0x1 makes a button the
// default one but centres the text of an edit. These values therefore only make sense beside the
// class in the same table row.
constexpr std::uint32_t kBsDefPushButton = 0x1;
constexpr std::uint32_t kBsTypeMask = 0xF;
constexpr std::uint32_t kEsCenter = 0x1;
constexpr std::uint32_t kEsMultiline = 0x4;
constexpr std::uint32_t kEsNoHideSel = 0x100;
constexpr std::uint32_t kEsReadOnly = 0x800;
constexpr std::uint32_t kSsRight = 0x2;
constexpr std::uint32_t kSsCenterImage = 0x200;
constexpr std::uint32_t kCbsDropDownList = 0x3;
constexpr std::uint32_t kMfRightJustify = 0x4000;

constexpr int kButton = 0x80;
constexpr int kEdit = 0x81;
constexpr int kStatic = 0x82;
constexpr int kComboBox = 0x85;
constexpr int kNoCheck = -1;

// The low ten bits are the language and the bits above them the sublanguage: 0x0409 is language 9
// with sublanguage 1, 0x0411 is language 11h with sublanguage 1.
constexpr std::uint16_t kEnglishUs = 0x0409;
constexpr std::uint16_t kJapanese = 0x0411;
constexpr int kCharsetDefault = 1;
constexpr int kCharsetShiftJis = 128;

// Dialog styles are compared exactly, so a bit added to a template has to be added here as well.
// The notices come to 0x80C000C0 and the boxes, with the system menu, to 0x80C800C0.
constexpr std::uint32_t kNoticeStyle = kDsModalFrame | kWsPopup | kWsCaption | kDsSetFont;
constexpr std::uint32_t kBoxStyle = kNoticeStyle | kWsSysMenu;

// One row for one control, looked up by its id. Style bits in neither required nor excluded may be
// set or clear: kWsVisible required and kWsDisabled excluded accepts a visible, enabled control
// whatever its other bits are.
struct ExpectedControl {
  std::uint32_t id;
  int windowClass;         // ordinal, or 0 for the progress bar's class name
  const char* text;        // code page 932 bytes; null: not checked
  int x, y, cx, cy;        // kNoCheck: not checked
  std::uint32_t required;  // style bits that must be set
  std::uint32_t excluded;  // style bits that must be clear
};

struct ExpectedDialog {
  int id;
  std::uint16_t language;
  int cx, cy;
  const char16_t* typeface;
  int pointSize;
  int charset;
  std::uint32_t style;  // exact
  std::uint32_t exStyle;
  int menu;  // 0: none
  std::vector<ExpectedControl> controls;  // exactly these ids
};

// Turns a resource text into the form the table's texts have. Each UTF-16 unit is written low byte
// first, whatever the host's byte order, to match the UTF-16LE named to iconv. A failure returns a
// text in angle brackets, which then shows up in the failed comparison instead of an empty string.
std::string Cp932(const std::u16string& text) {
  iconv_t cd = iconv_open("CP932", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no CP932 converter>";
  std::string in;
  for (char16_t c : text) {
    in.push_back(static_cast<char>(c & 0xFF));
    in.push_back(static_cast<char>(c >> 8));
  }
  // Code page 932 needs at most two bytes for a UTF-16 unit, so this buffer cannot run full. One
  // unit, U+5408, gives 2 bytes of input and 8 of room; iconv writes 8D 87 and leaves 6, and the
  // resize below keeps 8 - 6 = 2.
  std::string out(in.size() * 2 + 4, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  std::size_t inLeft = in.size();
  std::size_t outLeft = out.size();
  const std::size_t converted = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (converted == static_cast<std::size_t>(-1)) return "<not convertible>";
  out.resize(out.size() - outLeft);
  return out;
}


class ResourceCheckTest : public test::ResourceFixture {
 protected:
  // Takes the first entry with this type and name and ignores the language, which the tests
  // compare themselves. Entries named by a text have ordinal -1 and are not found by a positive
  // id. The pointer leads into entries_, so it holds only while that vector is unchanged.
  const ResEntry* Find(int type, int name) const {
    for (const ResEntry& entry : entries_) {
      if (entry.type.ordinal == type && entry.name.ordinal == name) return &entry;
    }
    return nullptr;
  }
};

constexpr int kRtIcon = 3;
constexpr int kRtMenu = 4;
constexpr int kRtDialog = 5;
constexpr int kRtGroupIcon = 14;

// The expected state of every dialog: three written out in full, the notices built from the
// program's own table. A null text leaves a control's title unchecked, while "" demands an empty
// one. Hidden controls have rows too, with kWsVisible excluded, because the number of controls is
// compared.
std::vector<ExpectedDialog> DialogTable() {
  std::vector<ExpectedDialog> table = {
      {IDD_UPDATE, kEnglishUs, 310, 106, u"FixedSys", 14, kCharsetDefault,
       kWsPopup | kWsVisible | kWsCaption | kDsModalFrame | kDsCenter | kDsCenterMouse |
           kDs3dLook | kDsSetFont,
       kWsExAppWindow, IDR_MAIN_MENU,
       {
           {IDT_DRIVE_LABEL, kStatic, "", 67, 7, 65, 11, kWsVisible | kSsRight | kSsCenterImage, 0},
           {IDC_DRIVE_LIST, kComboBox, nullptr, 134, 7, 169, 95,
            kWsVisible | kWsVScroll | kCbsDropDownList, 0},
           {IDE_CURRENT_VERSION, kEdit, nullptr, kNoCheck, kNoCheck, kNoCheck, kNoCheck,
            kEsReadOnly, kWsVisible},
           {IDE_UPDATE_VERSION, kEdit, nullptr, kNoCheck, kNoCheck, kNoCheck, kNoCheck,
            kEsReadOnly | kEsCenter, kWsVisible},
           {IDT_STATUS, kStatic, "", 5, 79, 172, 9, kWsVisible, 0},
           {IDB_START_UPDATE, kButton, "Start Update", 185, 67, 77, 17, kWsVisible | kWsDisabled,
            kBsDefPushButton},
           {IDB_CLOSE_WINDOW, kButton, "CANCEL", 268, 67, 36, 17, kWsVisible | kBsDefPushButton,
            kWsDisabled},
           {IDP_PROGRESS, 0, nullptr, 4, 90, 300, 10, kWsVisible, 0},
           {IDCANCEL, kButton, nullptr, kNoCheck, kNoCheck, kNoCheck, kNoCheck, kWsDisabled,
            kWsVisible},
       }},
      {IDD_ABOUT, kEnglishUs, 315, 61, u"MS Sans Serif", 10, kCharsetDefault, kBoxStyle, 0, 0,
       {
           {IDI_ABOUT_ICON, kStatic, nullptr, kNoCheck, kNoCheck, kNoCheck, kNoCheck, kWsVisible,
            0},
           {IDT_ABOUT_NAME, kStatic, kProductCaption, kNoCheck, kNoCheck, kNoCheck, kNoCheck,
            kWsVisible, 0},
           {IDT_ABOUT_VERSION, kStatic, kVersionText, kNoCheck, kNoCheck, kNoCheck, kNoCheck,
            kWsVisible, 0},
           {IDE_ABOUT_MODEL, kEdit, nullptr, kNoCheck, kNoCheck, kNoCheck, kNoCheck,
            kWsVisible | kEsReadOnly, 0},
           {IDT_ABOUT_FIRM_LABEL, kStatic, "Firm Version", kNoCheck, kNoCheck, kNoCheck,
            kNoCheck, 0, kWsVisible},
           {IDE_ABOUT_FIRM_VERSION, kEdit, nullptr, kNoCheck, kNoCheck, kNoCheck, kNoCheck, 0,
            kWsVisible},
           {IDOK, kButton, "OK", kNoCheck, kNoCheck, kNoCheck, kNoCheck, kWsVisible, 0},
       }},
      {IDD_AGREEMENT, kEnglishUs, 310, 152, u"FixedSys", 14, kCharsetDefault, kBoxStyle, 0, 0,
       {
           {IDOK, kButton, "I Agree", 185, 137, 50, 14, kWsVisible, kWsTabStop | kBsDefPushButton},
           {IDCANCEL, kButton, "Not Agree", 258, 137, 50, 14,
            kWsVisible | kWsTabStop | kBsDefPushButton, 0},
           {IDE_TERMS, kEdit, nullptr, 1, 4, 307, 130,
            kWsVisible | kWsTabStop | kWsBorder | kWsVScroll | kEsMultiline | kEsReadOnly |
                kEsNoHideSel,
            0},
       }},
  };

  // The notices, from the table the program itself uses.
  struct NoticeSize {
    int id, cx, cy;
  };
  // Sizes by resource id. A notice without a row here keeps the 0 by 0 it starts with below, and
  // so fails the size comparison until its row is added.
  const NoticeSize sizes[] = {{132, 171, 51}, {133, 167, 47}, {134, 163, 50}, {135, 167, 58},
                              {136, 167, 55}, {137, 167, 58}, {138, 179, 72}, {139, 197, 74},
                              {140, 187, 65}, {141, 187, 66}};
  std::size_t count = 0;
  const NoticeVariant* notices = AllNotices(&count);
  for (std::size_t i = 0; i < count; ++i) {
    const NoticeVariant& n = notices[i];
    ExpectedDialog want{n.resourceId,
                    n.japanese ? kJapanese : kEnglishUs,
                    0,
                    0,
                    n.japanese ? u"ＭＳ Ｐゴシック" : u"Arial",
                    10,
                    n.japanese ? kCharsetShiftJis : kCharsetDefault,
                    kNoticeStyle,
                    0,
                    0,
                    {}};
    for (const NoticeSize& s : sizes) {
      if (s.id == n.resourceId) {
        want.cx = s.cx;
        want.cy = s.cy;
      }
    }
    const char* hiddenCaption = n.resourceId <= 135 ? "Button1" : "";
    want.controls.push_back({static_cast<std::uint32_t>(n.textControlId), kStatic, n.text,
                             kNoCheck, kNoCheck, kNoCheck, kNoCheck, kWsVisible, 0});
    // With two buttons the visible Cancel must be the default one and OK must not be, so Enter
    // does not confirm by default. With OK alone, OK is the default.
    if (n.hasCancelButton) {
      want.controls.push_back(
          {IDOK, kButton, "OK", kNoCheck, kNoCheck, kNoCheck, kNoCheck, kWsVisible,
           kBsDefPushButton});
      want.controls.push_back({IDB_NOTICE_CANCEL, kButton, n.japanese ? "キャンセル" : "CANCEL",
                               kNoCheck, kNoCheck, kNoCheck, kNoCheck,
                               kWsVisible | kBsDefPushButton, 0});
    } else {
      want.controls.push_back({IDOK, kButton, "OK", kNoCheck, kNoCheck, kNoCheck, kNoCheck,
                               kWsVisible | kBsDefPushButton, 0});
    }
    // Each notice also carries a disabled, hidden IDCANCEL button, apart from the visible Cancel,
    // which has an id of its own. That makes four controls with a Cancel and three without.
    want.controls.push_back({IDCANCEL, kButton, hiddenCaption, kNoCheck, kNoCheck, kNoCheck,
                             kNoCheck, kWsDisabled, kWsVisible});
    table.push_back(want);
  }
  return table;
}

TEST_F(ResourceCheckTest, EveryDialogTemplateMatchesTheTable) {
  const std::vector<ExpectedDialog> table = DialogTable();
  ASSERT_EQ(table.size(), 13u);
  for (const ExpectedDialog& want : table) {
    SCOPED_TRACE("dialog " + std::to_string(want.id));
    const ResEntry* entry = Find(kRtDialog, want.id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->language, want.language);
    DialogTemplate dialog;
    ASSERT_TRUE(test::ReadDialog(entry->data, &dialog));
    EXPECT_EQ(dialog.cx, want.cx);
    EXPECT_EQ(dialog.cy, want.cy);
    EXPECT_EQ(dialog.typeface, std::u16string(want.typeface));
    EXPECT_EQ(dialog.pointSize, want.pointSize);
    EXPECT_EQ(dialog.charset, want.charset);
    // The exclusive or prints just the bits that differ: a notice that gained a system menu,
    // 0x80C800C0 against 0x80C000C0, shows 80000.
    EXPECT_EQ(dialog.style, want.style) << std::hex << (dialog.style ^ want.style);
    EXPECT_EQ(dialog.exStyle, want.exStyle);
    // A dialog without a menu reads as an empty name, which leaves the ordinal at -1; the table
    // writes that case as 0.
    EXPECT_EQ(dialog.menu.ordinal, want.menu == 0 ? -1 : want.menu);
    // The titles stay English; the main window and the agreement replace theirs at run time.
    EXPECT_EQ(Cp932(dialog.title),
              want.id == IDD_ABOUT ? "About  Firmware Update Utility" : kProductCaption);

    // Equal counts, and every expected id found below, together prove that the template has
    // exactly the table's controls. This relies on the ids within one table entry being distinct.
    // An extra control fails here, a replaced or doubled one at the lookup.
    ASSERT_EQ(dialog.controls.size(), want.controls.size());
    for (const ExpectedControl& expected : want.controls) {
      SCOPED_TRACE("control " + std::to_string(expected.id));
      const DialogControl* control = nullptr;
      for (const DialogControl& c : dialog.controls) {
        if (c.id == expected.id) control = &c;
      }
      ASSERT_NE(control, nullptr);
      // The predefined classes are stored as ordinals; the progress bar's class is stored by name.
      if (expected.windowClass != 0) {
        EXPECT_EQ(control->windowClass.ordinal, expected.windowClass);
      } else {
        // Class names compare without case; the compiler writes them upper-case.
        EXPECT_EQ(control->windowClass.text, u"MSCTLS_PROGRESS32");
      }
      if (expected.text != nullptr) {
        EXPECT_EQ(Cp932(control->title.text), expected.text);
      }
      // x alone decides for all four numbers, so a row gives either the whole rectangle or none of
      // it.
      if (expected.x != kNoCheck) {
        EXPECT_EQ(control->x, expected.x);
        EXPECT_EQ(control->y, expected.y);
        EXPECT_EQ(control->cx, expected.cx);
        EXPECT_EQ(control->cy, expected.cy);
      }
      EXPECT_EQ(control->style & expected.required, expected.required) << std::hex
                                                                       << control->style;
      EXPECT_EQ(control->style & expected.excluded, 0u) << std::hex << control->style;
      if (expected.excluded & kBsDefPushButton) {
        EXPECT_NE(control->style & kBsTypeMask, kBsDefPushButton);
      }
      // Every control lies inside the dialog (the drop-down's height is its list's).
      EXPECT_GE(control->x, 0);
      EXPECT_GE(control->y, 0);
      // Touching the edge is allowed. The agreement's buttons end at 258 + 50 = 308 of 310 across
      // and at 137 + 14 = 151 of 152 down.
      EXPECT_LE(control->x + control->cx, dialog.cx);
      if (expected.windowClass != kComboBox) {
        EXPECT_LE(control->y + control->cy, dialog.cy);
      }
    }
  }
}

// Goes the other way round from the test above, from the resources to the table, so a template
// nobody listed is caught. A second copy of a dialog in another language fails the language check,
// and the total catches a missing one.
TEST_F(ResourceCheckTest, EveryTemplateIsInTheTableAndInItsLanguage) {
  std::map<int, std::uint16_t> languages;
  for (const ExpectedDialog& want : DialogTable()) languages[want.id] = want.language;
  int dialogs = 0;
  for (const ResEntry& entry : entries_) {
    if (entry.type.ordinal != kRtDialog) continue;
    ++dialogs;
    SCOPED_TRACE(entry.name.ordinal);
    // Has to come before the lookup by [], which would insert an unknown id with language 0.
    ASSERT_EQ(languages.count(entry.name.ordinal), 1u);
    EXPECT_EQ(entry.language, languages[entry.name.ordinal]);
  }
  EXPECT_EQ(dialogs, 13);
}

TEST_F(ResourceCheckTest, TheMenuHasOneAboutItemFlushRight) {
  const ResEntry* entry = Find(kRtMenu, IDR_MAIN_MENU);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->language, kEnglishUs);
  std::vector<test::MenuItem> items;
  // ReadMenu refuses pop-ups, so success also means that the item sits on the bar itself as a
  // direct command.
  ASSERT_TRUE(test::ReadMenu(entry->data, &items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, u"About");
  EXPECT_EQ(items[0].id, static_cast<std::uint32_t>(IDM_ABOUT));
  EXPECT_EQ(items[0].type & kMfRightJustify, kMfRightJustify);
}

// Walks the icon group by hand: a 6-byte header, then 14 bytes for each image (1+1+2+2+2+4+2), the
// last two being the id of the icon entry that holds the picture. The fields skipped still have to
// be read, since each read moves the position on.
TEST_F(ResourceCheckTest, TheIconHasItsLargeAndSmallImages) {
  const ResEntry* group = Find(kRtGroupIcon, IDI_APP);
  ASSERT_NE(group, nullptr);
  test::ByteReader r(group->data.data(), group->data.size());
  r.Read(2);
  EXPECT_EQ(r.Read(2), 1u);  // icons
  const std::uint32_t count = r.Read(2);
  std::map<int, int> imagesBySize;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The format has one byte for the width and writes 256 as 0, so such an image is counted under
    // 0.
    const int width = static_cast<int>(r.Read(1));
    r.Read(1);  // height
    r.Read(2);  // colours, reserved
    r.Read(2);  // planes
    r.Read(2);  // bits
    r.Read(4);  // bytes
    const int id = static_cast<int>(r.Read(2));
    EXPECT_NE(Find(kRtIcon, id), nullptr);
    ++imagesBySize[width];
  }
  // Reads past the end return 0, so a count larger than the data is noticed only here, before the
  // sizes are judged.
  ASSERT_TRUE(r.ok());
  // A size that never occurred is created as 0 by [] and fails. Several images of one size, such
  // as different colour depths, are accepted.
  EXPECT_GE(imagesBySize[32], 1);
  EXPECT_GE(imagesBySize[16], 1);
}

}  // namespace
}  // namespace fwu::ui
