// The road table and the runner that plays a road's starts on a machine.
#include "tests/reliability/Roads.h"

#include "app/AppTexts.h"
#include "app/Dialogs.h"
#include "sim/Machine.h"
#include "sim/RegText.h"

namespace fwu::test {

namespace {

// Holds the table of scripted update roads and plays one of them on a simulated machine. Small
// factories return a Turn that departs from the default start in one point, and the void(Machine&)
// functions change the machine itself before a start. RunRoad walks the turns by the index kept in
// RoadRun, so a later call with the same RoadRun goes on where the earlier one stopped. The last
// two functions compute what the registry and the closing message should be once a road is over.
constexpr int kJapanese = 932;
constexpr int kWestern = 1252;
constexpr std::uint8_t kReceiveDiagnostic = 0x1C;

void PutForeignKey(MemoryRegistry& registry) {
  registry.PutString(kHkeyCurrentUser, kForeignPath, "Path", "C:\\OTHER\\TOOL.EXE");
}

// The conditional yields the field itself, so true declines the agreement and false the reboot
// notice, while the other answer keeps its default.
Turn Declined(bool agreement) {
  Turn turn;
  (agreement ? turn.script.agreementAnswer : turn.script.rebootAnswer) = kDialogDeclined;
  return turn;
}

// ExitWindowsEx reports failure with 0. The start then counts as having no accepted restart, so
// RunRoad moves on to the next turn without restarting the machine.
Turn RefusedRestart() {
  Turn turn;
  turn.script.restart.exitWindowsResult = 0;
  return turn;
}

Turn Plain() { return Turn{}; }

Turn Before(void (*change)(Machine&)) {
  Turn turn;
  turn.before = change;
  return turn;
}

// Every setting unsafe again, as a driver reinstall leaves them.
void SettingsUnsafeAgain(Machine& machine) {
  (void)ApplyRegText(machine.registry, std::string(SystemFixtureText(
                                           machine.family == Family::Nt ? SystemFixture::Nt
                                                                        : SystemFixture::Win9x)));
}

// Nothing in the road table attaches the drive again, which is why LastWordText has a second
// message.
void DriveTakenOut(Machine& machine) { machine.driveAttached = false; }

// The first write-back of the update road's restore fails.
void FirstWriteBackFails(Machine& machine) { machine.power.FailNext("set value "); }

// The drive is there but does not answer its identity query once.
void IdentityFailsOnce(Machine& machine) {
  (void)machine.drive.InjectFault(sim::Fault::Check(kReceiveDiagnostic, 0x02, 0x04, 0x01, 1));
}

constexpr char kHdc2[] = "System\\CurrentControlSet\\Services\\Class\\hdc\\0002";
constexpr char kCdrom[] = "SYSTEM\\CurrentControlSet\\Services\\Cdrom";

// Another program's key under the company key; a second drive of the model
// behind the first, of a firmware line this program does not serve (a
// definite answer at every start, which must not keep any cycle open); and
// settings stored in other forms than the usual: on 9x a flag of the two
// bytes 01 00, on NT autorun as four bytes of REG_BINARY.
void ForeignKeySecondDriveOtherForms(Machine& machine) {
  PutForeignKey(machine.registry);
  (void)machine.AddDrive(sim::DriveWith("2A14"));
  if (machine.family == Family::Nt) {
    machine.registry.PutValue(kHkeyLocalMachine, kCdrom, "Autorun", reg::kRegBinary, {1, 0, 0, 0});
  } else {
    machine.registry.PutValue(kHkeyLocalMachine, kHdc2, "IDEDMADRIVE1", reg::kRegBinary, {1, 0});
  }
}

// The roads on which the sweep also fails every registry read in turn.
RoadCase WithFailingReads(RoadCase road) {
  road.failingReads = true;
  return road;
}

constexpr char kDevice0[] = "SYSTEM\\CurrentControlSet\\Services\\atapi\\Parameters\\Device0";

// The road using this names the same key and value as its unsafePath and unsafeName, so change
// both places together.
void DmaWithLeadingZero(Machine& machine) {
  machine.registry.PutString(kHkeyLocalMachine, kDevice0, "DriverParameter",
                             "DmaDetectionLevel = 0x01;");
}

Turn LogOn() {
  Turn turn;
  turn.logOnFirst = true;
  return turn;
}

Turn ForeignKeyArrives() {
  Turn turn;
  turn.foreignKeyArrives = true;
  return turn;
}

}  // namespace

const std::vector<RoadCase>& Roads() {
  static const std::vector<RoadCase> roads = {
      WithFailingReads({"reference", false, kWestern, nullptr, {}, 1, nullptr, nullptr, true}),
      {"reference, Japanese", false, kJapanese, nullptr, {}, 1},
      WithFailingReads({"second settings road", false, kWestern, nullptr,
                        {Plain(), Before(&SettingsUnsafeAgain)}, 2}),
      WithFailingReads({"restore without restart", false, kWestern, nullptr,
                        {Plain(), Before(&DriveTakenOut)}, 1}),
      WithFailingReads({"key removal after a partial restore", false, kWestern, nullptr,
                        {Plain(), Before(&FirstWriteBackFails)}, 1}),
      {"refused restart", false, kWestern, nullptr,
       {RefusedRestart(), Plain()}, 1},
      {"declined agreement", false, kWestern, nullptr,
       {Declined(true), Plain()}, 1},
      {"declined reboot notice", false, kWestern, nullptr,
       {Declined(false), Plain()}, 2},
      WithFailingReads({"drive fails once after the settings restart", false, kWestern, nullptr,
                        {Plain(), Before(&IdentityFailsOnce), LogOn()}, 1}),
      WithFailingReads({"foreign key, a second drive of another line, flags in other forms",
                        false, kWestern, &ForeignKeySecondDriveOtherForms, {}, 1, kHdc2,
                        "IDEDMADRIVE1"}),
      {"foreign key arrives between the starts", false, kWestern, nullptr,
       {Plain(), ForeignKeyArrives()}, 1},
      {"DMA level written 0x01", true, kWestern, &DmaWithLeadingZero, {}, 1, kDevice0,
       "DriverParameter"},
  };
  return roads;
}

void RunRoad(Machine& machine, const RoadCase& road, int maxStarts, bool stopAtCut, RoadRun* run) {
  for (int i = 0; i < maxStarts; ++i) {
    Turn turn;
    // Past the end of the script the turn stays default-constructed, which is the user accepting
    // everything.
    const bool scripted = run->nextTurn < road.turns.size();
    if (scripted) turn = road.turns[run->nextTurn];
    // Counts unscripted starts too, so it can exceed the script's length; compare it with < or >=,
    // not with equality.
    ++run->nextTurn;
    turn.script.codePage = road.codePage;
    // The log-on restart comes first, so the key and the other changes below reach a machine that
    // is already up again.
    if (turn.logOnFirst) machine.Restart();
    if (turn.foreignKeyArrives) {
      PutForeignKey(machine.registry);
      run->foreignKeyAdded = true;
    }
    if (turn.before != nullptr) turn.before(machine);
    // What others did to the registry between the starts is on disk.
    machine.registry.FlushAll();
    run->starts.push_back(machine.Start(turn.script));
    // Recorded before the cut is checked, so starts and stepsAfter keep the same length even when
    // the power goes.
    run->stepsAfter.push_back(machine.power.Steps());
    if (stopAtCut && machine.power.Cut()) {
      // The handles of a dead process go with it: the restart drops them.
      run->starts.back().openKeysAfter = 0;
      // Leaves ended false and does not restart the machine; nextTurn is already past the cut
      // start, so a further call does not replay that turn.
      return;
    }
    // An accepted restart keeps the road going even when the script is used up. With no turns, a
    // first start that restarts is followed by a second, and the road ends only at a start that
    // asks for none.
    if (run->starts.back().restartRequested) {
      machine.Restart();
    } else if (run->nextTurn >= road.turns.size()) {
      run->ended = true;
      return;
    }
    // Otherwise the user starts the program again by hand.
  }
}

std::string ExpectedHkcu(Family family, const std::string& originalHkcu, bool foreignKeyAdded) {
  if (!foreignKeyAdded) return originalHkcu;
  // Replays the original dump into a fresh registry of the same flavour and dumps it again, so the
  // added key appears where and how Dump itself would write it.
  MemoryRegistry expected(family == Family::Nt ? RegistryFlavour::Nt : RegistryFlavour::Win9x);
  (void)ApplyRegText(expected, originalHkcu);
  PutForeignKey(expected);
  return expected.Dump(kHkeyCurrentUser);
}

std::string LastWordText(bool driveAttached, bool japanese) {
  if (driveAttached) return AppMessageText(AppMessage::FirmwareCurrent, japanese);
  return sim::NotFoundText(japanese);
}

}  // namespace fwu::test
