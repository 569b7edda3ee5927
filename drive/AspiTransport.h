// AspiTransport: the drive transport of the Windows 9x family. It loads the
// ASPI for Win32 layer from the program's own folder or else the system
// folder, walks host adapters and
// target ids for the supported drive, and runs every command as one ASPI
// execute request with event notification, a bounce buffer and a wall-clock
// time-out. Everything it asks of the system goes through AspiApi (the layer,
// events, memory, clock, message pump) and SystemApi (the version), so the
// whole of it runs on the host against FakeAspiApi. What the user must be
// told (a failed load, an ASPI error warning) goes to AspiNotices.
//
// Ownership: each attempt takes one block of layer memory holding its
// SRB_ExecSCSICmd and its bounce buffer, plus one event, and gives both back
// when the attempt ends. A request that the layer has not finished by the end
// of its time-out is aborted; if the layer still has not finished with it,
// the block and the event are parked (kept, untouched) until the layer
// signals the event, and only then given back. Blocks still parked when the
// transport is destroyed are never released, since the layer may still write
// into them. A parked request keeps its device busy: no other command goes to
// a device whose last request the layer may still be executing.
//
// Every attempt holds its own buffer, length and outcome, handed back to its
// caller, so a caller refused as busy never changes the command that runs.
// The one thing kept across commands is the label of the last built-in
// command that ran: the error text of a raw CDB, which has no label of its
// own, names it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "drive/AspiNotices.h"
#include "drive/AspiRequests.h"
#include "drive/SpinLock.h"
#include "drive/StatusTexts.h"
#include "drive/Transport.h"
#include "platform/AspiApi.h"
#include "platform/SystemApi.h"

namespace fwu {

inline constexpr int kAspiDefaultTimeout = 3600;
inline constexpr int kAspiMaxHostAdapters = 7;
inline constexpr int kAspiMaxTargets = 7;
// The host adapter inquiry gives up after this many calendar seconds.
inline constexpr int kHostAdapterInquirySeconds = 10;
// The probe's INQUIRY runs with this time-out.
inline constexpr int kProbeInquiryTimeout = 10;
// How long an aborted request is awaited before its block is parked.
inline constexpr int kAbortWaitSeconds = 2;

// The one block of layer memory an attempt uses. The bounce buffer follows
// the request block so both live and die together.
struct AspiAttemptBlock {
  aspi::SRB_ExecSCSICmd request;
  aspi::SRB_Abort abort;
  std::uint8_t bounce[aspi::kBounceSize];
};

class AspiTransport : public Transport {
 public:
  // Loads the layer (on the 9x family only); failures are told to notices
  // and leave the transport uninitialised.
  AspiTransport(AspiApi& aspi, SystemApi& system, AspiNotices& notices);
  ~AspiTransport() override;
  AspiTransport(const AspiTransport&) = delete;
  AspiTransport& operator=(const AspiTransport&) = delete;

  // A drive is listed when it answers INQUIRY as an optical drive of the
  // supported model with its vendor and product fields in full.
  DriveList ScanDevices() override;
  void SelectDevice(const DriveDescription& drive) override;
  int DefaultTimeout() const override { return kAspiDefaultTimeout; }
  CommandOutcome Send(const CommandRequest& request) override;

 private:
  friend class TransportPeek;

  struct ParkedRequest {
    AspiAttemptBlock* block;
    EventHandle event;
    std::atomic<bool>* busy;  // the device's mark, cleared when the layer lets go
  };

  // The layer handle and both entry points are present.
  bool Initialised() const;
  std::size_t ParkedRequests();
  void Load();
  // The layer's full path in the program's own folder, or in the system
  // folder, into path (260 bytes); false when that folder cannot be read or
  // the path would not fit.
  bool ProgramFolderPath(char* path);
  bool SystemFolderPath(char* path);
  bool InquireHostAdapter(std::uint8_t hostAdapter);
  // The TEST UNIT READY and INQUIRY of one address; true when it answered
  // as a drive to list, with *drive filled.
  bool Probe(DriveDescription* drive);
  // One attempt; *refusedBusy tells a caller refused because the device is
  // busy.
  CommandOutcome Attempt(const CommandRequest& request, bool* refusedBusy);
  // Waits for the event within timeoutSeconds of the calendar clock.
  bool WaitForEvent(EventHandle event, int timeoutSeconds);
  // Aborts a request that is still pending; true when the layer has finished
  // with it, false when it must be parked.
  bool AbortPending(AspiAttemptBlock* block, EventHandle event);
  // Gives back parked requests that the layer has finished since.
  void ReleaseFinishedParked();
  std::atomic<bool>& BusyMark(std::uint8_t hostAdapter, std::uint8_t target);

  AspiApi& aspi_;
  SystemApi& system_;
  AspiNotices& notices_;

  std::uint8_t hostAdapter_ = 0;
  std::uint8_t target_ = 0;
  std::uint8_t lun_ = 0;
  std::string commandLabel_;

  LibraryHandle library_ = LibraryHandle::Null;
  EntryPoint supportInfo_ = EntryPoint::Null;
  EntryPoint sendCommand_ = EntryPoint::Null;
  std::uint8_t hostAdapterCount_ = 0;
  std::atomic<bool> busy_[kAspiMaxHostAdapters][kAspiMaxTargets] = {};
  DriveList drives_;
  aspi::SRB_HAInquiry hostAdapterInquiry_ = {};

  // Guards commandLabel_, which callers on two threads may both set.
  mutable SpinLock labelLock_;
  SpinLock parkedLock_;
  std::vector<ParkedRequest> parked_;
};

}  // namespace fwu
