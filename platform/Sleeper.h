// Plain sleeps in milliseconds. The program sleeps for real; tests record the
// waits and return at once.
#pragma once

#include <cstdint>

namespace fwu {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

}  // namespace fwu
