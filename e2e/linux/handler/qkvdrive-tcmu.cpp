// qkvdrive-tcmu: the test handler of the Linux guest. It serves one
// target_core_user backstore (the UIO ring, mailbox version 2) with the
// project's virtual drive, so that every CDB the guest kernel hands to the
// LUN (the console program's, and the kernel's own at attach, open and
// close) is answered by the same drive model the Wine test layers host, and
// written to a request log, one line per command (and the digests of the
// vendor pages the drive took).
//
// Usage: qkvdrive-tcmu --uio /dev/uioN --log FILE [--ready FILE] [--image FILE]
//          [--revision XXXX] [--tag XX] [--level N] [--attentions N]
//          [--type N] [--vendor TEXT] [--product TEXT] [--no-medium]
//          [--fail-page FF:AA]
// In --vendor and --product an underscore stands for a blank: /init passes
// the options through its shell as words. --ready is created once the ring is mapped and served; SIGTERM ends the
// handler, which then writes the received image (--image) and a last line
// "end: ..." with the drive's firmware and the number of flashes.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "e2e/linux/handler/RingEntry.h"
#include "sim/VirtualDrive.h"

namespace {

using fwu::guest::DataPieces;
using fwu::sim::DriveConfig;
using fwu::sim::ScsiDirection;
using fwu::sim::ScsiRequest;
using fwu::sim::ScsiResult;
using fwu::sim::VirtualDrive;

// One SG_IO moves at most about 1 MiB here; the ring's data area is larger,
// so a command beyond this is refused rather than copied.
constexpr std::uint32_t kDataCapacity = 4u << 20;
constexpr std::uint32_t kMaxPieces = 4096;

std::uint8_t dataBuffer[kDataCapacity];
QkPiece pieceCopy[kMaxPieces];
volatile sig_atomic_t stopping = 0;

struct Options {
  const char* uio = nullptr;
  const char* log = nullptr;
  const char* ready = nullptr;
  const char* image = nullptr;
  bool failPage = false;
  unsigned failFunction = 0;
  unsigned failArgument = 0;
  DriveConfig drive;
};

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "qkvdrive-tcmu: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "qkvdrive-tcmu: %s\n", why);
  std::exit(2);
}

void CopyText(char* to, std::size_t capacity, const char* from) {
  std::snprintf(to, capacity, "%s", from);
}

void CopyName(char* to, std::size_t capacity, const char* from) {
  CopyText(to, capacity, from);
  for (char* c = to; *c != '\0'; ++c) {
    if (*c == '_') *c = ' ';
  }
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const char* name = argv[i];
    if (std::strcmp(name, "--no-medium") == 0) {
      o.drive.mediumPresent = false;
      continue;
    }
    if (i + 1 >= argc) Usage("an option without its value");
    const char* value = argv[++i];
    if (std::strcmp(name, "--uio") == 0) {
      o.uio = value;
    } else if (std::strcmp(name, "--log") == 0) {
      o.log = value;
    } else if (std::strcmp(name, "--ready") == 0) {
      o.ready = value;
    } else if (std::strcmp(name, "--image") == 0) {
      o.image = value;
    } else if (std::strcmp(name, "--revision") == 0) {
      CopyText(o.drive.revision, sizeof o.drive.revision, value);
    } else if (std::strcmp(name, "--tag") == 0) {
      CopyText(o.drive.tag, sizeof o.drive.tag, value);
    } else if (std::strcmp(name, "--level") == 0) {
      o.drive.level = static_cast<std::uint8_t>(std::strtoul(value, nullptr, 0));
    } else if (std::strcmp(name, "--attentions") == 0) {
      o.drive.powerOnAttentions = static_cast<std::uint16_t>(std::strtoul(value, nullptr, 0));
    } else if (std::strcmp(name, "--type") == 0) {
      o.drive.deviceType = static_cast<std::uint8_t>(std::strtoul(value, nullptr, 0));
    } else if (std::strcmp(name, "--vendor") == 0) {
      CopyName(o.drive.vendor, sizeof o.drive.vendor, value);
    } else if (std::strcmp(name, "--product") == 0) {
      CopyName(o.drive.product, sizeof o.drive.product, value);
    } else if (std::strcmp(name, "--fail-page") == 0) {
      if (std::sscanf(value, "%x:%x", &o.failFunction, &o.failArgument) != 2) {
        Usage("--fail-page wants FF:AA");
      }
      o.failPage = true;
    } else {
      Usage("unknown option");
    }
  }
  if (o.uio == nullptr || o.log == nullptr) Usage("--uio and --log are needed");
  return o;
}

// The size of the ring mapping, from the UIO device's sysfs entry.
std::uint64_t MapSize(const char* uio) {
  const char* name = std::strrchr(uio, '/');
  name = name != nullptr ? name + 1 : uio;
  char path[128];
  std::snprintf(path, sizeof path, "/sys/class/uio/%s/maps/map0/size", name);
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) Die(path);
  unsigned long long size = 0;
  const int read = std::fscanf(f, "%llx", &size);
  std::fclose(f);
  if (read != 1 || size == 0) Usage("the ring's map size does not read");
  return size;
}

std::uint64_t NowMicroseconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000u;
}

class RingServer {
 public:
  RingServer(std::uint8_t* map, std::uint64_t mapSize, VirtualDrive& drive, FILE* log)
      : map_(map), mapSize_(mapSize), drive_(drive), log_(log),
        readLength_(QkRingReportsReadLength(map) != 0) {}

  // Answers every entry between the tail and the head; true when any was.
  bool Serve() {
    bool any = false;
    const std::uint32_t size = QkRingCommandsSize(map_);
    std::uint32_t tail = QkRingTail(map_);
    while (tail != QkRingHead(map_)) {
      switch (QkEntryKind(map_, tail)) {
        case QK_RING_COMMAND:
          Answer(tail);
          break;
        case QK_RING_TASK_MANAGEMENT:
          std::fprintf(log_, "%s | task management %u\n", Stamp(0),
                       QkEntryTaskManagement(map_, tail));
          break;
        default:  // padding up to the ring's end
          break;
      }
      tail = (tail + QkEntryLength(map_, tail)) % size;
      QkRingSetTail(map_, tail);
      any = true;
    }
    std::fflush(log_);
    return any;
  }

 private:
  const char* Stamp(std::uint64_t took) {
    const std::uint64_t now = NowMicroseconds();
    std::snprintf(stamp_, sizeof stamp_, "%llu.%06llu %lluus",
                  static_cast<unsigned long long>(now / 1000000u),
                  static_cast<unsigned long long>(now % 1000000u),
                  static_cast<unsigned long long>(took));
    return stamp_;
  }

  void Answer(std::uint32_t at) {
    const std::uint64_t started = NowMicroseconds();
    // The request and the response share the entry: everything of the
    // request is read before the response is written.
    std::uint8_t cdb[16] = {};
    const std::uint64_t cdbOffset = QkEntryCdbOffset(map_, at);
    std::uint8_t cdbLength = 0;
    if (cdbOffset < mapSize_) {
      cdbLength = fwu::guest::CdbLengthOf(map_[cdbOffset]);
      if (cdbOffset + cdbLength > mapSize_) cdbLength = 0;
    }
    if (cdbLength != 0) std::memcpy(cdb, map_ + cdbOffset, cdbLength);
    const std::uint32_t count = QkEntryPieces(map_, at, pieceCopy, kMaxPieces);
    std::uint32_t total = 0;
    bool usable = cdbLength != 0 && count <= kMaxPieces;
    if (usable) {
      usable = fwu::guest::TotalLength(DataPieces{pieceCopy, count}, mapSize_, kDataCapacity,
                                       &total);
    }
    const DataPieces pieces{pieceCopy, usable ? count : 0};

    ScsiRequest request;
    request.cdb = cdb;
    request.cdbLength = cdbLength;
    const bool out = cdbLength != 0 && fwu::guest::IsDataOut(cdb[0]);
    request.direction =
        total == 0 ? ScsiDirection::Unspecified : out ? ScsiDirection::Out : ScsiDirection::In;
    request.data = total != 0 ? dataBuffer : nullptr;
    request.dataLength = total;
    if (out) {
      fwu::guest::Gather(pieces, map_, dataBuffer);
    } else if (total != 0) {
      std::memset(dataBuffer, 0, total);
    }

    ScsiResult result;
    const std::uint32_t commandsBefore = drive_.CommandCount();
    if (usable) {
      drive_.Execute(request, &result);
    } else {
      // An entry whose pieces lie outside the mapping: refused, never read.
      result.status = fwu::sim::kScsiCheckCondition;
      result.sense[0] = 0x70;
      result.sense[2] = 0x05;
      result.sense[7] = fwu::sim::kSenseSize - 8;
      result.sense[12] = 0x24;
      result.senseLength = fwu::sim::kSenseSize;
    }
    // A command the drive never completes would hold the in-order ring for
    // ever; the guest sees it as busy, and the log says what happened.
    const bool timedOut = result.timedOut;
    if (timedOut) result.status = fwu::sim::kScsiBusy;

    if (!out && result.transferred != 0) {
      fwu::guest::Scatter(pieces, dataBuffer, result.transferred, map_);
    }
    const bool check = result.status == fwu::sim::kScsiCheckCondition;
    QkEntryRespond(map_, at, result.status, result.sense, check ? result.senseLength : 0,
                   !out && total != 0 && readLength_, result.transferred);
    LogCommand(cdb, cdbLength, request.direction, total, result, timedOut,
               NowMicroseconds() - started);
    LogDigests(commandsBefore);
  }

  // Lines of their own after the command's, when the drive took a vendor
  // page, as the Wine test hosts write them: "digest page 88 FF/AA crc C"
  // (CRC-32 of the whole parameter list) and after a finish page "digest
  // image blocks N crc C" (of the assembled image), for e2e/digests.
  void LogDigests(std::uint32_t commandsBefore) {
    if (drive_.CommandCount() != commandsBefore + 1 || drive_.LogSize() == 0) return;
    const fwu::sim::LogEntry& e = drive_.LogAt(drive_.LogSize() - 1);
    if (!e.hasPage) return;
    std::fprintf(log_, "digest page %02X %02X/%02X crc %08X\n", e.pageCode, e.pageFunction,
                 e.pageArgument, static_cast<unsigned>(e.pageCrc));
    if (e.pageFunction == 0xC0 && e.pageArgument == 0x00 && !e.faulted) {
      std::fprintf(log_, "digest image blocks %u crc %08X\n", drive_.ReceivedBlocks(),
                   static_cast<unsigned>(drive_.ReceivedImageCrc()));
    }
  }

  // The line of one command; the part after "|" reads as the Wine test
  // driver's lines, so scenarios compare both kinds alike.
  void LogCommand(const std::uint8_t* cdb, std::uint8_t cdbLength, ScsiDirection direction,
                  std::uint32_t total, const ScsiResult& result, bool timedOut,
                  std::uint64_t took) {
    std::fprintf(log_, "%s |", Stamp(took));
    for (std::uint8_t i = 0; i < cdbLength; ++i) std::fprintf(log_, " %02X", cdb[i]);
    const char* way = direction == ScsiDirection::In    ? "in"
                      : direction == ScsiDirection::Out ? "out"
                                                        : "none";
    std::fprintf(log_, " %s %u", way, total);
    const std::uint32_t kept = drive_.LogSize();
    if (kept != 0) {
      const fwu::sim::LogEntry& e = drive_.LogAt(kept - 1);
      if (e.hasPage) {
        std::fprintf(log_, " page %02X %02X/%02X length %04X", e.pageCode, e.pageFunction,
                     e.pageArgument, e.pageLength);
      }
    }
    if (timedOut) {
      std::fprintf(log_, " -> timeout (answered busy)\n");
      return;
    }
    if (result.status == fwu::sim::kScsiGood) {
      std::fprintf(log_, " -> good");
    } else if (result.status == fwu::sim::kScsiCheckCondition) {
      std::fprintf(log_, " -> check %X/%02X/%02X", result.sense[2] & 0x0F, result.sense[12],
                   result.sense[13]);
    } else {
      std::fprintf(log_, " -> status %02X", result.status);
    }
    std::fprintf(log_, " moved %u\n", result.transferred);
  }

  std::uint8_t* map_;
  std::uint64_t mapSize_;
  VirtualDrive& drive_;
  FILE* log_;
  bool readLength_;
  char stamp_[64] = {};
};

void OnStop(int) { stopping = 1; }

void WriteImage(const char* path, const VirtualDrive& drive) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) Die(path);
  const std::size_t length = drive.ReceivedLength();
  if (std::fwrite(drive.ReceivedImage(), 1, length, f) != length || std::fclose(f) != 0) {
    Die(path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  // The drive is large (its received image and log): static, not on the stack.
  static VirtualDrive theDrive(options.drive);
  VirtualDrive* const drive = &theDrive;
  if (options.failPage) {
    drive->InjectFault(fwu::sim::Fault::Check(0x1D, 0x05, 0x26, 0x00, fwu::sim::kFaultAlways)
                           .OnPage(static_cast<std::uint8_t>(options.failFunction),
                                   static_cast<std::uint8_t>(options.failArgument)));
  }

  FILE* log = std::fopen(options.log, "a");
  if (log == nullptr) Die(options.log);
  const int fd = open(options.uio, O_RDWR | O_CLOEXEC);
  if (fd < 0) Die(options.uio);
  const std::uint64_t mapSize = MapSize(options.uio);
  void* map = mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) Die("mmap");
  if (QkRingVersion(map) != 2) {
    std::fprintf(stderr, "qkvdrive-tcmu: mailbox version %u, not 2\n", QkRingVersion(map));
    return 1;
  }

  struct sigaction stop = {};
  stop.sa_handler = OnStop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);

  RingServer server(static_cast<std::uint8_t*>(map), mapSize, *drive, log);
  std::fprintf(log, "start: revision %s, medium %s, map %llu bytes\n", drive->Revision(),
               drive->MediumPresent() ? "present" : "absent",
               static_cast<unsigned long long>(mapSize));
  std::fflush(log);
  if (options.ready != nullptr) {
    const int r = open(options.ready, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (r < 0) Die(options.ready);
    close(r);
  }

  while (!stopping) {
    // Commands queued before the first wait are served too: the UIO event
    // count is only a wake-up, the ring itself says what is pending.
    if (server.Serve()) {
      const std::uint32_t done = 0;
      // The kernel reaps the completed entries when told so.
      if (write(fd, &done, sizeof done) != sizeof done && errno != EINTR) Die("uio write");
    }
    std::uint32_t events = 0;
    if (read(fd, &events, sizeof events) < 0 && errno != EINTR) Die("uio read");
  }

  if (options.image != nullptr) WriteImage(options.image, *drive);
  std::fprintf(log, "end: revision %s, tag %s, level %02X, flashes %u, received blocks %u\n",
               drive->Revision(), drive->Tag(), drive->Level(), drive->FlashCount(),
               drive->ReceivedBlocks());
  std::fclose(log);
  return 0;
}
