// The program's own name and path as the registry items use them: AppName
// and ExeName come from the running module's file name, and the resume entry
// in the Run key names the module itself so that the system starts this very
// file after the restart, wherever the user's current directory was.
#pragma once

#include <cstddef>
#include <string>

namespace fwu {

// Size of every path buffer of the start-up (module path, Run-key text).
inline constexpr std::size_t kPathBufferSize = 1024;

// Used for AppName and ExeName when the module's file name yields no name
// (it cannot be read, or it is only an extension such as ".exe"). An empty
// name would make the profile key "Software\Vantrix_ODD" itself, and the
// removal at the end of an update would then take other programs' keys.
inline constexpr char kFallbackProgramName[] = "QK4410UPD";

// The file name without directory and without its last extension
// ("D:\TOOLS\UPD.EXE" gives "UPD", "UPD.V2.EXE" gives "UPD.V2", "UPD" stays
// "UPD"). Windows paths: the directory ends at the last backslash. With code
// page 932 a backslash byte that is the second byte of a double-byte
// character does not count (such characters are common in Japanese names).
// Empty when there is no name.
std::string ProgramNameFromModulePath(const char* modulePath, int codePage);

// The Run-key text for the module path: the path itself, in double quotes
// when it contains a blank (otherwise the system would start "C:\Program"
// with the rest as arguments). False, and out emptied, when the result does
// not fit size bytes with its terminating zero or the path is empty.
bool BuildResumeEntry(const char* modulePath, char* out, std::size_t size);

}  // namespace fwu
