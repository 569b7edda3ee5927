// The benchmarks' seams: each request goes straight to its virtual drive,
// read and answered in the published block layouts, with nothing recorded.
#include "bench/LeanSeams.h"

#include <cstdlib>
#include <cstring>

#include "drive/ScsiPassThrough.h"
#include "sim/AspiLayerCore.h"

namespace fwu::bench {
namespace {

// Two seams translate between the callers' handles or addresses and the virtual drives attached
// beforehand. On the pass-through side CreateFile turns a drive letter into a handle, and
// DeviceIoControl turns it back into the drive, runs the command and writes the answer into the
// caller's block. On the ASPI side AddressOf turns a buffer pointer into a small number, which
// CallSendCommand resolves when the request arrives. Drives are held as bare pointers, so they
// must outlive their use here.
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorSemTimeout = 121;
constexpr std::uintptr_t kLibrary = 0x5000;

// Case does not matter: 'e' and 'E' both give 4. Anything but a letter gives -1, which callers
// must rule out before indexing the drive table.
int LetterIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

sim::ScsiDirection DirectionOf(std::uint8_t dataIn) {
  if (dataIn == kScsiIoctlDataOut) return sim::ScsiDirection::Out;
  if (dataIn == kScsiIoctlDataIn) return sim::ScsiDirection::In;
  return sim::ScsiDirection::Unspecified;
}

}  // namespace

void LeanPassThroughApi::Attach(char letter, sim::VirtualDrive* drive) {
  const int index = LetterIndex(letter);
  if (index >= 0) drives_[index] = drive;
}

std::uint32_t LeanPassThroughApi::GetDriveType(const char* rootPath) {
  const int index = rootPath != nullptr ? LetterIndex(rootPath[0]) : -1;
  return index >= 0 && drives_[index] != nullptr ? kDriveCdrom : kDriveNoRootDir;
}

DeviceHandle LeanPassThroughApi::CreateFile(const char* path, std::uint32_t, std::uint32_t,
                                            std::uint32_t, std::uint32_t) {
  // "\\.\X:"
  const int index = path != nullptr && std::strlen(path) == 6 ? LetterIndex(path[4]) : -1;
  if (index < 0 || drives_[index] == nullptr) {
    lastError_ = kErrorFileNotFound;
    return DeviceHandle::Invalid;
  }
  // The handle is the index plus one, so drive E gets 5 and no drive gets 0; DeviceIoControl
  // subtracts the one again.
  return static_cast<DeviceHandle>(index + 1);
}

bool LeanPassThroughApi::CloseHandle(DeviceHandle) { return true; }

bool LeanPassThroughApi::DeviceIoControl(DeviceHandle device, std::uint32_t controlCode,
                                         void* in, std::uint32_t inSize, void* out,
                                         std::uint32_t outSize, std::uint32_t* bytesReturned) {
  const std::uintptr_t handle = static_cast<std::uintptr_t>(device);
  if (handle == 0 || handle > 26 || drives_[handle - 1] == nullptr) {
    lastError_ = kErrorInvalidHandle;
    return false;
  }
  sim::VirtualDrive* drive = drives_[handle - 1];
  if (controlCode == kIoctlScsiGetCapabilities) {
    IoScsiCapabilities capabilities = {};
    capabilities.length = sizeof capabilities;
    capabilities.maximumTransferLength = 0x20000;
    std::memcpy(out, &capabilities, sizeof capabilities);
    if (bytesReturned != nullptr) *bytesReturned = sizeof capabilities;
    return true;
  }
  if (controlCode != kIoctlScsiPassThroughDirect || inSize < sizeof(ScsiPassThroughDirect) ||
      outSize < sizeof(ScsiPassThroughDirect)) {
    lastError_ = kErrorInvalidParameter;
    return false;
  }
  auto* block = static_cast<std::uint8_t*>(in);
  ScsiPassThroughDirect sptd;
  // Working on a local copy lets in and out be the same buffer: the fields are still at hand when
  // the reply is written.
  std::memcpy(&sptd, block, sizeof sptd);
  // The data pointer field holds the pointer's low 32 bits; the data area
  // lies inside the block (drive/ScsiPassThrough.h).
  std::uint8_t* data = nullptr;
  // The difference of the two field values is the data area's offset in the block: a field 80
  // above the block's own gives block + 80. Without a transfer the pointer stays null.
  if (sptd.dataTransferLength != 0) data = block + (sptd.dataBuffer - DataBufferField(block));
  sim::ScsiRequest request;
  request.cdb = sptd.cdb;
  request.cdbLength = sptd.cdbLength;
  request.direction = DirectionOf(sptd.dataIn);
  request.data = data;
  request.dataLength = sptd.dataTransferLength;
  request.timeoutSeconds = sptd.timeOutValue;
  sim::ScsiResult result;
  drive->Execute(request, &result);
  // A time-out leaves before anything is written to out, so the caller has only the last error to
  // go by.
  if (result.timedOut) {
    lastError_ = kErrorSemTimeout;
    return false;
  }
  // Sense data is cut to the room the caller offered: 18 bytes from the drive with room for 14
  // copies 14, and senseInfoLength then reports 14.
  const std::uint32_t sense =
      result.senseLength < sptd.senseInfoLength ? result.senseLength : sptd.senseInfoLength;
  // A command the drive rejects still ends in true, because the call itself worked; callers must
  // look at scsiStatus as well.
  sptd.scsiStatus = result.status;
  sptd.dataTransferLength = result.transferred;
  sptd.senseInfoLength = static_cast<std::uint8_t>(sense);
  auto* reply = static_cast<std::uint8_t*>(out);
  if (sense != 0) std::memcpy(reply + sptd.senseInfoOffset, result.sense, sense);
  std::memcpy(reply, &sptd, sizeof sptd);
  if (bytesReturned != nullptr) *bytesReturned = sptd.senseInfoOffset + sense;
  return true;
}

std::uint32_t LeanPassThroughApi::FormatMessage(std::uint32_t, std::uint32_t, std::uint32_t,
                                                char* buffer, std::uint32_t size) {
  static const char kText[] = "Error.\r\n";
  // The size check includes the terminator, the returned length does not: a buffer of 9 bytes gets
  // the text and 8, one of 8 bytes gets 0.
  if (buffer == nullptr || size < sizeof kText) return 0;
  std::memcpy(buffer, kText, sizeof kText);
  return sizeof kText - 1;
}

void LeanAspiApi::Attach(int hostAdapter, int target, sim::VirtualDrive* drive) {
  drives_[hostAdapter][target] = drive;
}

std::uint32_t LeanAspiApi::GetSystemDirectory(char* buffer, std::uint32_t size) {
  static const char kDirectory[] = "C:\\WINDOWS\\SYSTEM";
  // A buffer that is too small gets the needed size with the terminator, 18, while success returns
  // 17 without it. The caller can therefore tell them apart by comparing with its size.
  if (size < sizeof kDirectory) return sizeof kDirectory;
  std::memcpy(buffer, kDirectory, sizeof kDirectory);
  return sizeof kDirectory - 1;
}

LibraryHandle LeanAspiApi::LoadLibrary(const char*) { return static_cast<LibraryHandle>(kLibrary); }

void LeanAspiApi::FreeLibrary(LibraryHandle) {}

EntryPoint LeanAspiApi::GetEntryPoint(LibraryHandle, const char* name) {
  return static_cast<EntryPoint>(std::strcmp(name, kSupportInfoEntry) == 0 ? 1 : 2);
}

std::uint32_t LeanAspiApi::CallSupportInfo(EntryPoint) {
  // The status goes in the second byte and the adapter count in the lowest: status 1 with 3
  // adapters gives 0x0103.
  return (static_cast<std::uint32_t>(aspi::kSsComp) << 8) | static_cast<std::uint32_t>(hostAdapters_);
}

std::uint32_t LeanAspiApi::CallSendCommand(EntryPoint, void* requestBlock) {
  auto* header = static_cast<aspi::SRB_Header*>(requestBlock);
  if (header->SRB_Cmd == aspi::kScHaInquiry) {
    auto* inquiry = static_cast<aspi::SRB_HAInquiry*>(requestBlock);
    if (inquiry->SRB_HaId >= hostAdapters_) {
      inquiry->SRB_Status = status::kNoSuchAdapter;
      return status::kNoSuchAdapter;
    }
    inquiry->HA_Count = static_cast<std::uint8_t>(hostAdapters_);
    inquiry->HA_SCSI_ID = 7;
    inquiry->SRB_Status = aspi::kSsComp;
    return aspi::kSsComp;
  }
  if (header->SRB_Cmd != aspi::kScExecScsiCmd) {
    header->SRB_Status = status::kMalformedRequest;
    return status::kMalformedRequest;
  }
  auto* srb = static_cast<aspi::SRB_ExecSCSICmd*>(requestBlock);
  sim::VirtualDrive* drive = srb->SRB_HaId < 7 && srb->SRB_Target < 7 && srb->SRB_Lun == 0
                                 ? drives_[srb->SRB_HaId][srb->SRB_Target]
                                 : nullptr;
  if (drive == nullptr) {
    srb->SRB_Status = status::kNoSuchDevice;
    return status::kNoSuchDevice;
  }
  void* data = srb->SRB_BufPointer >= 1 && srb->SRB_BufPointer <= kAddressSlots
                   ? addresses_[srb->SRB_BufPointer - 1]
                   : nullptr;
  // A drive time-out would leave the request pending; the benchmarks'
  // drives answer every command.
  if (!sim::FinishExecuteRequest(srb, static_cast<std::uint8_t*>(data), *drive)) {
    return aspi::kSsPending;
  }
  return srb->SRB_Status;
}

aspi::LayerAddress LeanAspiApi::AddressOf(void* pointer) {
  if (pointer == nullptr) return 0;
  // A pointer already held keeps its address, so reusing one buffer takes up no further slots.
  for (int i = 0; i < kAddressSlots; ++i) {
    if (addresses_[i] == pointer) return static_cast<aspi::LayerAddress>(i + 1);
  }
  const int slot = nextSlot_;
  // Slots are reused in turn: after slot 15 comes slot 0. An address stays good through the next
  // fifteen new pointers; the sixteenth takes over its slot.
  nextSlot_ = (nextSlot_ + 1) % kAddressSlots;
  addresses_[slot] = pointer;
  return static_cast<aspi::LayerAddress>(slot + 1);
}

aspi::LayerAddress LeanAspiApi::AddressOf(EventHandle event) {
  return static_cast<aspi::LayerAddress>(event);
}

EventHandle LeanAspiApi::CreateEvent() { return static_cast<EventHandle>(1); }

// There is nothing to wait for, since an answered command is finished before CallSendCommand
// returns.
bool LeanAspiApi::PollEvent(EventHandle) { return true; }

void LeanAspiApi::ResetEvent(EventHandle) {}

void LeanAspiApi::CloseEvent(EventHandle) {}

void* LeanAspiApi::AllocateZeroed(std::uint32_t size) {
  // calloc bypasses operator new, so AllocationCount does not see these requests; they are counted
  // here instead.
  ++allocations_;
  return std::calloc(1, size);
}

void LeanAspiApi::ReleaseMemory(void* memory) { std::free(memory); }

}  // namespace fwu::bench
