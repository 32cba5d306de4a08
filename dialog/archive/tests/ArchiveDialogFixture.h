// The archive screens above a real archiver: the recorder's audio disk with
// a project, the simulated tape drive (and optical drives) on the bus, the
// controller and the dialog manager on their tasks, all on the Virtual
// clock stepped by hand. A test pushes a screen, presses keys and steps
// dialog ticks until the screen reads what it waits for.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "tests/support/ArchiverProjectFixture.h"
#include "dialog/frame/TapeDialog.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/tests/LcdRow.h"
#include "dialog/tests/OpenerDialog.h"
#include "model/Prefs.h"
#include "platform/kernel/Clock.h"
#include "rembus/Display.h"

namespace archivedialogtest {

// The engine of the archive tests with a quiet status poll and tick: the
// controller task runs here.
class QuietEngine : public archivertest::TakeEngine {
 public:
  void TimerThread() override {}
  void Tick() override {}
  // A disk the engine holds as one of its audio volumes (-1 none).
  int IsMountedAudioVolume(int id) const override { return id == mountedAudio ? 1 : 0; }
  int mountedAudio = -1;
};

// A run the way its backup or restore step starts it.
class BackupRun : public TapeDialog {
 public:
  BackupRun() : TapeDialog("BACKUP:", 0) {}
  void Initialize() override {
    TapeDialog::Initialize();
    TheArchiver()->Backup();
  }
};
class RestoreRun : public TapeDialog {
 public:
  explicit RestoreRun(int selection) : TapeDialog("RESTORE:", 0), selection(selection) {}
  void Initialize() override {
    TapeDialog::Initialize();
    TheArchiver()->Restore(selection, 0xFFFFFFFFUL);
  }

 private:
  int selection;
};

class ArchiveDialogTest : public archivertest::ProjectArchiveTest {
 protected:
  static constexpr int kRuntimeTicksPerDialogTick = 15;

  void SetUp() override {
    ProjectArchiveTest::SetUp();
    quiet = SwapEngine<QuietEngine>();
    files = quiet;
    // The folder a medium's catalogue is read into.
    ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::RESTORE"}).Succeeded());
    Mount(image);
    quiet->volume = engine->volume;
    display = std::make_unique<Display>(nullptr);
  }
  void TearDown() override {
    if (manager != nullptr) {
      manager->PopDialogs(1 << 20);
      Idle();
      delete manager;
      manager = nullptr;
    }
    // The archiver and controller tasks end with time allowed to run.
    platform::Clock::Get().SetAutoAdvance(true);
    archiver.reset();
    if (controllerRunning) {
      delete controller;
      controller = nullptr;
    }
    display.reset();
    ProjectArchiveTest::TearDown();
  }

  // The project on the disk, then the tasks: from here on time moves only
  // when the test steps it.
  void StartTasks(int device) {
    controller->Prefs()->ArchiveDevice(device);
    StartArchiver(device);
    archiver->BackupMap(&offsets);
    archiver->Grouping(1);
    archiver->IncludeUndoLevels(99);
    archiver->TimeRange(Archiver::kAll);
    controller->ArchiveFormat(3);
    platform::Clock::Get().SetAutoAdvance(false);
    Idle();
    ASSERT_EQ(controller->Schedule(), B_OK);
    controllerRunning = true;
    Idle();
    manager = new DialogManager;
    ASSERT_EQ(manager->Schedule(), B_OK);
    Idle();
    // The start-up check would mount the disks: the tests begin after it.
    manager->PopDialogs(1);
    manager->ResetPriority();
    Ticks(1);
  }

  // A whole backup step can run between two waits of the archiver: on a
  // loaded machine that takes a while in real time.
  static constexpr bigtime_t kSettleLimit = 120'000'000;
  static void Idle() { ASSERT_TRUE(platform::Clock::Get().WaitIdle(kSettleLimit)); }
  static void Ticks(int n) {
    for (int i = 0; i < n * kRuntimeTicksPerDialogTick; i++) {
      platform::Clock::Get().Step(RTXTask::kTickMicros);
      ASSERT_TRUE(platform::Clock::Get().WaitIdle(kSettleLimit));
    }
  }
  void Push(Dialog* dialog) {
    manager->PushDialog(dialog);
    Idle();
  }
  void Key(unsigned code) {
    manager->QueueEvent(MorvuEvent(MorvuEvent::kPress, code), 0);
    Idle();
    manager->QueueEvent(MorvuEvent(MorvuEvent::kRelease, code), 0);
    Idle();
  }
  std::string Row0() const { return display->Lcd()->Line(0); }
  std::string Row1() const { return display->Lcd()->Line(1); }
  std::string Rows() const { return Row0() + "|" + Row1(); }
  // Steps dialog ticks until the condition holds: false after the limit.
  bool Until(std::function<bool()> const& done, int limit = 1200) {
    for (int i = 0; i < limit; i++) {
      if (seen.empty() || seen.back() != Rows()) seen.push_back(Rows());
      if (done()) return true;
      Ticks(1);
      if (::testing::Test::HasFatalFailure()) return false;
    }
    return done();
  }
  // Until the screen shows that first row.
  bool UntilRow0(std::string const& row, int limit = 1200) {
    return Until([&] { return Row0() == row; }, limit);
  }
  // The rows read as given, the blinking cursor block taken for the
  // character under it.
  static bool Reads(std::string row, std::string const& expected) {
    for (size_t i = 0; i < row.size() && i < expected.size(); i++)
      if (row[i] == '\x7F') row[i] = expected[i];
    return row == expected;
  }
  bool UntilRows(std::string const& row0, std::string const& row1, int limit = 1200) {
    return Until([&] { return Reads(Row0(), row0) && Reads(Row1(), row1); }, limit);
  }
  // Until the result message of the run, every archiver message before it
  // dismissed (the messages are kept in shown).
  bool UntilResult(std::string const& result, std::vector<std::string>* shown = nullptr) {
    return Until([&] {
      if (typeid(*manager->CurDialog()) != typeid(MessageDialog)) return false;
      if (Rows() == Pad(result) + "|PRESS ANY BUTTON") return true;
      if (shown != nullptr) shown->push_back(Rows());
      Key(Buttons::ENTER);
      return false;
    });
  }
  static std::string Pad(std::string const& s) { return dialogtest::Pad(s); }
  // Another tape in the drive, as the user changes it while the drive is
  // open (the bus is not scanned afresh).
  void ChangeTape(std::string const& newImage) {
    // The bus scan waits half a second: time runs while this thread waits.
    platform::CountedScope counted;
    platform::Clock::Get().SetAutoAdvance(true);
    SwapTape(newImage);
    platform::Clock::Get().SetAutoAdvance(false);
    Idle();
  }
  using Opener = dialogtest::Opener;
  // The project selected for the backup, as the backup steps leave it.
  void SelectProject() {
    controller->System()->Projects()->ResetSelected();
    controller->System()->Projects()->GetProject(kProject)->SelectedFlag(1);
  }

  // Both rows at each change while stepping, for the screens a run passed.
  bool Saw(std::string const& rows) const {
    for (auto const& r : seen)
      if (r == rows) return true;
    return false;
  }
  std::string Seen() const {
    std::string all;
    for (auto const& r : seen) all += r + "\n";
    return all;
  }

  std::vector<std::string> seen;
  QuietEngine* quiet = nullptr;
  std::unique_ptr<Display> display;
  DialogManager* manager = nullptr;
  bool controllerRunning = false;
};

// The archive screens with a DVD-RAM drive at id 5 when the test asks.
class DvdRamTest : public ArchiveDialogTest {
 protected:
  static constexpr unsigned kDvd = 5;

  void TearDown() override {
    ArchiveDialogTest::TearDown();
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kDvd));
    if (kind != -2) FileSystem::VolFileSysType(kDvd, kind);
  }
  // The drive holding a FAT disc of 2048-byte sectors, made by mkfs.vfat.
  void DvdRam() {
    disc = temp + "/dvdram.img";
    ::unlink(disc.c_str());
    platform::RunResult r = Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "32", "-S", "2048", "-n",
                                                         "DVDRAM", "-C", disc, "65536"});
    ASSERT_TRUE(r.Succeeded()) << r.output << r.errors;
    sim::OpticalTarget::Profile const* profile = sim::OpticalTarget::FindProfile("dvd-ram");
    ASSERT_NE(profile, nullptr);
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kDvd));
    drive = std::make_shared<sim::OpticalTarget>(*profile, disc);
    ASSERT_EQ(platform::DeviceRegistry::Get().Register(sim::ScsiTarget::Path(kDvd), drive), B_OK);
    ASSERT_NE(SCSI::Scan(kDvd), nullptr);
    kind = FileSystem::VolFileSysType(kDvd);
    FileSystem::VolFileSysType(kDvd, FileSystem::kFAT32);
  }

  std::string disc;
  std::shared_ptr<sim::OpticalTarget> drive;
  int kind = -2;
};

}  // namespace archivedialogtest
