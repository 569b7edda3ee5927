// For tests that pick drives the way the main window does: scan, then select
// the drive at a list position; and the main window's texts of a scan, which
// must stay exactly what they were.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drive/DriveDescription.h"
#include "ui/presenter/DriveListText.h"

namespace fwu::test {

// Scans through s (a transport or a DriveBus) and selects the drive at
// index when there is one; returns the number of drives listed.
template <typename Scanner>
std::size_t ScanAndSelect(Scanner& s, std::size_t index = 0) {
  const DriveList drives = s.ScanDevices();
  if (index < drives.size()) s.SelectDevice(drives[index]);
  return drives.size();
}

// Scans through s, expects exactly one drive and selects it; returns its
// description (an empty one when the scan listed none).
template <typename Scanner>
DriveDescription ScanAndSelectTheOne(Scanner& s) {
  const DriveList drives = s.ScanDevices();
  EXPECT_EQ(drives.size(), 1u);
  if (drives.empty()) return DriveDescription();
  s.SelectDevice(drives.front());
  return drives.front();
}

inline std::vector<std::string> ListTexts(const DriveList& drives) {
  std::vector<std::string> texts;
  for (const DriveDescription& drive : drives) texts.push_back(ui::DriveListText(drive));
  return texts;
}

}  // namespace fwu::test
