// Discovery of the optical drives over a sysfs fixture tree: which block
// devices count, the sg node of each, the identification and the transfer
// limit the queue files give.
#include <gtest/gtest.h>

#include "drive/linux/SgIoNodes.h"
#include "platform/linux/LinuxFileTreeApi.h"
#include "sim/SysfsFixture.h"

namespace fwu {
namespace {

// The three non-optical entries are each passed over for their name: "srx" starts like an optical
// drive but has no number after "sr". The drives are added as sr10 and then sr2, so neither the
// order of creation nor a sort by text would give the expected sr2 first.
TEST(SgIoNodes, FindsEveryOpticalDriveInNumberOrderAndPassesOverOtherBlockDevices) {
  sim::SysfsFixture tree;
  tree.AddBlock("sda");
  tree.AddBlock("loop0");
  tree.AddBlock("srx");
  sim::OpticalEntry second;
  second.name = "sr10";
  second.generic = "sg4";
  second.model = "DVD-ROM XY";
  second.behindUsbBridge = true;
  tree.AddOptical(second);
  sim::OpticalEntry first;
  first.name = "sr2";
  first.generic = "sg1";
  tree.AddOptical(first);
  LinuxFileTreeApi files;

  const std::vector<OpticalNode> nodes = FindOpticalNodes(files, tree.Roots());

  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].name, "sr2");
  EXPECT_EQ(nodes[0].blockPath, tree.Roots().dev + "/sr2");
  EXPECT_EQ(nodes[0].genericPath, tree.Roots().dev + "/sg1");
  EXPECT_EQ(nodes[0].vendor, "VANTRIX") << "sysfs pads the vendor with blanks";
  EXPECT_EQ(nodes[0].model, "OPTIC-RW QK-4410");
  EXPECT_EQ(nodes[0].revision, "1A12");
  EXPECT_EQ(nodes[1].name, "sr10") << "sr10 after sr2: by number, not by text";
  EXPECT_EQ(nodes[1].genericPath, tree.Roots().dev + "/sg4") << "a USB bridge reads the same";
  EXPECT_EQ(nodes[1].model, "DVD-ROM XY");
}

TEST(SgIoNodes, ADriveWithoutAnSgNodeIsFoundWithNoGenericPath) {
  sim::SysfsFixture tree;
  sim::OpticalEntry entry;
  // With no sg name the drive must still be returned, so that a caller can tell a drive it cannot
  // reach from no drive at all.
  entry.generic.clear();
  tree.AddOptical(entry);
  LinuxFileTreeApi files;
  const std::vector<OpticalNode> nodes = FindOpticalNodes(files, tree.Roots());
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_TRUE(nodes[0].genericPath.empty());
}

TEST(SgIoNodes, TransferLimitIsTheSmallerOfSectorsAndOnePageSegments) {
  struct Case {
    const char* name;
    std::uint32_t kilobytes;
    std::uint32_t segments;
    std::uint32_t limit;
    bool fromSysfs;
  };
  // The limit is the smaller of KiB * 1024 and segments * 4096, and a count of 0 takes no part.
  // The first row compares 1310720 with 1048576, the second 16384 with 1048576; 120 KiB alone
  // gives 122880 and 8 segments alone give 32768.
  const Case cases[] = {
      {"segments decide (the measured guest: 1280 KiB, 256 segments)", 1280, 256, 1048576, true},
      {"sectors decide", 16, 256, 16384, true},
      {"only sectors", 120, 0, 122880, true},
      {"only segments", 0, 8, 32768, true},
      {"no queue files: the default", 0, 0, kSgIoDefaultTransferLimit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SysfsFixture tree;
    sim::OpticalEntry entry;
    entry.maxHwSectorsKb = c.kilobytes;
    entry.maxSegments = c.segments;
    tree.AddOptical(entry);
    LinuxFileTreeApi files;
    const std::vector<OpticalNode> nodes = FindOpticalNodes(files, tree.Roots());
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].transferLimit, c.limit);
    EXPECT_EQ(nodes[0].limitFromSysfs, c.fromSysfs);
  }
}

TEST(SgIoNodes, AQueueFileThatIsNoNumberCountsAsMissing) {
  sim::SysfsFixture tree;
  sim::OpticalEntry entry;
  // Leaves out the segment count, so that the bad sector count is the only possible source of a
  // limit.
  entry.maxSegments = 0;
  tree.AddOptical(entry);
  // Written after AddOptical so that this content is what the scan reads. If "-4" were taken as a
  // huge unsigned count, the limit would be capped and marked as read from sysfs, not the default.
  tree.WriteFile("sys/class/block/sr0/queue/max_hw_sectors_kb", "-4\n");
  LinuxFileTreeApi files;
  const std::vector<OpticalNode> nodes = FindOpticalNodes(files, tree.Roots());
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].transferLimit, kSgIoDefaultTransferLimit);
  EXPECT_FALSE(nodes[0].limitFromSysfs);
}

// A queue count no real adapter gives must not wrap around to a small
// limit (which would refuse the update) or to none (the default).
TEST(SgIoNodes, AnAbsurdQueueCountCapsTheLimitInsteadOfWrapping) {
  struct Case {
    const char* name;
    // Text, because some of these counts do not fit the 32-bit fields of OpticalEntry and one fits
    // no 64-bit integer.
    const char* kilobytes;  // null: the file is left out
    const char* segments;
    std::uint32_t limit;
  };
  // In 64 bits, 2^54 * 1024 is 2^64 and wraps to 0, one KiB more wraps to 1024, and (2^52 + 1) *
  // 4096 wraps to 4096. 4194305 KiB is 2^32 + 1024 bytes, which would wrap to 1024 in the 32-bit
  // limit. In the last row 8 * 4096 = 32768 is below the cap and wins.
  const Case cases[] = {
      {"2^54 KiB: the bytes wrap to 0", "18014398509481984", nullptr, 0xFFFFFFFFu},
      {"2^54 + 1 KiB: the bytes wrap to 1 KiB", "18014398509481985", nullptr, 0xFFFFFFFFu},
      {"2^52 + 1 segments: the bytes wrap to one page", nullptr, "4503599627370497", 0xFFFFFFFFu},
      {"beyond 64 bits", "99999999999999999999999", nullptr, 0xFFFFFFFFu},
      {"just above 4 GiB", "4194305", nullptr, 0xFFFFFFFFu},
      {"an absurd count beside a real one: the real one decides", "18014398509481985", "8", 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SysfsFixture tree;
    sim::OpticalEntry entry;
    // Zero for both keeps the fixture's own counts out, so only the files written below can set
    // the limit.
    entry.maxHwSectorsKb = 0;
    entry.maxSegments = 0;
    tree.AddOptical(entry);
    if (c.kilobytes != nullptr) {
      tree.WriteFile("sys/class/block/sr0/queue/max_hw_sectors_kb",
                     std::string(c.kilobytes) + "\n");
    }
    if (c.segments != nullptr) {
      tree.WriteFile("sys/class/block/sr0/queue/max_segments", std::string(c.segments) + "\n");
    }
    LinuxFileTreeApi files;
    const std::vector<OpticalNode> nodes = FindOpticalNodes(files, tree.Roots());
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].transferLimit, c.limit);
    // A capped count still counts as read from sysfs, unlike the "-4" above, which is no count at
    // all.
    EXPECT_TRUE(nodes[0].limitFromSysfs);
  }
}

// The kernel copies the drive's identification into sysfs byte for byte.
TEST(SgIoNodes, IdentificationBytesOutsidePrintableAsciiAreShownAsQuestionMarks) {
  sim::SysfsFixture tree;
  sim::OpticalEntry entry;
  // The literal is split because a hex escape takes in every hex digit that follows: "\x9b1m"
  // would be read as the escape 9b1.
  entry.vendor =
      "\x1b[2J\x9b"
      "1m ";
  entry.model = "OPTIC\xff\xfeRW\tQK";
  entry.revision =
      "1A\x7f"
      "2";
  tree.AddOptical(entry);
  LinuxFileTreeApi files;
  const std::vector<OpticalNode> nodes = FindOpticalNodes(files, tree.Roots());
  ASSERT_EQ(nodes.size(), 1u);
  // Each byte outside the printable range becomes one question mark, so the rest of an escape
  // sequence stays as harmless text. Only the trailing blank is dropped.
  EXPECT_EQ(nodes[0].vendor, "?[2J?1m");
  EXPECT_EQ(nodes[0].model, "OPTIC??RW?QK");
  EXPECT_EQ(nodes[0].revision, "1A?2");
}

TEST(SgIoNodes, NoBlockFolderMeansNoDrives) {
  sim::SysfsFixture tree;
  LinuxFileTreeApi files;
  NodeRoots roots = tree.Roots();
  // The root itself does not exist here, which must give an empty list just as a tree without
  // optical drives would.
  roots.sys += "/missing";
  EXPECT_TRUE(FindOpticalNodes(files, roots).empty());
}

}  // namespace
}  // namespace fwu
