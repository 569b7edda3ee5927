// The package generator's work: input checks, the stored layout, the generated
// source and its reader, the consistency check and the placeholder image.
// The order table is the program's own (update/ImageOrderTable.h), and the
// consistency check recomputes everything from the firmware bytes instead of
// trusting the words it finds.
#include "tools/pkggen/Pkggen.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>

#include "firmware/CarriedIdentity.h"
#include "firmware/FirmwareRecord.h"
#include "update/FirmwarePackage.h"

namespace fwu::pkggen {

namespace {

// Fixed, so that every build of the placeholder yields the same bytes.
constexpr std::uint32_t kPlaceholderSeed = 0x4B343431u;
// A generated source of a sane package is a few megabytes at most.
constexpr std::streamoff kMaxSourceSize = 64ll << 20;
constexpr int kMaxEntries = 255;
constexpr int kValuesPerLine = 24;

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%Xh", static_cast<unsigned>(value));
  return text;
}

void PutLe32(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
  p[2] = static_cast<std::uint8_t>(value >> 16);
  p[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t LevelBytes(std::size_t entryCount) {
  return (static_cast<std::uint32_t>(entryCount) + 3u) & ~3u;
}

// The class sums of an image as the drive receives it, written out as the
// definition reads: byte j goes to class j mod 13.
void ClassSums(const std::uint8_t* firmware, std::uint32_t sums[kChecksumClasses]) {
  for (int k = 0; k < kChecksumClasses; ++k) sums[k] = 0;
  for (std::uint32_t j = 0; j < kImageSize; ++j) sums[j % kChecksumClasses] += firmware[j];
}

bool Printable(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Identity texts are short and printable; the quote marks make the shape of a
// wrong one visible in a message.
std::string Quoted(const std::string& text) {
  std::string shown = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c <= 0x7E) {
      shown += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    }
  }
  return shown + "\"";
}

// Reads a whole file, refusing one larger than limit without reading it.
bool ReadFile(const std::string& path, std::streamoff limit, std::vector<std::uint8_t>* bytes,
              std::string* why) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    *why = path + ": cannot be opened";
    return false;
  }
  const std::streamoff size = in.tellg();
  if (size < 0) {
    *why = path + ": cannot be read";
    return false;
  }
  if (size > limit) {
    *why = path + ": is " + std::to_string(size) + " bytes, larger than any input of this tool";
    return false;
  }
  bytes->resize(static_cast<std::size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes->data()), size)) {
    *why = path + ": cannot be read";
    return false;
  }
  return true;
}

// Writes beside the target and renames, so that a failed run never leaves a
// half-written output that the build would take as up to date.
bool WriteFile(const std::string& path, const void* data, std::size_t size, std::string* why) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size)) ||
        !out.flush()) {
      *why = partial + ": cannot be written";
      std::remove(partial.c_str());
      return false;
    }
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    *why = path + ": cannot be replaced";
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

// A small cursor over the generated source; it accepts exactly the shapes
// WriteSource produces, with any white space between the tokens.
class SourceReader {
 public:
  explicit SourceReader(const std::string& text) : text_(text) {}

  // Moves behind the next occurrence of marker.
  bool Find(const std::string& marker) {
    const std::size_t at = text_.find(marker, pos_);
    if (at == std::string::npos) return false;
    pos_ = at + marker.size();
    return true;
  }
  bool Expect(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Peek(char c) {
    SkipSpace();
    return pos_ < text_.size() && text_[pos_] == c;
  }
  // A decimal number up to max.
  bool Number(std::uint64_t max, std::uint64_t* value) {
    SkipSpace();
    std::uint64_t result = 0;
    std::size_t digits = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      result = result * 10 + static_cast<std::uint64_t>(text_[pos_] - '0');
      if (result > max) return false;
      ++pos_;
      ++digits;
    }
    if (digits == 0) return false;
    *value = result;
    return true;
  }
  // "{v, v, ..., }": byte values, appended to bytes.
  bool ByteList(std::vector<std::uint8_t>* bytes) {
    if (!Expect('{')) return false;
    while (!Peek('}')) {
      std::uint64_t value = 0;
      if (!Number(255, &value)) return false;
      bytes->push_back(static_cast<std::uint8_t>(value));
      if (!Expect(',') && !Peek('}')) return false;
    }
    return Expect('}');
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  const std::string& text_;
  std::size_t pos_ = 0;
};

// A zero-terminated text written as byte values.
bool ReadText(SourceReader& reader, const std::string& name, std::string* text) {
  std::vector<std::uint8_t> bytes;
  if (!reader.Find("const char " + name + "[] =") || !reader.ByteList(&bytes) || bytes.empty() ||
      bytes.back() != 0) {
    return false;
  }
  bytes.pop_back();
  text->assign(bytes.begin(), bytes.end());
  return text->find('\0') == std::string::npos;
}

void AppendText(std::ostringstream& source, const std::string& name, const std::string& text) {
  source << "const char " << name << "[] = {";
  for (unsigned char c : text) source << static_cast<unsigned>(c) << ", ";
  // The identity texts are printable and quote-free only after the checks;
  // the comment is for the reader, the bytes are what counts.
  source << "0};  // " << Quoted(text) << "\n";
}

const char kUsage[] =
    "usage:\n"
    "  pkggen --placeholder IMAGE REVISION TAG LEVEL\n"
    "      write the placeholder firmware image carrying that identity\n"
    "  pkggen --out SOURCE --entry IMAGE TAG VERSION LEVEL BLOCKS [--entry ...]\n"
    "      write the package source, one entry per --entry, in that order\n"
    "  pkggen --check SOURCE [--firmware IMAGE]...\n"
    "      check a generated package source, and that it carries this build's\n"
    "      identity (firmware/CarriedIdentity.h); each --firmware names the\n"
    "      image the next entry must carry\n"
    "IMAGE: exactly 196608 (30000h) bytes, in the order the drive receives them.\n"
    "LEVEL: -128 to 255, decimal, 0x20 or 20h. BLOCKS: 0 to 6.\n";

int Usage(std::ostream& err, const std::string& why) {
  err << "pkggen: " << why << "\n" << kUsage;
  return 2;
}

int Refuse(std::ostream& err, const std::string& why) {
  err << "pkggen: " << why << "\n";
  return 1;
}

// A firmware image is taken only at its exact size; the size is looked at
// before anything is read.
bool ReadFirmware(const std::string& path, std::vector<std::uint8_t>* image, std::string* why) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    *why = path + ": cannot be opened";
    return false;
  }
  const std::streamoff size = in.tellg();
  const std::string sizeProblem = CheckFirmwareSize(size < 0 ? 0 : static_cast<std::size_t>(size));
  if (!sizeProblem.empty()) {
    *why = path + ": " + sizeProblem;
    return false;
  }
  image->resize(kImageSize);
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(image->data()), kImageSize)) {
    *why = path + ": cannot be read";
    return false;
  }
  return true;
}

bool ParseBlockCount(const std::string& text, std::int32_t* blockCount, std::string* why) {
  long long value = 0;
  bool parsed = !text.empty();
  for (char c : text) {
    parsed = parsed && std::isdigit(static_cast<unsigned char>(c));
    // Anything this large is refused below; stop before the value could overflow.
    if (parsed && value <= 1000) value = value * 10 + (c - '0');
  }
  if (!parsed) {
    *why = "block count " + Quoted(text) + " is not a number";
    return false;
  }
  *why = CheckBlockCount(value);
  *blockCount = static_cast<std::int32_t>(value);
  return why->empty();
}

int RunPlaceholder(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 5) return Usage(err, "--placeholder takes IMAGE REVISION TAG LEVEL");
  std::string why = CheckVersion(args[2]);
  if (!why.empty()) return Refuse(err, "revision: " + why);
  why = CheckTag(args[3]);
  if (!why.empty()) return Refuse(err, why);
  std::int8_t level = 0;
  if (!ParseLevel(args[4], &level, &why)) return Refuse(err, why);
  const std::vector<std::uint8_t> image = MakePlaceholder(args[2], args[3], level);
  if (!WriteFile(args[1], image.data(), image.size(), &why)) return Refuse(err, why);
  out << "pkggen: placeholder firmware " << args[2] << " written to " << args[1] << "\n";
  return 0;
}

int RunGenerate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string outPath;
  std::vector<EntrySpec> entries;
  for (std::size_t i = 0; i < args.size();) {
    if (args[i] == "--out" && i + 1 < args.size() && outPath.empty()) {
      outPath = args[i + 1];
      i += 2;
    } else if (args[i] == "--entry" && i + 5 < args.size()) {
      EntrySpec entry;
      std::string why;
      if (!ReadFirmware(args[i + 1], &entry.firmware, &why)) return Refuse(err, why);
      entry.tag = args[i + 2];
      entry.version = args[i + 3];
      why = CheckTag(entry.tag);
      if (why.empty()) why = CheckVersion(entry.version);
      if (why.empty()) ParseLevel(args[i + 4], &entry.level, &why);
      if (why.empty()) ParseBlockCount(args[i + 5], &entry.blockCount, &why);
      if (!why.empty()) return Refuse(err, "entry " + std::to_string(entries.size()) + ": " + why);
      for (const EntrySpec& earlier : entries) {
        if (earlier.tag == entry.tag) {
          return Refuse(err, "tag " + Quoted(entry.tag) +
                                 " is given twice; the second entry could never be selected");
        }
      }
      entries.push_back(std::move(entry));
      i += 6;
    } else {
      return Usage(err, "unexpected argument " + Quoted(args[i]));
    }
  }
  if (outPath.empty()) return Usage(err, "--out SOURCE is missing");
  if (entries.empty()) return Usage(err, "at least one --entry is needed");
  if (entries.size() > static_cast<std::size_t>(kMaxEntries)) {
    return Refuse(err, "more than " + std::to_string(kMaxEntries) + " entries");
  }

  std::vector<std::string> tags;
  std::vector<std::string> versions;
  for (const EntrySpec& entry : entries) {
    tags.push_back(entry.tag);
    versions.push_back(entry.version);
  }
  const std::string source = WriteSource(StoreEntries(entries), tags, versions);
  std::string why;
  if (!WriteFile(outPath, source.data(), source.size(), &why)) return Refuse(err, why);
  out << "pkggen: package of " << entries.size() << " entr" << (entries.size() == 1 ? "y" : "ies")
      << " written to " << outPath << "\n";
  return 0;
}

int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) return Usage(err, "--check takes SOURCE");
  std::vector<std::vector<std::uint8_t>> firmware;
  for (std::size_t i = 2; i < args.size(); i += 2) {
    if (args[i] != "--firmware" || i + 1 >= args.size()) {
      return Usage(err, "unexpected argument " + Quoted(args[i]));
    }
    std::vector<std::uint8_t> image;
    std::string why;
    if (!ReadFirmware(args[i + 1], &image, &why)) return Refuse(err, why);
    firmware.push_back(std::move(image));
  }

  std::vector<std::uint8_t> bytes;
  std::string why;
  if (!ReadFile(args[1], kMaxSourceSize, &bytes, &why)) return Refuse(err, why);
  ParsedPackage package;
  if (!ParseSource(std::string(bytes.begin(), bytes.end()), &package, &why)) {
    return Refuse(err, args[1] + ": " + why);
  }
  std::vector<std::string> problems;
  const bool consistent = CheckPackage(package, firmware, &problems);
  if (!CheckCarriedIdentity(package, &problems) || !consistent) {
    for (const std::string& problem : problems) err << "pkggen: " << args[1] << ": " << problem << "\n";
    return 1;
  }
  out << "pkggen: " << args[1] << ": consistent, " << package.entryCount << " entr"
      << (package.entryCount == 1 ? "y" : "ies") << ", tag " << Quoted(package.tags[0])
      << " version " << Quoted(package.versions[0]) << " as this build carries\n";
  return 0;
}

}  // namespace

std::string CheckFirmwareSize(std::size_t size) {
  if (size == kImageSize) return "";
  return "the image is " + std::to_string(size) + " bytes; a firmware image is exactly " +
         std::to_string(kImageSize) + " (" + Hex(kImageSize) + ") bytes";
}

std::string CheckTag(const std::string& tag) {
  if (tag.size() != 2) return "tag " + Quoted(tag) + " is not 2 characters";
  if (!Printable(tag)) return "tag " + Quoted(tag) + " has a character that is not printable";
  return "";
}

std::string CheckVersion(const std::string& version) {
  if (version.size() != 4) return "version " + Quoted(version) + " is not 4 characters";
  if (!Printable(version)) {
    return "version " + Quoted(version) + " has a character that is not printable";
  }
  if (!std::isdigit(static_cast<unsigned char>(version[2])) ||
      !std::isdigit(static_cast<unsigned char>(version[3]))) {
    return "version " + Quoted(version) + " does not end in a two-digit number";
  }
  return "";
}

std::string CheckBlockCount(long long blockCount) {
  if (blockCount >= 0 && blockCount <= kMaxBlockCount) return "";
  return "block count " + std::to_string(blockCount) + " is outside 0 to " +
         std::to_string(kMaxBlockCount) + " (the image holds " + std::to_string(kMaxBlockCount) +
         " blocks of " + Hex(kBlockSize) + " bytes)";
}

bool ParseLevel(const std::string& text, std::int8_t* level, std::string* why) {
  std::string digits = text;
  int base = 10;
  bool negative = false;
  if (!digits.empty() && digits[0] == '-') {
    negative = true;
    digits.erase(0, 1);
  }
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.erase(0, 2);
  } else if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) {
    base = 16;
    digits.pop_back();
  }
  long value = 0;
  bool parsed = !digits.empty() && digits.size() <= 4;
  for (char c : digits) {
    if (!parsed) break;
    const unsigned char u = static_cast<unsigned char>(c);
    int digit = -1;
    if (std::isdigit(u)) digit = c - '0';
    if (base == 16 && std::isxdigit(u) && !std::isdigit(u)) digit = std::tolower(u) - 'a' + 10;
    parsed = digit >= 0;
    value = value * base + digit;
  }
  if (negative) value = -value;
  if (!parsed || value < -128 || value > 255) {
    *why = "level " + Quoted(text) + " is not a byte value from -128 to 255";
    return false;
  }
  *level = static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF));
  return true;
}

std::vector<std::uint8_t> StoreEntries(const std::vector<EntrySpec>& entries) {
  const std::size_t n = entries.size();
  std::vector<std::uint8_t> stored(StoredPackageSize(static_cast<int>(n)), 0);
  const std::uint32_t images = LevelBytes(n);
  const std::uint32_t tables = images + static_cast<std::uint32_t>(n) * kImageSize;
  const std::uint32_t counts = tables + static_cast<std::uint32_t>(n) * 4u * kChecksumWords;
  for (std::size_t e = 0; e < n; ++e) {
    const EntrySpec& entry = entries[e];
    stored[e] = static_cast<std::uint8_t>(entry.level);
    std::uint8_t* image = stored.data() + images + e * kImageSize;
    for (std::uint32_t group = 0; group < kImageSize; group += kGroupSize) {
      for (std::uint32_t i = 0; i < kGroupSize; ++i) {
        image[group + kImageOrderTable[i]] = entry.firmware[group + i];
      }
    }
    std::uint32_t sums[kChecksumClasses];
    ClassSums(entry.firmware.data(), sums);
    std::uint8_t* table = stored.data() + tables + e * 4u * kChecksumWords;
    for (int k = 0; k < kChecksumClasses; ++k) PutLe32(table + 4 * k, sums[k]);
    PutLe32(stored.data() + counts + 4 * e, static_cast<std::uint32_t>(entry.blockCount));
  }
  return stored;
}

std::string WriteSource(const std::vector<std::uint8_t>& stored,
                        const std::vector<std::string>& tags,
                        const std::vector<std::string>& versions) {
  std::ostringstream source;
  source << "// The carried firmware package, written by tools/pkggen in the stored layout\n"
            "// (level bytes, images in stored order, checksum tables, block counts) with\n"
            "// the tag and version tables. Generated at build time; do not edit.\n"
            "#include \"update/CarriedPackageData.h\"\n\n"
            "namespace fwu::carried {\n\n"
         << "const std::uint8_t kStored[" << stored.size() << "] = {\n";
  for (std::size_t i = 0; i < stored.size(); ++i) {
    source << static_cast<unsigned>(stored[i]) << ',';
    source << ((i + 1) % kValuesPerLine == 0 || i + 1 == stored.size() ? '\n' : ' ');
  }
  source << "};\n"
         << "const std::uint32_t kStoredSize = " << stored.size() << ";\n"
         << "const int kEntryCount = " << tags.size() << ";\n\n"
         << "namespace {\n";
  for (std::size_t e = 0; e < tags.size(); ++e) {
    AppendText(source, "kTag" + std::to_string(e), tags[e]);
    AppendText(source, "kVersion" + std::to_string(e), versions[e]);
  }
  source << "}  // namespace\n\n"
         << "const char* const kTags[] = {";
  for (std::size_t e = 0; e < tags.size(); ++e) source << "kTag" << e << ", ";
  source << "};\n"
         << "const char* const kVersions[] = {";
  for (std::size_t e = 0; e < versions.size(); ++e) source << "kVersion" << e << ", ";
  source << "};\n\n"
         << "}  // namespace fwu::carried\n";
  return source.str();
}

bool ParseSource(const std::string& text, ParsedPackage* package, std::string* why) {
  SourceReader reader(text);
  std::uint64_t arraySize = 0;
  if (!reader.Find("const std::uint8_t kStored[") || !reader.Number(kMaxSourceSize, &arraySize) ||
      !reader.Expect(']') || !reader.Expect('=') || !reader.ByteList(&package->stored)) {
    *why = "no readable kStored array";
    return false;
  }
  if (package->stored.size() != arraySize) {
    *why = "kStored is declared with " + std::to_string(arraySize) + " bytes but holds " +
           std::to_string(package->stored.size());
    return false;
  }
  std::uint64_t value = 0;
  if (!reader.Find("const std::uint32_t kStoredSize =") || !reader.Number(0xFFFFFFFFu, &value)) {
    *why = "no readable kStoredSize";
    return false;
  }
  package->declaredSize = static_cast<std::uint32_t>(value);
  if (!reader.Find("const int kEntryCount =") || !reader.Number(kMaxEntries, &value)) {
    *why = "no readable kEntryCount from 0 to " + std::to_string(kMaxEntries);
    return false;
  }
  package->entryCount = static_cast<int>(value);
  for (int e = 0; e < package->entryCount; ++e) {
    std::string tag;
    std::string version;
    if (!ReadText(reader, "kTag" + std::to_string(e), &tag) ||
        !ReadText(reader, "kVersion" + std::to_string(e), &version)) {
      *why = "no readable tag and version of entry " + std::to_string(e);
      return false;
    }
    package->tags.push_back(tag);
    package->versions.push_back(version);
  }
  return true;
}

bool CheckPackage(const ParsedPackage& package,
                  const std::vector<std::vector<std::uint8_t>>& firmware,
                  std::vector<std::string>* problems) {
  const std::size_t before = problems->size();
  const int n = package.entryCount;
  if (n < 1 || n > kMaxEntries) {
    problems->push_back("the package has " + std::to_string(n) + " entries");
    return false;
  }
  if (package.stored.size() != StoredPackageSize(n)) {
    problems->push_back("the stored bytes are " + std::to_string(package.stored.size()) +
                        " long; " + std::to_string(n) + " entries take " +
                        std::to_string(StoredPackageSize(n)));
    return false;
  }
  if (package.declaredSize != package.stored.size()) {
    problems->push_back("kStoredSize says " + std::to_string(package.declaredSize) + " bytes");
  }
  for (std::uint32_t pad = static_cast<std::uint32_t>(n); pad < LevelBytes(n); ++pad) {
    if (package.stored[pad] != 0) {
      problems->push_back("padding byte " + std::to_string(pad) + " is not zero");
    }
  }
  if (firmware.size() > static_cast<std::size_t>(n)) {
    problems->push_back(std::to_string(firmware.size()) + " firmware images given for " +
                        std::to_string(n) + " entries");
  }

  std::vector<const char*> tags;
  std::vector<const char*> versions;
  for (int e = 0; e < n; ++e) {
    tags.push_back(package.tags[e].c_str());
    versions.push_back(package.versions[e].c_str());
  }
  const FirmwarePackage view(package.stored.data(), n, tags.data(), versions.data());
  std::vector<std::uint8_t> send(kSendImageSize, 0);
  for (int e = 0; e < n; ++e) {
    const std::string name = "entry " + std::to_string(e) + ": ";
    std::string why = CheckTag(package.tags[e]);
    if (!why.empty()) problems->push_back(name + why);
    why = CheckVersion(package.versions[e]);
    if (!why.empty()) problems->push_back(name + why);
    if (view.FindPackage(tags[e]) != e) {
      problems->push_back(name + "tag " + Quoted(package.tags[e]) +
                          " is carried by an earlier entry too; this one is never selected");
    }
    why = CheckBlockCount(view.BlockCount(e));
    if (!why.empty()) problems->push_back(name + why);

    const std::uint8_t* image = view.Image(e);
    for (std::uint32_t group = 0; group < kImageSize; group += kGroupSize) {
      for (std::uint32_t i = 0; i < kGroupSize; ++i) {
        send[group + i] = image[group + kImageOrderTable[i]];
      }
    }
    std::uint32_t sums[kChecksumClasses];
    ClassSums(send.data(), sums);
    bool sumsMatch = true;
    for (int k = 0; k < kChecksumClasses; ++k) {
      if (sums[k] != view.Checksum(e, k)) {
        sumsMatch = false;
        problems->push_back(name + "checksum word " + std::to_string(k) + " is " +
                            Hex(view.Checksum(e, k)) + "; the image gives " + Hex(sums[k]));
      }
    }
    // The program's own verification must agree with the recomputation.
    if (view.VerifySendImage(e, send.data()) != sumsMatch) {
      problems->push_back(name + "the program's verification disagrees with the recomputed sums");
    }
    if (static_cast<std::size_t>(e) < firmware.size()) {
      for (std::uint32_t j = 0; j < kImageSize; ++j) {
        if (send[j] != firmware[e][j]) {
          problems->push_back(name + "the image differs from the given firmware at offset " +
                              Hex(j));
          break;
        }
      }
    }
  }
  return problems->size() == before;
}

bool CheckCarriedIdentity(const ParsedPackage& package, std::vector<std::string>* problems) {
  const std::size_t before = problems->size();
  if (package.entryCount != 1 || package.tags.size() != 1 || package.versions.size() != 1) {
    problems->push_back("the package has " + std::to_string(package.entryCount) +
                        " entries; this build carries exactly 1");
    return false;
  }
  if (package.stored.size() != StoredPackageSize(1) || package.declaredSize != StoredPackageSize(1)) {
    problems->push_back("the stored package is " + std::to_string(package.stored.size()) +
                        " bytes (kStoredSize " + std::to_string(package.declaredSize) +
                        "); this build's is " + std::to_string(StoredPackageSize(1)));
    return false;
  }
  const char* const tags[] = {package.tags[0].c_str()};
  const char* const versions[] = {package.versions[0].c_str()};
  const FirmwarePackage view(package.stored.data(), 1, tags, versions);
  if (package.tags[0] != firmware::kCarriedTag) {
    problems->push_back("tag " + Quoted(package.tags[0]) + "; this build carries " +
                        Quoted(firmware::kCarriedTag));
  }
  if (package.versions[0] != firmware::kCarriedVersion) {
    problems->push_back("version " + Quoted(package.versions[0]) + "; this build carries " +
                        Quoted(firmware::kCarriedVersion));
  }
  if (view.Level(0) != firmware::kCarriedLevel) {
    problems->push_back("level " + Hex(static_cast<std::uint8_t>(view.Level(0))) +
                        "; this build carries " +
                        Hex(static_cast<std::uint8_t>(firmware::kCarriedLevel)));
  }
  if (view.BlockCount(0) != firmware::kCarriedBlockCount) {
    problems->push_back("block count " + std::to_string(view.BlockCount(0)) +
                        "; this build carries " + std::to_string(firmware::kCarriedBlockCount));
  }
  return problems->size() == before;
}

std::vector<std::uint8_t> MakePlaceholder(const std::string& revision, const std::string& tag,
                                          std::int8_t level) {
  std::vector<std::uint8_t> image(kImageSize);
  std::uint32_t state = kPlaceholderSeed;
  for (std::uint8_t& byte : image) {
    // xorshift32: fixed, portable, good enough to look like code.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  firmware::FirmwareIdentity identity;
  for (int i = 0; i < 4; ++i) identity.revision[i] = revision[i];
  identity.tag[0] = tag[0];
  identity.tag[1] = tag[1];
  identity.level = static_cast<std::uint8_t>(level);
  // The image is larger than the record's end, so the write cannot fail.
  (void)firmware::WriteFirmwareIdentity(image.data(), kImageSize, identity);
  return image;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err, "nothing to do");
  if (args[0] == "--help") {
    out << kUsage;
    return 0;
  }
  if (args[0] == "--placeholder") return RunPlaceholder(args, out, err);
  if (args[0] == "--check") return RunCheck(args, out, err);
  if (args[0] == "--out" || args[0] == "--entry") return RunGenerate(args, out, err);
  return Usage(err, "unknown command " + Quoted(args[0]));
}

}  // namespace fwu::pkggen
