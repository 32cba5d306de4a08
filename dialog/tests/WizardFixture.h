// The export and import wizards on a whole recorder: an audio volume (a
// FAT32 image made by mkfs.vfat) with project 7 on it, the running
// controller and archiver task, the host boot volume "C:" mounted as the
// recorder mounts it, and the dialog manager on its task. Time is the
// Virtual clock stepped by hand: the test presses keys into the dialog
// manager, steps its 20 Hz ticks and reads the two LCD lines back.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/AudioVolumeFixture.h"
#include "Drivers/storage/Storage.h"
#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/ValueField.h"
#include "dialog/tests/LcdRow.h"
#include "dialog/tests/OpenerDialog.h"
#include "tests/support/HeldDisk.h"
#include "iface/BackgroundTaskManager.h"
#include "tests/support/GrafixRecorder.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "platform/kernel/Clock.h"
#include "tests/support/Bytes.h"
#include "tests/support/SndfileFormat.h"

namespace wizardtest {

using dialogtest::Opener;

using projecttest::kBias;

constexpr unsigned kExportKey = 488;

inline std::string Le(long value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; i++) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// Samples that tell every bit apart: a sweep with a scrambled low part.
inline std::string Samples(long n, int bps, unsigned seed) {
  std::string out;
  unsigned x = seed * 2654435761u + 7;
  double const full = bps == 3 ? 8388607.0 : 32767.0;
  for (long i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    double const phase = 2 * 3.14159265358979 * (200.0 * i + 0.02 * i * i) / 48000.0;
    long const v =
        static_cast<long>(0.6 * full * __builtin_sin(phase)) + static_cast<long>((x >> 16) % 7) - 3;
    out += Le(v, bps);
  }
  return out;
}

class WizardTest : public archivertest::AudioVolumeTest {
 protected:
  static constexpr int kDialogTick = 15;

  void SetUp() override {
    AudioVolumeTest::SetUp();
    if (HasFatalFailure()) return;
    {
      // The host volumes are mounted as at start-up, with time running.
      platform::CountedScope counted;
      fs->MountAllHostVolumes();
    }
    ASSERT_GT(fs->GetSystemDeviceBeID(), 0);
    // The audio disks are mounted, as after the start-up check.
    engine->Mount();
    archiver->ResetDevice();
    archiver->BackgroundModeFlag(0);
    controller->System()->Projects()->GetProject(7)->Name("SONG");
    controller->Song()->Name("SONG");
    ::Prefs* prefs = controller->Prefs();
    prefs->ArchiveDevice(-1);
    prefs->BeOSDevice(-1);
    prefs->ShowBackupSize(0);
    prefs->ExportFillSilenceFormat(0);
    prefs->ExportFileFormat(2);
    prefs->FileNameOption(0);
    prefs->FileNameFormat(0);
    platform::Clock::Get().SetAutoAdvance(false);
    Settle();
    manager = new DialogManager;
    ASSERT_EQ(manager->Schedule(), B_OK);
    Settle();
    // The start-up check would mount the disks: these tests begin after it.
    manager->PopDialogs(1);
    manager->ResetPriority();
    Settle();
    DialogTicks(1);
  }
  void TearDown() override {
    if (tasks != nullptr) StopBackgroundTasks();
    if (manager != nullptr) {
      // A test that failed inside a long operation (the chooser's scan) lets
      // it end before its screens go.
      for (int i = 0; i < 400 && theLongOpBlock != nullptr; i++) DialogTicks(1);
      manager->PopDialogs(1 << 20);
      Settle();
      delete manager;
      manager = nullptr;
    }
    platform::Clock::Get().SetAutoAdvance(true);
    AudioVolumeTest::TearDown();
    if (storage != nullptr) {
      theStorage = nullptr;
      delete storage;
      storage = nullptr;
      cardCount = 0;
    }
  }

  // A storage card of the test's own, for drives it registers itself, where
  // none is in place; it goes after the machine at the end.
  void OwnStorage() {
    if (theStorage != nullptr) return;
    storage = new Storage;
    theStorage = storage;
    cardCount = 1;
  }

  // The background task manager of the file and disc jobs, with a display
  // for their progress; running unless the test starts it itself.
  void BackgroundTasks(bool running = true) {
    view = std::make_unique<GrafixRecorder>();
    tasks = std::make_unique<BackgroundTaskManager>();
    BackgroundTaskManager::Status(0);
    if (!running) return;
    ASSERT_EQ(tasks->Schedule(), B_OK);
    Settle();
  }
  // Its screens gone and its lists emptied before it ends: the task leaves
  // at the end of its timed wait on its queue, so the clock runs meanwhile.
  void StopBackgroundTasks() {
    if (manager != nullptr) {
      manager->PopDialogs(1 << 20);
      Settle();
    }
    BackgroundTaskManager::Status(0);
    theFileSystem->DelEntry(theFileSystem->FileCopyList(), nullptr, 1);
    theFileSystem->DelEntry(theFileSystem->FileDeleteList(), nullptr, 1);
    {
      platform::CountedScope counted;
      platform::Clock::Get().SetAutoAdvance(true);
      tasks.reset();
      platform::Clock::Get().SetAutoAdvance(false);
    }
    // The dialog task ends the ticks the running clock gave it.
    Settle();
    view.reset();
  }

  // A file's conversion can run between two waits of the archiver: on a
  // loaded machine that takes a while in real time.
  static void Settle() { ASSERT_TRUE(platform::Clock::Get().WaitIdle(60'000'000)); }
  static void StepTicks(int n) {
    for (int i = 0; i < n; ++i) {
      platform::Clock::Get().Step(RTXTimer::kTickMicros);
      Settle();
    }
  }
  void DialogTicks(int n) { StepTicks(n * kDialogTick); }
  void Send(MorvuEvent const& event) {
    EXPECT_EQ(manager->QueueEvent(event, 0), 1);
    Settle();
  }
  void Key(unsigned code) {
    Send(MorvuEvent(MorvuEvent::kPress, code));
    Send(MorvuEvent(MorvuEvent::kRelease, code));
  }
  // An option picked by its hot key, a capital letter.
  void Choose(char hotKey) { Key(Buttons::LETTER_A + static_cast<unsigned>(hotKey - 'A')); }
  // A second recorder disk at id 4, its volume holding a walk when armed:
  // the folder TAKES with A.TXT, B.TXT and C.TXT, and TOP.TXT at the top.
  void HeldSecondDisk(testsupport::HeldDisk** held) {
    std::string const second = MakeVolumeImage("second.img", 20000);
    std::string const file = temp + "/f.txt";
    std::ofstream(file) << "take";
    ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", second, "::TAKES"}).Succeeded());
    for (char const* name : {"::TAKES/A.TXT", "::TAKES/B.TXT", "::TAKES/C.TXT", "::TOP.TXT"})
      ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-i", second, file, name}).Succeeded());
    *held = new testsupport::HeldDisk(4);
    ASSERT_NO_FATAL_FAILURE(MountSecond(second, *held));
  }
  std::string Row0() const { return display->Lcd()->Line(0); }
  std::string Row1() const { return display->Lcd()->Line(1); }
  std::string Screen() const { return Row0() + "|" + Row1(); }
  // The screen, the blinking cursor block read as the text under it.
  bool ScreenIs(std::string const& expected) const {
    std::string shown = Screen();
    for (size_t i = 0; i < shown.size() && i < expected.size(); i++)
      if (shown[i] == '\x7F') shown[i] = expected[i];
    return shown == expected;
  }
  bool OnMain() const { return manager->CurDialog() == manager->MainDialog(); }
  // Both rows, each filled out to the row, the cursor block read as the
  // text under it; a failure names the caller's line.
  void Expect(std::string const& row0, std::string const& row1, int line = __builtin_LINE()) {
    EXPECT_TRUE(ScreenIs(dialogtest::Pad(row0) + "|" + dialogtest::Pad(row1)))
        << Screen() << " (line " << line << ")";
  }
  // On a delete's marking screen: ENTER, then YES to both questions, and
  // the delete run to its end message.
  void DeleteWithTwoYes() {
    Key(Buttons::ENTER);
    Key(Buttons::RIGHT);
    Key(Buttons::ENTER);
    Key(Buttons::RIGHT);
    Key(Buttons::ENTER);
    ASSERT_TRUE(TicksUntil("DELETE COMPLETE", 400)) << Screen() << log->Text();
  }
  // From the main screen through the menus to the entry, which is chosen: a
  // long wheel turn to each menu's first entry, then DOWN to the step's
  // text (its first cell may show the cursor).
  void Choose(std::vector<std::string> const& path) {
    ASSERT_TRUE(OnMain()) << Screen();
    Key(Buttons::MENUPREV);
    for (std::string const& step : path) {
      Send(MorvuEvent(MorvuEvent::kWheel, 0, 0, static_cast<uint32_t>(-2000)));
      std::string const want = dialogtest::Pad(step).substr(1);
      for (int i = 0; i < 40 && Row1().substr(1) != want; i++) Key(Buttons::DOWN);
      ASSERT_EQ(Row1().substr(1), want) << "no entry " << step;
      Key(Buttons::ENTER);
    }
  }
  // Presses DOWN until the second line begins with the text.
  void DownTo(std::string const& text) {
    for (int i = 0; i < 40 && Row1().compare(0, text.size(), text) != 0; i++) Key(Buttons::DOWN);
    ASSERT_EQ(Row1().substr(0, text.size()), text) << Screen();
  }
  // Dialog ticks until the screen shows the first line (at most n).
  bool TicksUntil(std::string const& row0, int n = 2000) {
    for (int i = 0; i < n; i++) {
      if (Row0().compare(0, row0.size(), row0) == 0) return true;
      DialogTicks(1);
    }
    return Row0().compare(0, row0.size(), row0) == 0;
  }

  // The drive chooser is up with its drives listed: its scan (the bus
  // reset waits half a second) is over and the second row shows a drive.
  bool DrivesListed() const {
    auto const* chooser = dynamic_cast<ArchiveDeviceDialog const*>(manager->CurDialog());
    return chooser != nullptr && theLongOpBlock == nullptr && chooser->DeviceField() != nullptr &&
           chooser->DeviceField()->Count() > 0;
  }
  // Dialog ticks until the chooser has listed its drives, then the keys
  // that move it to the drive whose row shows the text.
  void Drive(std::string const& text) {
    for (int i = 0; i < 400 && !DrivesListed(); i++) DialogTicks(1);
    ASSERT_TRUE(DrivesListed()) << Screen() << log->Text();
    for (int i = 0; i < 20 && Row1().find(text) == std::string::npos; i++) Key(Buttons::DOWN);
    for (int i = 0; i < 40 && Row1().find(text) == std::string::npos; i++) Key(Buttons::UP);
    ASSERT_NE(Row1().find(text), std::string::npos) << Screen() << log->Text();
  }

  // How often the log holds the text.
  int Logged(std::string const& text) const {
    std::string const all = log->Text();
    int n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) n++;
    return n;
  }
  // Project 7 at 48 kHz, 16 bits: a take on each of the first tracks from
  // one second in, saved to the disk; what each track's file must hold.
  std::vector<std::string> Project(int tracks, long frames) {
    Song* song = controller->Song();
    song->SampleRate(48000);
    song->AudioFormat(0);
    std::vector<std::string> expected;
    for (int t = 0; t < tracks; t++) {
      std::string const stream = Samples(frames, 2, static_cast<unsigned>(t + 1));
      Take(++nextId, stream, 2);
      if (song->RegionList(t) == nullptr) song->RegionList(t, new RegionList(10));
      song->RegionList(t)->AddTail(new Region(SampleNumber(kBias + 48000), FileID(nextId),
                                              SampleNumber(0), SampleNumber(frames)),
                                   1);
      expected.push_back(stream);
    }
    controller->DirtyState(1);
    return expected;
  }
  // The host folder of the boot volume's cursor ("C:" is /boot/home/!MORVU!).
  std::string Morvu(std::string const& rel) const { return Host("home/!MORVU!/" + rel); }

  static long Soxi(std::string const& option, std::string const& path) {
    return std::atol(archivertest::Shell("soxi " + option + " '" + path + "'").c_str());
  }
  // Every sample of the file as sox reads it, in the file's own width.
  std::string SoxData(std::string const& path, int bits) {
    std::string const out = temp + "/data.raw";
    ::unlink(out.c_str());
    archivertest::Shell("sox '" + path + "' -t raw -e signed -b " + std::to_string(bits) + " -L '" +
                        out + "'");
    return testsupport::ReadAll(out);
  }
  // The file as soxi and libsndfile read it: rate, width, channels, length.
  void ExpectFormat(std::string const& path, long rate, int bits, int channels, long frames,
                    bool bwav) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(std::filesystem::exists(path))
        << archivertest::Shell("ls -R '" + Host("home") + "'") << log->Text();
    EXPECT_EQ(Soxi("-r", path), rate);
    EXPECT_EQ(Soxi("-b", path), bits);
    EXPECT_EQ(Soxi("-c", path), channels);
    EXPECT_EQ(Soxi("-s", path), frames);
    bool hasBext = false;
    testsupport::ExpectSndfileFormat(path, rate, bits, channels, frames, &hasBext);
    if (HasFatalFailure()) return;
    EXPECT_EQ(hasBext, bwav);
  }

  DialogManager* manager = nullptr;
  std::unique_ptr<GrafixRecorder> view;
  std::unique_ptr<BackgroundTaskManager> tasks;
  Storage* storage = nullptr;
  unsigned long nextId = 0x100;
};

// The file and disc jobs' task manager running from the start.
class TasksWizardTest : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    if (HasFatalFailure()) return;
    BackgroundTasks();
  }
};

}  // namespace wizardtest
