// The host double of the SCSI generic seam: the sg driver's request path
// and the few rules of the sr and block layers the program meets.
#include "sim/FakeScsiGenericApi.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace fwu::sim {
namespace {

// Commands that anybody who may open a node may send (the kernel's list of
// read-safe commands, as far as the program uses them).
bool ReadSafe(std::uint8_t opcode) {
  // Opcodes outside this list, such as 0x1E, get EPERM from SendRequest unless the caller is
  // privileged or has an sg node open for writing.
  switch (opcode) {
    case 0x00:  // TEST UNIT READY
    case 0x12:  // INQUIRY
    case 0x1A:  // MODE SENSE(6)
    case 0x1C:  // RECEIVE DIAGNOSTIC RESULTS
    case 0x25:  // READ CAPACITY
    case 0x28:  // READ(10)
    case 0x46:  // GET CONFIGURATION
    case 0x4A:  // GET EVENT STATUS NOTIFICATION
    case 0x5A:  // MODE SENSE(10)
      return true;
    default:
      return false;
  }
}

ScsiDirection DirectionOf(int flag) {
  switch (flag) {
    case SG_DXFER_TO_DEV:
      return ScsiDirection::Out;
    case SG_DXFER_FROM_DEV:
      return ScsiDirection::In;
    default:
      return ScsiDirection::Unspecified;
  }
}

}  // namespace

// Sets only the drive and the kind of node, so failures, limits and the mounted state set earlier
// on the path remain.
void FakeScsiGenericApi::AttachGeneric(const std::string& path, VirtualDrive* drive) {
  nodes_[path].drive = drive;
  nodes_[path].generic = true;
}

// With generic false the node filters commands on every open, refuses GenericVersion and unlocks
// the door at its last close.
void FakeScsiGenericApi::AttachBlock(const std::string& path, VirtualDrive* drive) {
  nodes_[path].drive = drive;
  nodes_[path].generic = false;
}

// Takes effect only on a path that has a drive, since Open reports ENOENT or ENXIO first. An error
// of 0 lifts it.
void FakeScsiGenericApi::FailOpen(const std::string& path, int error) {
  nodes_[path].openError = error;
}

void FakeScsiGenericApi::FailRequests(const std::string& path, int error, int opcode) {
  nodes_[path].requestError = error;
  nodes_[path].requestErrorOpcode = opcode;
}

void FakeScsiGenericApi::SetGenericVersion(const std::string& path, int version) {
  nodes_[path].version = version;
}

void FakeScsiGenericApi::SetMounted(const std::string& blockPath, bool mounted) {
  nodes_[blockPath].mounted = mounted;
}

void FakeScsiGenericApi::SetRequestLimit(const std::string& path, std::uint32_t bytes) {
  nodes_[path].requestLimit = bytes;
}

void FakeScsiGenericApi::ClearRecords() {
  opens_.clear();
  requests_.clear();
  closes_.clear();
}

bool FakeScsiGenericApi::Fail(int error) {
  lastError_ = error;
  return false;
}

// Counts live handles, not recorded opens, so ClearRecords does not disturb the exclusive-open and
// last-close rules built on it.
int FakeScsiGenericApi::OpenCount(const std::string& path) const {
  int count = 0;
  for (const auto& handle : handles_) count += handle.second.path == path ? 1 : 0;
  return count;
}

NodeHandle FakeScsiGenericApi::Open(const char* path, int flags) {
  opens_.push_back({path, flags});
  const auto found = nodes_.find(path);
  // A path nobody configured gives ENOENT; one that a setter has created without attaching a drive
  // gives ENXIO.
  if (found == nodes_.end() || found->second.drive == nullptr) {
    Fail(found == nodes_.end() ? ENOENT : ENXIO);
    return NodeHandle::Invalid;
  }
  const Node& node = found->second;
  if (node.openError != 0) {
    Fail(node.openError);
    return NodeHandle::Invalid;
  }
  // An exclusive holder keeps every other open out, and an exclusive open
  // waits for no one: both give EBUSY (the program always opens O_NONBLOCK).
  bool heldExclusively = false;
  // Holders are compared by path, so the sg and sr nodes of one drive do not lock each other out.
  for (const auto& handle : handles_) {
    if (handle.second.path == path && (handle.second.flags & O_EXCL) != 0) heldExclusively = true;
  }
  const bool wantsExclusive = (flags & O_EXCL) != 0;
  // An exclusive open of an sr node succeeds beside ordinary opens unless the disc is mounted,
  // while an sg node must have no other open at all.
  if (heldExclusively ||
      (wantsExclusive && (node.mounted || (node.generic && OpenCount(path) > 0)))) {
    Fail(EBUSY);
    return NodeHandle::Invalid;
  }
  // Numbers are not reused, so a closed handle keeps giving EBADF.
  const int handle = nextHandle_++;
  handles_[handle] = {path, flags};
  return static_cast<NodeHandle>(handle);
}

bool FakeScsiGenericApi::GenericVersion(NodeHandle node, int* version) {
  const auto handle = handles_.find(static_cast<int>(node));
  if (handle == handles_.end()) return Fail(EBADF);
  const Node& n = nodes_[handle->second.path];
  // A version of 0 stands for a node without the sg interface. *version is left untouched on
  // failure.
  if (!n.generic || n.version == 0) return Fail(ENOTTY);
  *version = n.version;
  return true;
}

void FakeScsiGenericApi::Close(NodeHandle node) {
  const auto handle = handles_.find(static_cast<int>(node));
  if (handle == handles_.end()) {
    lastError_ = EBADF;
    return;
  }
  // The path is copied because erasing the handle destroys the original. The erase comes before
  // OpenCount, which would otherwise still count the closing handle and miss the last close.
  const std::string path = handle->second.path;
  handles_.erase(handle);
  closes_.push_back(path);
  Node& n = nodes_[path];
  if (!n.generic && OpenCount(path) == 0) {
    // The sr driver unlocks the door at the last close.
    std::uint8_t cdb[6] = {0x1E, 0, 0, 0, 0, 0};
    // Goes straight to the drive, past the command filter and the request record, so tests see it
    // on the drive and not in Requests(). Its result is dropped because Close reports none.
    ScsiRequest request;
    request.cdb = cdb;
    request.cdbLength = 6;
    ScsiResult result;
    n.drive->Execute(request, &result);
  }
}

// Returns -1 only when the request never reached the drive. A command that ran gives 0 even after
// a check condition or a timeout, so the caller must read the status fields in the header.
int FakeScsiGenericApi::SendRequest(NodeHandle nodeHandle, sg_io_hdr_t* header) {
  const auto handle = handles_.find(static_cast<int>(nodeHandle));
  if (handle == handles_.end()) return FailRequest(EBADF);
  const std::string path = handle->second.path;
  Request record;
  record.path = path;
  std::memcpy(&record.header, header, sizeof *header);
  // The length has not been validated yet, so a CDB beyond 16 bytes is recorded as empty rather
  // than read.
  if (header->cmdp != nullptr && header->cmd_len <= 16) {
    record.cdb.assign(header->cmdp, header->cmdp + header->cmd_len);
  }
  requests_.push_back(record);

  Node& node = nodes_[path];
  if (header->interface_id != 'S') return FailRequest(ENOSYS);
  if (header->cmdp == nullptr || header->cmd_len < 6 || header->cmd_len > 16) {
    return FailRequest(EINVAL);
  }
  // O_RDONLY is 0 on Linux, so it cannot be tested as a bit; the mask also removes flags such as
  // O_NONBLOCK before the comparison.
  const bool readOnly = (handle->second.flags & O_ACCMODE) == O_RDONLY;
  // The sr node filters every open; the sg node only a read-only one.
  if (!privileged_ && (readOnly || !node.generic) && !ReadSafe(header->cmdp[0])) {
    return FailRequest(EPERM);
  }
  // A negative opcode matches each command. The filter comes first, so a forbidden command gets
  // EPERM and not the error set here.
  if (node.requestError != 0 &&
      (node.requestErrorOpcode < 0 || node.requestErrorOpcode == header->cmdp[0])) {
    return FailRequest(node.requestError);
  }
  if (header->dxfer_len > node.requestLimit) return FailRequest(EINVAL);
  if (header->dxfer_len != 0 && header->dxferp == nullptr) return FailRequest(EFAULT);

  ScsiRequest request;
  request.cdb = header->cmdp;
  request.cdbLength = header->cmd_len;
  request.direction = DirectionOf(header->dxfer_direction);
  request.data = static_cast<std::uint8_t*>(header->dxferp);
  // A request without data counts as length 0 whatever dxfer_len says, which keeps resid from
  // reporting bytes that were never due.
  request.dataLength = header->dxfer_direction == SG_DXFER_NONE ? 0 : header->dxfer_len;
  // Milliseconds are cut to whole seconds, so 1500 reaches the drive as 1.
  request.timeoutSeconds = header->timeout / 1000;
  ScsiResult result;
  node.drive->Execute(request, &result);

  // The caller may reuse a header, so old results are cleared before the new ones go in.
  header->status = 0;
  header->masked_status = 0;
  header->host_status = 0;
  header->driver_status = 0;
  header->sb_len_wr = 0;
  header->msg_status = 0;
  header->duration = 1;
  // The bytes asked for but not moved: 2048 requested and 512 transferred leave 1536.
  header->resid = static_cast<int>(request.dataLength - result.transferred);
  // A timeout shows only in host_status; status stays 0 and no sense is copied.
  if (result.timedOut) {
    header->host_status = kDidTimeOut;
  } else {
    header->status = result.status;
    // The older form of the status, shifted right by one: CHECK CONDITION 0x02 becomes 0x01.
    header->masked_status = static_cast<unsigned char>(result.status >> 1);
    // Sense is cut to the caller's buffer: 18 bytes with mx_sb_len 16 copy 16, and sb_len_wr says
    // so.
    if (result.senseLength != 0 && header->sbp != nullptr) {
      const std::uint8_t length =
          result.senseLength < header->mx_sb_len ? result.senseLength : header->mx_sb_len;
      std::memcpy(header->sbp, result.sense, length);
      header->sb_len_wr = length;
      header->driver_status = kDriverSense;
    }
  }
  header->info = (header->status != 0 || header->host_status != 0) ? SG_INFO_CHECK : SG_INFO_OK;
  // Runs last, so info is not recomputed from a status the hook changes.
  if (editReply) editReply(header);
  return 0;
}

}  // namespace fwu::sim
