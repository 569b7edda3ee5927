// The download worker: builds and verifies the send image, ejects the medium,
// waits for the drive and sends the vendor download pages. Runs on a thread
// of its own; its result is the thread's exit code.
#pragma once

#include <cstdint>
#include <string>

#include "drive/DriveBus.h"
#include "platform/Sleeper.h"
#include "update/FirmwarePackage.h"

namespace fwu {

inline constexpr std::uint32_t kWorkerSucceeded = 0;
inline constexpr std::uint32_t kWorkerFailed = 1;

// The largest data phase of the download (a block page: 8-byte header and
// one block) and the sum of its waits, for front ends that check the
// transfer limit first and show the time left.
inline constexpr std::uint32_t kDownloadPageBytes = 8 + kBlockSize;
inline constexpr std::uint32_t kDownloadWaitMilliseconds = 127500;

// The worker's whole input, owned by the front end that starts it: written
// before the worker thread exists, only read by it, and kept alive until the
// worker has ended. Besides the drive, the entry and the bus it carries the
// package and the sleeper (real sleeps in the program), and where the worker
// leaves the error text of the command it failed on (the one thing the
// worker writes).
struct WorkerParameter {
  DriveDescription drive;
  int entry = 0;  // the package entry to send
  DriveBus* bus = nullptr;
  const FirmwarePackage* package = nullptr;
  Sleeper* sleeper = nullptr;
  std::string* failureText = nullptr;  // null: the text is not wanted
};

// The worker body for one entry of parameter.package: kWorkerSucceeded when
// the finish page was accepted, kWorkerFailed otherwise. A parameter without
// bus, package or sleeper, an entry the package lacks, an entry announcing
// no block or more blocks than the send image holds, or a send image failing
// its checksums fails before any command is sent.
std::uint32_t RunDownload(const WorkerParameter& parameter, int entry);

// Thread entry (ThreadEntry): parameter is a WorkerParameter*, whose entry is
// sent.
std::uint32_t DownloadWorkerEntry(void* parameter);

}  // namespace fwu
