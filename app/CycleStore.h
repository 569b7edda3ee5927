// CycleStore: reads the restart cycle's state (app/CycleState.h) from the
// registry in one go: the restart marker, the profile key with its record,
// "Changed" and the journal, and the company key. It only opens keys for
// reading what is there and creates none (the profile's own accesses create
// the keys they open); the reads that belong to an action stay with the
// action (app/RestartCycle.h).
#pragma once

#include <cstdint>
#include <optional>

#include "app/CycleState.h"
#include "app/Profile.h"
#include "platform/RegistryApi.h"

namespace fwu {

class CycleStore {
 public:
  CycleStore(RegistryApi& registry, const Profile& profile)
      : registry_(registry), profile_(profile) {}

  CycleState Read();

 private:
  // What the profile key holds of the record of who made the company key.
  struct RecordReading {
    bool profileRead = false;  // the profile key opened
    std::optional<std::uint32_t> record;
  };
  // The profile key's findings, "Changed" and the journal into state.
  RecordReading ReadProfile(CycleState* state);

  RegistryApi& registry_;
  const Profile& profile_;
};

}  // namespace fwu
