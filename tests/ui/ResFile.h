// A reader of the .res files the resource compiler writes: the resource
// entries (type, name, language, data) and the two template formats the
// program uses, DIALOGEX and the menu bar. Texts stay UTF-16, as stored.
#pragma once

#include <stdlib.h>  // mkdtemp

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fwu::test {

// A name or type: an ordinal, or a text when ordinal is -1.
struct ResId {
  int ordinal = -1;
  std::u16string text;
};

struct ResEntry {
  ResId type;
  ResId name;
  std::uint16_t language = 0;
  std::vector<std::uint8_t> data;
};

struct DialogControl {
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t id = 0;
  ResId windowClass;  // ordinals: 0x80 button, 0x81 edit, 0x82 static, 0x85 combo box
  ResId title;
};

struct DialogTemplate {
  bool extended = false;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  ResId menu;
  ResId windowClass;
  std::u16string title;
  int pointSize = 0;
  int weight = 0;
  int italic = 0;
  int charset = 0;
  std::u16string typeface;
  std::vector<DialogControl> controls;
};

struct MenuItem {
  std::uint32_t type = 0;
  std::uint32_t state = 0;
  std::uint32_t id = 0;
  std::u16string text;
};

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  std::size_t offset() const { return at_; }
  void Seek(std::size_t at) {
    if (at > size_) ok_ = false;
    at_ = at > size_ ? size_ : at;
  }
  void AlignTo4() { Seek((at_ + 3) & ~static_cast<std::size_t>(3)); }
  std::uint32_t Read(int bytes) {
    if (at_ + static_cast<std::size_t>(bytes) > size_) {
      ok_ = false;
      return 0;
    }
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(data_[at_ + i]) << (8 * i);
    at_ += static_cast<std::size_t>(bytes);
    return value;
  }
  std::u16string String() {
    std::u16string text;
    while (ok_) {
      const char16_t c = static_cast<char16_t>(Read(2));
      if (c == 0) break;
      text.push_back(c);
    }
    return text;
  }
  // sz_Or_Ord: FFFFh and an ordinal, or a zero-ended text (empty: none).
  ResId Id() {
    ResId id;
    const std::size_t start = at_;
    if (Read(2) == 0xFFFF) {
      id.ordinal = static_cast<int>(Read(2));
      return id;
    }
    Seek(start);
    id.text = String();
    return id;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

inline bool ReadResFile(const std::vector<std::uint8_t>& file, std::vector<ResEntry>* entries) {
  ByteReader reader(file.data(), file.size());
  while (reader.ok() && reader.offset() < file.size()) {
    const std::size_t start = reader.offset();
    const std::uint32_t dataSize = reader.Read(4);
    const std::uint32_t headerSize = reader.Read(4);
    ResEntry entry;
    entry.type = reader.Id();
    entry.name = reader.Id();
    reader.AlignTo4();
    reader.Read(4);  // data version
    reader.Read(2);  // memory flags
    entry.language = static_cast<std::uint16_t>(reader.Read(2));
    if (!reader.ok() || start + headerSize + dataSize > file.size()) return false;
    const std::uint8_t* data = file.data() + start + headerSize;
    entry.data.assign(data, data + dataSize);
    // The first entry of a .res file is an empty marker.
    if (!(entry.type.ordinal == 0 && dataSize == 0)) entries->push_back(entry);
    reader.Seek(start + headerSize + dataSize);
    reader.AlignTo4();
  }
  return reader.ok();
}

inline bool ReadDialog(const std::vector<std::uint8_t>& data, DialogTemplate* dialog) {
  constexpr std::uint32_t kDsSetFont = 0x40;
  ByteReader r(data.data(), data.size());
  const std::uint32_t version = r.Read(2);
  const std::uint32_t signature = r.Read(2);
  if (version != 1 || signature != 0xFFFF) return false;  // only DIALOGEX is used
  dialog->extended = true;
  r.Read(4);  // help id
  dialog->exStyle = r.Read(4);
  dialog->style = r.Read(4);
  const std::uint32_t count = r.Read(2);
  dialog->x = static_cast<std::int16_t>(r.Read(2));
  dialog->y = static_cast<std::int16_t>(r.Read(2));
  dialog->cx = static_cast<std::int16_t>(r.Read(2));
  dialog->cy = static_cast<std::int16_t>(r.Read(2));
  dialog->menu = r.Id();
  dialog->windowClass = r.Id();
  dialog->title = r.String();
  if (dialog->style & kDsSetFont) {
    dialog->pointSize = static_cast<int>(r.Read(2));
    dialog->weight = static_cast<int>(r.Read(2));
    dialog->italic = static_cast<int>(r.Read(1));
    dialog->charset = static_cast<int>(r.Read(1));
    dialog->typeface = r.String();
  }
  for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
    r.AlignTo4();
    DialogControl control;
    r.Read(4);  // help id
    control.exStyle = r.Read(4);
    control.style = r.Read(4);
    control.x = static_cast<std::int16_t>(r.Read(2));
    control.y = static_cast<std::int16_t>(r.Read(2));
    control.cx = static_cast<std::int16_t>(r.Read(2));
    control.cy = static_cast<std::int16_t>(r.Read(2));
    control.id = r.Read(4);
    control.windowClass = r.Id();
    control.title = r.Id();
    const std::uint32_t extra = r.Read(2);
    r.Seek(r.offset() + extra);
    dialog->controls.push_back(control);
  }
  return r.ok();
}

// A menu bar template (the classic MENU format) without pop-ups.
inline bool ReadMenu(const std::vector<std::uint8_t>& data, std::vector<MenuItem>* items) {
  constexpr std::uint32_t kPopup = 0x10;
  constexpr std::uint32_t kEnd = 0x80;
  ByteReader r(data.data(), data.size());
  if (r.Read(2) != 0) return false;  // version
  r.Seek(4 + r.Read(2));
  while (r.ok()) {
    MenuItem item;
    item.type = r.Read(2);
    if (item.type & kPopup) return false;
    item.id = r.Read(2);
    item.text = r.String();
    if (!r.ok()) return false;
    items->push_back(item);
    if (item.type & kEnd) break;
  }
  return r.ok();
}

// The program's compiled resources for one test suite: the .res file named
// by FWU_RESOURCE_FILE, or one compiled into a temporary folder with the
// build's own script (ui/res/build-resources.sh) and this build's generated
// product files.
class CompiledResources {
 public:
  CompiledResources() = default;
  CompiledResources(const CompiledResources&) = delete;
  CompiledResources& operator=(const CompiledResources&) = delete;
  ~CompiledResources() {
    if (workDir_.empty()) return;
    const std::string command = "rm -rf '" + workDir_ + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "left %s\n", workDir_.c_str());
  }

  // Empty when the file was read; otherwise the reason the tests skip.
  std::string Load() {
    const char* given = std::getenv("FWU_RESOURCE_FILE");
    std::string path;
    if (given != nullptr && *given != '\0') {
      path = given;
    } else {
      if (!ToolExists("i686-w64-mingw32-windres") || !ToolExists("iconv") ||
          !ToolExists("perl")) {
        return "the resource compiler (i686-w64-mingw32-windres), iconv or perl is missing";
      }
      char work[] = "/tmp/fwu-res-XXXXXX";
      if (mkdtemp(work) == nullptr) return "no temporary folder";
      workDir_ = work;
      path = workDir_ + "/qk4410upd.res";
      const std::string command = "sh '" + RepositoryRoot() +
                                  "/ui/res/build-resources.sh' i686-w64-mingw32-windres '" +
                                  FWU_GENERATED_DIR "' '" + workDir_ + "' '" + path + "' res";
      buildStatus = std::system(command.c_str());
    }
    std::ifstream in(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return std::string();
  }

  // The checkout this header lies in: <root>/tests/ui/ResFile.h.
  static std::string RepositoryRoot() {
    std::string here = __FILE__;
    for (int i = 0; i < 3; ++i) here = here.substr(0, here.find_last_of('/'));
    return here;
  }

  int buildStatus = 0;  // of the resource compiler run, 0 when none was needed
  std::vector<std::uint8_t> file;

 private:
  static bool ToolExists(const char* name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  std::string workDir_;
};

}  // namespace fwu::test

