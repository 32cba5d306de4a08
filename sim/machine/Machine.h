// The simulated machine: builds the simulated devices from a configuration
// and registers them before the runtime starts. With no device configured
// nothing is registered and the recorder runs without them.
//
// The configuration is the INI file $MORVU_BOOT/home/config/settings/machine.ini
// (written with the defaults on first run) or a MachineConfig in tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/OS.h"
#include "sim/machine/LinkLine.h"
#include "sim/machine/NinePinLine.h"
#include "sim/scsi/ScsiTarget.h"
#include "sim/t31/Board.h"

namespace sim {

class Panel;

struct MachineConfig {
  // One SCSI id: idN = disk:IMAGE,SIZE | tape:IMAGE[,SIZE] |
  // optical:IMAGE,PROFILE | audiocd:TRACK[,TRACK...] | audiocd:blank[:MIN] |
  // sg:/dev/sgN, each
  // optionally followed by fault=... fields (medium:FIRST-LAST[:COUNT],
  // notready[:COUNT], busy[:COUNT], writeprotect, attention[:COUNT],
  // full:FIRST-LAST[:COUNT], hostfull[:ROOM[:COUNT]]: the host's file system has
  // ROOM bytes left for the image to grow).
  struct ScsiTarget {
    enum Kind { kDisk, kTape, kOptical, kSg, kAudioCd };
    Kind kind = kDisk;
    std::string image;    // host path of the image, or the sg device
    long long size = 0;   // disk: bytes of a new image; tape: capacity (0 none);
                          // audiocd: minutes of a blank CD-R (0: a pressed disc)
    std::string profile;  // optical drive profile
    std::vector<ScsiFault> faults;
  };
  std::map<unsigned, ScsiTarget> scsi;
  // The discs of the audiocd targets, by SCSI id: each track SECONDS
  // (audio) or SECONDS:data.
  struct CdTrack {
    unsigned long seconds = 0;
    bool audio = true;
  };
  std::map<unsigned, std::vector<CdTrack>> audioCds;

  // The DSP boards ([board] and [audio]); none when cards is 0.
  struct Board {
    int cards = 0;           // 0, 1 or 2 boards
    int model = 0;           // 0 standard, 1 Plus
    bool preloaded = false;  // firmware already running
    uint32_t rate = 48000;
    std::string input = "counter";  // wav: names resolved to host paths
    std::string output = "null";
  } board;

  // The sync card ([sync]); kind 0 is none.
  struct Sync {
    int kind = 0;  // 1 first generation ("spc"), 2 HN5
    int ruvip = 2;
    bool madi = false;
  } sync;

  // The front panel with its KP-4 on the remote bus ([panel]): panel = sim
  // (the section's default), pty (an outside program is the panel, on the
  // pseudo-terminal linked at $MORVU_BOOT/run/rbus0) or none.
  struct PanelLine {
    enum Kind { kNone, kSim, kPty };
    Kind kind = kNone;
    // model = v: the V model, with its own skin and splash on the display.
    bool vModel = false;
  } panel;

  // The MIDI line of the sync card ([midi]): midi = pty (the default: an
  // outside MIDI program on the pseudo-terminal linked at
  // $MORVU_BOOT/run/midi0), a host device (/dev/...) relayed to it, or none.
  struct MidiLine {
    enum Kind { kNone, kPty, kDevice };
    Kind kind = kPty;
    std::string device;
  } midi;
  // The 9-pin port's line ([sony], NinePinLine.h); none without the section.
  NinePinLine sony;
  // The serial machine link's line ([link], LinkLine.h): a pty linked at
  // $MORVU_BOOT/run/link0 unless the section says otherwise.
  LinkLine link;

  // The IDE system disk ([ide]): master = system:IMAGE,SIZE, or none (also
  // when the section is absent, as in files older than it).
  struct Ide {
    bool system = false;
    std::string image;  // host path of the image
    long long size = 0;
  } ide;

  // The floppy drive ([floppy]): drive = floppy:IMAGE (a 1.44 MB medium,
  // made empty when missing), or none (also when the section is absent).
  struct Floppy {
    bool drive = false;
    std::string image;  // host path of the image
  } floppy;

  // The network link's own IPv4 address ([network] address = 127.0.0.2):
  // "*" (the default) takes every address of the host.
  struct Network {
    std::string address = "*";
  } network;

  // Sections read by devices that are not simulated yet: their lines are
  // kept as they are.
  std::map<std::string, std::map<std::string, std::string>> pending;

  // The machine ./run makes: one DSP board, the sync card, one sparse audio
  // disk at id 0, a drive with a three-track audio CD at id 5, the IDE
  // system disk, input counter, output null.
  static MachineConfig Default();
  // The text of the default machine.ini.
  static std::string DefaultText();
  // Parses machine.ini text. Image names are relative to $MORVU_BOOT/disks
  // or begin with "/boot"; none may leave the machine root. false with a
  // message naming the line ("line 3: ...") on the first error.
  static bool Parse(std::string const& text, MachineConfig* config, std::string* error);
  // "8G", "512M", "64K" or plain bytes; -1 when it is not a size.
  static long long ParseSize(std::string const& text);
};

class Machine {
 public:
  // Registers every configured device and writes the boards' and the sync
  // card's missing firmware containers into $MORVU_BOOT/home/morvu/drivers;
  // an image that does not exist is
  // created for a disk (sparse, of its size), stays missing for optical
  // drives (an empty drive) and is made empty for a tape. B_OK, or the
  // first failure (with *error set); on failure nothing stays registered.
  static status_t Build(MachineConfig const& config, std::string* error = nullptr);
  // Reads (or first writes) $MORVU_BOOT/home/config/settings/machine.ini and
  // builds it. A line that cannot be read fails (the message names the file
  // and the line) before anything is created.
  static status_t BuildFromSettings(std::string* error = nullptr);
  // Unregisters everything Build registered.
  static void Teardown();

  // The SCSI ids of the disk targets whose images held no data at all when
  // Build ran (a new sparse image, or one never written): the disks the
  // recorder initialises on first use.
  static std::vector<unsigned> BlankDisks();
  // The target at a SCSI id, null when none.
  static std::shared_ptr<ScsiTarget> Target(unsigned id);
  // The DSP boards' SCSI channel over these targets (255, no device, for
  // an id without one).
  static t31::ScsiDevice TargetBus(std::map<unsigned, std::shared_ptr<ScsiTarget>> targets);
  static std::string SettingsPath();
  // The raw disk device an audiocd target at the id is also registered at,
  // where the computer's CD drives are looked for.
  static std::string AudioCdRawPath(unsigned id);
  // The network link's address the last Build was given ("*" every address).
  static std::string NetworkAddress();
  // Whether Build installed the IDE system disk with its ARCHIVE volume.
  static bool HasSystemDisk();
  // Whether the last Build's panel is the V model's ([panel] model = v).
  static bool VModel();
  // The simulated panel Build started, null when none.
  static Panel* FrontPanel();
  // The platform's network settings files under beos/etc of the machine
  // root, each written with its defaults when missing (BuildFromSettings).
  static void WriteNetworkFiles();
};

}  // namespace sim
