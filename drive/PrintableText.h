// The text of an identification field a device gave (INQUIRY vendor,
// product, revision, or the kernel's copy of them in sysfs). The standard
// allows only printable ASCII there; every other byte is shown as '?', so
// that a device's bytes stay data: no escape sequence reaches a terminal and
// no byte from 80h up breaks a UTF-8 (or JSON) text or another charset.
#pragma once

#include <cstddef>
#include <string>

namespace fwu {

// The field up to its first NUL, blanks at the end removed.
std::string PrintableField(const char* bytes, std::size_t length);

}  // namespace fwu
