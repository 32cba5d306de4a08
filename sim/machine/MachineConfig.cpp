// The simulated machine's configuration: machine.ini read and checked line by line,
// and the default machine.
#include "sim/machine/Machine.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "platform/storage/HostPaths.h"
#include "sim/machine/SystemDisk.h"

namespace sim {

namespace {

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

}  // namespace sim
