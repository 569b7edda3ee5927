// ptcheck: a test-only console program that proves the qkvdrive test driver
// under Wine without the real program. It asks for the drive type of the
// letter, opens "\\.\E:" (or the letter given as the only argument), reads
// the capabilities, sends an INQUIRY in a request block laid out as the
// program lays it out (36,944 bytes, sense at 48, the data pointer inside the
// block), checks that the driver left the block beyond the sense bytes alone,
// and sends READ(10) twice to show the sense path (a power-on unit attention,
// then success). Structures come from mingw-w64's ntddscsi.h, not from the
// driver's own offsets, so a layout mistake on either side shows.
//
// Prints one line per step; exit code 0 when the drive answered as the
// supported drive, 1 otherwise.
#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>

#include <cstdio>
#include <cstring>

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

Outcome Send(HANDLE device, const unsigned char* cdb, UCHAR cdbLength, UCHAR dataIn,
             DWORD dataLength) {
  std::memset(block, 0, sizeof block);
  // Everything past the sense bytes that the command does not fill must
  // come back as it was: the marker shows whether the driver wrote there.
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
  Outcome outcome{};
  outcome.ok = DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH_DIRECT, block, sizeof block, block,
                               sizeof block, &outcome.returned, nullptr);
  outcome.error = outcome.ok ? 0 : GetLastError();
  return outcome;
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

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  char letter = 'E';
  if (argc == 2 && argv[1][0] != '\0') letter = argv[1][0];
  if (argc > 2 || !((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) {
    std::printf("usage: ptcheck [drive letter]\n");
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

  CloseHandle(device);
  return supported ? 0 : 1;
}
