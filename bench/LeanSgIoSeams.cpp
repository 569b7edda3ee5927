// The lean sg driver and file tree of the SG_IO benchmarks.
#include "bench/LeanSgIoSeams.h"

namespace fwu::bench {

// Answers the sg calls of the SG_IO transport from memory. Open and GenericVersion return fixed
// values, and SendRequest turns the sg header into a request, runs it on the virtual drive in the
// same call and writes the outcome back into that header. The file tree is filled once in its
// constructor and then serves lookups by exact path.
NodeHandle LeanScsiGenericApi::Open(const char* path, int flags) {
  (void)path;
  (void)flags;
  return static_cast<NodeHandle>(3);
}

bool LeanScsiGenericApi::GenericVersion(NodeHandle node, int* version) {
  (void)node;
  *version = 30536;
  return true;
}

int LeanScsiGenericApi::SendRequest(NodeHandle node, sg_io_hdr_t* header) {
  (void)node;
  sim::ScsiRequest request;
  request.cdb = header->cmdp;
  request.cdbLength = header->cmd_len;
  // Other directions, SG_DXFER_NONE among them, become Unspecified.
  request.direction = header->dxfer_direction == SG_DXFER_TO_DEV ? sim::ScsiDirection::Out
                      : header->dxfer_direction == SG_DXFER_FROM_DEV
                          ? sim::ScsiDirection::In
                          : sim::ScsiDirection::Unspecified;
  // The drive works directly on the caller's buffer, so no copy adds to the measured time.
  request.data = static_cast<std::uint8_t*>(header->dxferp);
  request.dataLength = header->dxfer_len;
  sim::ScsiResult result;
  drive_->Execute(request, &result);
  header->status = result.status;
  // Driver and host report success, so a failure can show only in the SCSI status.
  header->host_status = 0;
  header->driver_status = 0;
  header->sb_len_wr = 0;
  // Bytes asked for but not moved: 44 asked and 36 transferred leave 8.
  header->resid = static_cast<int>(header->dxfer_len - result.transferred);
  return 0;
}

LeanFileTree::LeanFileTree() {
  folders_["/sys/class/block"] = {"sr0"};
  folders_["/sys/class/block/sr0/device/scsi_generic"] = {"sg0"};
  files_["/sys/class/block/sr0/device/vendor"] = "VANTRIX \n";
  files_["/sys/class/block/sr0/device/model"] = "OPTIC-RW QK-4410\n";
  files_["/sys/class/block/sr0/device/rev"] = "1A12\n";
  files_["/sys/class/block/sr0/queue/max_hw_sectors_kb"] = "1280\n";
  files_["/sys/class/block/sr0/queue/max_segments"] = "256\n";
}

bool LeanFileTree::ReadText(const std::string& path, std::string* text) {
  const auto found = files_.find(path);
  if (found == files_.end()) return false;
  *text = found->second;
  return true;
}

std::vector<std::string> LeanFileTree::ListNames(const std::string& folder) {
  const auto found = folders_.find(folder);
  // An unknown folder gives an empty list, not an error.
  return found == folders_.end() ? std::vector<std::string>() : found->second;
}

}  // namespace fwu::bench
