// The download's progress on the console. The worker's time is its waits
// (kDownloadWaitMilliseconds); the commands between them take milliseconds.
// So the sleeper the worker is given measures the progress exactly: it
// sleeps in slices of at most one second, and after each slice draws a bar
// on a terminal or, for a log or a pipe, one plain line per tenth. Between
// slices it looks for caught signals and says that the update goes on.
#pragma once

#include <cstdint>

#include "cli/ConsoleOutput.h"
#include "platform/ConsoleSystemApi.h"

namespace fwu::cli {

inline constexpr std::uint32_t kProgressSlice = 1000;
inline constexpr int kBarWidth = 40;

class ProgressSleeper : public Sleeper {
 public:
  // output: where the message of a signal held off goes (with its --log copy).
  ProgressSleeper(ConsoleSystemApi& system, ConsoleOutput& output, bool bar);

  void Sleep(std::uint32_t milliseconds) override;
  // Draws the last state (100% after a whole download) and ends the line.
  void Finish();

 private:
  void Draw();

  ConsoleSystemApi& system_;
  ConsoleOutput& output_;
  bool bar_;
  std::uint32_t elapsed_ = 0;
  int lastTenth_ = 0;
  bool drawn_ = false;
};

}  // namespace fwu::cli
