// The download worker: the body of the update thread. It builds and verifies
// the send image before it touches the drive, ejects the medium, gives the
// drive two minutes, then sends the two prepare pages, the blocks and the
// finish page. It owns its two buffers for the length of one run; its result
// is the thread's exit code, the only thing the main window learns.
#include "update/DownloadWorker.h"

#include <cstring>
#include <memory>
#include <new>

#include "drive/CommandStatus.h"
#include "drive/DriveModel.h"
#include "update/PackageCheck.h"

namespace fwu {

namespace {

constexpr std::uint32_t kPageHeaderSize = kVendorPageHeaderSize;
constexpr std::uint32_t kPageBufferSize = kPageHeaderSize + kBlockSize;  // 8008h
constexpr std::uint16_t kControlPageLength = 4;
constexpr std::uint16_t kBlockPageLength = 4 + kBlockSize;  // 8004h
constexpr std::uint8_t kPrepare = 0xF0;
constexpr std::uint8_t kBlockOrFinish = 0xC0;

// Waits in milliseconds: after the eject, after each prepare page, after finish.
constexpr std::uint32_t kEjectWaits[] = {2000, 60000, 60000};
constexpr std::uint32_t kAfterPrepare1 = 3000;
constexpr std::uint32_t kAfterPrepare2 = 500;
constexpr std::uint32_t kAfterFinish = 2000;
static_assert(kEjectWaits[0] + kEjectWaits[1] + kEjectWaits[2] + kAfterPrepare1 + kAfterPrepare2 +
                      kAfterFinish ==
                  kDownloadWaitMilliseconds,
              "the announced wait is the sum of the worker's waits");
static_assert(kPageBufferSize == kDownloadPageBytes, "the announced page is the worker's page");

// True when the command succeeded; otherwise its error text goes to
// failureText (when there is one).
bool Sent(const CommandOutcome& outcome, std::string* failureText) {
  if (outcome.Succeeded()) return true;
  if (failureText != nullptr) *failureText = outcome.errorText;
  return false;
}

bool SendControlPage(DriveBus& bus, std::uint8_t* page, std::uint8_t function,
                     std::uint8_t argument, std::string* failureText) {
  WriteVendorPageHeader(page, kControlPageLength, function, argument);
  return Sent(bus.SendDiagnostic(0, page, kPageHeaderSize), failureText);
}

// Zeroed, so that the spare bytes behind the image are defined; null when
// the memory is not there (the worker then fails like any other step).
std::unique_ptr<std::uint8_t[]> Allocate(std::uint32_t size) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]());
}

}  // namespace

std::uint32_t RunDownload(const WorkerParameter& parameter, int entry) {
  if (parameter.bus == nullptr || parameter.package == nullptr || parameter.sleeper == nullptr) {
    return kWorkerFailed;
  }
  DriveBus& bus = *parameter.bus;
  const FirmwarePackage& package = *parameter.package;
  Sleeper& sleeper = *parameter.sleeper;
  const std::unique_ptr<std::uint8_t[]> send = Allocate(kSendImageSize);
  const std::unique_ptr<std::uint8_t[]> page = Allocate(kPageBufferSize);
  if (!send || !page) return kWorkerFailed;
  // An entry that fails the package check is refused before the drive is
  // touched.
  if (CheckEntry(package, entry, send.get()) != EntryFault::None) return kWorkerFailed;

  bus.SelectDevice(parameter.drive);
  // Allow removal and eject: a drive without a medium, or one refusing the
  // eject, still takes the download, so neither status is looked at.
  (void)bus.PreventAllowMediumRemoval(0);
  (void)bus.StartStopUnit(0, 0, 1);
  for (std::uint32_t wait : kEjectWaits) sleeper.Sleep(wait);

  std::string* const failureText = parameter.failureText;
  if (!SendControlPage(bus, page.get(), kPrepare, 0x00, failureText)) return kWorkerFailed;
  sleeper.Sleep(kAfterPrepare1);
  if (!SendControlPage(bus, page.get(), kPrepare, 0xFF, failureText)) return kWorkerFailed;
  sleeper.Sleep(kAfterPrepare2);

  for (std::int32_t n = 1; n <= package.BlockCount(entry); ++n) {
    WriteVendorPageHeader(page.get(), kBlockPageLength, kBlockOrFinish,
                          static_cast<std::uint8_t>(n));
    std::memcpy(page.get() + kPageHeaderSize, SendImageBlock(send.get(), n), kBlockSize);
    if (!Sent(bus.SendDiagnostic(0, page.get(), static_cast<std::uint16_t>(kPageBufferSize)),
              failureText)) {
      return kWorkerFailed;
    }
  }

  if (!SendControlPage(bus, page.get(), kBlockOrFinish, 0x00, failureText)) return kWorkerFailed;
  sleeper.Sleep(kAfterFinish);
  return kWorkerSucceeded;
}

std::uint32_t DownloadWorkerEntry(void* parameter) {
  if (parameter == nullptr) return kWorkerFailed;
  const WorkerParameter& input = *static_cast<const WorkerParameter*>(parameter);
  return RunDownload(input, input.entry);
}

}  // namespace fwu
