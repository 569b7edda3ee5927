// FakeScsiGenericApi: the SCSI generic seam on the host, behaving as the
// Linux sr and sg drivers do where the program can tell. Device node paths
// map to virtual drives, as an sg node or as an sr node. A request is read
// from the sg_io_hdr the transport built, run on the drive and answered in
// the header (status, sense up to mx_sb_len, host and driver status, resid).
// What the kernel adds is there too: the command filter on a node opened
// read-only (vendor opcodes get EPERM unless the caller is privileged),
// O_EXCL (EBUSY while a disc is mounted or another open holds the node),
// the per-request transfer limit (EINVAL), and the PREVENT ALLOW MEDIUM
// REMOVAL 00 that every last close of an sr node sends the drive.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ScsiGenericApi.h"
#include "sim/VirtualDrive.h"

namespace fwu::sim {

inline constexpr int kSgVersion = 30536;  // 3.5.36, the driver of today's kernels
inline constexpr std::uint16_t kDidTimeOut = 0x03;
inline constexpr std::uint16_t kDriverSense = 0x08;

class FakeScsiGenericApi : public ScsiGenericApi {
 public:
  void AttachGeneric(const std::string& path, VirtualDrive* drive);
  void AttachBlock(const std::string& path, VirtualDrive* drive);
  // Opens of the path fail with this errno.
  void FailOpen(const std::string& path, int error);
  // Every SG_IO on the path (or only those of one opcode) fails with this errno.
  void FailRequests(const std::string& path, int error, int opcode = -1);
  // A node that answers SG_GET_VERSION_NUM with ENOTTY (no sg device) or an old version.
  void SetGenericVersion(const std::string& path, int version);
  void SetMounted(const std::string& blockPath, bool mounted);
  // The bytes one request may carry on the node (the kernel's segment limit).
  void SetRequestLimit(const std::string& path, std::uint32_t bytes);
  // Root or CAP_SYS_RAWIO: the command filter lets everything through.
  void SetPrivileged(bool privileged) { privileged_ = privileged; }
  // Runs after the drive answered, on the header the transport will read:
  // lets a test hand the transport replies the drive would not give.
  std::function<void(sg_io_hdr_t* header)> editReply;

  NodeHandle Open(const char* path, int flags) override;
  int SendRequest(NodeHandle node, sg_io_hdr_t* header) override;
  bool GenericVersion(NodeHandle node, int* version) override;
  void Close(NodeHandle node) override;
  int LastError() const override { return lastError_; }

  struct OpenCall {
    std::string path;
    int flags;
  };
  struct Request {
    std::string path;
    std::vector<std::uint8_t> cdb;
    sg_io_hdr_t header;  // as received; its pointers are the transport's
  };
  const std::vector<OpenCall>& Opens() const { return opens_; }
  const std::vector<Request>& Requests() const { return requests_; }
  // Paths in the order they were closed.
  const std::vector<std::string>& Closes() const { return closes_; }
  int OpenHandles() const { return static_cast<int>(handles_.size()); }
  void ClearRecords();

 private:
  struct Node {
    VirtualDrive* drive = nullptr;
    bool generic = false;
    int openError = 0;
    int requestError = 0;
    int requestErrorOpcode = -1;
    int version = kSgVersion;
    bool mounted = false;
    std::uint32_t requestLimit = 256 * 4096;
  };
  struct Handle {
    std::string path;
    int flags;
  };

  bool Fail(int error);
  // An ioctl that fails: -1 with the errno.
  int FailRequest(int error) {
    lastError_ = error;
    return -1;
  }
  int OpenCount(const std::string& path) const;

  std::map<std::string, Node> nodes_;
  std::map<int, Handle> handles_;
  int nextHandle_ = 3;
  int lastError_ = 0;
  bool privileged_ = false;
  std::vector<OpenCall> opens_;
  std::vector<Request> requests_;
  std::vector<std::string> closes_;
};

}  // namespace fwu::sim
