// The disc-burning screens on a whole recorder with a CD writer at SCSI id
// 8 (a blank CD-R of the simulated machine) and the background task
// manager on its task: WAV files made by sox on "C:", keys into the dialog
// manager, the 20 Hz ticks stepped by hand and the two LCD lines read back;
// what the burn leaves on the disc is read through the drive's commands,
// and an ISO image made from the screens is listed by isoinfo.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Drivers/storage/Storage.h"
#include "control/inc/ControllerBusy.h"
#include "dialog/archive/BrowseDialogs.h"
#include "dialog/archive/BurnDialogs.h"
#include "dialog/archive/ArchiveMenuEntries.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/tests/WizardFixture.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/scsi/SCSI.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "tests/support/GrafixRecorder.h"
#include "platform/devfs/DeviceRegistry.h"
#include "sim/scsi/AudioCdTarget.h"
#include "tests/support/Bytes.h"
#include "tests/support/TargetCommand.h"
#include "dialog/tests/LcdRow.h"

namespace burn_dialogs_test {

namespace {

using dialogtest::Pad;

using namespace wizardtest;
namespace fsys = std::filesystem;
using Manager = BackgroundTaskManager;
using sim::AudioCdTarget;

// The manager's LCD messages go to the dialog manager, as in the program.
class DialogMessages : public ControllerBusy {
 public:
  void Message(char const* line1, char const* line2, int time) override {
    if (theDialogManager != nullptr) theDialogManager->Message(line1, line2, time);
  }
};

class BurnDialogsTest : public WizardTest {
 protected:
  static constexpr unsigned kDrive = 8;

  void SetUp() override {
    WizardTest::SetUp();
    if (HasFatalFailure()) return;
    OwnStorage();
    drive = AudioCdTarget::Recordable(80 * AudioCdTarget::kFramesPerMinute);
    ASSERT_EQ(platform::DeviceRegistry::Get().Register(sim::ScsiTarget::Path(kDrive), drive), B_OK);
    ASSERT_NE(SCSI::Scan(kDrive), nullptr);
    ControllerBusy::Install(&messages);
    view = std::make_unique<GrafixRecorder>();
    tasks = std::make_unique<Manager>();
    Manager::Status(0);
    DVD_status = 0;
    ASSERT_EQ(tasks->Schedule(), B_OK);
    Settle();
  }
  void TearDown() override {
    if (manager != nullptr) {
      manager->PopDialogs(1 << 20);
      Settle();
    }
    Manager::Status(0);
    theFileSystem->DelEntry(theFileSystem->FileBurnList(), nullptr, 1);
    {
      platform::CountedScope counted;
      platform::Clock::Get().SetAutoAdvance(true);
      tasks.reset();
      platform::Clock::Get().SetAutoAdvance(false);
    }
    ControllerBusy::Install(nullptr);
    view.reset();
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kDrive));
    controller->ArchiveWriteMode(0);
    WizardTest::TearDown();
    DVD_status = 0;
  }
  std::string Cd(std::string const& name) const { return Morvu("CD/" + name); }
  void Sox(std::string const& name, std::string const& options, double seconds) {
    fsys::create_directories(Morvu("CD"));
    std::string const out = archivertest::Shell("sox -n " + options + " '" + Cd(name) + "' synth " +
                                                std::to_string(seconds) + " sine 300-3000 vol 0.7");
    ASSERT_TRUE(fsys::exists(Cd(name))) << out;
  }
  void Open(std::function<Dialog*()> make) {
    manager->PushDialog(new Opener(std::move(make)));
    Settle();
    Key(Buttons::ENTER);
  }
  // Dialog ticks until the condition holds (the burn runs beside them).
  bool UntilTrue(std::function<bool()> const& done, int n = 2000) {
    for (int i = 0; i < n && !done(); i++) {
      DialogTicks(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // The burn list: each entry's file name and track.
  std::vector<std::pair<std::string, int>> Listed() const {
    std::vector<std::pair<std::string, int>> out;
    CDList<CFileManagementData>* list = theFileSystem->FileBurnList();
    for (CFileManagementData* e = list->peekHead(); e != nullptr; e = list->next(e)) {
      std::string const path = e->SrcPath() != nullptr ? e->SrcPath() : "";
      out.emplace_back(path.substr(path.find_last_of('/') + 1), e->Sequence());
    }
    std::sort(out.begin(), out.end(),
              [](auto const& a, auto const& b) { return a.second < b.second; });
    return out;
  }
  int Command(std::vector<unsigned char> cdb, std::vector<unsigned char>* data) {
    return testsupport::TargetCommand(*drive, cdb, data);
  }
  // The CD frames from the first, as the bytes READ CD gives.
  std::string ReadCd(unsigned long first, unsigned long count) {
    std::vector<unsigned char> data(count * 2352);
    EXPECT_EQ(
        Command({0xBE, 0, static_cast<unsigned char>(first >> 24),
                 static_cast<unsigned char>(first >> 16), static_cast<unsigned char>(first >> 8),
                 static_cast<unsigned char>(first), 0, static_cast<unsigned char>(count >> 8),
                 static_cast<unsigned char>(count), 0x10, 0, 0},
                &data),
        0);
    return std::string(data.begin(), data.end());
  }
  // Into the folder CD of C: from the first screen of a chain.
  void IntoCdFolder(std::string const& title) {
    ASSERT_EQ(Row0().substr(0, title.size()), title) << Screen();
    ASSERT_NO_FATAL_FAILURE(Drive("C:"));
    Key(Buttons::ENTER);
    for (int i = 0; i < 30 && Row1().substr(0, 3) != "CD/"; i++) Key(Buttons::DOWN);
    ASSERT_EQ(Row1().substr(0, 3), "CD/") << Screen();
    Key(Buttons::ENTER);
  }

  std::shared_ptr<AudioCdTarget> drive;
  DialogMessages messages;
  std::unique_ptr<GrafixRecorder> view;
  std::unique_ptr<Manager> tasks;
};

// BURN FROM: C:, the folder CD, ALL FILES: the two files of 44.1 kHz and
// 16 bits become tracks 1 and 2 (the 48 kHz and 24-bit files are left
// out), BURN TO: the writer, the confirmation, FINALIZE CD? YES: the disc
// holds both files' samples and is closed.
TEST_F(BurnDialogsTest, AllFilesOfAFolderAreBurntAsAFinalizedAudioCD) {
  ASSERT_NO_FATAL_FAILURE(Sox("A.wav", "-r 44100 -b 16 -c 2", 0.5));
  ASSERT_NO_FATAL_FAILURE(Sox("B.wav", "-r 44100 -b 16 -c 2", 0.3));
  ASSERT_NO_FATAL_FAILURE(Sox("C48.wav", "-r 48000 -b 16 -c 2", 0.2));
  ASSERT_NO_FATAL_FAILURE(Sox("D24.wav", "-r 44100 -b 24 -c 2", 0.2));
  Open([] { return new BurnFromDialog(0); });
  ASSERT_NO_FATAL_FAILURE(IntoCdFolder("BURN FROM:"));
  ASSERT_TRUE(ScreenIs("BURN FILES:     |ALL FILES       ")) << Screen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilTrue([&] { return DrivesListed(); }, 400)) << Screen() << log->Text();
  ASSERT_EQ(Row0().substr(0, 8), "BURN TO:") << Screen() << log->Text();
  EXPECT_NE(Row1().find("CD-R"), std::string::npos) << Screen();
  EXPECT_EQ(controller->ArchiveWriteMode(), 3);
  auto const listed = Listed();
  ASSERT_EQ(listed.size(), 2u) << log->Text();
  EXPECT_EQ(listed[0], std::make_pair(std::string("A.wav"), 1));
  EXPECT_EQ(listed[1], std::make_pair(std::string("B.wav"), 2));
  EXPECT_EQ(Logged("2 files selected to burn"), 1);
  // Keys other than ENTER, CANCEL and MENU/PREV do nothing.
  std::string const before = Screen();
  Key(Buttons::DOWN);
  EXPECT_EQ(Screen(), before);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0().substr(0, 10), " 2 TRACKS ") << Screen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(ScreenIs("FINALIZE CD?    |     NO YES     ")) << Screen();
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  EXPECT_EQ(controller->ArchiveFinalizeCD(), 1);
  ASSERT_TRUE(UntilTrue([&] { return Row0() == " BURN COMPLETE  "; })) << Screen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(drive->Finalized());
  // The tracks hold the files' samples (sox reads them), padded to frames.
  for (auto [name, track] : {std::pair{"A.wav", 1}, {"B.wav", 2}}) {
    std::string const samples = SoxData(Cd(name), 16);
    std::vector<unsigned char> const data = drive->TrackData(track);
    ASSERT_EQ(data.size(), (samples.size() + 2351) / 2352 * 2352) << name;
    EXPECT_EQ(std::string(data.begin(), data.begin() + static_cast<long>(samples.size())), samples)
        << name;
  }
  // The drive gives the same samples through READ CD once the tray is in.
  std::vector<unsigned char> none;
  ASSERT_EQ(Command({0x1B, 0, 0, 0, 0x03, 0}, &none), 0);
  std::string const a = SoxData(Cd("A.wav"), 16);
  EXPECT_EQ(ReadCd(0, 10), a.substr(0, 10 * 2352));
}

// The burn target refuses a disc it cannot write and opens the tray, the
// finalize screen wants an open audio CD, a declined burn queues nothing.
TEST_F(BurnDialogsTest, TheBurnTargetAsksForADiscItCanWrite) {
  ASSERT_NO_FATAL_FAILURE(Sox("A.wav", "-r 44100 -b 16 -c 2", 0.2));
  std::string const path = "C:" + fsys::path(Cd("A.wav")).string().substr(temp.size());
  // A pressed audio CD in the writer.
  drive->Insert({{75 * 60}});
  ASSERT_EQ(theFileSystem->AddEntry(theFileSystem->FileBurnList(), path.c_str(), 1, 35, 0, 0, 1, 0),
            0);
  controller->ArchiveWriteMode(3);
  Open([] { return new BurnToDialog(0); });
  ASSERT_TRUE(UntilTrue([&] { return DrivesListed(); }, 400)) << Screen();
  ASSERT_EQ(Row0().substr(0, 8), "BURN TO:") << Screen();
  Key(Buttons::ENTER);
  EXPECT_TRUE(ScreenIs("INSERT NEW CD-R |      DISK      ")) << Screen();
  EXPECT_TRUE(drive->TrayOpen());
  DialogTicks(21);
  EXPECT_EQ(Row0().substr(0, 8), "BURN TO:") << Screen();
  // A blank disc now: the burn is asked for and declined with CANCEL.
  drive->InsertBlank(AudioCdTarget::kFramesPerMinute);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0().substr(0, 10), " 1 TRACKS ") << Screen();
  Key(Buttons::CANCEL);
  EXPECT_TRUE(ScreenIs(" BURN CANCELLED |PRESS ANY BUTTON")) << Screen();
  Key(Buttons::ENTER);
  EXPECT_FALSE(Row0().substr(0, 8) == "BURN TO:") << "the chain closed";
  DialogTicks(5);
  EXPECT_EQ(Logged("burn CD-DA"), 0) << "nothing queued";

  // Finalizing wants an open audio CD: a blank one is refused.
  Open([] { return new FinalizeCDDialog(0); });
  ASSERT_TRUE(UntilTrue([&] { return DrivesListed(); }, 400)) << Screen();
  ASSERT_EQ(Row0().substr(0, 9), "FINALIZE:") << Screen();
  Key(Buttons::ENTER);
  EXPECT_TRUE(ScreenIs("     INSERT     | OPEN CD-R DISK ")) << Screen();
  DialogTicks(21);
  ASSERT_EQ(Row0().substr(0, 9), "FINALIZE:") << Screen();
  Key(Buttons::CANCEL);
  Settle();

  // An image burn (write mode 2) takes no open audio CD either.
  drive->InsertBlank(AudioCdTarget::kFramesPerMinute);
  controller->ArchiveWriteMode(3);
  Open([] { return new BurnToDialog(0); });
  ASSERT_TRUE(UntilTrue([&] { return DrivesListed(); }, 400)) << Screen();
  ASSERT_EQ(Row0().substr(0, 8), "BURN TO:") << Screen();
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  ASSERT_TRUE(ScreenIs("FINALIZE CD?    |     NO YES     ")) << Screen();
  Key(Buttons::ENTER);  // NO: the disc stays open
  ASSERT_TRUE(UntilTrue([&] { return Row0() == " BURN COMPLETE  "; })) << Screen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_FALSE(drive->Finalized());
  EXPECT_TRUE(theFileSystem->IsOpenCD_DA(8));
  controller->ArchiveWriteMode(2);
  Open([] { return new BurnToDialog(0); });
  ASSERT_TRUE(UntilTrue([&] { return DrivesListed(); }, 400)) << Screen();
  ASSERT_EQ(Row0().substr(0, 8), "BURN TO:") << Screen();
  Key(Buttons::ENTER);
  EXPECT_TRUE(ScreenIs("INSERT NEW DVD-R|  OR CD-R DISK  ")) << Screen();
  DialogTicks(21);
  Key(Buttons::CANCEL);
  Settle();
  // The open CD is finalized from its own screen.
  std::vector<unsigned char> none;
  ASSERT_EQ(Command({0x1B, 0, 0, 0, 0x03, 0}, &none), 0);
  Open([] { return new FinalizeCDDialog(0); });
  ASSERT_TRUE(UntilTrue([&] { return DrivesListed(); }, 400)) << Screen();
  ASSERT_EQ(Row0().substr(0, 9), "FINALIZE:") << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), "FINALIZE CD?    ") << Screen();
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilTrue([&] { return Row0() == " BURN COMPLETE  "; })) << Screen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(drive->Finalized());
}

// Files chosen one by one: PLUS numbers them, MINUS takes one out and the
// later ones move up; unusable files are refused with their reasons, and a
// list over 700 MB with its excess.
TEST_F(BurnDialogsTest, SelectedFilesAreNumberedAndUnusableOnesRefused) {
  ASSERT_NO_FATAL_FAILURE(Sox("A.wav", "-r 44100 -b 16 -c 2", 0.2));
  ASSERT_NO_FATAL_FAILURE(Sox("B.wav", "-r 44100 -b 16 -c 2", 0.2));
  ASSERT_NO_FATAL_FAILURE(Sox("C.wav", "-r 44100 -b 16 -c 2", 0.2));
  ASSERT_NO_FATAL_FAILURE(Sox("D48.wav", "-r 48000 -b 16 -c 2", 0.2));
  ASSERT_NO_FATAL_FAILURE(Sox("E24.wav", "-r 44100 -b 24 -c 2", 0.2));
  Open([] { return new BurnFromDialog(0); });
  ASSERT_NO_FATAL_FAILURE(IntoCdFolder("BURN FROM:"));
  Key(Buttons::DOWN);  // SELECTED FILES
  ASSERT_TRUE(ScreenIs("BURN FILES:     |SELECTED FILES  ")) << Screen();
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 13), "SELECT FILES:") << Screen();
  // Each name by its letter.
  auto select = [&](unsigned letter, std::string const& name) {
    Key(letter);
    ASSERT_NE(Row1().find(name), std::string::npos) << Screen();
  };
  ASSERT_NO_FATAL_FAILURE(select(Buttons::LETTER_A + 1, "B.wav"));
  Key(Buttons::PLUS);
  EXPECT_EQ(Row0().substr(13), "T01") << Screen();
  ASSERT_NO_FATAL_FAILURE(select(Buttons::LETTER_A + 2, "C.wav"));
  EXPECT_EQ(Row0().substr(13), "   ");
  Key(Buttons::PLUS);
  EXPECT_EQ(Row0().substr(13), "T02") << Screen();
  ASSERT_NO_FATAL_FAILURE(select(Buttons::LETTER_A, "A.wav"));
  Key(Buttons::PLUS);
  EXPECT_EQ(Row0().substr(13), "T03") << Screen();
  // B out: C and A move up.
  ASSERT_NO_FATAL_FAILURE(select(Buttons::LETTER_A + 1, "B.wav"));
  Key(Buttons::MINUS);
  EXPECT_EQ(Row0().substr(13), "   ") << Screen();
  auto const listed = Listed();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], std::make_pair(std::string("C.wav"), 1));
  EXPECT_EQ(listed[1], std::make_pair(std::string("A.wav"), 2));
  // The refusals, each shown until a key.
  struct Refusal {
    unsigned letter;
    char const* name;
    char const* screen;
  } const refusals[] = {
      {Buttons::LETTER_A + 3, "D48.wav", "CANT BURN  48000|FILE TO 44.1 CD "},
      {Buttons::LETTER_A + 4, "E24.wav", "CANT BURN 24 BIT|FILE TO 16BIT CD"},
  };
  for (auto const& r : refusals) {
    ASSERT_NO_FATAL_FAILURE(select(r.letter, r.name));
    Key(Buttons::PLUS);
    EXPECT_TRUE(ScreenIs(r.screen)) << Screen();
    Key(Buttons::ENTER);
    EXPECT_EQ(Row0().substr(0, 13), "SELECT FILES:") << Screen();
  }
  EXPECT_EQ(Listed().size(), 2u);
  // A file that makes the list longer than a CD takes: the excess, and the
  // chain closes. (A sparse file: its header says little, its size counts.)
  {
    std::string const big = Cd("F.wav");
    fsys::copy_file(Cd("A.wav"), big);
    fsys::resize_file(big, 734003200);
  }
  ASSERT_NO_FATAL_FAILURE(select(Buttons::LETTER_A + 5, "F.wav"));
  Key(Buttons::PLUS);
  EXPECT_EQ(Row0(), "NOT ENOUGH SPACE") << Screen();
  EXPECT_NE(Row1().find(" OVER LIMIT"), std::string::npos) << Screen();
  Key(Buttons::ENTER);
  EXPECT_TRUE(manager->CurDialog() != nullptr &&
              dynamic_cast<BurnFileStatusDialog*>(manager->CurDialog()) == nullptr)
      << Screen();
}

// MAKE FROM: C:, the folder of a project: the size check, the room on the
// system disk, the name; the image in "Disk Images" lists the project's
// files under isoinfo with the name as its volume.
TEST_F(BurnDialogsTest, AnISOImageOfAProjectFolderIsMadeFromTheScreens) {
  fsys::create_directories(Morvu("CD/SONG/Audio Files"));
  std::ofstream(Morvu("CD/SONG/Audio Files/T01-0001.WAV"), std::ios::binary)
      << std::string(200000, 'w');
  std::ofstream(Morvu("CD/SONG/PROJ07.TXT")) << "project";
  Open([] { return new MakeImageDialog(0); });
  ASSERT_EQ(Row0().substr(0, 10), "MAKE FROM:") << Screen();
  ASSERT_NO_FATAL_FAILURE(Drive("C:"));
  Key(Buttons::ENTER);
  for (int i = 0; i < 30 && Row1().substr(0, 3) != "CD/"; i++) Key(Buttons::DOWN);
  ASSERT_EQ(Row1().substr(0, 3), "CD/") << Screen();
  // Into CD: the project's folder.
  Key(Buttons::PLUS);
  for (int i = 0; i < 30 && Row1().find("SONG") == std::string::npos; i++) Key(Buttons::DOWN);
  ASSERT_NE(Row1().find("SONG"), std::string::npos) << Screen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(
      UntilTrue([&] { return Row1() == "PROCEED?  NO YES" || Row1().find("PROCEED") == 0; }, 400))
      << Screen() << log->Text();
  EXPECT_EQ(Row0().substr(Row0().find_last_not_of(' ') - 7, 8), "REQUIRED") << Screen();
  EXPECT_TRUE(Logged("get ISO image size from C:")) << log->Text();
  Key(Buttons::ENTER);
  // A blank name would be "UNTITLED".
  ASSERT_TRUE(ScreenIs("NAME IMAGE FILE:|UNTITLED    .IMG")) << Screen();
  Send(MorvuEvent(MorvuEvent::kPress, Buttons::SHIFT));
  for (char c : std::string("SONG")) Key(Buttons::LETTER_A + static_cast<unsigned>(c - 'A'));
  Send(MorvuEvent(MorvuEvent::kRelease, Buttons::SHIFT));
  ASSERT_TRUE(ScreenIs("NAME IMAGE FILE:|SONG        .IMG")) << Screen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(ScreenIs("  MAKING IMAGE  |PRESS ANY BUTTON")) << Screen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilTrue([&] { return Row0() == " IMAGE COMPLETE "; })) << Screen() << log->Text();
  Key(Buttons::ENTER);
  std::string image;
  for (auto const& e : fsys::recursive_directory_iterator(temp))
    if (e.path().filename() == "SONG.IMG") image = e.path().string();
  ASSERT_FALSE(image.empty()) << log->Text();
  EXPECT_NE(image.find("System Files/Disk Images/SONG.IMG"), std::string::npos) << image;
  std::string const listing = archivertest::Shell("isoinfo -J -l -i '" + image + "'");
  EXPECT_NE(listing.find("T01-0001.WAV"), std::string::npos) << listing;
  EXPECT_NE(listing.find("200000"), std::string::npos) << listing;
  EXPECT_NE(listing.find("PROJ07.TXT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Audio Files"), std::string::npos) << listing;
  EXPECT_NE(archivertest::Shell("isoinfo -d -i '" + image + "'").find("Volume id: SONG"),
            std::string::npos);
}

// The image screens of the menu on the image folder: an image larger than
// the disc is refused with its excess, one that fits is burnt as a data
// disc that isoinfo lists; the image is then deleted, and the folder has
// none left.
TEST_F(BurnDialogsTest, AnImageOfTheImageFolderIsBurntOrDeleted) {
  fsys::create_directories(Morvu("MIXSRC"));
  std::ofstream(Morvu("MIXSRC/MIX.TXT")) << std::string(300000, 'm');
  std::string const image = Morvu("System Files/Disk Images/MIX.IMG");
  fsys::create_directories(fsys::path(image).parent_path());
  archivertest::Shell("genisoimage -quiet -r -J -V MIX -o '" + image + "' '" + Morvu("MIXSRC") +
                      "'");
  ASSERT_TRUE(fsys::exists(image));
  long long const bytes = static_cast<long long>(fsys::file_size(image));
  BurnDVDCDMenuItem burnItem("BURN DATA CD/DVD");
  DeleteImageFileMenuItem deleteItem("DEL IMG FILE");

  // A disc of 100 blocks.
  drive->InsertBlank(100);
  Open([&] { return burnItem.NewDialog(); });
  ASSERT_EQ(Row0(), "SELECT IMAGE:   ") << Screen();
  EXPECT_NE(Row1().find("MIX.IMG"), std::string::npos) << Screen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilTrue([&] { return DrivesListed(); }, 400)) << Screen();
  EXPECT_EQ(controller->ArchiveWriteMode(), 2);
  Key(Buttons::ENTER);
  char over[24];
  FileSystem::SizeString(over, bytes - 100 * 2048);
  EXPECT_EQ(Screen(), "DATA DOESN'T FIT|" + (std::string(over) + " OVER LIMIT").substr(0, 16))
      << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(dynamic_cast<BurnToDialog*>(manager->CurDialog()), nullptr) << "the chain closed";
  EXPECT_EQ(drive->TrackData(1).size(), 0u);

  drive->InsertBlank(80 * AudioCdTarget::kFramesPerMinute);
  Open([&] { return burnItem.NewDialog(); });
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilTrue([&] { return DrivesListed(); }, 400)) << Screen();
  Key(Buttons::ENTER);
  char size[24];
  FileSystem::SizeString(size, bytes);
  EXPECT_EQ(Row0(), Pad(std::string(size) + " REQUIRED")) << Screen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(UntilTrue([&] { return Row0() == " BURN COMPLETE  "; })) << Screen() << log->Text();
  Key(Buttons::ENTER);
  std::vector<unsigned char> const disc = drive->TrackData(1);
  ASSERT_EQ(disc.size(), static_cast<size_t>(bytes));
  std::string const copy = temp + "/disc.iso";
  std::ofstream(copy, std::ios::binary)
      .write(reinterpret_cast<char const*>(disc.data()), static_cast<long>(disc.size()));
  std::string const listing = archivertest::Shell("isoinfo -J -l -i '" + copy + "'");
  EXPECT_NE(listing.find("MIX.TXT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("300000"), std::string::npos) << listing;
  EXPECT_TRUE(fsys::exists(image)) << "an image of the image folder is kept";

  Open([&] { return deleteItem.NewDialog(); });
  ASSERT_EQ(Row0(), "DELETE DVD IMAGE") << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), " IMAGE DELETED  |PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_FALSE(fsys::exists(image));
  Open([&] { return deleteItem.NewDialog(); });
  EXPECT_EQ(Screen(), " NO FILE FOUND  |PRESS ANY BUTTON");
  Key(Buttons::ENTER);
}

// The browser on the blank disc: PASTE of a marked file asks, names the
// disc, stages the file on the system disk, and the image made of it is
// burnt: the disc's data track lists the file under isoinfo.
TEST_F(BurnDialogsTest, TheBrowserBurnsMarkedFilesOntoABlankDisc) {
  std::string const host = Morvu("FILES/TAKE.WAV");
  fsys::create_directories(fsys::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << std::string(120000, 't');
  std::string const src = "C:" + host.substr(temp.size());
  ASSERT_EQ(theFileSystem->AddEntry(theFileSystem->FileCopyList(), src.c_str(), 1, Manager::kCopy,
                                    0, 2, 0, 0),
            0);
  MoDirExplorer* dvd = theFileSystem->SCSIExplr(8);
  ASSERT_NE(dvd, nullptr);
  dvd->DeviceID(8);
  dvd->DeviceName("B");
  manager->PushDialog(new BrowseFileDialog(dvd, 0, true, true));
  Settle();
  auto* browser = dynamic_cast<BrowseFileDialog*>(manager->CurDialog());
  ASSERT_NE(browser, nullptr) << Screen() << log->Text();
  ASSERT_EQ(browser->Mode(), 3) << Screen() << log->Text();
  Key(80);  // PASTE
  EXPECT_EQ(Row1().substr(0, 8), "PROCEED?") << Screen();
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0().substr(0, 10), "NAME DISK:") << Screen();
  Key(Buttons::ENTER);  // UNTITLED
  ASSERT_TRUE(UntilTrue([&] { return Row0() == " BURN COMPLETE  "; })) << Screen() << log->Text();
  Key(Buttons::ENTER);
  std::vector<unsigned char> const disc = drive->TrackData(1);
  ASSERT_FALSE(disc.empty()) << log->Text();
  std::string const copy = temp + "/browsed.iso";
  std::ofstream(copy, std::ios::binary)
      .write(reinterpret_cast<char const*>(disc.data()), static_cast<long>(disc.size()));
  std::string const listing = archivertest::Shell("isoinfo -J -l -i '" + copy + "'");
  EXPECT_NE(listing.find("TAKE.WAV"), std::string::npos) << listing;
  EXPECT_NE(listing.find("120000"), std::string::npos) << listing;
  EXPECT_NE(archivertest::Shell("isoinfo -d -i '" + copy + "'").find("Volume id: UNTITLED"),
            std::string::npos);
  theFileSystem->DelEntry(theFileSystem->FileCopyList(), nullptr, 1);
}

// Tracks longer than the disc: the burn fails with the burner's reason on
// the LCD, nothing is written, the files are as they were, and the same
// drive then burns what fits.
TEST_F(BurnDialogsTest, ACDLongerThanTheDiscFailsAndTheDriveBurnsTheNextOne) {
  ASSERT_NO_FATAL_FAILURE(Sox("LONG.wav", "-r 44100 -b 16 -c 2", 70));
  ASSERT_NO_FATAL_FAILURE(Sox("SHORT.wav", "-r 44100 -b 16 -c 2", 5));
  std::string const before = testsupport::ReadAll(Cd("LONG.wav"));
  drive->InsertBlank(AudioCdTarget::kFramesPerMinute);
  auto burn = [&](std::string const& name) {
    theFileSystem->DelEntry(theFileSystem->FileBurnList(), nullptr, 1);
    std::string const path = "C:" + Cd(name).substr(temp.size());
    ASSERT_EQ(
        theFileSystem->AddEntry(theFileSystem->FileBurnList(), path.c_str(), 1, 35, 0, 0, 1, 0), 0);
    controller->ArchiveWriteMode(3);
    Open([] { return new BurnToDialog(0); });
    ASSERT_TRUE(UntilTrue([&] { return DrivesListed(); }, 400)) << Screen();
    Key(Buttons::ENTER);
    ASSERT_EQ(Row0().substr(0, 10), " 1 TRACKS ") << Screen();
    Key(Buttons::ENTER);
    Key(Buttons::ENTER);  // FINALIZE CD? NO
  };
  ASSERT_NO_FATAL_FAILURE(burn("LONG.wav"));
  ASSERT_TRUE(UntilTrue([&] { return Row0() == "  BURN FAILED   "; })) << Screen() << log->Text();
  EXPECT_EQ(Row1(), "DATA DOESN'T FIT");
  Key(Buttons::ENTER);
  EXPECT_EQ(drive->TrackData(1).size(), 0u);
  EXPECT_TRUE(theFileSystem->IsBlankCD_R(8));
  EXPECT_EQ(DVD_status, 0);
  EXPECT_EQ(testsupport::ReadAll(Cd("LONG.wav")), before);
  ASSERT_NO_FATAL_FAILURE(burn("SHORT.wav"));
  ASSERT_TRUE(UntilTrue([&] { return Row0() == " BURN COMPLETE  "; })) << Screen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_EQ(drive->TrackData(1).size(), 5u * 75 * 2352);
  EXPECT_TRUE(theFileSystem->IsOpenCD_DA(8));
}

}  // namespace

}  // namespace burn_dialogs_test
