// ptcheck: a test-only console program that proves the qkvdrive test driver
// under Wine without the real program. It asks for the drive type of the
// letter, opens "\\.\E:" (or the letter given), reads the capabilities,
// sends an INQUIRY in a request block laid out as the program lays it out
// (36,944 bytes, sense at 48, the data pointer inside the block), checks
// that the driver left the block beyond the sense bytes alone, and sends
// READ(10) twice to show the sense path (a power-on unit attention, then
// success). With --flash REV it then downloads a one-block placeholder image
// whose identity record names REV (prepare 1, prepare 2, block 1 of 8008h
// bytes, finish), so that a scenario can see the drive keep its firmware
// across a restart. Structures come from mingw-w64's ntddscsi.h, not from the
// driver's own offsets, so a layout mistake on either side shows.
//
// usage: ptcheck [LETTER] [--flash REV]. Prints one line per step; exit code
// 0 when the drive answered as the supported drive (and the download, if
// asked for, finished with good status), 1 otherwise.
#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>

#include <cstdio>
#include <cstring>

#include "firmware/FirmwareRecord.h"

namespace {

constexpr DWORD kBlockSize = 36944;
constexpr DWORD kSenseOffset = 48;
constexpr DWORD kSenseSize = 24;
constexpr DWORD kDataAreaOffset = 80;
constexpr unsigned char kMarker = 0xA5;

static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 44, "32-bit layout");
static_assert(sizeof(IO_SCSI_CAPABILITIES) == 24, "32-bit layout");

// Static, as the block is larger than a comfortable stack frame.
unsigned char block[kBlockSize];

unsigned char* DataPointer() {
  const UINT_PTR area = reinterpret_cast<UINT_PTR>(block + kDataAreaOffset);
  return reinterpret_cast<unsigned char*>((area + 16) & ~static_cast<UINT_PTR>(15));
}

struct Outcome {
  BOOL ok;
  DWORD returned;
  DWORD error;
};

// Lays the block out; everything past the sense bytes that the command does
// not fill carries a marker that shows whether the driver wrote there.
void Fill(const unsigned char* cdb, UCHAR cdbLength, UCHAR dataIn, DWORD dataLength) {
  std::memset(block, 0, sizeof block);
  std::memset(block + kSenseOffset + kSenseSize, kMarker,
              sizeof block - kSenseOffset - kSenseSize);
  auto* sptd = reinterpret_cast<SCSI_PASS_THROUGH_DIRECT*>(block);
  sptd->Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  sptd->TargetId = 1;
  sptd->CdbLength = cdbLength;
  sptd->SenseInfoLength = kSenseSize;
  sptd->DataIn = dataIn;
  sptd->DataTransferLength = dataLength;
  sptd->TimeOutValue = 200;
  sptd->DataBuffer = DataPointer();
  sptd->SenseInfoOffset = kSenseOffset;
  std::memcpy(sptd->Cdb, cdb, cdbLength);
}

Outcome Issue(HANDLE device) {
  Outcome outcome{};
  outcome.ok = DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH_DIRECT, block, sizeof block, block,
                               sizeof block, &outcome.returned, nullptr);
  outcome.error = outcome.ok ? 0 : GetLastError();
  return outcome;
}

Outcome Send(HANDLE device, const unsigned char* cdb, UCHAR cdbLength, UCHAR dataIn,
             DWORD dataLength) {
  Fill(cdb, cdbLength, dataIn, dataLength);
  return Issue(device);
}

bool AllMarker(const unsigned char* from, const unsigned char* to) {
  for (const unsigned char* p = from; p < to; ++p) {
    if (*p != kMarker) return false;
  }
  return true;
}

void PrintOutcome(const char* what, const Outcome& outcome) {
  const auto* sptd = reinterpret_cast<const SCSI_PASS_THROUGH_DIRECT*>(block);
  if (!outcome.ok) {
    std::printf("%s failed error %lu\n", what, outcome.error);
    return;
  }
  std::printf("%s ok returned %lu status %02X", what, outcome.returned, sptd->ScsiStatus);
  if (sptd->ScsiStatus == 2) {
    const unsigned char* sense = block + kSenseOffset;
    std::printf(" sense %X/%02X/%02X", sense[2] & 0x0F, sense[12], sense[13]);
  }
  std::printf("\n");
}

// The one-block placeholder image: zeros with the identity record of the
// virtual drive's placeholder format naming the revision.
void BuildImage(unsigned char* image, DWORD size, const char* revision) {
  std::memset(image, 0, size);
  fwu::firmware::FirmwareIdentity identity;
  std::memcpy(identity.revision, revision, 4);
  identity.tag[0] = 'p';
  identity.tag[1] = 'm';
  identity.level = 0x20;
  // The image holds one block, far more than the record needs.
  (void)fwu::firmware::WriteFirmwareIdentity(image, size, identity);
}

// One vendor page through SEND DIAGNOSTIC; true on good status.
bool SendPage(HANDLE device, const char* what, unsigned char function, unsigned char argument,
              const unsigned char* data, DWORD dataLength) {
  const DWORD listLength = 8 + dataLength;
  const unsigned char cdb[6] = {0x1D, 0x00, 0x00, static_cast<unsigned char>(listLength >> 8),
                                static_cast<unsigned char>(listLength), 0x00};
  const unsigned char header[8] = {0x88, 0x00, static_cast<unsigned char>((listLength - 4) >> 8),
                                   static_cast<unsigned char>(listLength - 4), 0x00, function,
                                   argument, 0x00};
  Fill(cdb, sizeof cdb, SCSI_IOCTL_DATA_OUT, listLength);
  std::memcpy(DataPointer(), header, sizeof header);
  if (dataLength != 0) std::memcpy(DataPointer() + sizeof header, data, dataLength);
  const Outcome outcome = Issue(device);
  PrintOutcome(what, outcome);
  return outcome.ok && block[2] == 0;
}

bool Flash(HANDLE device, const char* revision) {
  static unsigned char image[0x8000];
  BuildImage(image, sizeof image, revision);
  return SendPage(device, "flash prepare 1", 0xF0, 0x00, nullptr, 0) &&
         SendPage(device, "flash prepare 2", 0xF0, 0xFF, nullptr, 0) &&
         SendPage(device, "flash block 1", 0xC0, 0x01, image, sizeof image) &&
         SendPage(device, "flash finish", 0xC0, 0x00, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  char letter = 'E';
  const char* flashRevision = nullptr;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--flash") == 0 && i + 1 < argc && std::strlen(argv[i + 1]) == 4) {
      flashRevision = argv[++i];
    } else if (std::strlen(argv[i]) == 1 && ((argv[i][0] >= 'A' && argv[i][0] <= 'Z') ||
                                             (argv[i][0] >= 'a' && argv[i][0] <= 'z'))) {
      letter = argv[i][0];
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::printf("usage: ptcheck [drive letter] [--flash REVISION]\n");
    return 1;
  }

  char root[4] = {letter, ':', '\0', '\0'};
  std::printf("drive type %s %u\n", root, GetDriveTypeA(root));
  root[2] = '\\';
  std::printf("drive type %s %u\n", root, GetDriveTypeA(root));

  char path[8];
  std::snprintf(path, sizeof path, "\\\\.\\%c:", letter);
  HANDLE device = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    std::printf("open %s failed error %lu\n", path, GetLastError());
    return 1;
  }
  std::printf("open %s ok\n", path);

  IO_SCSI_CAPABILITIES capabilities{};
  DWORD returned = 0;
  if (DeviceIoControl(device, IOCTL_SCSI_GET_CAPABILITIES, nullptr, 0, &capabilities,
                      sizeof capabilities, &returned, nullptr)) {
    std::printf("capabilities ok returned %lu limit %lu\n", returned,
                capabilities.MaximumTransferLength);
  } else {
    std::printf("capabilities failed error %lu\n", GetLastError());
  }

  bool supported = false;
  const unsigned char inquiry[6] = {0x12, 0x00, 0x00, 0x00, 0x2C, 0x00};
  const Outcome asked = Send(device, inquiry, sizeof inquiry, SCSI_IOCTL_DATA_IN, 44);
  PrintOutcome("inquiry", asked);
  if (asked.ok && block[2] == 0) {
    const unsigned char* reply = DataPointer();
    char identification[29];
    for (int i = 0; i < 28; ++i) {
      const unsigned char c = reply[8 + i];
      identification[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
    }
    identification[28] = '\0';
    std::printf("inquiry type %02X identification \"%s\"\n", reply[0] & 0x1F, identification);
    supported = std::memcmp(identification, "VANTRIX OPTIC-RW QK-4410", 24) == 0;
    const bool clean = AllMarker(block + kSenseOffset + kSenseSize, reply) &&
                       AllMarker(reply + 44, block + sizeof block);
    std::printf("inquiry block beyond the reply %s\n", clean ? "untouched" : "overwritten");
    supported = supported && clean;
  }

  const unsigned char read10[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  for (int attempt = 1; attempt <= 2; ++attempt) {
    char what[16];
    std::snprintf(what, sizeof what, "read10 #%d", attempt);
    PrintOutcome(what, Send(device, read10, sizeof read10, SCSI_IOCTL_DATA_IN, 2048));
  }

  if (supported && flashRevision != nullptr) {
    supported = Flash(device, flashRevision);
    std::printf("flash %s\n", supported ? "done" : "failed");
  }

  CloseHandle(device);
  return supported ? 0 : 1;
}
