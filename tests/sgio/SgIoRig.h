// The world of the SG_IO transport tests: a sysfs fixture tree, one virtual
// drive behind its sg and sr nodes in the fake SCSI generic seam, the real
// file tree forwarder and the transport over them.
#pragma once

#include <string>

#include "drive/linux/SgIoTransport.h"
#include "platform/linux/LinuxFileTreeApi.h"
#include "sim/FakeScsiGenericApi.h"
#include "sim/SysfsFixture.h"
#include "sim/VirtualDrive.h"

namespace fwu::test {

struct SgIoRig {
  explicit SgIoRig(const sim::OpticalEntry& entry = sim::OpticalEntry()) { Attach(entry, &drive); }

  void Attach(const sim::OpticalEntry& entry, sim::VirtualDrive* target) {
    tree.AddOptical(entry);
    devices.AttachBlock(Dev(entry.name), target);
    if (!entry.generic.empty()) devices.AttachGeneric(Dev(entry.generic), target);
  }

  std::string Dev(const std::string& name) const { return tree.Roots().dev + "/" + name; }

  sim::SysfsFixture tree;
  sim::VirtualDrive drive;
  sim::FakeScsiGenericApi devices;
  LinuxFileTreeApi files;
  SgIoTransport transport{devices, files, tree.Roots()};
};

}  // namespace fwu::test
