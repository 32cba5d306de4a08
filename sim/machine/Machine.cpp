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

std::string Trim(std::string s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::vector<std::string> Split(std::string const& s, char c) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, c)) parts.push_back(Trim(part));
  if (!s.empty() && s.back() == c) parts.emplace_back();
  return parts;
}

// An image name of the INI file as a host path below the machine root.
bool ImagePath(std::string const& name, std::string* path) {
  std::string root = platform::HostPaths::Root();
  std::string relative = name;
  if (name == "/boot" || name.rfind("/boot/", 0) == 0) {
    relative = name.size() > 6 ? name.substr(6) : "";
  } else {
    root += "/disks";
  }
  if (relative.empty()) return false;
  // A name that comes back to the folder itself ("/boot/x/..") names no
  // image, as "/boot" does not.
  std::string resolved;
  if (platform::HostPaths::Resolve(root, relative, &resolved) != B_OK || resolved == root)
    return false;
  *path = resolved;
  return true;
}

bool ParseCount(std::string const& text, int* count) {
  if (text.empty()) return true;
  if (!std::all_of(text.begin(), text.end(),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
      text.size() > 9)
    return false;
  *count = std::stoi(text);
  return *count > 0;
}

bool ParseFault(std::string const& text, ScsiFault* fault) {
  std::vector<std::string> f = Split(text, ':');
  // "fault=" names no fault.
  if (f.empty()) return false;
  std::string const& kind = f[0];
  if (kind == "medium" || kind == "full") {
    fault->kind = kind == "full" ? ScsiFault::kFull : ScsiFault::kMediumError;
    if (f.size() < 2 || f.size() > 3) return false;
    std::vector<std::string> range = Split(f[1], '-');
    // An empty range ("full::3") splits into nothing.
    if (range.empty() || range.size() > 2) return false;
    long long const first = MachineConfig::ParseSize(range[0]);
    long long const last = range.size() == 2 ? MachineConfig::ParseSize(range[1]) : first;
    if (first < 0 || last < first) return false;
    fault->first = static_cast<unsigned long long>(first);
    fault->last = static_cast<unsigned long long>(last);
    return f.size() < 3 || ParseCount(f[2], &fault->count);
  }
  if (kind == "hostfull") {
    // The room the host has left for the image, then how often it refuses.
    fault->kind = ScsiFault::kHostFull;
    long long const room = f.size() >= 2 ? MachineConfig::ParseSize(f[1]) : 0;
    if (f.size() > 3 || room < 0) return false;
    fault->first = static_cast<unsigned long long>(room) / 512;
    return f.size() < 3 || ParseCount(f[2], &fault->count);
  }
  if (f.size() > 2) return false;
  if (kind == "notready")
    fault->kind = ScsiFault::kNotReady;
  else if (kind == "busy")
    fault->kind = ScsiFault::kBusy;
  else if (kind == "writeprotect" && f.size() == 1)
    fault->kind = ScsiFault::kWriteProtect;
  else if (kind == "attention")
    fault->kind = ScsiFault::kUnitAttention;

  else
    return false;
  return f.size() < 2 || ParseCount(f[1], &fault->count);
}

// An audio CD's tracks: 1 to 99, each SECONDS or SECONDS:data, at most
// 80 minutes in all.
bool ParseCdTracks(std::vector<std::string> const& args, MachineConfig::ScsiTarget* t,
                   std::vector<MachineConfig::CdTrack>* disc, std::string* why) {
  static std::regex const track("^([0-9]{1,4})(:data)?$");
  constexpr unsigned long kMaxTracks = 99, kMaxSeconds = 80 * 60;
  char const* const usage =
      "audiocd takes 1 to 99 tracks of SECONDS or SECONDS:data, 80 min in all";
  t->kind = MachineConfig::ScsiTarget::kAudioCd;
  // A blank CD-R of MINUTES (80 without).
  static std::regex const blank("^blank(:([0-9]{1,2}))?$");
  std::smatch b;
  std::string const first = args.empty() ? std::string() : Trim(args[0]);
  if (args.size() == 1 && std::regex_match(first, b, blank)) {
    t->size = b[2].matched ? std::stoll(b[2].str()) : 80;
    if (t->size < 1 || t->size > 80) return *why = "audiocd:blank takes 1 to 80 minutes", false;
    return true;
  }
  unsigned long total = 0;
  for (auto const& a : args) {
    std::smatch m;
    std::string const field = Trim(a);
    if (!std::regex_match(field, m, track)) return *why = usage, false;
    MachineConfig::CdTrack cd;
    cd.seconds = std::stoul(m[1].str());
    cd.audio = !m[2].matched;
    total += cd.seconds;
    if (cd.seconds == 0) return *why = usage, false;
    disc->push_back(cd);
  }
  if (disc->empty() || disc->size() > kMaxTracks || total > kMaxSeconds) return *why = usage, false;
  return true;
}

bool ParseTarget(std::string const& value, MachineConfig::ScsiTarget* t,
                 std::vector<MachineConfig::CdTrack>* disc, std::string* why) {
  size_t const colon = value.find(':');
  if (colon == std::string::npos) return *why = "expected KIND:ARGUMENTS", false;
  std::string const kind = Trim(value.substr(0, colon));
  std::vector<std::string> fields = Split(value.substr(colon + 1), ',');
  std::vector<std::string> args;
  for (auto const& f : fields) {
    if (f.rfind("fault=", 0) == 0) {
      ScsiFault fault;
      if (!ParseFault(f.substr(6), &fault)) return *why = "bad fault rule \"" + f + "\"", false;
      t->faults.push_back(fault);
    } else {
      args.push_back(f);
    }
  }
  if (kind == "audiocd") return ParseCdTracks(args, t, disc, why);
  if (args.empty() || args[0].empty()) return *why = "no image named", false;
  if (kind == "sg") {
    static std::regex const sg("^/dev/sg[0-9]{1,3}$");
    if (args.size() != 1 || !std::regex_match(args[0], sg))
      return *why = "sg takes one /dev/sgN device", false;
    t->kind = MachineConfig::ScsiTarget::kSg;
    t->image = args[0];
    return true;
  }
  if (!ImagePath(args[0], &t->image))
    return *why = "image \"" + args[0] + "\" lies outside the machine root", false;
  if (kind == "disk") {
    t->kind = MachineConfig::ScsiTarget::kDisk;
    if (args.size() != 2 || (t->size = MachineConfig::ParseSize(args[1])) <= 0)
      return *why = "disk takes IMAGE,SIZE", false;
    return true;
  }
  if (kind == "tape") {
    t->kind = MachineConfig::ScsiTarget::kTape;
    if (args.size() > 2 || (args.size() == 2 && (t->size = MachineConfig::ParseSize(args[1])) < 0))
      return *why = "tape takes IMAGE[,SIZE]", false;
    return true;
  }
  if (kind == "optical") {
    t->kind = MachineConfig::ScsiTarget::kOptical;
    if (args.size() != 2 || OpticalTarget::FindProfile(args[1]) == nullptr)
      return *why = "optical takes IMAGE,PROFILE with a known profile", false;
    t->profile = args[1];
    return true;
  }
  return *why = "unknown target kind \"" + kind + "\"", false;
}

bool ParseBool(std::string const& text, bool* value) {
  if (text == "yes" || text == "true" || text == "1") return *value = true, true;
  if (text == "no" || text == "false" || text == "0") return *value = false, true;
  return false;
}

bool ParseNumber(std::string const& text, long min, long max, long* value) {
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      }))
    return false;
  *value = std::stol(text);
  return *value >= min && *value <= max;
}

// An audio input or output; a wav: name resolves below the machine root.
bool ParseAudio(std::string const& value, bool input, std::string* spec, std::string* why) {
  if (value.rfind("wav:", 0) == 0) {
    std::string path;
    if (!ImagePath(value.substr(4), &path))
      return *why = "audio file \"" + value.substr(4) + "\" lies outside the machine root", false;
    *spec = "wav:" + path;
    return true;
  }
  // The other kinds are checked by making one.
  std::shared_ptr<t31::AudioSink> sink = t31::MakeSink(input ? "null" : value, 48000, why);
  if (sink == nullptr) return false;
  if (input && t31::MakeSource(value, 48000, sink, why) == nullptr) return false;
  *spec = value;
  return true;
}

bool ParseIdeLine(std::string const& key, std::string const& value, MachineConfig* config,
                  std::string* why) {
  if (key != "master") return *why = "unknown key \"" + key + "\"", false;
  MachineConfig::Ide& ide = config->ide;
  if (value == "none") {
    ide = MachineConfig::Ide{};
    return true;
  }
  char const* const usage = "master takes system:IMAGE,SIZE or none";
  if (value.rfind("system:", 0) != 0) return *why = usage, false;
  std::vector<std::string> args = Split(value.substr(7), ',');
  if (args.size() != 2 || args[0].empty()) return *why = usage, false;
  if (!ImagePath(args[0], &ide.image))
    return *why = "image \"" + args[0] + "\" lies outside the machine root", false;
  ide.size = MachineConfig::ParseSize(args[1]);
  if (ide.size < SystemDiskLayout::kMinBytes || ide.size > SystemDiskLayout::kMaxBytes)
    return *why = "the system disk takes a SIZE from 128M to 2T", false;
  ide.system = true;
  return true;
}

bool ParseFloppyLine(std::string const& key, std::string const& value, MachineConfig* config,
                     std::string* why) {
  if (key != "drive") return *why = "unknown key \"" + key + "\"", false;
  MachineConfig::Floppy& floppy = config->floppy;
  if (value == "none") {
    floppy = MachineConfig::Floppy{};
    return true;
  }
  if (value.rfind("floppy:", 0) != 0 || value.size() == 7)
    return *why = "drive takes floppy:IMAGE or none", false;
  if (!ImagePath(value.substr(7), &floppy.image))
    return *why = "image \"" + value.substr(7) + "\" lies outside the machine root", false;
  floppy.drive = true;
  return true;
}

bool ParseDeviceLine(std::string const& section, std::string const& key, std::string const& value,
                     MachineConfig* config, std::string* why) {
  long n = 0;
  bool b = false;
  if (section == "board") {
    MachineConfig::Board& board = config->board;
    if (key == "cards") {
      if (!ParseNumber(value, 0, 2, &n)) return *why = "cards takes 0, 1 or 2", false;
      board.cards = static_cast<int>(n);
    } else if (key == "model") {
      if (value != "standard" && value != "plus") return *why = "model is standard or plus", false;
      board.model = value == "plus" ? 1 : 0;
    } else if (key == "preloaded") {
      if (!ParseBool(value, &b)) return *why = "preloaded is yes or no", false;
      board.preloaded = b;
    } else if (key == "rate") {
      auto const& kRates = t31::kRecorderRates;
      if (!ParseNumber(value, 0, 192000, &n) ||
          std::find(std::begin(kRates), std::end(kRates), n) == std::end(kRates))
        return *why =
                   "rate takes one of the recorder's sample rates: 32000, 44056, 44100, 47952, "
                   "48000, 64000, 88112, 88200, 95904, 96000, 128000, 176224, 176400, 191808 "
                   "or 192000",
               false;
      board.rate = static_cast<uint32_t>(n);
    } else {
      return *why = "unknown key \"" + key + "\"", false;
    }
    return true;
  }
  if (section == "sync") {
    if (key == "card") {
      if (value != "spc" && value != "hn5" && value != "none")
        return *why = "card is spc, hn5 or none", false;
      config->sync.kind = value == "spc" ? 1 : value == "hn5" ? 2 : 0;
    } else if (key == "ruvip") {
      if (!ParseNumber(value, 0, 3, &n)) return *why = "ruvip takes 0 to 3", false;
      config->sync.ruvip = static_cast<int>(n);
    } else if (key == "madi") {
      if (!ParseBool(value, &b)) return *why = "madi is yes or no", false;
      config->sync.madi = b;
    } else {
      return *why = "unknown key \"" + key + "\"", false;
    }
    return true;
  }
  // audio
  if (key == "input") return ParseAudio(value, true, &config->board.input, why);
  if (key == "output") return ParseAudio(value, false, &config->board.output, why);
  return *why = "unknown key \"" + key + "\"", false;
}

}  // namespace

long long MachineConfig::ParseSize(std::string const& text) {
  std::string s = Trim(text);
  if (s.empty()) return -1;
  long long unit = 1;
  switch (std::toupper(static_cast<unsigned char>(s.back()))) {
    case 'K': unit = 1LL << 10; break;
    case 'M': unit = 1LL << 20; break;
    case 'G': unit = 1LL << 30; break;
    case 'T': unit = 1LL << 40; break;
    default: break;
  }
  if (unit != 1) s.pop_back();
  if (s.empty() || s.size() > 15 || !std::all_of(s.begin(), s.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      }))
    return -1;
  long long const n = std::stoll(s);
  if (n > (1LL << 50) / unit) return -1;
  return n * unit;
}

MachineConfig MachineConfig::Default() {
  MachineConfig config;
  std::string error;
  Parse(DefaultText(), &config, &error);
  return config;
}

std::string MachineConfig::DefaultText() {
  return "# The simulated machine of Morvu24. Image names are relative to\n"
         "# $MORVU_BOOT/disks (or begin with /boot, the machine root).\n"
         "#\n"
         "# SCSI ids 0 to 9 (7 is the card itself):\n"
         "#   idN = disk:IMAGE,SIZE          a sparse raw disk image (SIZE: 8G, 512M ...)\n"
         "#   idN = tape:IMAGE[,SIZE]        a SIMH .tap tape image\n"
         "#   idN = optical:IMAGE,PROFILE    cd-rom cd-r cd-rw cd-da dvd-rom dvd-r dvd-rw\n"
         "#                                  dvd+rw dvd+r dvd-ram dvd-ram-hitachi\n"
         "#                                  dvd-ram-hlds bd-re bd-r bd-rom\n"
         "#   idN = audiocd:TRACK,TRACK ...  a drive holding an audio CD, each track\n"
         "#                                  SECONDS or SECONDS:data (its own play)\n"
         "#   idN = audiocd:blank[:MINUTES]  a CD writer holding a blank CD-R (80 min)\n"
         "#   idN = sg:/dev/sgN              a real SCSI device in its place\n"
         "# followed by any of ,fault=medium:FIRST-LAST ,fault=full:FIRST-LAST\n"
         "# (writes there fail as on a full host disk) ,fault=notready ,fault=busy\n"
         "# ,fault=writeprotect ,fault=attention (a :COUNT limits how often).\n"
         "[scsi]\n"
         "id0 = disk:audio0.img,8G\n"
         "id5 = audiocd:180,240,200\n"
         "\n"
         "# DSP boards: cards = 0, 1 or 2; model = standard | plus;\n"
         "# preloaded = yes (firmware already running) | no; rate = 48000 ...\n"
         "[board]\n"
         "cards = 1\n"
         "model = standard\n"
         "preloaded = no\n"
         "rate = 48000\n"
         "\n"
         "# Sync card: card = spc | hn5 | none; ruvip = 0 to 3; madi = yes | no.\n"
         "[sync]\n"
         "card = spc\n"
         "\n"
         "# Front panel and KP-4: panel = sim | pty (an outside program on\n"
         "# $MORVU_BOOT/run/rbus0) | none.\n"
         "[panel]\n"
         "panel = sim\n"
         "\n"
         "# MIDI in and out, a line of the sync card: midi = pty (an outside MIDI\n"
         "# program on $MORVU_BOOT/run/midi0) | /dev/DEVICE (a host MIDI device) | none.\n"
         "[midi]\n"
         "midi = pty\n"
         "# The 9-pin port: port = pty (an outside edit controller on\n"
         "# $MORVU_BOOT/run/sony0) | ttyS0, ttyUSB0 ... (a host serial device) | none.\n"
         "[sony]\n"
         "port = pty\n"
         "# The machine link to other recorders: line = pty ($MORVU_BOOT/run/link0,\n"
         "# opened by another recorder or the link hub) | /PATH (another recorder's\n"
         "# run/link0) | ttyS0, ttyUSB0 ... (a host serial device) | none.\n"
         "[link]\n"
         "line = pty\n"
         "\n"
         "# The IDE system disk: master = system:IMAGE,SIZE (two partitions, the\n"
         "# system's and ARCHIVE; the recorder reaches ARCHIVE as the folder\n"
         "# $MORVU_BOOT/volumes/ARCHIVE and keeps its record-recovery copies\n"
         "# there) | none (no record recovery).\n"
         "[ide]\n"
         "master = system:system0.img,2G\n"
         "\n"
         "# A floppy drive holding a 1.44 MB disk: drive = floppy:IMAGE (made\n"
         "# empty when missing; mtools reads and writes it while the recorder is\n"
         "# not running) | none.\n"
         "# [floppy]\n"
         "# drive = floppy:floppy.img\n"
         "\n"
         "# The boards' audio:\n"
         "#   input  = silence | counter[:OFFSET] | tone:FREQ,DB | loop:out.N | wav:FILE\n"
         "#   output = null | capture | wav:FILE\n"
         "[audio]\n"
         "input = counter\n"
         "output = null\n"
         "\n"
         "# The network link (the MNC remote control over UDP, ports 8934 and\n"
         "# 8932): address = * (every address of the host) | an IPv4 address of\n"
         "# the host, e.g. 127.0.0.2 to give each recorder on one host its own.\n"
         "[network]\n"
         "address = *\n";
}

bool MachineConfig::Parse(std::string const& text, MachineConfig* config, std::string* error) {
  MachineConfig result;
  std::istringstream in(text);
  std::string line, section = "scsi";
  std::set<std::string> seen;
  int number = 0;
  auto fail = [&](std::string const& why) {
    if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return fail("unclosed section");
      section = Trim(line.substr(1, line.size() - 2));
      if (section != "scsi" && section != "board" && section != "sync" && section != "panel" &&
          section != "audio" && section != "ide" && section != "midi" && section != "sony" &&
          section != "network" && section != "link" && section != "floppy")
        return fail("unknown section [" + section + "]");
      // A section names its device; its keys change the defaults.
      if (!seen.insert(section).second) continue;
      if (section == "board") result.board.cards = 1;
      if (section == "sync") result.sync.kind = 1;
      if (section == "panel") result.panel.kind = MachineConfig::PanelLine::kSim;
      if (section == "sony") result.sony.kind = NinePinLine::kPty;
      continue;
    }
    size_t const eq = line.find('=');
    if (eq == std::string::npos) return fail("expected KEY = VALUE");
    std::string const key = Trim(line.substr(0, eq));
    std::string const value = Trim(line.substr(eq + 1));
    if (section == "panel") {
      if (key == "model") {
        if (value != "standard" && value != "v") return fail("model is standard or v");
        result.panel.vModel = value == "v";
        continue;
      }
      if (key != "panel") return fail("unknown key \"" + key + "\"");
      if (value == "sim")
        result.panel.kind = MachineConfig::PanelLine::kSim;
      else if (value == "pty")
        result.panel.kind = MachineConfig::PanelLine::kPty;
      else if (value == "none")
        result.panel.kind = MachineConfig::PanelLine::kNone;
      else
        return fail("panel is sim, pty or none");
      continue;
    }
    if (section == "midi") {
      if (key != "midi") return fail("unknown key \"" + key + "\"");
      if (value == "pty")
        result.midi.kind = MachineConfig::MidiLine::kPty;
      else if (value == "none")
        result.midi.kind = MachineConfig::MidiLine::kNone;
      else if (value.rfind("/dev/", 0) == 0 && value.find("/..") == std::string::npos)
        result.midi = {MachineConfig::MidiLine::kDevice, value};
      else
        return fail("midi is pty, a host device /dev/... or none");
      continue;
    }
    if (section == "network") {
      if (key != "address") return fail("unknown key \"" + key + "\"");
      in_addr parsed{};
      if (value != "*" && inet_pton(AF_INET, value.c_str(), &parsed) != 1)
        return fail("address is * or an IPv4 address (127.0.0.2)");
      result.network.address = value;
      continue;
    }
    if (section == "sony") {
      std::string why;
      if (!ParseNinePinLine(key, value, &result.sony, &why)) return fail(why);
      continue;
    }
    if (section == "link") {
      std::string why;
      if (!ParseLinkLine(key, value, &result.link, &why)) return fail(why);
      continue;
    }
    if (section == "ide") {
      std::string why;
      if (!ParseIdeLine(key, value, &result, &why)) return fail(why);
      continue;
    }
    if (section == "floppy") {
      std::string why;
      if (!ParseFloppyLine(key, value, &result, &why)) return fail(why);
      continue;
    }
    if (section != "scsi") {
      std::string why;
      if (!ParseDeviceLine(section, key, value, &result, &why)) return fail(why);
      continue;
    }
    if (key.size() != 3 || key.compare(0, 2, "id") != 0 ||
        !std::isdigit(static_cast<unsigned char>(key[2])))
      return fail("unknown key \"" + key + "\"");
    unsigned const id = static_cast<unsigned>(key[2] - '0');
    if (id == 7) return fail("id 7 is the SCSI card itself");
    if (result.scsi.count(id) != 0) return fail("id " + std::to_string(id) + " given twice");
    MachineConfig::ScsiTarget target;
    std::vector<MachineConfig::CdTrack> disc;
    std::string why;
    if (!ParseTarget(value, &target, &disc, &why)) return fail(why);
    result.scsi[id] = target;
    if (target.kind == MachineConfig::ScsiTarget::kAudioCd) result.audioCds[id] = disc;
  }
  *config = std::move(result);
  return true;
}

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

status_t Machine::Build(MachineConfig const& config, std::string* error) {
  Teardown();
  std::unique_lock<std::mutex> guard(gRegisteredLock);
  auto fail = [&](std::string const& why, status_t status) {
    if (error != nullptr) *error = why;
    guard.unlock();
    Teardown();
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
      gRegistered.push_back(kHostDrivePath);
    }
    if (target != nullptr) gTargets[id] = target;
  }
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
    t31::ScsiDevice const bus = TargetBus(gTargets);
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
