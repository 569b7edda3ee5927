// The Linux forwarder of the SCSI generic seam: open(2), ioctl(2) and
// close(2), nothing else.
#pragma once

#include "platform/ScsiGenericApi.h"

namespace fwu {

class LinuxScsiGenericApi : public ScsiGenericApi {
 public:
  NodeHandle Open(const char* path, int flags) override;
  int SendRequest(NodeHandle node, sg_io_hdr_t* header) override;
  bool GenericVersion(NodeHandle node, int* version) override;
  void Close(NodeHandle node) override;
  int LastError() const override { return lastError_; }

 private:
  int lastError_ = 0;
};

}  // namespace fwu
