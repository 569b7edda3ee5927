// FakeAspiApi: an in-process ASPI for Win32 layer in front of VirtualDrives,
// behind the AspiApi seam. Tests set up the system directory, which parts of
// the layer exist, the support-info answer, the host adapters (their own
// target id, how their inquiry answers) and which VirtualDrive sits at which
// host adapter and target; execute requests complete at once, after a number
// of event polls, or only when the test says. It keeps the memory, events
// and addresses it hands out, so a test can tell whether the transport let
// go of a request block while the layer still had it, and it records every
// call and request block it saw.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drive/AspiRequests.h"
#include "platform/AspiApi.h"
#include "sim/VirtualDrive.h"

namespace fwu::sim {

// How execute requests that reach a drive finish.
enum class AspiCompletion {
  Immediate,   // SendASPI32Command answers 01h/04h at once; no signal
  AfterPolls,  // pending; completes and signals on the pendingPolls-th poll
  Held,        // pending until CompletePending() (or an honoured abort)
};

// How the layer answers SC_ABORT_SRB.
enum class AspiAbortAnswer {
  Honoured,  // the request ends at once with 02h and its event is signalled
  Ignored,   // answered 01h, but the request stays pending
};

// How one host adapter answers SC_HA_INQUIRY.
struct FakeHostAdapter {
  std::uint8_t scsiId = 7;
  std::uint8_t status = 0x01;  // the status it finishes with
  // Message pumps before the inquiry finishes; -1 never finishes.
  int pendingPumps = 0;
};

// One execute request as the layer received it.
struct ExecRecord {
  aspi::SRB_ExecSCSICmd block;  // copy at submission
  bool bufferAligned16 = false;  // the data area starts on a 16-byte boundary
  bool bufferLive = false;       // SRB_BufPointer names live layer memory
  std::uint32_t bufferRoom = 0;  // bytes of that memory from the data area on
  bool eventKnown = false;       // SRB_PostProc names an open event
};

struct AbortRecord {
  std::uint8_t hostAdapter = 0;
  bool namesPendingRequest = false;  // SRB_ToAbort is a request still pending
};

// One step of the transport's waits as the layer saw them, in order: each
// reading of the calendar clock and each call a wait is made of.
struct ClockStep {
  enum Kind { Reading, Submission, Poll, Abort, AdapterInquiry, Pump };
  Kind kind;
  // Reading: the calendar second returned; Submission: the CDB's opcode;
  // AdapterInquiry: the host adapter asked; otherwise 0.
  std::int64_t value;
};

class FakeAspiApi : public AspiApi {
 public:
  FakeAspiApi();
  ~FakeAspiApi() override;
  FakeAspiApi(const FakeAspiApi&) = delete;
  FakeAspiApi& operator=(const FakeAspiApi&) = delete;

  // --- the layer ----------------------------------------------------------
  std::string systemDirectory = "C:\\WINDOWS\\SYSTEM";
  bool systemDirectoryFails = false;
  // LoadLibrary succeeds only for this exact path; empty: systemDirectory
  // and "\wnaspi32.dll".
  std::string libraryPath;
  bool libraryPresent = true;
  bool hasSupportInfo = true;
  bool hasSendCommand = true;
  std::uint8_t supportStatus = 0x01;
  // The host adapter count support info reports; defaults to adapters.size().
  int reportedAdapterCount = -1;
  std::vector<FakeHostAdapter> adapters{FakeHostAdapter{}};

  AspiCompletion completion = AspiCompletion::Immediate;
  // Non-zero: requests answered at once end with status 04h and this host
  // adapter status (a selection time-out, a bus phase error), whatever the
  // drive did.
  std::uint8_t hostAdapterStatus = 0;
  int pendingPolls = 3;
  // Non-zero: once the drive has read a data-out request, the layer fills
  // its whole bounce buffer with this byte, as a layer that uses the buffer
  // for its own work may; the caller then sees whatever the layer left.
  std::uint8_t dataOutScribble = 0;
  AspiAbortAnswer abortAnswer = AspiAbortAnswer::Honoured;
  // The next n CreateEvent / AllocateZeroed calls fail.
  int failEvents = 0;
  int failAllocations = 0;
  // Called once, inside SendASPI32Command of the next execute request and
  // before the layer looks at it: lets a test send another command while
  // one is in flight.
  std::function<void()> duringExecute;
  // The calendar clock moves one second every clockReadsPerSecond reads.
  int clockReadsPerSecond = 100;
  std::int64_t clockStart = 1000000;
  // Set: every ClockStep is recorded in clockTrace, so that a test can tell
  // the reading a wait began at, the last one it still waited after and the
  // one that ended it.
  bool traceClock = false;
  std::vector<ClockStep> clockTrace;

  // The drive at (hostAdapter, target), LUN 0; not owned.
  void Attach(std::uint8_t hostAdapter, std::uint8_t target, VirtualDrive* drive);

  // Finishes every pending execute request as its drive answers (a drive
  // time-out finishes as aborted, 02h) and signals its event, writing into
  // the request block and bounce buffer as a layer does.
  void CompletePending();
  std::size_t PendingRequests() const { return pending_.size(); }

  // --- what happened ------------------------------------------------------
  std::vector<std::string> loadedPaths;
  std::vector<std::string> entryPointsAsked;
  int supportInfoCalls = 0;
  int librariesFreed = 0;
  std::vector<std::uint8_t> hostAdapterInquiries;  // SRB_HaId of each
  std::vector<ExecRecord> executes;
  std::vector<AbortRecord> aborts;
  int messagesPumped = 0;
  int eventsCreated = 0;
  // Layer writes into memory that was no longer handed out, signals of
  // closed events, releases of unknown memory: each one a transport fault.
  std::vector<std::string> violations;

  std::size_t LiveAllocations() const { return allocations_.size(); }
  std::size_t OpenEvents() const;
  std::int64_t Now() const {
    return clockStart + clockReads_ / (clockReadsPerSecond > 0 ? clockReadsPerSecond : 1);
  }

  // --- AspiApi ------------------------------------------------------------
  std::uint32_t GetSystemDirectory(char* buffer, std::uint32_t size) override;
  LibraryHandle LoadLibrary(const char* path) override;
  void FreeLibrary(LibraryHandle library) override;
  EntryPoint GetEntryPoint(LibraryHandle library, const char* name) override;
  std::uint32_t CallSupportInfo(EntryPoint entry) override;
  std::uint32_t CallSendCommand(EntryPoint entry, void* requestBlock) override;
  aspi::LayerAddress AddressOf(void* pointer) override;
  aspi::LayerAddress AddressOf(EventHandle event) override;
  EventHandle CreateEvent() override;
  bool PollEvent(EventHandle event) override;
  void ResetEvent(EventHandle event) override;
  void CloseEvent(EventHandle event) override;
  void* AllocateZeroed(std::uint32_t size) override;
  void ReleaseMemory(void* memory) override;
  std::int64_t CalendarSeconds() override;
  void PumpOneMessage() override;

 private:
  struct Event {
    bool open = true;
    bool signalled = false;
  };
  struct Pending {
    aspi::SRB_ExecSCSICmd* block;
    std::uint32_t event;
    VirtualDrive* drive;
    int pollsLeft;  // -1: held
  };
  struct PendingInquiry {
    aspi::SRB_HAInquiry* block;
    int pumpsLeft;  // -1: never
  };

  std::uint8_t HostAdapterInquiry(aspi::SRB_HAInquiry* block);
  std::uint8_t Execute(aspi::SRB_ExecSCSICmd* block);
  std::uint8_t Abort(aspi::SRB_Abort* block);
  void Finish(const Pending& request, std::uint8_t statusOverride);
  // FinishExecuteRequest, then the data-out scribble.
  bool Answer(aspi::SRB_ExecSCSICmd* block, VirtualDrive& drive);
  void Signal(std::uint32_t event);
  void* Resolve(aspi::LayerAddress address) const;
  // Bytes of live layer memory from p on; 0 when p lies in none.
  std::uint32_t LiveRoom(const void* p) const;
  void FillInquiry(aspi::SRB_HAInquiry* block, const FakeHostAdapter& adapter) const;
  int AdapterCount() const;
  void Trace(ClockStep::Kind kind, std::int64_t value = 0) {
    if (traceClock) clockTrace.push_back(ClockStep{kind, value});
  }

  std::map<std::uint16_t, VirtualDrive*> drives_;  // (ha << 8) | target
  std::map<void*, std::uint32_t> allocations_;     // start -> size
  std::map<std::uint32_t, Event> events_;
  std::uint32_t nextEvent_ = 1;
  std::vector<void*> addresses_;  // address token n names addresses_[n - 1]
  std::map<void*, std::uint32_t> tokens_;
  std::vector<Pending> pending_;
  std::vector<PendingInquiry> pendingInquiries_;
  std::int64_t clockReads_ = 0;
  int loadCount_ = 0;  // LoadLibrary minus FreeLibrary
};

}  // namespace fwu::sim
