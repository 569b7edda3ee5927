// Draws the download's progress and holds the caught signals off.
#include "cli/Progress.h"

#include <cstdio>
#include <string>

#include "cli/ConsoleTexts.h"
#include "update/DownloadWorker.h"

namespace fwu::cli {
namespace {

// Splits the worker's waits into slices and shows how far the download has come. Sleep adds each
// slice to elapsed_, reports a caught signal and calls Draw, which works out percentage and time
// left from that sum. Finish belongs after the last Sleep, to end an open bar line.
std::string Clock(std::uint32_t milliseconds) {
  // Rounds up, so 1 ms left still shows 0:01.
  const std::uint32_t seconds = (milliseconds + 999) / 1000;
  char text[16];
  std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
  return text;
}

}  // namespace

ProgressSleeper::ProgressSleeper(ConsoleSystemApi& system, ConsoleOutput& output, bool bar)
    : system_(system), output_(output), bar_(bar) {}

void ProgressSleeper::Sleep(std::uint32_t milliseconds) {
  while (milliseconds > 0) {
    const std::uint32_t slice = milliseconds < kProgressSlice ? milliseconds : kProgressSlice;
    system_.Sleep(slice);
    milliseconds -= slice;
    elapsed_ += slice;
    if (system_.TakeSignal() != 0) {
      if (bar_ && drawn_) system_.Write(ConsoleStream::Out, "\n");
      output_.Complain(kSignalHeld, {});
      drawn_ = false;
    }
    Draw();
  }
}

void ProgressSleeper::Draw() {
  const std::uint32_t total = kDownloadWaitMilliseconds;
  const std::uint32_t done = elapsed_ < total ? elapsed_ : total;
  const int percent = static_cast<int>(static_cast<std::uint64_t>(done) * 100 / total);
  const std::string left = Clock(total - done);
  if (!bar_) {
    const int tenth = percent / 10;
    if (tenth == lastTenth_) return;
    lastTenth_ = tenth;
    system_.Write(ConsoleStream::Out,
                  Fill(kProgressLine.In(output_.Japanese()), {std::to_string(percent), left}));
    return;
  }
  const int filled = percent * kBarWidth / 100;
  char line[96];
  std::snprintf(line, sizeof line, "\r[%s%s] %3d%%  ", std::string(filled, '#').c_str(),
                std::string(kBarWidth - filled, '.').c_str(), percent);
  system_.Write(ConsoleStream::Out, line + Fill(kProgressLeft.In(output_.Japanese()), {left}) + " ");
  drawn_ = true;
}

void ProgressSleeper::Finish() {
  if (bar_ && drawn_) system_.Write(ConsoleStream::Out, "\n");
  drawn_ = false;
}

}  // namespace fwu::cli
