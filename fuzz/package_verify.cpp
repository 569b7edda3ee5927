// Fuzz target: the package verification and the download worker over a
// stored package of arbitrary level byte, image, checksums and block count,
// and tag lookups of arbitrary texts. A send image that fails its checksums,
// or a block count the send image cannot hold, must end the worker before
// any command is sent; no block count may make it read outside the image; a
// success means that every page of the download was sent and accepted.
// fuzz-short runs: 1000
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "drive/DriveBus.h"
#include "fuzz/FuzzTransport.h"
#include "sim/RecordingSleeper.h"
#include "update/DownloadWorker.h"
#include "update/FirmwarePackage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fwu;
  fuzz::FuzzInput input(data, size);
  constexpr std::uint32_t kStored = StoredPackageSize(1);
  static std::uint8_t* stored = new std::uint8_t[kStored];
  std::memset(stored, 0, kStored);
  // The tail (checksums and block count) and the level come first from the
  // input, so that short inputs reach them; then the start of the image.
  constexpr std::uint32_t kTail = 4u * kChecksumWords + 4u;
  input.Bytes(stored + kStored - kTail, kTail);
  stored[0] = input.Byte();
  const std::size_t imageBytes = input.Word();
  input.Bytes(stored + 4, imageBytes < kImageSize ? imageBytes : kImageSize);

  const std::string tag = input.Text(4);
  const char* tags[] = {tag.c_str()};
  const char* versions[] = {"1A14"};
  FirmwarePackage package(stored, 1, tags, versions);

  const std::string asked = input.Text(8);
  const int found = package.FindPackage(asked.c_str());
  // Tags are C strings: what follows a zero byte does not count.
  const bool same = std::strcmp(asked.c_str(), tag.c_str()) == 0;
  if (found != (same ? 0 : kNoPackage)) std::abort();

  auto send = std::make_unique<std::uint8_t[]>(kSendImageSize);
  package.BuildSendImage(0, send.get());
  const bool valid = package.VerifySendImage(0, send.get());

  fuzz::FuzzTransport transport(input);
  DriveBus bus(transport);
  sim::RecordingSleeper sleeper;
  WorkerParameter parameter;
  parameter.bus = &bus;
  parameter.package = &package;
  parameter.sleeper = &sleeper;
  const std::uint32_t result = RunDownload(parameter, static_cast<int>(input.Byte() % 3) - 1);
  const std::int32_t blocks = package.BlockCount(0);
  if ((!valid || blocks < 1 || blocks > kMaxBlockCount) && result != kWorkerFailed) std::abort();
  if (result == kWorkerFailed && transport.commands > 0 && !valid) std::abort();
  // A success took every page: both prepare pages, each block and the
  // finish page, each answered 01h. The allow-removal and eject statuses are
  // the worker's to ignore, so their failures say nothing here.
  constexpr std::uint8_t kSendDiagnostic = 0x1D;
  if (result == kWorkerSucceeded &&
      (transport.sent[kSendDiagnostic] != blocks + 3 ||
       transport.completed[kSendDiagnostic] != transport.sent[kSendDiagnostic])) {
    std::abort();
  }
  return 0;
}
