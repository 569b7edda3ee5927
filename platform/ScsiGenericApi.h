// The SCSI generic seam: the system calls the SG_IO transport makes on the
// drive's device nodes (open, the sg ioctls, close) and the errno of the last
// one that failed. The request block is the kernel's own sg_io_hdr, so the
// host double reads exactly what the kernel would. The Linux forwarder is
// platform/linux/LinuxScsiGenericApi; host tests use sim/FakeScsiGenericApi.
#pragma once

#include <scsi/sg.h>

namespace fwu {

// An open device node; Invalid is what a failed open gives.
enum class NodeHandle : int { Invalid = -1 };

class ScsiGenericApi {
 public:
  virtual ~ScsiGenericApi() = default;

  // open(2) with flags such as O_RDWR | O_NONBLOCK | O_EXCL.
  virtual NodeHandle Open(const char* path, int flags) = 0;
  // ioctl(SG_IO); 0 when the request reached the device (its outcome is in
  // the header), -1 with the errno otherwise.
  virtual int SendRequest(NodeHandle node, sg_io_hdr_t* header) = 0;
  // ioctl(SG_GET_VERSION_NUM): false (with the errno) on a node that is no
  // sg device.
  virtual bool GenericVersion(NodeHandle node, int* version) = 0;
  virtual void Close(NodeHandle node) = 0;
  // errno of the last call that failed.
  virtual int LastError() const = 0;
};

}  // namespace fwu
