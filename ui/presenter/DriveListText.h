// The text of one entry of the main window's drive list, made from a scan's
// drive description: the address the way the user knows it ("0:1: " for a
// host adapter and target, "E:   " for a drive letter), then the INQUIRY
// identification right-aligned in 16 characters, at most 28 of them.
#pragma once

#include <string>

#include "drive/DriveDescription.h"

namespace fwu::ui {

std::string DriveListText(const DriveDescription& drive);

}  // namespace fwu::ui
