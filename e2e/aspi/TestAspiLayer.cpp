// The test-only wnaspi32.dll of the Wine scenarios (never shipped): the two
// ASPI for Win32 entry points in front of one virtual drive. It answers host
// adapter inquiries, execute requests (at once, or later through the
// request's event, as configured) and abort requests; keeps the drive's
// state in a file so that the drive keeps its new firmware across a restart;
// and appends every request it receives to a log file. Settings:
// sim/AspiLayerConfig.h. Each process that loads the layer sees the drive
// as after a power-on.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "drive/AspiRequests.h"
#include "drive/CommandStatus.h"
#include "sim/AspiLayerConfig.h"
#include "sim/AspiLayerCore.h"
#include "sim/VirtualDrive.h"

namespace {

using fwu::sim::AspiLayerConfig;
using fwu::sim::VirtualDrive;
namespace aspi = fwu::aspi;
namespace status = fwu::status;

// With 32 requests waiting, the next one that has to wait is answered kAspiBusy.
constexpr int kMaxPending = 32;
// Configuration text beyond 4096 bytes is not read.
constexpr DWORD kConfigCapacity = 4096;

// Guards everything below and the drive itself. Both entry points and the worker threads take it,
// and events are set after it is released.
CRITICAL_SECTION lock;
HMODULE self = nullptr;
bool started = false;
AspiLayerConfig config;
VirtualDrive* drive = nullptr;
std::uint8_t* writtenState = nullptr;  // the bytes the state file holds
std::uint32_t writtenLength = 0;
std::uint8_t* currentState = nullptr;
// The blocks belong to the callers. Being in this table is what entitles a worker or an abort to
// finish a block: whoever removes it under the lock completes it, and the other side leaves it
// alone.
aspi::SRB_ExecSCSICmd* pending[kMaxPending] = {};

class Lock {
 public:
  Lock() { EnterCriticalSection(&lock); }
  ~Lock() { LeaveCriticalSection(&lock); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

// Needs the log path, so it writes nothing until ReadConfig has run. The file is opened and closed
// for each line and shared for reading and writing, which lets several processes append and a
// scenario read along.
void Log(const char* format, ...) {
  if (config.logPath[0] == '\0') return;
  char line[512];
  SYSTEMTIME now;
  GetLocalTime(&now);
  int length = std::snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u.%03u pid=%lu ",
                             now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                             now.wSecond, now.wMilliseconds, GetCurrentProcessId());
  if (length < 0) return;
  va_list arguments;
  va_start(arguments, format);
  // The limit keeps two bytes back for the line end. vsnprintf returns the length the full text
  // would have had, so a long line is brought back to 510 below before CR and LF fill the 512.
  const int body = std::vsnprintf(line + length, sizeof line - length - 2, format, arguments);
  va_end(arguments);
  if (body < 0) return;
  length += body;
  if (length > static_cast<int>(sizeof line) - 2) length = sizeof line - 2;
  line[length++] = '\r';
  line[length++] = '\n';
  HANDLE file = CreateFileA(config.logPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
}

// Reads up to capacity bytes of a file; the count read, 0 when it cannot.
DWORD ReadWholeFile(const char* path, std::uint8_t* buffer, DWORD capacity) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD total = 0;
  DWORD got = 0;
  // A read may deliver fewer bytes than asked, so the loop runs until the buffer is full, the file
  // ends or a read fails. A longer file is cut at capacity without notice.
  while (total < capacity && ReadFile(file, buffer + total, capacity - total, &got, nullptr) &&
         got > 0) {
    total += got;
  }
  CloseHandle(file);
  return total;
}

void ApplyEnvironment() {
  for (int i = 0; fwu::sim::SettingKey(i) != nullptr; ++i) {
    char value[fwu::sim::kPathCapacity];
    const DWORD length = GetEnvironmentVariableA(fwu::sim::SettingVariable(i), value, sizeof value);
    // Zero stands for an unset or empty variable, so an empty one cannot clear a setting. A length
    // of the buffer size or more means the value did not fit and the buffer holds no usable text;
    // both cases keep the earlier setting.
    if (length == 0 || length >= sizeof value) continue;
    static_cast<void>(fwu::sim::ApplySetting(&config, fwu::sim::SettingKey(i), value));
  }
}

// The layer's own folder with a file name appended, or an empty text.
void BesideLayer(const char* name, char* out, std::size_t size) {
  out[0] = '\0';
  char module[MAX_PATH];
  // Asking for self gives the path of this DLL; a null module would give that of the program that
  // loaded it. A returned length equal to the buffer size means the path was cut.
  const DWORD length = GetModuleFileNameA(self, module, sizeof module);
  if (length == 0 || length >= sizeof module) return;
  char* slash = std::strrchr(module, '\\');
  if (slash == nullptr) return;
  // The backslash stays, so C:\x\wnaspi32.dll with the name wnaspi32.log gives C:\x\wnaspi32.log.
  // A result that does not fit becomes empty, which the users of these paths take as no file.
  slash[1] = '\0';
  const int written = std::snprintf(out, size, "%s%s", module, name);
  if (written < 0 || static_cast<std::size_t>(written) >= size) out[0] = '\0';
}

// Settings are layered, later ones winning: the paths beside the DLL, then the configuration file,
// then the environment. The state and log paths are converted last, because any of the three may
// have supplied them.
void ReadConfig() {
  BesideLayer("wnaspi32.state", config.statePath, sizeof config.statePath);
  BesideLayer("wnaspi32.log", config.logPath, sizeof config.logPath);
  char configPath[fwu::sim::kPathCapacity];
  char given[fwu::sim::kPathCapacity];
  const DWORD length = GetEnvironmentVariableA("FWU_VDRIVE_CONFIG", given, sizeof given);
  if (length > 0 && length < sizeof given) {
    // A named configuration file whose path cannot be converted means no file is read at all; the
    // one beside the DLL is used only when the variable gives no usable value.
    if (!fwu::sim::WindowsPath(given, configPath, sizeof configPath)) configPath[0] = '\0';
  } else {
    BesideLayer("wnaspi32.cfg", configPath, sizeof configPath);
  }
  if (configPath[0] != '\0') {
    static std::uint8_t text[kConfigCapacity];
    const DWORD read = ReadWholeFile(configPath, text, sizeof text);
    fwu::sim::ApplyConfigText(&config, reinterpret_cast<const char*>(text), read);
  }
  // The environment wins over the file.
  ApplyEnvironment();
  char path[fwu::sim::kPathCapacity];
  // When the conversion fails, the path stays as it was given.
  if (fwu::sim::WindowsPath(config.statePath, path, sizeof path)) {
    std::memcpy(config.statePath, path, sizeof path);
  }
  if (fwu::sim::WindowsPath(config.logPath, path, sizeof path)) {
    std::memcpy(config.logPath, path, sizeof path);
  }
}

// Call with the lock held and after StartOnce has made the drive and both buffers. Comparing with
// the bytes last written spares the disk for commands that leave the drive's state as it was.
void SaveIfChanged() {
  if (config.statePath[0] == '\0') return;
  const std::uint32_t length = drive->SaveState(currentState, fwu::sim::kStateSize);
  if (length == 0) return;
  if (length == writtenLength && std::memcmp(currentState, writtenState, length) == 0) return;
  // Four bytes more than a path hold the ".new"; the terminator is already counted in
  // kPathCapacity.
  char temporary[fwu::sim::kPathCapacity + 4];
  std::snprintf(temporary, sizeof temporary, "%s.new", config.statePath);
  HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Log("state: cannot write %s", temporary);
    return;
  }
  DWORD written = 0;
  const BOOL ok = WriteFile(file, currentState, length, &written, nullptr);
  CloseHandle(file);
  // A whole new file replaces the old one, so a run that ends half-way
  // through a write leaves the previous state readable.
  if (!ok || written != length || (!DeleteFileA(config.statePath) &&
                                   GetLastError() != ERROR_FILE_NOT_FOUND) ||
      !MoveFileA(temporary, config.statePath)) {
    Log("state: cannot replace %s", config.statePath);
    return;
  }
  // Updated only after the new file is in place, so a failed save still counts as a change and the
  // next call tries again.
  std::memcpy(writtenState, currentState, length);
  writtenLength = length;
}

// Runs on the first call to either entry point, under the lock, so the drive exists before any
// request is handled. The drive and the buffers then live until the process ends.
void StartOnce() {
  if (started) return;
  started = true;
  ReadConfig();
  fwu::sim::DriveConfig driveConfig;
  if (config.revision[0] != '\0') std::memcpy(driveConfig.revision, config.revision, 5);
  if (config.tag[0] != '\0') std::memcpy(driveConfig.tag, config.tag, 3);
  // A negative level or attention count means the setting was not given, and the drive
  // configuration's own default stays.
  if (config.level >= 0) driveConfig.level = static_cast<std::uint8_t>(config.level);
  if (config.attentions >= 0) {
    driveConfig.powerOnAttentions = static_cast<std::uint16_t>(config.attentions);
  }
  drive = new VirtualDrive(driveConfig);
  writtenState = new std::uint8_t[fwu::sim::kStateSize];
  currentState = new std::uint8_t[fwu::sim::kStateSize];

  const char* from = "fresh";
  if (config.statePath[0] != '\0') {
    const DWORD read = ReadWholeFile(config.statePath, writtenState, fwu::sim::kStateSize);
    if (read > 0 && drive->LoadState(writtenState, read)) {
      // Set only when the drive accepted the file. After a rejected or missing file it remains 0,
      // so the save at the end of this function writes the fresh state.
      writtenLength = read;
      from = "state file";
    }
  }
  // Comes after the state is loaded, so the drive starts up with the firmware kept from the
  // previous run.
  drive->PowerOn();
  if (config.failPage) {
    // The configured page is made to fail when sent with SEND DIAGNOSTIC (1Dh), with sense
    // 5/26/00, the SCSI code for an invalid field in the parameter list.
    drive->InjectFault(fwu::sim::Fault::Check(0x1D, 0x05, 0x26, 0x00, fwu::sim::kFaultAlways)
                           .OnPage(config.failFunction, config.failArgument));
  }
  Log("start drive=%s revision=%s tag=%s level=%02X target=%d:%d adapters=%d pending=%d",
      from, drive->Revision(), drive->Tag(), drive->Level(), config.hostAdapter, config.target,
      config.adapters, config.pendingMs);
  SaveIfChanged();
}

// At most 16 bytes are shown, whatever length the request claims. They take 2 + 15 * 3 = 47
// characters and a terminator, which fits the caller's 64.
void FormatCdb(const aspi::SRB_ExecSCSICmd* srb, char* out, std::size_t size) {
  out[0] = '\0';
  std::size_t at = 0;
  const int length = srb->SRB_CDBLen <= 16 ? srb->SRB_CDBLen : 16;
  for (int i = 0; i < length && at + 4 < size; ++i) {
    at += static_cast<std::size_t>(
        std::snprintf(out + at, size - at, i == 0 ? "%02X" : " %02X", srb->CDBByte[i]));
  }
}

// Reads the block, so it has to run before the event is set and the caller may reuse it.
void LogDone(const aspi::SRB_ExecSCSICmd* srb, const char* how) {
  Log("done %s srb=%08lX status=%02X targstat=%02X sense=%X/%02X/%02X", how,
      static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(srb)), srb->SRB_Status,
      srb->SRB_TargStat, srb->SenseArea[2] & 0x0F, srb->SenseArea[12], srb->SenseArea[13]);
}

// The digests of what the drive took with the command it ran last, when
// that was a vendor page: "digest page 88 FF/AA crc C" (CRC-32 of the whole
// parameter list), and after a finish page "digest image blocks N crc C"
// (of the assembled image), for the scenarios to compare with the firmware.
void LogDigests(std::uint32_t commandsBefore) {
  // Exactly one more command than before means the newest log entry belongs to this request. If
  // the drive did not run it, that entry would be an older command's and its digest would be
  // logged twice.
  if (drive->CommandCount() != commandsBefore + 1 || drive->LogSize() == 0) return;
  const fwu::sim::LogEntry& entry = drive->LogAt(drive->LogSize() - 1);
  if (!entry.hasPage) return;
  Log("digest page %02X %02X/%02X crc %08lX", entry.pageCode, entry.pageFunction,
      entry.pageArgument, static_cast<unsigned long>(entry.pageCrc));
  // Only the finish page C0/00 completes an image, and a faulted one gets no image digest.
  if (entry.pageFunction == 0xC0 && entry.pageArgument == 0x00 && !entry.faulted) {
    Log("digest image blocks %lu crc %08lX", static_cast<unsigned long>(drive->ReceivedBlocks()),
        static_cast<unsigned long>(drive->ReceivedImageCrc()));
  }
}

bool AddPending(aspi::SRB_ExecSCSICmd* srb) {
  for (auto& slot : pending) {
    if (slot == nullptr) {
      slot = srb;
      return true;
    }
  }
  return false;
}

// Compares addresses and does not look into the block, so it can be asked about one the caller has
// already freed.
bool RemovePending(aspi::SRB_ExecSCSICmd* srb) {
  for (auto& slot : pending) {
    if (slot == srb) {
      slot = nullptr;
      return true;
    }
  }
  return false;
}

void Signal(HANDLE event) {
  if (event != nullptr) SetEvent(event);
}

HANDLE EventOf(const aspi::SRB_ExecSCSICmd* srb) {
  // Without the event flag SRB_PostProc is not taken as an event handle; such a caller gets no
  // signal and has to watch the status.
  if ((srb->SRB_Flags & aspi::kSrbEventNotify) == 0) return nullptr;
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(srb->SRB_PostProc));
}

DWORD WINAPI CompleteLater(void* parameter) {
  auto* srb = static_cast<aspi::SRB_ExecSCSICmd*>(parameter);
  // Slept without the lock, so other requests and an abort of this one can get in during the
  // delay.
  Sleep(static_cast<DWORD>(config.pendingMs));
  HANDLE event = nullptr;
  {
    Lock held;
    // Aborted meanwhile: the block may already be gone.
    if (!RemovePending(srb)) return 0;
    auto* data = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(srb->SRB_BufPointer));
    const std::uint32_t before = drive->CommandCount();
    if (!fwu::sim::FinishExecuteRequest(srb, data, *drive)) {
      // The drive never answers: only an abort ends the request now.
      AddPending(srb);
      Log("drive timed out srb=%08lX", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(srb)));
      return 0;
    }
    SaveIfChanged();
    LogDone(srb, "later");
    LogDigests(before);
    // The handle is copied while the block may still be read; the signal itself waits until the
    // lock is released, so a woken caller can send its next request without blocking on this
    // thread.
    event = EventOf(srb);
  }
  // The block belongs to the caller again once the event is set.
  Signal(event);
  return 0;
}

DWORD HostAdapterInquiry(aspi::SRB_HAInquiry* srb) {
  Log("inquiry ha=%u", srb->SRB_HaId);
  if (srb->SRB_HaId >= config.adapters) {
    srb->SRB_Status = status::kNoSuchAdapter;
    return srb->SRB_Status;
  }
  srb->HA_Count = static_cast<std::uint8_t>(config.adapters);
  srb->HA_SCSI_ID = static_cast<std::uint8_t>(config.scsiId);
  std::memset(srb->HA_ManagerId, ' ', sizeof srb->HA_ManagerId);
  std::memcpy(srb->HA_ManagerId, "ASPI for WIN32", 14);
  std::memset(srb->HA_Identifier, ' ', sizeof srb->HA_Identifier);
  std::memcpy(srb->HA_Identifier, "QK4410 TEST HA", 14);
  srb->SRB_Status = status::kSucceeded;
  return srb->SRB_Status;
}

DWORD Execute(aspi::SRB_ExecSCSICmd* srb) {
  char cdb[64];
  FormatCdb(srb, cdb, sizeof cdb);
  Log("exec ha=%u target=%u lun=%u flags=%02X cdb=%s buflen=%lu senselen=%u", srb->SRB_HaId,
      srb->SRB_Target, srb->SRB_Lun, srb->SRB_Flags, cdb, static_cast<unsigned long>(srb->SRB_BufLen),
      srb->SRB_SenseLen);
  // A vendor page sent with SEND DIAGNOSTIC: its function and argument bytes,
  // so that scenarios can check the download sequence page by page.
  const auto* sent = reinterpret_cast<const std::uint8_t*>(
      static_cast<std::uintptr_t>(srb->SRB_BufPointer));
  if (srb->CDBByte[0] == 0x1D && sent != nullptr && srb->SRB_BufLen >= 8 && sent[0] == 0x88) {
    Log("page 88 %02X/%02X length %02X%02X", sent[5], sent[6], sent[2], sent[3]);
  }
  if (srb->SRB_HaId >= config.adapters) {
    srb->SRB_Status = status::kNoSuchAdapter;
  } else if (srb->SRB_HaId != config.hostAdapter || srb->SRB_Target != config.target ||
             srb->SRB_Lun != 0) {
    srb->SRB_Status = status::kNoSuchDevice;
  } else if (config.pendingMs == 0) {
    auto* data = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(srb->SRB_BufPointer));
    const std::uint32_t before = drive->CommandCount();
    if (fwu::sim::FinishExecuteRequest(srb, data, *drive)) {
      SaveIfChanged();
      LogDone(srb, "at once");
      LogDigests(before);
      return srb->SRB_Status;
    }
    srb->SRB_Status = aspi::kSsPending;
    if (!AddPending(srb)) srb->SRB_Status = status::kTransportBusy;
    Log("drive timed out srb=%08lX", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(srb)));
    return srb->SRB_Status;
  } else {
    srb->SRB_Status = aspi::kSsPending;
    if (!AddPending(srb)) {
      srb->SRB_Status = status::kTransportBusy;
    } else if (config.pendingMs > 0) {
      HANDLE thread = CreateThread(nullptr, 0, CompleteLater, srb, 0, nullptr);
      if (thread != nullptr) {
        CloseHandle(thread);
      } else {
        RemovePending(srb);
        srb->SRB_Status = status::kTransportBusy;
      }
    }
    Log("pending srb=%08lX status=%02X",
        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(srb)), srb->SRB_Status);
    return srb->SRB_Status;
  }
  LogDone(srb, "refused");
  return srb->SRB_Status;
}

DWORD Abort(aspi::SRB_Abort* srb, HANDLE* event) {
  auto* target = reinterpret_cast<aspi::SRB_ExecSCSICmd*>(static_cast<std::uintptr_t>(srb->SRB_ToAbort));
  const bool found = target != nullptr && RemovePending(target);
  Log("abort ha=%u srb=%08lX %s", srb->SRB_HaId,
      static_cast<unsigned long>(srb->SRB_ToAbort), found ? "pending" : "not pending");
  if (found) {
    target->SRB_Status = status::kAborted;
    *event = EventOf(target);
  }
  srb->SRB_Status = status::kSucceeded;
  return srb->SRB_Status;
}

}  // namespace

extern "C" DWORD __cdecl GetASPI32SupportInfo(void) {
  Lock held;
  StartOnce();
  const DWORD count = config.supportStatus == status::kSucceeded ? config.adapters : 0;
  Log("support info status=%02X adapters=%lu", config.supportStatus,
      static_cast<unsigned long>(count));
  return (static_cast<DWORD>(config.supportStatus) << 8) | count;
}

extern "C" DWORD __cdecl SendASPI32Command(void* request) {
  if (request == nullptr) return status::kMalformedRequest;
  HANDLE event = nullptr;
  DWORD result;
  {
    Lock held;
    StartOnce();
    auto* header = static_cast<aspi::SRB_Header*>(request);
    switch (header->SRB_Cmd) {
      case aspi::kScHaInquiry:
        result = HostAdapterInquiry(static_cast<aspi::SRB_HAInquiry*>(request));
        break;
      case aspi::kScExecScsiCmd:
        result = Execute(static_cast<aspi::SRB_ExecSCSICmd*>(request));
        break;
      case aspi::kScAbortSrb:
        result = Abort(static_cast<aspi::SRB_Abort*>(request), &event);
        break;
      default:
        Log("unknown command %02X", header->SRB_Cmd);
        header->SRB_Status = status::kMalformedRequest;
        result = status::kMalformedRequest;
        break;
    }
  }
  Signal(event);
  return result;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    self = instance;
    // Must happen at load, since both entry points take the lock first. Files and the drive wait
    // for StartOnce, because little may be done while the loader is calling DllMain.
    InitializeCriticalSection(&lock);
    // The worker threads would otherwise bring a DllMain call at each start and end, which this
    // function ignores anyway.
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
