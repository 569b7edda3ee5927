/* Kernel glue of the test-only Wine device driver "qkvdrive": a CD-ROM
 * device on one drive letter that answers IOCTL_SCSI_PASS_THROUGH_DIRECT and
 * IOCTL_SCSI_GET_CAPABILITIES with the virtual drive, so that the real
 * program runs its NT road under Wine against a simulated drive. Never
 * shipped: it exists for the Wine scenarios only.
 *
 * Wine runs the driver in its device host process, not in the caller's, so
 * the data pointer inside a pass-through block points into another process.
 * Wine 8 implements neither MmCopyVirtualMemory nor KeStackAttachProcess;
 * the caller is PsGetCurrentProcessId while a request is handled, and its
 * memory is reached with OpenProcess / ReadProcessMemory /
 * WriteProcessMemory from kernelbase.dll (importing kernel32 or ntdll would
 * make Wine load the image as a DLL and fail).
 *
 * Configuration: values under the service key's Parameters subkey, written
 * by install-into-prefix (README.md beside this file lists them). The drive
 * keeps its state (firmware revision, received image) in StateFile, because
 * Wine ends the device host a few seconds after the last program and at a
 * restart; every request is appended as one line to LogFile. */
#include <ntifs.h>

#include "e2e/ntdriver/DriveHost.h"

__declspec(dllimport) HANDLE __stdcall OpenProcess(ULONG access, BOOLEAN inherit, ULONG pid);
__declspec(dllimport) BOOLEAN __stdcall ReadProcessMemory(HANDLE process, const void* address,
                                                          void* to, SIZE_T length,
                                                          SIZE_T* done);
__declspec(dllimport) BOOLEAN __stdcall WriteProcessMemory(HANDLE process, void* address,
                                                           const void* from, SIZE_T length,
                                                           SIZE_T* done);
__declspec(dllimport) BOOLEAN __stdcall CloseHandle(HANDLE handle);

NTSTATUS __stdcall DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

#define QK_PROCESS_VM_ACCESS 0x0038 /* PROCESS_VM_OPERATION | _READ | _WRITE */
#define QK_PATH_CHARS 300
#define QK_TEXT_CHARS 16
#define QK_UNIX_EPOCH_IN_FILETIME 116444736000000000ULL

static const WCHAR kDeviceName[] = L"\\Device\\QkVdrive0";

typedef struct Config {
  WCHAR statePath[QK_PATH_CHARS];     /* NT path, empty: no state file */
  WCHAR stateTempPath[QK_PATH_CHARS]; /* statePath with ".new" */
  WCHAR logPath[QK_PATH_CHARS];       /* NT path, empty: no log */
  WCHAR linkName[16];                 /* \??\E: */
  QkHostSettings settings;
} Config;

static Config config;
static KMUTEX requestLock;
static UNICODE_STRING linkString;
static BOOLEAN linkCreated;

/* ---- time ---------------------------------------------------------------- */

static uint64_t UnixMilliseconds(void) {
  LARGE_INTEGER now;
  KeQuerySystemTime(&now);
  if ((ULONGLONG)now.QuadPart < QK_UNIX_EPOCH_IN_FILETIME) return 0;
  return ((ULONGLONG)now.QuadPart - QK_UNIX_EPOCH_IN_FILETIME) / 10000;
}

/* ---- wide strings -------------------------------------------------------- */

static SIZE_T WideLength(const WCHAR* text) {
  SIZE_T n = 0;
  while (text[n] != 0) ++n;
  return n;
}

/* Appends from to the zero-terminated to[capacity]; false when it does not fit. */
static BOOLEAN WideAppend(WCHAR* to, SIZE_T capacity, const WCHAR* from, SIZE_T fromLength) {
  SIZE_T at = WideLength(to);
  SIZE_T i;
  if (fromLength >= capacity - at) return FALSE;
  for (i = 0; i < fromLength; ++i) to[at + i] = from[i];
  to[at + fromLength] = 0;
  return TRUE;
}

static void InitString(UNICODE_STRING* string, WCHAR* text) {
  string->Buffer = text;
  string->Length = (USHORT)(WideLength(text) * sizeof(WCHAR));
  string->MaximumLength = string->Length;
}

/* ---- configuration ------------------------------------------------------- */

static UCHAR valueBuffer[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + QK_PATH_CHARS * sizeof(WCHAR)];

static KEY_VALUE_PARTIAL_INFORMATION* QueryValue(HANDLE key, const WCHAR* name, ULONG type) {
  UNICODE_STRING nameString;
  ULONG resultLength = 0;
  KEY_VALUE_PARTIAL_INFORMATION* info = (KEY_VALUE_PARTIAL_INFORMATION*)valueBuffer;
  NTSTATUS status;
  InitString(&nameString, (WCHAR*)name);
  status = ZwQueryValueKey(key, &nameString, KeyValuePartialInformation, valueBuffer,
                           sizeof valueBuffer, &resultLength);
  if (!NT_SUCCESS(status) || info->Type != type) return NULL;
  return info;
}

/* A REG_SZ value as text of at most capacity - 1 characters, terminated; a
 * longer value is rejected rather than cut, so a path never changes meaning. */
static BOOLEAN QueryText(HANDLE key, const WCHAR* name, WCHAR* to, SIZE_T capacity) {
  KEY_VALUE_PARTIAL_INFORMATION* info = QueryValue(key, name, REG_SZ);
  const WCHAR* text;
  SIZE_T length = 0;
  SIZE_T limit;
  if (info == NULL) return FALSE;
  text = (const WCHAR*)info->Data;
  limit = info->DataLength / sizeof(WCHAR);
  while (length < limit && text[length] != 0) ++length;
  to[0] = 0;
  return WideAppend(to, capacity, text, length);
}

static BOOLEAN QueryDword(HANDLE key, const WCHAR* name, ULONG* value) {
  KEY_VALUE_PARTIAL_INFORMATION* info = QueryValue(key, name, REG_DWORD);
  if (info == NULL || info->DataLength != sizeof(ULONG)) return FALSE;
  *value = *(const ULONG*)info->Data;
  return TRUE;
}

/* Short ASCII texts of the drive (revision, tag): exactly length characters. */
static void QueryAscii(HANDLE key, const WCHAR* name, char* to, SIZE_T length) {
  WCHAR text[QK_TEXT_CHARS];
  SIZE_T i;
  if (!QueryText(key, name, text, QK_TEXT_CHARS) || WideLength(text) != length) return;
  for (i = 0; i < length; ++i) {
    if (text[i] < 0x20 || text[i] > 0x7E) return;
  }
  for (i = 0; i < length; ++i) to[i] = (char)text[i];
  to[length] = 0;
}

/* "C:\dir\file" -> "\??\C:\dir\file". */
static BOOLEAN QueryPath(HANDLE key, const WCHAR* name, WCHAR* to) {
  static const WCHAR kPrefix[] = L"\\??\\";
  WCHAR dosPath[QK_PATH_CHARS];
  if (!QueryText(key, name, dosPath, QK_PATH_CHARS) || dosPath[0] == 0) return FALSE;
  to[0] = 0;
  if (WideAppend(to, QK_PATH_CHARS, kPrefix, 4) &&
      WideAppend(to, QK_PATH_CHARS, dosPath, WideLength(dosPath))) {
    return TRUE;
  }
  to[0] = 0;
  return FALSE;
}

static void ReadConfig(PUNICODE_STRING registryPath) {
  static const WCHAR kParameters[] = L"\\Parameters";
  static const WCHAR kLinkPrefix[] = L"\\??\\";
  static const WCHAR kNew[] = L".new";
  WCHAR keyPath[QK_PATH_CHARS];
  WCHAR letter[QK_TEXT_CHARS];
  UNICODE_STRING keyString;
  OBJECT_ATTRIBUTES attributes;
  HANDLE key;
  ULONG number;

  config.settings.transferLimit = 65536;
  config.settings.level = -1;
  config.settings.powerOnAttentions = -1;
  letter[0] = L'E';
  letter[1] = L':';
  letter[2] = 0;

  keyPath[0] = 0;
  if (registryPath->Length / sizeof(WCHAR) < QK_PATH_CHARS &&
      WideAppend(keyPath, QK_PATH_CHARS, registryPath->Buffer,
                 registryPath->Length / sizeof(WCHAR)) &&
      WideAppend(keyPath, QK_PATH_CHARS, kParameters, WideLength(kParameters))) {
    InitString(&keyString, keyPath);
    InitializeObjectAttributes(&attributes, &keyString, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE,
                               NULL, NULL);
    if (NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &attributes))) {
      if (QueryPath(key, L"StateFile", config.statePath)) {
        config.stateTempPath[0] = 0;
        if (!WideAppend(config.stateTempPath, QK_PATH_CHARS, config.statePath,
                        WideLength(config.statePath)) ||
            !WideAppend(config.stateTempPath, QK_PATH_CHARS, kNew, 4)) {
          config.statePath[0] = 0;
        }
      }
      QueryPath(key, L"LogFile", config.logPath);
      if (QueryDword(key, L"MaxTransferLength", &number)) config.settings.transferLimit = number;
      if (QueryDword(key, L"FirmwareLevel", &number) && number <= 0xFF) config.settings.level = number;
      if (QueryDword(key, L"PowerOnAttentions", &number) && number <= 0xFFFF) {
        config.settings.powerOnAttentions = number;
      }
      QueryAscii(key, L"FirmwareRevision", config.settings.revision, 4);
      QueryAscii(key, L"FirmwareTag", config.settings.tag, 2);
      if (QueryText(key, L"DriveLetter", letter, QK_TEXT_CHARS)) {
        /* One letter and a colon, nothing else: the value names a link, not a path. */
        if (WideLength(letter) != 2 || letter[1] != L':' ||
            !((letter[0] >= L'A' && letter[0] <= L'Z') || (letter[0] >= L'a' && letter[0] <= L'z'))) {
          letter[0] = L'E';
          letter[1] = L':';
          letter[2] = 0;
        }
        if (letter[0] >= L'a') letter[0] = (WCHAR)(letter[0] - L'a' + L'A');
      }
      ZwClose(key);
    }
  }
  config.linkName[0] = 0;
  WideAppend(config.linkName, 16, kLinkPrefix, 4);
  WideAppend(config.linkName, 16, letter, 2);
}

/* ---- files --------------------------------------------------------------- */

static NTSTATUS OpenFile(WCHAR* path, ACCESS_MASK access, ULONG disposition, HANDLE* file) {
  UNICODE_STRING pathString;
  OBJECT_ATTRIBUTES attributes;
  IO_STATUS_BLOCK io;
  InitString(&pathString, path);
  InitializeObjectAttributes(&attributes, &pathString, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE,
                             NULL, NULL);
  return ZwCreateFile(file, access | SYNCHRONIZE, &attributes, &io, NULL, FILE_ATTRIBUTE_NORMAL,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, disposition,
                      FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE, NULL, 0);
}

static void AppendLog(const char* line, ULONG length) {
  static const char kNewline = '\n';
  HANDLE file;
  IO_STATUS_BLOCK io;
  LARGE_INTEGER end;
  if (config.logPath[0] == 0) return;
  if (!NT_SUCCESS(OpenFile(config.logPath, FILE_APPEND_DATA, FILE_OPEN_IF, &file))) return;
  end.LowPart = FILE_WRITE_TO_END_OF_FILE;
  end.HighPart = -1;
  /* A lost log line shows as a gap in the scenario's check; nothing else to do. */
  ZwWriteFile(file, NULL, NULL, NULL, &io, (void*)line, length, &end, NULL);
  ZwWriteFile(file, NULL, NULL, NULL, &io, (void*)&kNewline, 1, &end, NULL);
  ZwClose(file);
}

static void LogReply(const QkReply* reply) { AppendLog(reply->line, reply->lineLength); }

static uint32_t LoadState(void) {
  uint32_t capacity = 0;
  uint8_t* buffer = QkHostStateBuffer(&capacity);
  HANDLE file;
  IO_STATUS_BLOCK io;
  LARGE_INTEGER start;
  NTSTATUS status;
  if (config.statePath[0] == 0) return 0;
  if (!NT_SUCCESS(OpenFile(config.statePath, FILE_READ_DATA, FILE_OPEN, &file))) return 0;
  start.QuadPart = 0;
  status = ZwReadFile(file, NULL, NULL, NULL, &io, buffer, capacity, &start, NULL);
  ZwClose(file);
  return NT_SUCCESS(status) ? (uint32_t)io.Information : 0;
}

/* Written beside the state file and renamed over it, so that a device host
 * ended in the middle never leaves half a state behind. */
static BOOLEAN WriteState(const uint8_t* state, uint32_t length) {
  static UCHAR renameBuffer[sizeof(FILE_RENAME_INFORMATION) + QK_PATH_CHARS * sizeof(WCHAR)];
  FILE_RENAME_INFORMATION* rename = (FILE_RENAME_INFORMATION*)renameBuffer;
  SIZE_T nameLength = WideLength(config.statePath);
  HANDLE file;
  IO_STATUS_BLOCK io;
  LARGE_INTEGER start;
  NTSTATUS status;
  SIZE_T i;

  if (!NT_SUCCESS(OpenFile(config.stateTempPath, FILE_WRITE_DATA | DELETE, FILE_OVERWRITE_IF,
                           &file))) {
    return FALSE;
  }
  start.QuadPart = 0;
  status = ZwWriteFile(file, NULL, NULL, NULL, &io, (void*)state, length, &start, NULL);
  if (NT_SUCCESS(status) && io.Information == length) {
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = NULL;
    rename->FileNameLength = (ULONG)(nameLength * sizeof(WCHAR));
    for (i = 0; i < nameLength; ++i) rename->FileName[i] = config.statePath[i];
    status = ZwSetInformationFile(file, &io, rename, sizeof renameBuffer, FileRenameInformation);
  } else if (NT_SUCCESS(status)) {
    status = STATUS_DISK_FULL;
  }
  ZwClose(file);
  return NT_SUCCESS(status);
}

static void SaveStateIfChanged(void) {
  uint32_t length = 0;
  const uint8_t* state;
  if (config.statePath[0] == 0) return;
  state = QkHostStateToSave(&length);
  if (state == NULL) return;
  if (WriteState(state, length)) {
    QkHostStateWritten();
  } else {
    static const char kFailed[] = "state file could not be written";
    AppendLog(kFailed, sizeof kFailed - 1);
  }
}

/* ---- the caller's memory ------------------------------------------------- */

typedef struct CallerProcess {
  ULONG pid;
  HANDLE process; /* opened on first use */
} CallerProcess;

static HANDLE CallerHandle(CallerProcess* caller) {
  if (caller->process == NULL) caller->process = OpenProcess(QK_PROCESS_VM_ACCESS, FALSE, caller->pid);
  return caller->process;
}

static int ReadCaller(void* context, uint32_t address, void* to, uint32_t length) {
  HANDLE process = CallerHandle((CallerProcess*)context);
  SIZE_T done = 0;
  return process != NULL && ReadProcessMemory(process, (const void*)(ULONG_PTR)address, to, length, &done) &&
         done == length;
}

static int WriteCaller(void* context, uint32_t address, const void* from, uint32_t length) {
  HANDLE process = CallerHandle((CallerProcess*)context);
  SIZE_T done = 0;
  return process != NULL &&
         WriteProcessMemory(process, (void*)(ULONG_PTR)address, from, length, &done) &&
         done == length;
}

/* ---- dispatch ------------------------------------------------------------ */

static NTSTATUS Finish(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

static NTSTATUS __stdcall DispatchOpenClose(PDEVICE_OBJECT device, PIRP irp) {
  (void)device;
  return Finish(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS ToStatus(int outcome) {
  switch (outcome) {
    case QK_SUCCESS:
      return STATUS_SUCCESS;
    case QK_INVALID_PARAMETER:
      return STATUS_INVALID_PARAMETER;
    case QK_BUFFER_TOO_SMALL:
      return STATUS_BUFFER_TOO_SMALL;
    case QK_INVALID_USER_BUFFER:
      return STATUS_INVALID_USER_BUFFER;
    case QK_TIMEOUT:
      return STATUS_IO_TIMEOUT;
    default:
      return STATUS_INVALID_DEVICE_REQUEST;
  }
}

static NTSTATUS __stdcall DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
  static QkReply reply;
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  CallerProcess process;
  QkCaller caller;
  NTSTATUS status;
  ULONG information;
  (void)device;

  process.pid = (ULONG)(ULONG_PTR)PsGetCurrentProcessId();
  process.process = NULL;
  caller.id = process.pid;
  caller.context = &process;
  caller.read = ReadCaller;
  caller.write = WriteCaller;

  KeWaitForSingleObject(&requestLock, Executive, KernelMode, FALSE, NULL);
  QkHostDeviceControl(stack->Parameters.DeviceIoControl.IoControlCode,
                      (uint8_t*)irp->AssociatedIrp.SystemBuffer,
                      irp->AssociatedIrp.SystemBuffer != NULL
                          ? stack->Parameters.DeviceIoControl.InputBufferLength : 0,
                      irp->AssociatedIrp.SystemBuffer != NULL
                          ? stack->Parameters.DeviceIoControl.OutputBufferLength : 0,
                      &caller, UnixMilliseconds(), &reply);
  status = ToStatus(reply.outcome);
  information = reply.information;
  LogReply(&reply);
  SaveStateIfChanged();
  KeReleaseMutex(&requestLock, FALSE);

  if (process.process != NULL) CloseHandle(process.process);
  return Finish(irp, status, NT_SUCCESS(status) ? information : 0);
}

static void __stdcall Unload(PDRIVER_OBJECT driver) {
  if (linkCreated) IoDeleteSymbolicLink(&linkString);
  if (driver->DeviceObject != NULL) IoDeleteDevice(driver->DeviceObject);
}

/* The mount manager already owns the drive letter of a Wine "cdrom" drive,
 * so the first attempt fails; the link is then taken over. */
static NTSTATUS TakeOverLink(PUNICODE_STRING deviceString) {
  NTSTATUS status;
  InitString(&linkString, config.linkName);
  status = IoCreateSymbolicLink(&linkString, deviceString);
  if (status != STATUS_SUCCESS) {
    /* Whether a link was there to delete does not matter: the second create decides. */
    IoDeleteSymbolicLink(&linkString);
    status = IoCreateSymbolicLink(&linkString, deviceString);
  }
  linkCreated = status == STATUS_SUCCESS;
  return status;
}

static void LogStatus(const char* what, NTSTATUS status) {
  static const char kHex[] = "0123456789ABCDEF";
  char line[80];
  ULONG n = 0;
  int shift;
  while (*what != 0 && n < sizeof line - 10) line[n++] = *what++;
  line[n++] = ' ';
  for (shift = 28; shift >= 0; shift -= 4) line[n++] = kHex[((ULONG)status >> shift) & 0xF];
  AppendLog(line, n);
}

NTSTATUS __stdcall DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  static QkReply reply;
  static WCHAR deviceText[sizeof kDeviceName / sizeof kDeviceName[0]];
  UNICODE_STRING deviceString;
  PDEVICE_OBJECT device;
  NTSTATUS status;
  SIZE_T i;

  KeInitializeMutex(&requestLock, 0);
  ReadConfig(registryPath);
  QkHostStart(&config.settings, LoadState(), &reply);
  LogReply(&reply);

  for (i = 0; i < sizeof kDeviceName / sizeof kDeviceName[0]; ++i) deviceText[i] = kDeviceName[i];
  InitString(&deviceString, deviceText);
  status = IoCreateDevice(driver, 0, &deviceString, FILE_DEVICE_CD_ROM, FILE_REMOVABLE_MEDIA,
                          FALSE, &device);
  if (!NT_SUCCESS(status)) {
    LogStatus("device not created:", status);
    return status;
  }
  status = TakeOverLink(&deviceString);
  LogStatus(status == STATUS_SUCCESS ? "drive letter linked:" : "drive letter not linked:",
            status);
  if (status != STATUS_SUCCESS) {
    IoDeleteDevice(device);
    return status;
  }

  driver->MajorFunction[IRP_MJ_CREATE] = DispatchOpenClose;
  driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchOpenClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = DispatchOpenClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
  driver->DriverUnload = Unload;
  return STATUS_SUCCESS;
}
