// A compact .reg-like text form of registry contents, read into any
// RegistryApi (the in-memory registry of the tests, or the real one under
// Wine through the journal tool). MemoryRegistry::Dump writes the same form,
// so a dump seeds an equal registry.
//
//   ; comment                      [HKEY_LOCAL_MACHINE\Path\To\Key]
//   "Text"="value"                 REG_SZ with its terminating zero (\\ and \" escape a
//                                  backslash and a quote; any other backslash is itself)
//   "Number"=dword:0000001f        REG_DWORD
//   "Flag"=hex:01,00               REG_BINARY
//   "Raw"=hex(1):41,42             any type, the bytes exactly (here unterminated)
//   @="default"                    the default value
//   "Gone"=-                       removes the value
//
// Roots: HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU), HKEY_DYN_DATA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/RegistryApi.h"

namespace fwu {

// Creates every key named and writes every value, in text order. False, with
// the line number and the reason in *error when given, at the first line that
// does not parse or the first registry call that fails; earlier lines stay
// applied.
bool ApplyRegText(RegistryApi& api, std::string_view text, std::string* error = nullptr);

// The text of one value line (without the line end), as ApplyRegText reads it.
std::string FormatRegValue(std::string_view name, std::uint32_t type, const std::uint8_t* data,
                           std::size_t size);

}  // namespace fwu
