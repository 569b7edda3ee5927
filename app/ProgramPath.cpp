// Program name and resume-entry text from the running module's path.
#include "app/ProgramPath.h"

#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"

namespace fwu {

std::string ProgramNameFromModulePath(const char* modulePath, int codePage) {
  if (modulePath == nullptr) return std::string();
  const bool doubleByte = codePage == kJapaneseCodePage;
  const char* nameStart = modulePath;
  for (const char* p = modulePath; *p != '\0'; ++p) {
    if (doubleByte && IsCp932LeadByte(static_cast<unsigned char>(*p))) {
      if (p[1] == '\0') break;  // a lead byte cut off at the end: nothing follows
      ++p;
      continue;
    }
    if (*p == '\\') nameStart = p + 1;
  }
  std::string name(nameStart);
  // '.' is never the second byte of a code page 932 character, so a plain
  // search from the end is safe here.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

bool BuildResumeEntry(const char* modulePath, char* out, std::size_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = '\0';
  if (modulePath == nullptr || modulePath[0] == '\0') return false;
  const bool quote = std::strchr(modulePath, ' ') != nullptr;
  const int written = quote ? std::snprintf(out, size, "\"%s\"", modulePath)
                            : std::snprintf(out, size, "%s", modulePath);
  if (written < 0 || static_cast<std::size_t>(written) >= size) {
    out[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace fwu
