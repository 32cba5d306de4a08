// The simulated machine: builds the simulated devices from a configuration and registers them.
#include "sim/machine/Machine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

#include "platform/devfs/DeviceRegistry.h"
#include "platform/storage/HostPaths.h"
#include "sim/machine/MidiLine.h"
#include "sim/machine/FloppyDrive.h"
#include "sim/machine/SystemDisk.h"
#include "sim/panel/Panel.h"
#include "sim/scsi/AudioCdTarget.h"
#include "sim/spc/ClockChip.h"
#include "sim/spc/SyncCard.h"
#include "sim/t31/AudioIO.h"
#include "sim/t31/Board.h"
#include "sim/t31/Firmware.h"

namespace sim {

namespace {

constexpr unsigned kMaxScsiIds = 10;
constexpr unsigned long kCdFramesPerSecond = 75;
constexpr unsigned kHostDriveId = 8;
constexpr char kHostDrivePath[] = "/dev/disk/ide/atapi/0/master/0/raw";

// A sparse image nothing was ever written to: one hole from start to end
// (an empty file too). Such a disk holds nothing a format could lose.
bool ImageHoldsNoData(std::string const& image) {
  int const f = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (f < 0) return false;
  errno = 0;
  bool const blank = ::lseek(f, 0, SEEK_DATA) < 0 && errno == ENXIO;
  ::close(f);
  return blank;
}

// A real Linux SCSI generic device in place of a simulated target.
class SgTarget : public platform::DeviceHandler {
 public:
  explicit SgTarget(int descriptor) : fd(descriptor) {}
  ~SgTarget() override { ::close(fd); }
  status_t Control(platform::DeviceFile&, uint32 op, void* data, size_t) override {
    if (op != SG_IO || data == nullptr) return B_BAD_VALUE;
    int rc;
    do {
      rc = ::ioctl(fd, SG_IO, data);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 ? B_ERROR : B_OK;
  }

 private:
  int fd;
};

std::mutex gRegisteredLock;
std::vector<std::string> gRegistered;
std::map<unsigned, std::shared_ptr<ScsiTarget>> gTargets;
std::set<unsigned> gBlankDisks;  // disk images that held no data at Build
bool gBoards = false;            // installed by Build, so Teardown removes them
bool gSyncCard = false;
bool gSystemDisk = false;
bool gFloppy = false;
std::string gNetworkAddress = "*";
bool gVModel = false;
// The panel and the serial device list it was put in front of.
std::unique_ptr<Panel> gPanel;
std::unique_ptr<MidiLine> gMidi;
bool gPortsSaved = false;
bool gPortsWereSet = false;
std::string gSavedPorts;

}  // namespace

t31::ScsiDevice Machine::TargetBus(std::map<unsigned, std::shared_ptr<ScsiTarget>> targets) {
  return [targets](int device, uint8_t const* cdb, bool write, std::vector<uint8_t>& data,
                   std::vector<uint8_t>& sense) -> uint8_t {
    auto it = targets.find(static_cast<unsigned>(device));
    if (it == targets.end()) return 0xFF;
    ScsiTarget::Request r;
    r.cdb = cdb;
    r.cdbLength = cdb[0] < 0x20 ? 6 : cdb[0] > 0x9F ? 12 : 10;
    r.data = data.data();
    r.length = data.size();
    r.out = write;
    int const status = it->second->Execute(r);
    sense.assign(r.sense, r.sense + r.senseLength);
    return static_cast<uint8_t>(status);
  };
}

std::string Machine::AudioCdRawPath(unsigned id) {
  return "/dev/disk/scsi/0/" + std::to_string(id) + "/0/raw";
}

std::string Machine::SettingsPath() {
  return platform::HostPaths::Root() + "/home/config/settings/machine.ini";
}

namespace {

// Each step of a build gives B_OK, or its failure with *failure set.

// The SCSI targets, each registered at its device path.
status_t InstallScsiTargets(MachineConfig const& config, std::string* failure) {
  auto fail = [failure](std::string const& text, status_t status) {
    *failure = text;
    return status;
  };
  auto& registry = platform::DeviceRegistry::Get();
  for (auto const& [id, t] : config.scsi) {
    if (id >= kMaxScsiIds || id == 7) return fail("SCSI id out of range", B_BAD_VALUE);
    std::string const path = ScsiTarget::Path(id);
    std::shared_ptr<platform::DeviceHandler> handler;
    std::shared_ptr<ScsiTarget> target;
    switch (t.kind) {
      case MachineConfig::ScsiTarget::kDisk: {
        struct stat st {};
        if (::stat(t.image.c_str(), &st) != 0) {
          std::error_code ec;
          std::filesystem::create_directories(std::filesystem::path(t.image).parent_path(), ec);
          // A new disk only: an existing image keeps its size and its data.
          if (!DiskTarget::CreateImage(t.image, t.size))
            return fail("cannot create the disk image " + t.image, B_ERROR);
        } else if (!S_ISREG(st.st_mode)) {
          return fail("the disk image " + t.image + " is not a file", B_BAD_VALUE);
        }
        if (ImageHoldsNoData(t.image)) gBlankDisks.insert(id);
        ScsiTarget::Identity identity;
        identity.serial = "MORVU" + std::to_string(id);
        target = std::make_shared<DiskTarget>(identity, t.image);
        break;
      }
      case MachineConfig::ScsiTarget::kTape: {
        struct stat st {};
        if (::stat(t.image.c_str(), &st) != 0) {
          std::error_code ec;
          std::filesystem::create_directories(std::filesystem::path(t.image).parent_path(), ec);
          int f = ::open(t.image.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
          if (f < 0) return fail("cannot create the tape image " + t.image, B_ERROR);
          ::close(f);
        }
        ScsiTarget::Identity identity;
        identity.type = 1;
        identity.removable = true;
        // A drive family the archiver knows as a tape (with partitions);
        // an unknown one it would take for a disk-like drive.
        identity.vendor = "SONY";
        identity.product = "SDX-700C";
        target = std::make_shared<TapeTarget>(identity, t.image, t.size);
        break;
      }
      case MachineConfig::ScsiTarget::kOptical: {
        OpticalTarget::Profile const* profile = OpticalTarget::FindProfile(t.profile);
        if (profile == nullptr) return fail("unknown optical profile " + t.profile, B_BAD_VALUE);
        // A write-once disc without an image is a blank one.
        struct stat st {};
        if (profile->writeOnceBlocks != 0 && ::stat(t.image.c_str(), &st) != 0) {
          std::error_code ec;
          std::filesystem::create_directories(std::filesystem::path(t.image).parent_path(), ec);
          if (!DiskTarget::CreateImage(t.image, 0))
            return fail("cannot create the disc image " + t.image, B_ERROR);
        }
        target = std::make_shared<OpticalTarget>(*profile, t.image);
        break;
      }
      case MachineConfig::ScsiTarget::kAudioCd: {
        // A target without its disc configured is an empty drive.
        std::vector<AudioCdTarget::Track> tracks;
        auto const disc = config.audioCds.find(id);
        if (disc != config.audioCds.end())
          for (auto const& cd : disc->second)
            tracks.push_back({cd.seconds * kCdFramesPerSecond, cd.audio});
        if (t.size > 0)
          target = AudioCdTarget::Recordable(static_cast<unsigned long>(t.size) *
                                             AudioCdTarget::kFramesPerMinute);
        else
          target = std::make_shared<AudioCdTarget>(std::move(tracks));
        break;
      }
      case MachineConfig::ScsiTarget::kSg: {
        int f = ::open(t.image.c_str(), O_RDWR | O_CLOEXEC);
        if (f < 0) return fail("cannot open " + t.image, B_ERROR);
        handler = std::make_shared<SgTarget>(f);
        break;
      }
    }
    if (target != nullptr) {
      for (auto const& fault : t.faults) target->AddFault(fault);
      handler = target;
    }
    status_t const status = registry.Register(path, handler);
    if (status != B_OK) return fail("cannot register " + path, status);
    gRegistered.push_back(path);
    if (t.kind == MachineConfig::ScsiTarget::kAudioCd) {
      // Also a raw disk device of the computer, where its CD drives are looked for.
      std::string const raw = Machine::AudioCdRawPath(id);
      status_t const rawStatus = registry.Register(raw, handler);
      if (rawStatus != B_OK) return fail("cannot register " + raw, rawStatus);
      gRegistered.push_back(raw);
    }
    if (t.kind == MachineConfig::ScsiTarget::kOptical && id == kHostDriveId) {
      // The drive at id 8 is also the computer's own ATAPI drive.
      status_t const atapi = registry.Register(kHostDrivePath, handler);
      if (atapi != B_OK) return fail(std::string("cannot register ") + kHostDrivePath, atapi);
      gRegistered.emplace_back(kHostDrivePath);
    }
    if (target != nullptr) gTargets[id] = target;
  }
  return B_OK;
}

// The DSP boards and their clock chip, with the SCSI targets on their channel.
status_t InstallDspBoards(MachineConfig const& config, std::string const& drivers,
                          std::string* failure) {
  auto fail = [failure](std::string const& text, status_t status) {
    *failure = text;
    return status;
  };
  if (!t31::WriteFirmwareImages(drivers, true))
    return fail("cannot write the DSP firmware into " + drivers, B_ERROR);
  t31::BoardConfig boards;
  boards.boards = config.board.cards;
  boards.model = config.board.model;
  boards.preloaded = config.board.preloaded;
  boards.rate = config.board.rate;
  boards.syncProcessorBoard = config.sync.kind != 0 ? 0 : -1;
  boards.input = config.board.input;
  boards.output = config.board.output;
  std::string why;
  status_t const status = t31::InstallBoards(boards, &why);
  if (status == B_FILE_EXISTS) return fail("DSP boards are installed already", status);
  if (status != B_OK) return fail("DSP boards: " + why, status);
  gBoards = true;
  // The boards' clock chip: the rate the host programs into it is the
  // rate the boards run at (the configured rate only until it does).
  // The accelerator (the Plus board) runs its PLL within a speed range
  // and multiplies it by the speed mode the host sets.
  spc::InstallClockChip()->SetAccelerator(config.board.model == 1);
  // The boards carry the audio disks: their SCSI channel reaches the
  // targets, and what they record lands on the disk images.
  t31::ScsiDevice const bus = Machine::TargetBus(gTargets);
  // A real device on their bus (sg:) gets the settling times real
  // hardware is given, a bus reset's recovery among them.
  bool const realTarget = std::any_of(config.scsi.begin(), config.scsi.end(), [](auto const& e) {
    return e.second.kind == MachineConfig::ScsiTarget::kSg;
  });
  for (int i = 0; i < config.board.cards; ++i)
    if (auto board = t31::InstalledBoard(i)) {
      board->SetScsiDevice(bus);
      if (realTarget) board->SettlesAtOnce(false);
    }
  if (auto board = t31::InstalledBoard(0)) board->Store()->UseDisks(bus);
  return B_OK;
}

// The front panel on a pseudo-terminal, which becomes serial device 0.
status_t InstallPanel(MachineConfig const& config, std::string* failure) {
  auto fail = [failure](std::string const& text, status_t status) {
    *failure = text;
    return status;
  };
  auto panel = std::make_unique<Panel>();
  if (!panel->Ok()) return fail("cannot open a pseudo-terminal for the front panel", B_ERROR);
  if (config.panel.kind == MachineConfig::PanelLine::kPty) {
    std::string const run = platform::HostPaths::Root() + "/run";
    std::error_code ec;
    std::filesystem::create_directories(run, ec);
    if (!panel->StartRelay(run + "/rbus0"))
      return fail("cannot link the remote bus at " + run + "/rbus0", B_ERROR);
  } else {
    panel->Start();
  }
  // The remote bus is the recorder's serial device 0.
  char const* ports = std::getenv("MORVU_SERIAL_PORTS");
  gPortsSaved = true;
  gPortsWereSet = ports != nullptr;
  gSavedPorts = ports != nullptr ? ports : "";
  std::string const list =
      panel->SlavePath() + (gSavedPorts.empty() ? std::string() : ":" + gSavedPorts);
  setenv("MORVU_SERIAL_PORTS", list.c_str(), 1);
  gPanel = std::move(panel);
  return B_OK;
}

}  // namespace

status_t Machine::Build(MachineConfig const& config, std::string* error) {
  Teardown();
  std::unique_lock<std::mutex> guard(gRegisteredLock);
  auto fail = [&](std::string const& why, status_t status) {
    if (error != nullptr) *error = why;
    guard.unlock();
    Teardown();
    return status;
  };
  std::string failure;
  if (status_t const status = InstallScsiTargets(config, &failure); status != B_OK)
    return fail(failure, status);
  gNetworkAddress = config.network.address;
  gVModel = config.panel.vModel;
  if (config.ide.system) {
    std::string why;
    if (!InstallSystemDisk(config.ide.image, config.ide.size, &why)) return fail(why, B_ERROR);
    gSystemDisk = true;
  }
  if (config.floppy.drive) {
    std::string why;
    if (!InstallFloppyDrive(config.floppy.image, &why)) return fail(why, B_ERROR);
    gFloppy = true;
  }
  std::string const drivers = platform::HostPaths::Root() + "/home/morvu/drivers";
  if (config.board.cards > 0) {
    if (status_t const status = InstallDspBoards(config, drivers, &failure); status != B_OK)
      return fail(failure, status);
  }
  if (config.sync.kind != 0 || config.sync.madi) {
    if (!spc::WriteFirmwareImages(drivers))
      return fail("cannot write the sync card firmware into " + drivers, B_ERROR);
    spc::SyncCardConfig card;
    card.kind = config.sync.kind;
    card.ruvipType = config.sync.ruvip;
    card.madi = config.sync.madi;
    status_t const status = spc::InstallSyncCard(card);
    if (status == B_FILE_EXISTS) return fail("a sync card is installed already", status);
    if (status != B_OK) return fail("cannot register the sync card", status);
    gSyncCard = true;
  }
  // MIDI is a line of the sync card: without the card there is none.
  if (config.midi.kind != MachineConfig::MidiLine::kNone && config.sync.kind != 0) {
    std::string const farEnd = spc::InstalledSyncCard()->UartFarEnd(MidiLine::kPort);
    std::string const run = platform::HostPaths::Root() + "/run";
    std::error_code ec;
    std::filesystem::create_directories(run, ec);
    std::string why;
    gMidi = config.midi.kind == MachineConfig::MidiLine::kPty
                ? MidiLine::Link(farEnd, run + "/midi0", &why)
                : MidiLine::Relay(farEnd, config.midi.device, &why);
    if (gMidi == nullptr) return fail("MIDI: " + why, B_ERROR);
  }
  if (config.sony.kind != NinePinLine::kNone) {
    std::string why;
    if (!StartNinePinLine(config.sony, &why)) return fail(why, B_ERROR);
  }
  if (config.link.kind != LinkLine::kNone) {
    std::string why;
    if (!StartLinkLine(config.link, &why)) return fail(why, B_ERROR);
  }
  if (config.panel.kind != MachineConfig::PanelLine::kNone) {
    if (status_t const status = InstallPanel(config, &failure); status != B_OK)
      return fail(failure, status);
  }
  return B_OK;
}

std::string Machine::NetworkAddress() {
  std::lock_guard<std::mutex> guard(gRegisteredLock);
  return gNetworkAddress;
}

bool Machine::VModel() {
  std::lock_guard<std::mutex> guard(gRegisteredLock);
  return gVModel;
}

bool Machine::HasSystemDisk() {
  std::lock_guard<std::mutex> guard(gRegisteredLock);
  return gSystemDisk;
}

Panel* Machine::FrontPanel() {
  std::lock_guard<std::mutex> guard(gRegisteredLock);
  return gPanel.get();
}

status_t Machine::BuildFromSettings(std::string* error) {
  std::string const path = SettingsPath();
  std::string text;
  std::ifstream in(path);
  if (in) {
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  } else {
    text = MachineConfig::DefaultText();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Beside the file and renamed over it: a start killed meanwhile leaves
    // no short machine.ini for the next start to read.
    std::string const temp = path + ".tmp";
    std::ofstream out(temp);
    out << text;
    out.close();
    if (!out || std::rename(temp.c_str(), path.c_str()) != 0) {
      std::remove(temp.c_str());
      if (error != nullptr) *error = "cannot write " + path;
      return B_ERROR;
    }
  }
  MachineConfig config;
  std::string why;
  if (!MachineConfig::Parse(text, &config, &why)) {
    if (error != nullptr) *error = path + " " + why;
    return B_BAD_VALUE;
  }
  WriteNetworkFiles();
  return Build(config, error);
}

void Machine::WriteNetworkFiles() {
  // The platform's network files, as the recorder's system disk holds them
  // from its installation: the recorder reads them at every start and its
  // network dialog edits them. Files already there are the user's.
  static char const* const kFiles[][2] = {
      {"network.conf",
       "IF_LIST=\"interface0\"\n"
       "IF_interface0_DEV=\"/dev/net/sim/0\"\n"
       "IF_interface0_IP_ADDR=\"192.168.0.24\"\n"
       "IF_interface0_IP_MASK=\"255.255.255.0\"\n"
       "IF_interface0_IP_GW=\"192.168.0.1\"\n"
       "IF_interface0_TYPE=\"dhcp\"\n"
       "ID_USER=\"morvu\"\n"},
      {"resolv.conf", "domain localdomain\nnameserver 192.168.0.1\n"},
      {"hostname", "morvu24\n"},
  };
  std::string const etc = platform::HostPaths::Root() + "/beos/etc";
  std::error_code ec;
  std::filesystem::create_directories(etc, ec);
  for (auto const& file : kFiles) {
    std::string const path = etc + "/" + file[0];
    if (std::filesystem::exists(path, ec)) continue;
    std::ofstream out(path);
    out << file[1];
  }
}

void Machine::Teardown() {
  std::lock_guard<std::mutex> guard(gRegisteredLock);
  for (auto const& path : gRegistered) platform::DeviceRegistry::Get().Unregister(path);
  gRegistered.clear();
  gTargets.clear();
  gBlankDisks.clear();
  if (gBoards) {
    t31::UninstallBoards();
    spc::RemoveClockChip();
  }
  StopNinePinLine();
  StopLinkLine();
  gMidi.reset();  // before the card whose line it is
  if (gSyncCard) spc::RemoveSyncCard();
  if (gSystemDisk) RemoveSystemDisk();
  if (gFloppy) RemoveFloppyDrive();
  gBoards = gSyncCard = gSystemDisk = gFloppy = false;
  gNetworkAddress = "*";
  gVModel = false;
  gPanel.reset();
  if (gPortsSaved) {
    if (gPortsWereSet)
      setenv("MORVU_SERIAL_PORTS", gSavedPorts.c_str(), 1);
    else
      unsetenv("MORVU_SERIAL_PORTS");
  }
  gPortsSaved = false;
}

std::vector<unsigned> Machine::BlankDisks() {
  std::lock_guard<std::mutex> guard(gRegisteredLock);
  return {gBlankDisks.begin(), gBlankDisks.end()};
}

std::shared_ptr<ScsiTarget> Machine::Target(unsigned id) {
  std::lock_guard<std::mutex> guard(gRegisteredLock);
  auto it = gTargets.find(id);
  return it != gTargets.end() ? it->second : nullptr;
}

}  // namespace sim
