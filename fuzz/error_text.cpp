// Fuzz target: the error-text composition from arbitrary status bytes, sense
// bytes and labels, for both transports, and the table lookups beneath it.
// Every text starts with the label, and the sense suffix always has its form.
// fuzz-short runs: 50000
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drive/StatusTexts.h"
#include "fuzz/FuzzInput.h"
#include "sim/ScriptedSystem.h"
#include "app/AspiMessages.h"

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// " %02X-%02X (%02X)"
bool SuffixForm(const std::string& s) {
  return s.size() == 11 && s[0] == ' ' && IsHex(s[1]) && IsHex(s[2]) && s[3] == '-' &&
         IsHex(s[4]) && IsHex(s[5]) && s[6] == ' ' && s[7] == '(' && IsHex(s[8]) && IsHex(s[9]) &&
         s[10] == ')';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fwu;
  fuzz::FuzzInput input(data, size);
  const std::uint8_t requestStatus = input.Byte();
  const std::uint8_t hostAdapterStatus = input.Byte();
  const std::uint8_t targetStatus = input.Byte();
  const std::size_t senseLength = 14 + input.Byte() % 11;  // 14 to 24 bytes kept
  auto* sense = new std::uint8_t[senseLength];
  std::memset(sense, 0, senseLength);
  input.Bytes(sense, senseLength);
  const std::string label = input.Text(200);

  sim::ScriptedSystem system;
  AspiMessages messages(system);
  AspiFailure failure;
  failure.requestStatus = requestStatus;
  failure.hostAdapterStatus = hostAdapterStatus;
  failure.targetStatus = targetStatus;
  failure.sense = sense;
  failure.senseLength = senseLength;
  failure.label = label.c_str();
  const std::string aspi = ComposeAspiErrorText(failure, messages);
  const std::string passThrough =
      ComposePassThroughErrorText(targetStatus, sense, senseLength, label.c_str());
  const std::string suffix = SenseSuffix(sense, senseLength);
  // A label is a C string: the texts start with what comes before a zero.
  const std::string shown = label.substr(0, std::strlen(label.c_str()));
  if (aspi.compare(0, shown.size(), shown) != 0) std::abort();
  if (passThrough.compare(0, shown.size(), shown) != 0) std::abort();
  if (!SuffixForm(suffix)) std::abort();
  if (aspi.size() > shown.size() + 200 || passThrough.size() > shown.size() + 200) std::abort();
  if (std::strlen(AspiRequestStatusText(requestStatus)) == 0) std::abort();
  if (hostAdapterStatus != 0 && HostAdapterStatusText(hostAdapterStatus).empty()) std::abort();
  if (targetStatus != 0 && (AspiTargetStatusText(targetStatus).empty() ||
                            PassThroughTargetStatusText(targetStatus).empty())) {
    std::abort();
  }
  delete[] sense;
  return 0;
}
