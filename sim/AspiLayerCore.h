// What an ASPI layer does with an execute request once it decides to finish
// it: run the CDB on the virtual drive and fill the block the way a layer
// does (status bytes, sense area, data, and SRB_Status last). Shared by the
// in-process layer of the host tests (sim/FakeAspiApi) and the test-only
// wnaspi32.dll of the Wine scenarios (e2e/aspi), so both answer alike.
// Header only and freestanding: the DLL compiles it without the sim library.
#pragma once

#include <cstdint>

#include "drive/AspiRequests.h"
#include "drive/CommandStatus.h"
#include "sim/VirtualDrive.h"

namespace fwu::sim {

inline ScsiDirection DirectionOfFlags(std::uint8_t flags) {
  const std::uint8_t direction = flags & (aspi::kSrbDirIn | aspi::kSrbDirOut);
  if (direction == aspi::kSrbDirIn) return ScsiDirection::In;
  if (direction == aspi::kSrbDirOut) return ScsiDirection::Out;
  return ScsiDirection::Unspecified;
}

// Runs the request and fills the block. data is what SRB_BufPointer names
// (SRB_BufLen bytes). Returns false, writing nothing, when the drive never
// completes the command: the request then stays pending.
inline bool FinishExecuteRequest(aspi::SRB_ExecSCSICmd* srb, std::uint8_t* data,
                                 VirtualDrive& drive) {
  ScsiRequest request;
  request.cdb = srb->CDBByte;
  request.cdbLength = srb->SRB_CDBLen <= 16 ? srb->SRB_CDBLen : 16;
  request.direction = DirectionOfFlags(srb->SRB_Flags);
  request.data = srb->SRB_BufLen > 0 ? data : nullptr;
  request.dataLength = data != nullptr ? srb->SRB_BufLen : 0;
  ScsiResult result;
  drive.Execute(request, &result);
  if (result.timedOut) return false;

  srb->SRB_HaStat = 0;
  srb->SRB_TargStat = result.status;
  if (result.status == kScsiCheckCondition) {
    std::uint32_t length = srb->SRB_SenseLen;
    if (length > sizeof srb->SenseArea) length = sizeof srb->SenseArea;
    if (length > result.senseLength) length = result.senseLength;
    for (std::uint32_t i = 0; i < length; ++i) srb->SenseArea[i] = result.sense[i];
  }
  const std::uint8_t status = result.status == kScsiGood ? status::kSucceeded : status::kCommandFailed;
  __atomic_store_n(&srb->SRB_Status, status, __ATOMIC_RELEASE);
  return true;
}

}  // namespace fwu::sim
