// The one read of the restart cycle's state.
#include "app/CycleStore.h"

#include <string>

#include "app/RegistryKey.h"
#include "app/RestartCycle.h"

namespace fwu {

CycleState CycleStore::Read() {
  CycleState state;
  {
    RegistryKey marker(registry_);
    state.marker = marker.Open(kHkeyLocalMachine, kRestartMarkerPath) == err::kSuccess;
  }
  {
    RegistryKey profileKey(registry_);
    state.profileOpens =
        profileKey.Open(kHkeyCurrentUser, profile_.Path().c_str()) == err::kSuccess;
  }
  const RecordReading reading = ReadProfile(&state);
  RegistryKey company(registry_);
  // A company key that does not open is not removed either.
  if (company.Open(kHkeyCurrentUser, Profile::CompanyPath().c_str()) == err::kSuccess) {
    // The company key holds somebody else's key but not ours yet; or an
    // earlier settings road recorded the answer; without the record nobody
    // can tell who made the company key, so it is kept.
    state.keepParentKey = !reading.profileRead || !reading.record || *reading.record == 1;
  }
  return state;
}

CycleStore::RecordReading CycleStore::ReadProfile(CycleState* state) {
  RecordReading reading;
  RegistryKey profileKey(registry_);
  const long opened =
      profileKey.Open(kHkeyCurrentUser, profile_.Path().c_str(), reg::kKeyRead);
  if (opened == err::kFileNotFound) return reading;
  state->profile = ProfileFinding::Present;
  if (opened != err::kSuccess) return reading;
  reading.profileRead = true;
  std::uint32_t record = 0;
  if (profileKey.QueryDword(&record, kKeepParentValue) == err::kSuccess) reading.record = record;
  std::uint32_t subKeys = 0;
  std::uint32_t values = 0;
  if (profileKey.QueryCounts(&subKeys, &values) == err::kSuccess && subKeys == 0 &&
      (values == 0 || (values == 1 && reading.record))) {
    state->profile = ProfileFinding::OnlyItsRecord;
  }
  std::uint32_t changed = 0;
  if (profileKey.QueryDword(&changed, kChangedValue) == err::kSuccess) state->changed = changed;
  RegistryKey change(registry_);
  state->journalOpens =
      change.Open(profileKey.Handle(), kJournalKey, reg::kKeyRead) == err::kSuccess;
  if (state->journalOpens && change.QueryCounts(&state->journalEntries, nullptr) != err::kSuccess) {
    state->journalEntries = 0;  // the count of "Changed" is all there is to go by
  }
  return reading;
}

}  // namespace fwu
