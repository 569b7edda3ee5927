// Operations on the stored firmware package: reading the parallel arrays of
// the stored layout, finding an entry by its tag, turning a stored image into
// the send image and checking the send image against the class checksums.
// Building and verifying are single passes over the image and use no memory
// beyond the caller's send-image buffer.
#include "update/FirmwarePackage.h"

#include <cstring>
#include <utility>

namespace fwu {

int packageIndex = 0;

namespace {

// The level bytes are padded so that the images and the words behind them
// start on a 4-byte boundary.
std::uint32_t LevelBytes(int entryCount) {
  return (static_cast<std::uint32_t>(entryCount) + 3u) & ~3u;
}

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void StoreLe64(std::uint8_t* to, std::uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  std::memcpy(to, &word, sizeof word);
}

// A span of 16 x 13 bytes: every position in it keeps its class modulo 13 from
// one span to the next, so the sums can be gathered per position and folded
// into the 13 classes once at the end.
constexpr std::uint32_t kSpan = 16u * kChecksumClasses;
// The positions of a span are summed one column of 16 at a time: the 16
// lanes of a column stay in registers, where the 208 of a whole span would
// spill to memory on every add.
constexpr std::uint32_t kColumn = 16;
static_assert(kSpan % kColumn == 0, "whole columns per span");

// The send image is built a run of 48 groups at a time. For each eight send
// positions of a group, the eight stored bytes they pick are gathered into
// one little-endian word, for every group of the run in turn. 48 groups
// measured fastest: the run's 12 KiB of stored and 12 KiB of send image stay
// in the first-level cache while the 32 steps over the positions pass over
// them. The table is a compile-time constant, so each step's eight offsets
// are immediates in its loads. Bytes still only move within their group.
constexpr std::uint32_t kBuildRun = 48 * kGroupSize;
static_assert(kImageSize % kBuildRun == 0, "whole runs of groups");
constexpr std::uint32_t kWordsPerGroup = kGroupSize / 8;

template <std::uint32_t kWord>
void BuildWords(const std::uint8_t* image, std::uint8_t* send) {
  constexpr std::uint32_t i = kWord * 8;
  constexpr std::uint32_t o0 = kImageOrderTable[i], o1 = kImageOrderTable[i + 1],
                          o2 = kImageOrderTable[i + 2], o3 = kImageOrderTable[i + 3],
                          o4 = kImageOrderTable[i + 4], o5 = kImageOrderTable[i + 5],
                          o6 = kImageOrderTable[i + 6], o7 = kImageOrderTable[i + 7];
  for (std::uint32_t group = 0; group < kBuildRun; group += kGroupSize) {
    const std::uint8_t* from = image + group;
    const std::uint64_t word =
        std::uint64_t{from[o0]} | std::uint64_t{from[o1]} << 8 | std::uint64_t{from[o2]} << 16 |
        std::uint64_t{from[o3]} << 24 | std::uint64_t{from[o4]} << 32 |
        std::uint64_t{from[o5]} << 40 | std::uint64_t{from[o6]} << 48 |
        std::uint64_t{from[o7]} << 56;
    StoreLe64(send + group + i, word);
  }
}

template <std::uint32_t... kWords>
void BuildRun(const std::uint8_t* image, std::uint8_t* send,
              std::integer_sequence<std::uint32_t, kWords...>) {
  (BuildWords<kWords>(image, send), ...);
}

}  // namespace

std::int8_t FirmwarePackage::Level(int entry) const {
  return static_cast<std::int8_t>(stored_[entry]);
}

const std::uint8_t* FirmwarePackage::Image(int entry) const {
  return stored_ + LevelBytes(entryCount_) + static_cast<std::uint32_t>(entry) * kImageSize;
}

std::uint32_t FirmwarePackage::Checksum(int entry, int word) const {
  const std::uint32_t tables =
      LevelBytes(entryCount_) + static_cast<std::uint32_t>(entryCount_) * kImageSize;
  return ReadLe32(stored_ + tables + static_cast<std::uint32_t>(entry) * 4u * kChecksumWords +
                  4u * static_cast<std::uint32_t>(word));
}

std::int32_t FirmwarePackage::BlockCount(int entry) const {
  const std::uint32_t counts = LevelBytes(entryCount_) +
                               static_cast<std::uint32_t>(entryCount_) *
                                   (kImageSize + 4u * kChecksumWords);
  return static_cast<std::int32_t>(ReadLe32(stored_ + counts + 4u * static_cast<std::uint32_t>(entry)));
}

int FirmwarePackage::FindPackage(const char* tag) const {
  if (tag == nullptr) return kNoPackage;
  for (int entry = 0; entry < entryCount_; ++entry) {
    if (std::strcmp(tags_[entry], tag) == 0) return entry;
  }
  return kNoPackage;
}

void FirmwarePackage::BuildSendImage(int entry, std::uint8_t* send) const {
  const std::uint8_t* image = Image(entry);
  for (std::uint32_t run = 0; run < kImageSize; run += kBuildRun) {
    BuildRun(image + run, send + run, std::make_integer_sequence<std::uint32_t, kWordsPerGroup>{});
  }
}

bool FirmwarePackage::VerifySendImage(int entry, const std::uint8_t* send) const {
  // Per-position sums over spans of 208 bytes; a 16-bit lane holds the bytes
  // of up to 257 spans, so the lanes are emptied into 32-bit sums before that.
  constexpr std::uint32_t kSpansPerRound = 257;
  const std::uint32_t wholeSpans = kImageSize - kImageSize % kSpan;
  std::uint32_t perPosition[kSpan] = {};
  for (std::uint32_t column = 0; column < kSpan; column += kColumn) {
    for (std::uint32_t offset = 0; offset < wholeSpans;) {
      std::uint16_t lanes[kColumn] = {};
      std::uint32_t end = offset + kSpansPerRound * kSpan;
      if (end > wholeSpans) end = wholeSpans;
      for (; offset < end; offset += kSpan) {
        const std::uint8_t* bytes = send + offset + column;
        for (std::uint32_t k = 0; k < kColumn; ++k) {
          lanes[k] = static_cast<std::uint16_t>(lanes[k] + bytes[k]);
        }
      }
      for (std::uint32_t k = 0; k < kColumn; ++k) perPosition[column + k] += lanes[k];
    }
  }
  for (std::uint32_t k = 0; wholeSpans + k < kImageSize; ++k) perPosition[k] += send[wholeSpans + k];

  std::uint32_t sums[kChecksumClasses] = {};
  std::uint32_t sumClass = 0;
  for (std::uint32_t k = 0; k < kSpan; ++k) {
    sums[sumClass] += perPosition[k];
    if (++sumClass == kChecksumClasses) sumClass = 0;
  }
  for (int word = 0; word < kChecksumClasses; ++word) {
    if (sums[word] != Checksum(entry, word)) return false;
  }
  return true;
}

}  // namespace fwu
