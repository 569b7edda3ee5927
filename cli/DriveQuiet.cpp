// The drive's quiet during an update: who else holds its nodes, and its
// media polling switched off and back.
#include "cli/DriveQuiet.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fwu::cli {
namespace {

// Where the kernel keeps the interval that -1 stands for.
constexpr char kDefaultInterval[] = "/module/block/parameters/events_dfl_poll_msecs";

// Sysfs ends a value with a line end, which Number would reject as trailing text: "2000\n" has to
// become "2000" first.
std::string Line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The number of the text; false when it is none (or out of range).
bool Number(const std::string& text, long* value) {
  // For an empty text strtol returns 0 with no error and the end at the final null, so without
  // this test it would pass as the number 0, which means "not polled".
  if (text.empty()) return false;
  // strtol sets errno when a value is out of range but does not clear it on success, so an old
  // error would make a good number fail.
  errno = 0;
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, 10);
  // The whole text must have been used: "20x" stops at the x and is no number.
  return errno == 0 && end != nullptr && *end == '\0';
}

}  // namespace

const Text kNodeHeld = {
    "qk4410upd: refused: %s is open in another program (%s, process %s). Close it and try "
    "again.\n",
    "qk4410upd: 中止: %s は他のプログラムが開いています（%s、プロセス %s）。終了してからやり直"
    "して下さい。\n"};
const Text kHoldersUnseen = {
    "qk4410upd: the open files of %s processes of other users cannot be read: only root sees "
    "whether one of them holds the drive.\n",
    "qk4410upd: 他のユーザーのプロセス %s 個の開いているファイルは読めません。それらがドライブ"
    "を開いているかどうかは root でなければ分かりません。\n"};
// The middle mark is the interval in milliseconds, or "?" when the attribute held no number.
const Text kPollingNeedsRoot = {
    "qk4410upd: refused: the kernel polls %s for media every %s ms, and only root can switch "
    "that off for the update (%s). Run qk4410upd as root (sudo).\n",
    "qk4410upd: 中止: カーネルが %s のメディアを %s ミリ秒ごとに確認しており、アップデート中に"
    "それを止められるのは root だけです（%s）。qk4410upd を root で（sudo で）実行して下さい。\n"};
const Text kPollingNotSwitchedOff = {
    "qk4410upd: refused: cannot switch off the media polling of %s (%s: %s); the drive was not "
    "written.\n",
    "qk4410upd: 中止: %s のメディア確認を止められません（%s: %s）。ドライブには書き込んでいま"
    "せん。\n"};

const Text kPollingNotRestored = {
    "qk4410upd: note: the media polling of %s could not be put back to %s (%s: %s); the kernel "
    "takes its default again at the next boot.\n",
    "qk4410upd: 注意: %s のメディア確認を %s に戻せませんでした（%s: %s）。次の起動でカーネルの"
    "既定値に戻ります。\n"};

// Keeps the raw value for writing back and works out the real interval beside it. With "-1\n" the
// value is "-1"; the kernel's default is then read, and "2000\n" there gives an interval of 2000.
PollingReading ReadPolling(DriveQuietApi& api, const std::string& sysRoot,
                           const std::string& name) {
  PollingReading reading;
  reading.path = sysRoot + "/block/" + name + "/events_poll_msecs";
  std::string text;
  // Without the attribute the kernel has no media events for the drive.
  if (!api.ReadAttribute(reading.path, &text)) return reading;
  reading.value = Line(text);
  long interval = 0;
  if (!Number(reading.value, &interval)) {
    // Any interval other than 0 counts as polled, so an unknown value leads to switching off and
    // not to doing nothing.
    reading.interval = -1;
  } else if (interval >= 0) {
    reading.interval = interval;
  } else {
    std::string fallback;
    long defaultInterval = 0;
    // A default that cannot be read or is no number counts as no polling.
    reading.interval = api.ReadAttribute(sysRoot + kDefaultInterval, &fallback) &&
                               Number(Line(fallback), &defaultInterval)
                           ? defaultInterval
                           : 0;
  }
  return reading;
}

// The polling is read once, here; the value seen now is what RestorePolling writes back.
DriveQuiet::DriveQuiet(DriveQuietApi& api, const std::string& sysRoot, const OpticalNode& node)
    : api_(api), node_(node), polling_(ReadPolling(api, sysRoot, node.name)) {}

DriveQuiet::~DriveQuiet() { (void)RestorePolling(); }

Message DriveQuiet::Refusal(Message* note) {
  std::vector<std::string> nodes = {node_.blockPath};
  if (!node_.genericPath.empty()) nodes.push_back(node_.genericPath);
  const NodeHolders found = api_.HoldersOf(nodes);
  // One holder is enough to refuse, so only the first is named, and the note is left untouched.
  if (!found.holders.empty()) {
    const NodeHolder& first = found.holders.front();
    return {&kNodeHeld,
            {first.node, first.command.empty() ? "?" : first.command, std::to_string(first.pid)}};
  }
  if (found.unseen > 0) *note = {&kHoldersUnseen, {std::to_string(found.unseen)}};
  // A drive that is not polled needs no write access, so an ordinary user may go on.
  if (polling_.interval != 0 && !api_.MayWrite(polling_.path)) {
    return {&kPollingNeedsRoot,
            {node_.blockPath, polling_.interval < 0 ? "?" : std::to_string(polling_.interval),
             polling_.path}};
  }
  return {};
}

Message DriveQuiet::SwitchOffPolling() {
  if (polling_.interval == 0) return {};
  const int error = api_.WriteAttribute(polling_.path, "0\n");
  if (error != 0) {
    return {&kPollingNotSwitchedOff, {node_.blockPath, polling_.path, std::strerror(error)}};
  }
  // Set only after the write succeeded; otherwise RestorePolling would write to an attribute that
  // was never changed.
  switchedOff_ = true;
  return {};
}

Message DriveQuiet::RestorePolling() {
  if (!switchedOff_) return {};
  // Cleared before the write, so a failure is told once and the destructor does not try again.
  switchedOff_ = false;
  // Writes the value as read, "-1" and not the resolved 2000, so the drive follows the kernel's
  // default again.
  const int error = api_.WriteAttribute(polling_.path, polling_.value + "\n");
  if (error == 0) return {};
  return {&kPollingNotRestored, {node_.blockPath, polling_.value, polling_.path, std::strerror(error)}};
}

}  // namespace fwu::cli
