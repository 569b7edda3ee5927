// The firmware package generator, a host tool run by the build. It makes the
// placeholder firmware image, turns firmware images and their identities into
// the stored package layout written as a C++ source, and checks an existing
// generated source for consistency before a release. main.cpp only forwards
// the command line to Run(); the tests call the pieces directly.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace fwu::pkggen {

// One package entry as the maintainer gives it.
struct EntrySpec {
  std::vector<std::uint8_t> firmware;  // as the drive receives it: kImageSize bytes
  std::string tag;
  std::string version;
  std::int8_t level = 0;
  std::int32_t blockCount = 0;
};

// A package read back from a generated source.
struct ParsedPackage {
  std::vector<std::uint8_t> stored;
  std::uint32_t declaredSize = 0;  // the kStoredSize constant
  int entryCount = 0;
  std::vector<std::string> tags;
  std::vector<std::string> versions;
};

// Input checks: an empty text when the value is acceptable, otherwise why not.
std::string CheckFirmwareSize(std::size_t size);
std::string CheckTag(const std::string& tag);
std::string CheckVersion(const std::string& version);
std::string CheckBlockCount(long long blockCount);
// Accepts decimal, 0x-prefixed hexadecimal or hexadecimal with an h suffix,
// from -128 to 255 (values from 80h up are the negative levels).
bool ParseLevel(const std::string& text, std::int8_t* level, std::string* why);

// The stored layout: level bytes padded to a multiple of 4, the images in
// stored order, the checksum tables (class sums in words 0-12, 0 in words
// 13-15), the block counts. The entries must have passed the checks above.
std::vector<std::uint8_t> StoreEntries(const std::vector<EntrySpec>& entries);

// The generated C++ source holding the stored bytes and the tag and version
// tables (declared in update/CarriedPackageData.h).
std::string WriteSource(const std::vector<std::uint8_t>& stored,
                        const std::vector<std::string>& tags,
                        const std::vector<std::string>& versions);

// Reads a source written by WriteSource. False, with the reason, when the text
// is not in that form.
bool ParseSource(const std::string& text, ParsedPackage* package, std::string* why);

// Consistency of a package: layout, padding, identities, block counts, and the
// class sums of every entry's send image against its checksum words 0-12.
// firmware, when not empty, holds the images the entries must carry, entry by
// entry. Every problem found is appended to problems; true when there is none.
bool CheckPackage(const ParsedPackage& package,
                  const std::vector<std::vector<std::uint8_t>>& firmware,
                  std::vector<std::string>* problems);

// This build's identity (firmware/CarriedIdentity.h): exactly one entry, with
// that tag, version, level and block count, in a stored package of exactly
// the size one entry takes. Every difference is appended to problems; true
// when there is none. The release check runs it after CheckPackage.
bool CheckCarriedIdentity(const ParsedPackage& package, std::vector<std::string>* problems);

// The placeholder firmware image: pseudo-random bytes from a fixed seed with
// the identity record of firmware/FirmwareRecord.h (with its CRC) at its offset. The identity
// values must have passed the checks above (revision as a version).
std::vector<std::uint8_t> MakePlaceholder(const std::string& revision, const std::string& tag,
                                          std::int8_t level);

// The whole tool: returns the exit code (0 done, 1 refused or inconsistent,
// 2 wrong command line). Messages go to out and err.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fwu::pkggen
