// Formats a drive list entry from the fields of its description.
#include "ui/presenter/DriveListText.h"

#include <cstdio>

namespace fwu::ui {

std::string DriveListText(const DriveDescription& drive) {
  // "%d:%d: " or "%c:   " and 28 characters fit with room to spare.
  char text[48];
  const std::string identification = Identification(drive);
  const DriveAddress& address = drive.address;
  switch (address.bus) {
    case DriveBusKind::Aspi:
      std::snprintf(text, sizeof text, "%d:%d: %16.28s", address.hostAdapter, address.target,
                    identification.c_str());
      return text;
    case DriveBusKind::PassThrough:
      std::snprintf(text, sizeof text, "%c:   %16.28s", address.driveLetter,
                    identification.c_str());
      return text;
    case DriveBusKind::ScsiGeneric:
      break;
  }
  return address.blockPath + ": " + identification;
}

}  // namespace fwu::ui
