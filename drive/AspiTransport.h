// AspiTransport: the drive transport of the Windows 9x family. It loads the
// ASPI for Win32 layer from the program's own folder or else the system
// folder, walks host adapters and
// target ids for the supported drive, and runs every command as one ASPI
// execute request with event notification, a bounce buffer and a wall-clock
// time-out. Everything it asks of the system goes through AspiApi (the layer,
// events, memory, clock, message pump) and SystemApi (version, code page,
// message boxes), so the whole of it runs on the host against FakeAspiApi.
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
// Every attempt holds its own buffer, length and result; the kept status,
// sense, label and error text are written under a lock after the attempt, so
// a caller refused as busy never changes the command that runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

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
inline constexpr int kAspiDeviceSlots = kAspiMaxHostAdapters * kAspiMaxTargets;
// The host adapter inquiry gives up after this many calendar seconds.
inline constexpr int kHostAdapterInquirySeconds = 10;
// The probe's INQUIRY runs with this time-out.
inline constexpr int kProbeInquiryTimeout = 10;
// How long an aborted request is awaited before its block is parked.
inline constexpr int kAbortWaitSeconds = 2;
// The probe's INQUIRY reads this many bytes.
inline constexpr std::uint8_t kProbeInquiryLength = 44;
// Room of one device list entry: "%d:%d: " and at most 28 characters.
inline constexpr int kAspiDeviceTextSize = 40;

// The one block of layer memory an attempt uses. The bounce buffer follows
// the request block so both live and die together.
struct AspiAttemptBlock {
  aspi::SRB_ExecSCSICmd request;
  aspi::SRB_Abort abort;
  std::uint8_t bounce[aspi::kBounceSize];
};

class AspiTransport : public Transport {
 public:
  // Loads the layer (on the 9x family only); failures are told to the user
  // through system and leave the transport uninitialised.
  AspiTransport(AspiApi& aspi, SystemApi& system);
  ~AspiTransport() override;
  AspiTransport(const AspiTransport&) = delete;
  AspiTransport& operator=(const AspiTransport&) = delete;

  std::uint8_t ScanDevices() override;
  std::string DeviceText(int index) const override;
  // Indexes outside the list, and empty entries, leave the selection as it is.
  void SelectDevice(std::uint8_t index) override;
  void LastSense(std::uint8_t* asc, std::uint8_t* ascq) const override;
  std::string LastErrorText() const override;
  int DefaultTimeout() const override { return kAspiDefaultTimeout; }
  std::uint8_t Send(const CommandRequest& request) override;

 private:
  friend class TransportPeek;

  struct ParkedRequest {
    AspiAttemptBlock* block;
    EventHandle event;
    std::atomic<bool>* busy;  // the device's mark, cleared when the layer lets go
  };
  // What one attempt learnt; kept only when it reached the layer.
  struct AttemptOutcome {
    bool refusedBusy = false;
    bool reachedLayer = false;
    std::uint8_t hostAdapterStatus = 0;
    std::uint8_t targetStatus = 0;
    std::uint8_t sense[aspi::kSenseLen] = {};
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
  void ShowLoadMessage(AspiLoadMessage message);
  bool InquireHostAdapter(std::uint8_t hostAdapter);
  std::uint8_t Probe(std::string* identification);
  std::uint8_t Attempt(const CommandRequest& request, AttemptOutcome* outcome);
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

  std::uint8_t hostAdapter_ = 0;
  std::uint8_t target_ = 0;
  std::uint8_t lun_ = 0;
  std::uint8_t hostAdapterStatus_ = 0;
  std::uint8_t targetStatus_ = 0;
  std::uint8_t sense_[aspi::kSenseLen] = {};
  std::string errorText_;
  std::string commandLabel_;

  LibraryHandle library_ = LibraryHandle::Null;
  EntryPoint supportInfo_ = EntryPoint::Null;
  EntryPoint sendCommand_ = EntryPoint::Null;
  std::uint8_t hostAdapterCount_ = 0;
  std::atomic<bool> busy_[kAspiMaxHostAdapters][kAspiMaxTargets] = {};
  char deviceList_[kAspiDeviceSlots][kAspiDeviceTextSize] = {};
  aspi::SRB_HAInquiry hostAdapterInquiry_ = {};

  // Guards the kept status, sense, label and error text above.
  mutable SpinLock keptLock_;
  SpinLock parkedLock_;
  std::vector<ParkedRequest> parked_;
};

}  // namespace fwu
