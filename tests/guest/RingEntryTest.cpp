// The ring entry work of the Linux guest's test handler: the data area's
// pieces are bounded by the mapping and the buffer before any copy, copied
// in order, and a reply shorter than the area fills only its first pieces;
// the data direction the ring does not carry is inferred from the opcode.
#include "e2e/linux/handler/RingEntry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace fwu::guest {
namespace {

constexpr std::uint64_t kMapSize = 0x10000;

struct BoundsCase {
  const char* what;
  std::vector<QkPiece> pieces;
  std::uint32_t capacity;
  bool accepted;
  std::uint32_t total;
};

class PieceBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(PieceBounds, RefusesPiecesOutsideTheMappingOrTheBuffer) {
  const BoundsCase& c = GetParam();
  std::uint32_t total = 12345;
  const bool accepted = TotalLength(
      DataPieces{c.pieces.data(), static_cast<std::uint32_t>(c.pieces.size())}, kMapSize,
      c.capacity, &total);
  EXPECT_EQ(accepted, c.accepted) << c.what;
  if (c.accepted) {
    EXPECT_EQ(total, c.total) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PieceBounds,
    ::testing::Values(
        BoundsCase{"no data area", {}, 0x8008, true, 0},
        BoundsCase{"two pieces", {{0x1000, 0x1000}, {0x3000, 0x7008}}, 0x8008, true, 0x8008},
        BoundsCase{"a piece ending at the mapping's end", {{0xF000, 0x1000}}, 0x8008, true,
                   0x1000},
        BoundsCase{"a piece one byte past the end", {{0xF000, 0x1001}}, 0x8008, false, 0},
        BoundsCase{"an offset past the end", {{0x10001, 0}}, 0x8008, false, 0},
        BoundsCase{"a length that wraps the offset", {{0x1000, ~std::uint64_t{0}}}, 0x8008,
                   false, 0},
        BoundsCase{"more than the buffer holds", {{0x0, 0x8000}, {0x9000, 0x9}}, 0x8008, false,
                   0}),
    [](const ::testing::TestParamInfo<BoundsCase>& info) {
      return "Case" + std::to_string(info.index);
    });

TEST(PieceCopies, GatherAndScatterKeepThePiecesInOrder) {
  std::vector<std::uint8_t> map(64, 0);
  for (std::size_t i = 0; i < 8; ++i) map[40 + i] = static_cast<std::uint8_t>(0xA0 + i);
  for (std::size_t i = 0; i < 4; ++i) map[4 + i] = static_cast<std::uint8_t>(0xB0 + i);
  const QkPiece pieces[] = {{40, 8}, {4, 4}};
  const DataPieces data{pieces, 2};

  std::uint8_t gathered[12] = {};
  Gather(data, map.data(), gathered);
  const std::uint8_t expected[12] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,
                                     0xA6, 0xA7, 0xB0, 0xB1, 0xB2, 0xB3};
  EXPECT_EQ(std::vector<std::uint8_t>(gathered, gathered + 12),
            std::vector<std::uint8_t>(expected, expected + 12));

  // A 10-byte reply: the first piece whole, two bytes of the second, the
  // rest of the area untouched.
  std::vector<std::uint8_t> reply(10, 0x11);
  Scatter(data, reply.data(), 10, map.data());
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(map[40 + i], 0x11) << i;
  EXPECT_EQ(map[4], 0x11);
  EXPECT_EQ(map[5], 0x11);
  EXPECT_EQ(map[6], 0xB2);
  EXPECT_EQ(map[7], 0xB3);
}

TEST(DataDirection, FollowsTheOpcode) {
  struct Case {
    std::uint8_t opcode;
    bool out;
  };
  const Case cases[] = {{0x1D, true},  {0x3B, true},  {0x55, true},  {0x15, true},
                        {0x2A, true},  {0x1C, false}, {0x12, false}, {0x28, false},
                        {0x46, false}, {0x4A, false}, {0x00, false}, {0x1E, false}};
  for (const Case& c : cases) EXPECT_EQ(IsDataOut(c.opcode), c.out) << int{c.opcode};
}

TEST(CdbLength, FollowsTheGroupCode) {
  EXPECT_EQ(CdbLengthOf(0x12), 6);
  EXPECT_EQ(CdbLengthOf(0x28), 10);
  EXPECT_EQ(CdbLengthOf(0x46), 10);
  EXPECT_EQ(CdbLengthOf(0x88), 16);
  EXPECT_EQ(CdbLengthOf(0xA8), 12);
  EXPECT_EQ(CdbLengthOf(0xE0), 10);
}

}  // namespace
}  // namespace fwu::guest
