// Software update: the update list and packages fetched from the update server.
#include "dialog/system/SoftwareUpdate.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "Controller.h"
#include "Drivers/audio/Audio.h"
#include "RTXDebug.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "dialog/system/EmailDialogs.h"
#include "dialog/system/NetworkDialogs.h"
#include "dialog/system/Sha256.h"
#include "engine/QD6.h"
#include "model/Prefs.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "platform/http/Download.h"
#include "platform/kernel/Files.h"
#include "platform/storage/SystemPaths.h"
#include "dialog/frame/Shorthands.h"

// Puts an install package from the update server, the kept packages or a drive into the install
// folder, then asks for the reboot. On the web path the list read fills M_digests, and the
// download must match the digest held there, so a list has to be read before
// MORVU_InstallSoftwareUpdate accepts a name. Web and kept packages are built up in the work
// folder and moved over by Stage, while the drive picker copies through theFileSystem. The dialogs
// push one another and meet in InstallSoftwareDialog, whose NO empties the install folder.
extern int32_t MORVU_minorVer;

namespace fs = std::filesystem;

namespace {

constexpr char const* kDefaultUpdateServer = "http://www.morvu24.invalid";
constexpr char const* kBinariesPath = "/support/Downloads/Binaries/";
// 2,147,483,648 bytes, a value that needs a long wider than 32 bits.
constexpr long kPackageLimit = 2L << 30;  // no install package is larger
// These two share one int with the download's own status; ConfirmAndInstall only asks whether the
// result is nonzero.
constexpr int kNotFound = 23;
constexpr int kDigestMismatch = 24;

// The digests of the list read last, by file name.
std::map<std::string, std::string> M_digests;

std::string Host(char const* path) { return platform::SystemPaths::ToHost(path); }

// A name the server may give: one plain file name, nothing that leaves the
// folder or reads as an option.
bool PlainFileName(std::string const& name) {
  // The leading dot rules out "..", and the character test below rules out "/", so "../x" and
  // "a/b" both fail. The name can then be joined to a folder or to the server address.
  if (name.empty() || name.size() > 100 || name[0] == '.' || name[0] == '-') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-' &&
        c != '+')
      return false;
  return true;
}

// SHA-256 has 32 bytes, hence 64 hex digits. A digest of another shape is not stored for its file.
bool HexDigest(std::string const& s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Used for tags, so that "<VERSION>" counts too, and for digests, because Sha256FileHex writes
// lower case and the two are compared as plain strings.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// url into the host file, at most limit bytes. Its status.
int Fetch(std::string const& url, std::string const& hostFile, long limit) {
  Printf("Fetch: %s", url.c_str());
  std::string error;
  int const status = platform::http::Download(url, hostFile, limit, 600, &error);
  if (status != 0) Printf("Fetch: failed (%d) %s", status, error.c_str());
  return status;
}

// Version text "%d.%02d" (build 0) or "%d.%02d.%02d".
void VersionText(char* out, size_t size, int major, int minor, int build) {
  // 3, 5, 0 gives "3.05" and 3, 35, 2 gives "3.35.02". The two-digit padding keeps such texts
  // within the seven columns the version fields show.
  if (build == 0)
    std::snprintf(out, size, "%d.%02d", major, minor);
  else
    std::snprintf(out, size, "%d.%02d.%02d", major, minor, build);
}

// Stages a checked file under its name in the install folder (a rename in
// the same file system, so the package appears whole or not at all).
int Stage(std::string const& hostTemp, std::string const& file) {
  // The sync comes before the rename, so the package is not given its final name ahead of its
  // data.
  platform::files::SyncFile(hostTemp);
  std::string const folder = Host(kInstallFolder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The rename works only while the work folder and the install folder are on one file system;
  // moving either elsewhere makes it fail. It also overwrites ec, so an error from
  // create_directories counts only if the rename fails as well.
  fs::rename(hostTemp, folder + "/" + file, ec);
  if (ec) {
    // The temporary file goes on failure, so callers have nothing to clean up after Stage.
    fs::remove(hostTemp, ec);
    return -1;
  }
  return 0;
}

}  // namespace

std::string MORVU_UpdateServer() {
  char const* env = std::getenv("MORVU_UPDATE_SERVER");
  // A variable that is set but empty counts as unset. Trailing slashes are dropped below because
  // kBinariesPath brings its own leading one.
  std::string s = env != nullptr && env[0] != '\0' ? env : kDefaultUpdateServer;
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// A small state machine over words: a tag sets one want flag, and the next word is taken as that
// tag's value whatever it looks like. The table is allocated before the file is opened, so the
// caller has an array to free even when the result is 0.
int MORVU_ReadUpdateList(std::string const& hostPath, SoftwareUpdate** list) {
  *list = new SoftwareUpdate[kUpdateListEntries]();
  // Digests belong to one list only. Clearing them here keeps a package of an earlier list from
  // being accepted after a new read.
  M_digests.clear();
  FILE* f = std::fopen(hostPath.c_str(), "r");
  if (f == nullptr) return 0;
  int count = 0;
  char word[201];
  std::string pending;  // the version waiting for its file
  bool wantVersion = false, wantFile = false, wantDigest = false;
  std::string lastFile;
  long read = 0;
  while (count <= kUpdateListEntries && std::fscanf(f, "%200s", word) == 1) {
    // Each word counts with one separator, so this is a lower bound on the bytes consumed. Passing
    // the limit ends the reading but keeps the entries already found.
    read += static_cast<long>(std::strlen(word)) + 1;
    if (read > kUpdateListLimit) break;
    std::string const w = word;
    if (wantVersion) {
      wantVersion = false;
      if (w.size() <= 9) pending = w;
      continue;
    }
    if (wantFile) {
      wantFile = false;
      if (w.size() <= 100 && count < kUpdateListEntries) {
        SoftwareUpdate& u = (*list)[count++];
        std::snprintf(u.version, sizeof u.version, "%s", pending.c_str());
        std::snprintf(u.file, sizeof u.file, "%s", w.c_str());
        lastFile = w;
        Printf("SoftwareUpdates(): Found version %s (%s)", u.version, u.file);
      }
      pending.clear();
      continue;
    }
    if (wantDigest) {
      wantDigest = false;
      if (!lastFile.empty() && HexDigest(w)) M_digests[lastFile] = Lower(w);
      continue;
    }
    std::string const tag = Lower(w);
    if (tag == "<version>")
      wantVersion = true;
    else if (tag == "<file>" && !pending.empty())
      wantFile = true;
    else if (tag == "<sha256>")
      wantDigest = true;
  }
  std::fclose(f);
  return count;
}

int MORVU_CheckForSoftwareUpdates(SoftwareUpdate** list) {
  *list = nullptr;
  std::string const folder = Host(kUpdateWorkFolder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string const file = folder + "/swu.xml";
  // The old list goes first, so a failed fetch or rename cannot leave it to be read as the current
  // one.
  fs::remove(file, ec);
  std::string const url = MORVU_UpdateServer() + kBinariesPath + "swu.xml";
  // The download goes to a ".part" name and is renamed only when complete, so "swu.xml" is never a
  // half-written list.
  if (Fetch(url, file + ".part", kUpdateListLimit) != 0) {
    Printf("SoftwareUpdates(): Can't contact server '%s'", MORVU_UpdateServer().c_str());
    return -1;
  }
  fs::rename(file + ".part", file, ec);
  return MORVU_ReadUpdateList(file, list);
}

int MORVU_InstallSoftwareUpdate(char* file) {
  std::string const name = file != nullptr ? file : "";
  // A "mailto" entry is a request to write for the version, not a file on the server, so it is
  // turned away before any lookup.
  if (name.rfind("mailto", 0) == 0) return kNotFound;
  auto const digest = M_digests.find(name);
  // Both tests come before the name is used in a path or an address. The digest must be known
  // beforehand, since nothing could be checked after the download without it.
  if (!PlainFileName(name) || digest == M_digests.end()) {
    Printf("InstallSoftwareUpdate(): '%s' has no checksum in the list; not fetched", name.c_str());
    return kNotFound;
  }
  std::string const folder = Host(kUpdateWorkFolder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string const temp = folder + "/" + name + ".part";
  int const status = Fetch(MORVU_UpdateServer() + kBinariesPath + name, temp, kPackageLimit);
  if (status != 0) return status;
  std::string const got = Sha256FileHex(temp);
  // The check runs on the file in the work folder, before Stage, so bytes that do not match never
  // reach the install folder.
  if (got != digest->second) {
    Printf("InstallSoftwareUpdate(): '%s' does not match its checksum; not installed",
           name.c_str());
    fs::remove(temp, ec);
    return kDigestMismatch;
  }
  return Stage(temp, name);
}

// Tries the two name forms in turn: "MORVU_v3.36.2.zip" sets 3, 36 and 2. The numbers may be
// partly overwritten even when 1 is returned, so callers use them only after a 0.
int MORVU_GetInstallVersion(char const* name, int* major, int* minor, int* build) {
  if (name == nullptr) return 1;
  if (std::sscanf(name, "MORVU_v%d.%d.%d.", major, minor, build) == 3) return 0;
  if (std::sscanf(name, "MORVU24_v%d.%d.%d_", major, minor, build) == 3) return 0;
  return 1;
}

int MORVU_PreviousVersions(SoftwareUpdate** list) {
  *list = nullptr;
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(Host(kInstallPreviousFolder), ec), end; !ec && it != end;
       it.increment(ec))
    names.push_back(it->path().filename().string());
  // An unreadable folder gives 0 with *list still null, which delete[] accepts. If an error came
  // after some names were read, those are still listed.
  if (ec && names.empty()) return 0;
  std::sort(names.begin(), names.end());
  *list = new SoftwareUpdate[names.size() + 1]();
  int count = 0;
  for (std::string const& n : names) {
    int a = 0, b = 0, c = 0;
    if (MORVU_GetInstallVersion(n.c_str(), &a, &b, &c) != 0) break;
    SoftwareUpdate& u = (*list)[count++];
    std::snprintf(u.file, sizeof u.file, "%s", n.c_str());
    VersionText(u.version, sizeof u.version, a, b, c);
    Printf("PreviousVersions(): Found version %s (%s)", u.version, u.file);
  }
  return count;
}

int MORVU_InstallPreviousVersion(char* file) {
  std::string const name = file != nullptr ? file : "";
  if (!PlainFileName(name)) return kNotFound;
  std::string const from = Host(kInstallPreviousFolder) + "/" + name;
  std::string const folder = Host(kInstallFolder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string const temp = Host(kUpdateWorkFolder) + "/" + name + ".part";
  fs::create_directories(Host(kUpdateWorkFolder), ec);
  // The kept package is copied, not moved, so it stays available for another install. The copy
  // goes through the work folder so that Stage can move it over in one rename. copy_file resets
  // ec, so only its own result is tested.
  fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    Printf("InstallPreviousVersion(): copy of '%s' failed: %s", name.c_str(), ec.message().c_str());
    fs::remove(temp, ec);
    return 1;
  }
  return Stage(temp, name);
}

int MORVU_CheckForNetInstall(char* version) {
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(Host(kInstallFolder), ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  int a = 0, b = 0, c = 0;
  // Only the first name in sorted order is examined; if it is not a package name, the folder
  // counts as holding no install.
  if (names.empty() || MORVU_GetInstallVersion(names[0].c_str(), &a, &b, &c) != 0) return kNotFound;
  // The caller's buffer must hold at least 10 bytes, room for a text such as "3.35.02" and its
  // terminator.
  VersionText(version, 10, a, b, c);
  Printf("CheckInstallMedium(): Found version %s (%s)", version, names[0].c_str());
  return 0;
}

// ---- the source ------------------------------------------------------------------

namespace {

constexpr int kWebID = 21;

// The host folder of a mounted host drive, empty when it has none.
std::string HostFolder(int volumeId) {
  if (theFileSystem == nullptr) return std::string();
  // dynamic_cast gives null both for a null volume and for one of another kind, so one test covers
  // the two.
  auto* host = dynamic_cast<Fat32Volume*>(theFileSystem->Volume(volumeId));
  if (host == nullptr || host->HostRoot().empty()) return std::string();
  return Host(host->HostRoot().c_str());
}

// A version's package made ready once the user says YES: the fetch or copy
// under a busy block, then the install question, or the failure on the
// screen.
struct InstallStep {
  char const* question;
  char const* busy;
  char const* caller;
  int (*install)(char* file);
  // The download's failure is logged as the version not being there.
  bool logUnavailable;
  char const* failed0;
  char const* failed1;
};

InstallStep const kDownload{
    "DOWNLOAD VERSION", "  DOWNLOADING   ", "GetSoftwareUpdate", MORVU_InstallSoftwareUpdate, true,
    "SOFTWARE DOWN-",   "LOAD FAILED"};
InstallStep const kPrevious{"INSTALL VERSION ",
                            "  COPYING FILE  ",
                            "InstallPreviousVersion",
                            MORVU_InstallPreviousVersion,
                            false,
                            "SOFTWARE FILE",
                            "COPY FAILED"};

int ConfirmAndInstall(Dialog* dialog, SoftwareUpdate& entry, InstallStep const& step) {
  char question[16];
  std::snprintf(question, sizeof question, "%s?", entry.version);
  // The qualified call runs the base Accept. A plain Accept would be virtual and come back here
  // through the web or kept-package dialog.
  if (dialog->Confirm(step.question, question, 0, "NO", "YES") != 1)
    return dialog->Dialog::Accept();
  int status = 0;
  {
    // The inner scope ends the busy block before a message or the next dialog is put up.
    BlinkOpBlock busy(dialog, step.busy);
    Printf("%s: Installing Version %s", step.caller, entry.version);
    status = step.install(entry.file);
  }
  if (status != 0) {
    if (step.logUnavailable)
      Printf("%s: Version %s not available via download", step.caller, entry.version);
    return dialog->Message(step.failed0, step.failed1, 1);
  }
  Push(new InstallSoftwareDialog(entry.version, dialog->PopLevels() + 1));
  return dialog->Continue();
}

}  // namespace

int MORVU_InstallMediumVersion(std::string const& hostFolder, char* version) {
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(hostFolder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().find("disk_id") != std::string::npos)
      names.push_back(it->path().string());
  std::sort(names.begin(), names.end());
  for (std::string const& name : names) {
    // One byte more than is read, and a shorter file is handled by taking gcount as the length.
    char head[49] = {};
    std::ifstream in(name, std::ios::binary);
    in.read(head, 48);
    std::string text(head, static_cast<size_t>(in.gcount()));
    size_t const zip = text.find(".zip");
    // Cutting at ".zip" keeps later bytes out of the search. "Morvu24-3.36.1.zip" becomes
    // "Morvu24-3.36.1", and sscanf still returns 3, because it counts converted numbers and not
    // the final dot; the result is "3.36.01".
    if (zip != std::string::npos) text.resize(zip);
    size_t const at = text.find("Morvu24-");
    int a = 0, b = 0, c = 0;
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "Morvu24-%d.%d.%d.", &a, &b, &c) != 3)
      continue;
    VersionText(version, 10, a, b, c);
    Printf("UpdateSoftwareFromDialog(): Found version %s (%s)", version, name.c_str());
    return 0;
  }
  return kNotFound;
}

FieldDialog* MORVU_UpdateFilePicker(int volumeId, int popLevels) {
  // This local fs hides the std::filesystem alias of the same name within the function.
  FileSystem* const fs = theFileSystem;
  if (fs == nullptr) return nullptr;
  MoDirExplorer* explorer = nullptr;
  if (FileSystem::IsNetworkDrive(volumeId)) {
    explorer = fs->NetExplr(0);
  } else if (FileSystem::IsSCSI(volumeId)) {
    explorer = fs->SCSIExplr(volumeId);
  } else if (auto* host = dynamic_cast<Fat32Volume*>(fs->Volume(volumeId));
             host != nullptr && host->BeDevice() > 0) {
    explorer = fs->BootExplr(host->BeDevice());
  }
  if (explorer == nullptr) return nullptr;
  // The host cursors know their platform device only: the picker names
  // files by the drive's letter.
  if (!FileSystem::IsSCSI(volumeId)) explorer->DeviceID(volumeId);
  char const letter[2] = {FileSystem::VolumeToLetter(volumeId), 0};
  explorer->DeviceName(letter);
  return new UpdateSoftwareExploreFileDialog(explorer, popLevels);
}

void UpdateSoftwareFromDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, update != 0 ? "UPDATE S/W FROM:" : "INSTALL S/W FROM"));
  std::string text;
  count = 0;
  // The host drives, then the web, which is offered first.
  for (int id = 10; id <= 19 && count < 11; id++) {
    if (HostFolder(id).empty()) continue;
    char option[12];
    std::snprintf(option, sizeof option, "&DRIVE %c:", FileSystem::VolumeToLetter(id));
    text += option;
    ids[count++] = id;
  }
  // The network drive once its server is set up.
  if (theController->Prefs()->NetworkServerConfiguredFlag() != 0) {
    text += "&NETWORK";
    ids[count++] = FileSystem::kNetworkID;
  }
  text += "&WEB";
  ids[count++] = kWebID;
  std::snprintf(options, sizeof options, "%s", text.c_str());
  // With two drives and the network set up, count is 4 and the start position 3, the web.
  device = AddChoice(nullptr, options, count - 1);
}

int UpdateSoftwareFromDialog::Accept() {
  int const id = ids[device->Value()];
  if (id == kWebID) {
    // Install mode (update 0) asks for all versions, older ones included; update mode leaves out
    // those below the running one.
    Push(new GetSoftwareUpdateDialog(update == 0 ? 1 : 0, PopLevels() + 1));
    return Continue();
  }
  if (id == FileSystem::kNetworkID) {
    int status = -1;
    {
      BlinkOpBlock busy(this, "    MOUNTING    ");
      status = theFileSystem != nullptr ? theFileSystem->MountNetVolume(0) : -1;
    }
    if (status != 0) {
      // A failed mount leads to the server's user name screen instead of an error message.
      Push(new ServerUpdateSoftwareUserNameDialog(0, PopLevels() + 1));
      return Continue();
    }
    BlinkOpBlock busy(this, "    READING     ");
    if (FieldDialog* picker = MORVU_UpdateFilePicker(id, PopLevels() + 1)) Push(picker);
    return Continue();
  }
  // The folder is looked up again because the drive may have gone since AddFields listed it.
  std::string const folder = HostFolder(id);
  if (folder.empty()) {
    Push(new MessageDialog(" NO DRIVE FOUND ", "PRESS ANY BUTTON", 0));
    return Continue();
  }
  char version[10] = "";
  int found = 0;
  {
    BlinkOpBlock busy(this, "    CHECKING    ");
    // A drive with a recognised disk_id file leads straight to the final question; otherwise the
    // user picks a package by hand.
    found = MORVU_InstallMediumVersion(folder, version);
  }
  if (found == 0) {
    Push(new InstallSoftwareDialog(version, PopLevels() + 1));
  } else if (FieldDialog* picker = MORVU_UpdateFilePicker(id, PopLevels() + 1)) {
    Push(picker);
  } else {
    Push(new MessageDialog(" NO DRIVE FOUND ", "PRESS ANY BUTTON", 0));
  }
  return Continue();
}

// ---- the web list ----------------------------------------------------------------

GetSoftwareUpdateDialog::~GetSoftwareUpdateDialog() {
  delete[] list;
  delete request;
}

void GetSoftwareUpdateDialog::Initialize() {
  {
    BlinkOpBlock busy(this, "  CHECKING WEB  ");
    // The list is fetched before the base Initialize runs, because AddFields needs options and
    // shown already filled.
    count = MORVU_CheckForSoftwareUpdates(&list);
  }
  int const runningMinor = MORVU_minorVer;
  std::string text;
  for (int i = 0; i < count && shown < 20; i++) {
    int major = 0, minor = 0;
    if (std::sscanf(list[i].version, "%d.%d", &major, &minor) != 2 || major != 3) continue;
    // The running version itself stays in the list, which allows a re-install.
    if (allVersions == 0 && minor < runningMinor) continue;
    char option[16];
    // One option is "&" and seven columns, 8 characters, so the 20 that the loop allows fill
    // options exactly with its terminator.
    std::snprintf(option, sizeof option, "&%-7.7s", list[i].version);
    index[shown] = i;
    // A version in a higher group of ten is marked with "$" in its last column and must be asked
    // for by email. With 35 running, 3.41 is marked (4 > 3) and 3.36 is not. Bit 0x80 is free for
    // the mark because list positions stay below 40.
    if (minor / 10 > runningMinor / 10) {
      option[7] = '$';
      index[shown] |= 0x80;
    }
    text += option;
    shown++;
  }
  std::snprintf(options, sizeof options, "%s", text.c_str());
  FieldDialog::Initialize();
  if (count < 0) {
    failed = true;
    Message("CHECK FOR S/W   ", "UPDATES FAILED  ", 1);
  } else if (shown == 0) {
    failed = true;
    Message("NO SOFTWARE UP- ", "DATES AVAILABLE ", 1);
  }
}

void GetSoftwareUpdateDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "INSTALL SOFTWARE"));
  AddField(new StaticField(0, 0, 1, "VERSION: xxxxxxx"));
  // Without versions no value field exists; Accept relies on value being null then and just
  // closes.
  if (shown == 0) return;
  value = new ValueField(1, 9, 1, 7, options, shown - 1, 1);
  AddField(value);
}

int GetSoftwareUpdateDialog::Accept() {
  if (failed || value == nullptr) return Dialog::Accept();
  int const chosen = index[value->Value()];
  // The low seven bits are the list position: 0x83 means list[3], to be requested by email.
  SoftwareUpdate& entry = list[chosen & 0x7F];
  if ((chosen & 0x80) != 0) {
    if (Confirm("EMAIL REQUEST TO", "Qe SALES?", 1, "NO", "YES") != 1) return Dialog::Accept();
    // The user can come back and ask again, so an earlier request is freed first. The dialog keeps
    // ownership and frees the last one in its destructor, while the pushed dialog works on the
    // same object.
    delete request;
    request = new EmailInfoType{};
    request->kind = 1;
    std::snprintf(request->subject, sizeof request->subject, "%s Software Upgrade Request",
                  entry.version);
    Push(new GetEmailInfoDialog(request, PopLevels() + 1));
    return Continue();
  }
  return ConfirmAndInstall(this, entry, kDownload);
}

// ---- kept packages -----------------------------------------------------------------

InstallPreviousDialog::~InstallPreviousDialog() { delete[] list; }

void InstallPreviousDialog::Initialize() {
  count = MORVU_PreviousVersions(&list);
  // OTHER is padded to the same eight characters as the versions and takes position 0, so version
  // i of the list stands at position i + 1.
  std::string text = "&OTHER  ";
  for (int i = 0; i < count; i++) {
    char option[16];
    std::snprintf(option, sizeof option, "&%-7.7s", list[i].version);
    text += option;
  }
  std::snprintf(options, sizeof options, "%s", text.c_str());
  FieldDialog::Initialize();
}

void InstallPreviousDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "INSTALL PREVIOUS"));
  AddField(new StaticField(0, 0, 1, "VERSION: xxxxxxx"));
  // The last position is count, not count - 1, because OTHER comes on top of the versions.
  value = new ValueField(1, 9, 1, 7, options, count, 1);
  AddField(value);
}

int InstallPreviousDialog::Accept() {
  int const chosen = value->Value();
  if (chosen == 0) {
    // OTHER opens the source choice in install mode, from where the web list also shows older
    // versions.
    Push(new UpdateSoftwareFromDialog(0, PopLevels() + 1));
    return Continue();
  }
  SoftwareUpdate& entry = list[chosen - 1];
  return ConfirmAndInstall(this, entry, kPrevious);
}

// ---- the final question -------------------------------------------------------------

InstallSoftwareDialog::InstallSoftwareDialog(char const* version, int popLevels)
    : QuitDialog(0, nullptr, nullptr, "REBOOT MORVU TO ", "INSTALL SOFTWARE", popLevels) {
  std::snprintf(versionText, sizeof versionText, "%s", version != nullptr ? version : "");
  std::snprintf(line2, sizeof line2, "%7.7s?", versionText);
  // Set in the body because line1 and line2 are members, not yet constructed while the base
  // constructor runs; it gets null for both questions.
  question1 = line1;
  question2 = line2;
}

void InstallSoftwareDialog::Initialize() {
  int major = 0, minor = 0;
  // Only major version 3 can be compared with the running minor number. For others the wording
  // stays at UPGRADE and mode is left alone.
  bool const known = std::sscanf(versionText, "%d.%d", &major, &minor) == 2 && major == 3;
  if (known && minor == MORVU_minorVer) std::snprintf(line1, sizeof line1, "RE-INSTALL VER  ");
  if (known && minor < MORVU_minorVer) {
    std::snprintf(line1, sizeof line1, "DOWNGRADE TO VER");
    mode = 1;
  }
  QuitDialog::Initialize();
  if (!known || minor > 34) return;
  // Replaces the 1 of a downgrade. With 36 running, 3.35 ends with mode 1 and 3.34 with mode 2.
  mode = 2;
  char adapter[64] = "", address[32] = "", mac[20] = "";
  MORVU_GetNetworkInfo(adapter, address, mac);
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  // The chain shows a single warning, the first that fits this machine, and falls back to the
  // general one at the end.
  if (theAudio != nullptr && theAudio->InterleaveFactor(192000) == 1)
    Message("NO VELMORETTA+  ", "SUPPORT PRE-3.35", 1);
  else if (std::strstr(adapter, "rtl8169") != nullptr)
    Message("NO GIGABIT-NET  ", "SUPPORT PRE-3.35", 1);
  else if (save != nullptr && theQD6->IsMountedAudioVolume(save->VolumeID()) != 0 &&
           save->IsNativeBWAV())
    Message("NO NATIVE BWAV  ", "SUPPORT PRE-3.35", 1);
  else
    Push(new MessageDialog("WARNING: NO BWAV", "SUPPORT PRE-3.35", 0));
}

int InstallSoftwareDialog::Accept() {
  if (Value() == 0) {
    // NO: the staged package goes again.
    std::error_code ec;
    for (fs::directory_iterator it(Host(kInstallFolder), ec), end; !ec && it != end;
         it.increment(ec))
      fs::remove_all(it->path(), ec);
  }
  return QuitDialog::Accept();
}

void UpdateSoftwareExploreFileDialog::AddFields() {
  if (AddMountFailure(dirErr)) return;
  nameField = AddNameRow("UPDATE S/W FROM:", 2);
}

int UpdateSoftwareExploreFileDialog::Accept() {
  UpdateSelectionName(-1);
  char* longName = nullptr;
  explorer->GetSelectionLongName(longName);
  char file[MoDirExplorer::kTextSize] = {};
  std::snprintf(file, sizeof file, "%s", longName != nullptr ? longName : "");
  int major = 0;
  int minor = 0;
  int build = 0;
  // The file is judged by its name alone, before anything is copied; a name that does not parse
  // keeps the user in the picker.
  if (MORVU_GetInstallVersion(file, &major, &minor, &build) != 0) {
    Tell(" NOT A S/W FILE ", "CANT INSTALL S/W");
    return Continue();
  }
  char version[24];
  if (build != 0)
    std::snprintf(version, sizeof version, "%d.%02d.%02d", major, minor, build);
  else
    std::snprintf(version, sizeof version, "%d.%02d", major, minor);
  Printf("UpdateSoftwareExploreFileDialog(): Found version %s (%s)", version, file);
  // Twice the text size leaves room for the folder in front of a name of full length.
  char destination[2 * MoDirExplorer::kTextSize];
  std::snprintf(destination, sizeof destination, "C:/boot/Install/%s", file);
  int copied = 0;
  {
    BlinkOpBlock busy(this, "  COPYING FILE  ");
    // A machine whose install folder went missing gets it back.
    if (!theFileSystem->IsFile("C:/boot/Install", 0x10))
      theFileSystem->CreateDir("C:/boot/Install", 0, true);
    copied = theFileSystem->CopyFile(destination, fullPath, true, false, nullptr);
  }
  if (copied != 0) {
    Printf("UpdateSoftwareExploreFileDialog: Can't copy Version %s", version);
    Tell("S/W COPY FAILED", "CANT INSTALL S/W");
    return Continue();
  }
  theDialogManager->PushDialog(new InstallSoftwareDialog(version, PopLevels() + 1));
  return Continue();
}
