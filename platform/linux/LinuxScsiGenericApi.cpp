// Forwards the SCSI generic seam to the system calls.
#include "platform/linux/LinuxScsiGenericApi.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace fwu {

NodeHandle LinuxScsiGenericApi::Open(const char* path, int flags) {
  const int fd = ::open(path, flags | O_CLOEXEC);
  if (fd < 0) lastError_ = errno;
  return fd < 0 ? NodeHandle::Invalid : static_cast<NodeHandle>(fd);
}

int LinuxScsiGenericApi::SendRequest(NodeHandle node, sg_io_hdr_t* header) {
  const int result = ::ioctl(static_cast<int>(node), SG_IO, header);
  if (result < 0) lastError_ = errno;
  return result < 0 ? -1 : 0;
}

bool LinuxScsiGenericApi::GenericVersion(NodeHandle node, int* version) {
  if (::ioctl(static_cast<int>(node), SG_GET_VERSION_NUM, version) < 0) {
    lastError_ = errno;
    return false;
  }
  return true;
}

void LinuxScsiGenericApi::Close(NodeHandle node) {
  // A node opened for commands has nothing buffered that a failed close
  // could lose.
  (void)::close(static_cast<int>(node));
}

}  // namespace fwu
