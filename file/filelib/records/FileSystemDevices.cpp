// The storage-device scan: the list of drives the dialogs and the network
// link offer, in letter order, at most kMaxDevices entries.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "iface/DVDStatus.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/CStorageDeviceData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "platform/storage/Volume.h"
#include "platform/storage/VolumeRoster.h"

namespace {

// What an optical drive's media code or DVD book type says of its disc:
// the name the listing gives it and the words of the log line ("Drive %X
// has <logged> disk type ..."); a book type logged as null is an invalid
// disc, logged as such.
struct DiscKind {
  // Both ends are inclusive, so a single code is written with low equal to high.
  int low, high;  // the codes or book types it covers
  char const* name;
  char const* logged;
};

// Searches in table order and returns the first range that holds the value, so overlapping ranges
// must go from narrow to wide. In kMultiMedia, 18 lies in both 18-19 and 16-24 and gives "CD-R
// open", while 17 matches only the second and gives "CD-R blank".
template <size_t N>
DiscKind const* KindOf(DiscKind const (&kinds)[N], int value) {
  for (DiscKind const& k : kinds)
    if (value >= k.low && value <= k.high) return &k;
  // A value in a gap, such as 21 in kHostMedia, ends here; DiscOf then goes on to the book type or
  // gives up.
  return nullptr;
}

// The disc in the optical drive at `id`, by its media code, else by its
// DVD book type, logged; null when neither tells.
template <size_t M, size_t B>
DiscKind const* DiscOf(SCSIDevice* device, int id, DiscKind const (&media)[M],
                       DiscKind const (&books)[B]) {
  int const code = device->GetMediaType();
  Printf("Drive %X has media code %x\n", id, code);
  if (DiscKind const* kind = KindOf(media, code)) {
    Printf("Drive %X has %s disk type %x\n", id, kind->logged, code);
    return kind;
  }
  // The book type is asked for only when the media code matched no range.
  int const book = device->GetDVDBookType();
  DiscKind const* kind = KindOf(books, book);
  if (kind == nullptr) return nullptr;
  // A null logged text leaves two messages to choose from: book type 9 is reported as DVD+RW and
  // everything else as DVD+R. A further invalid kind would need its own branch here.
  if (kind->logged != nullptr)
    Printf("Drive %X has %s book type %d\n", id, kind->logged, book);
  else
    Printf(book == 9 ? "DVD+RW is invalid\n" : "DVD+R is invalid\n");
  return kind;
}

// The host's drive.
DiscKind const kHostMedia[] = {{1, 1, "CD-ROM ", "CD-ROM"},
                               {3, 4, "CD-ROM ", "CD-ROM"},
                               {2, 2, "CD-DA ", "CD-DA"},
                               {16, 20, "CD-R ", "CD-R"},
                               {32, 36, "CD-RW ", "CD-RW"}};
// The host tables' names serve as prefixes, hence the trailing blank. The two invalid names are 14
// characters long, the whole of kNameMax, so Prefixed has no room left for a volume name after
// them.
DiscKind const kHostBooks[] = {{2, 2, "DVD-R ", "DVD-R"},
                               {3, 3, "DVD-RW ", "DVD-RW"},
                               {9, 9, "DVD+RW invalid", nullptr},
                               {10, 10, "DVD+R invalid ", nullptr}};
// The recorder's drive: the first kind that covers a code counts.
DiscKind const kMultiMedia[] = {{18, 19, "CD-R open", "orange book CD-R"},
                                {34, 35, "CD-RW open", "orange book CD-RW"},
                                {16, 24, "CD-R blank", "blank CD-R"},
                                {32, 40, "CD-RW blank", "blank CD-RW"}};
// Unlike the host tables, the recorder's names are the entry's complete text, so they carry no
// trailing blank and must themselves fit in 14 characters.
DiscKind const kMultiBooks[] = {{2, 2, "DVD-R blank", "blank DVD-R"},
                                {3, 3, "DVD-RW blank", "blank DVD-RW"},
                                {9, 9, "DVD+RW invalid", nullptr},
                                {10, 10, "DVD+R invalid", nullptr}};

// The format strings below repeat this limit as literals: "FLOPPY " is 7 characters plus 7 of the
// name, "REV " and "DVD " are 4 plus 10, "MO " is 3 plus 11. A change here has to be made there
// too.
constexpr int kNameMax = 14;
constexpr int kLabelMax = 256;
constexpr int kWebNameMax = 12;
constexpr int kLastHostDriveID = 19;  // "J"; later ids are the network drive and the web

// Returns a new[] copy that the caller owns until it passes the pointer to AddDevice. Null text
// becomes an empty string, and text longer than max is cut without notice.
char* Dup(char const* text, size_t max = kLabelMax) {
  if (text == nullptr) text = "";
  size_t const n = std::min(std::strlen(text), max);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf.
char* MakeText(char const* format, ...) __attribute__((format(printf, 1, 2)));
char* MakeText(char const* format, ...) {
  // Text beyond 256 characters is cut by vsnprintf, which still writes the terminating zero. Dup
  // then allocates only what the result needs.
  char buffer[kLabelMax + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return Dup(buffer);
}

// The entry of a drive whose medium comes and goes: "<kind> no disk" as
// both name and label without one, else "<kind> <label cut to width>"
// beside the label.
void MediumEntry(char const* kind, int width, bool noMedium, char const* volumeLabel, char** name,
                 char** label) {
  // Name and label are built separately even when their text is equal, because each is later freed
  // on its own and must not share a buffer.
  if (noMedium) {
    *name = MakeText("%s no disk", kind);
    *label = MakeText("%s no disk", kind);
  } else {
    *name = MakeText("%s %.*s", kind, width, volumeLabel);
    *label = Dup(volumeLabel);
  }
}

// Gives a string rather than a character because AddDevice compares and frees letters as strings;
// the web entry uses the three-character "WEB" in the same place.
char* LetterOf(int id) {
  char const letter[2] = {FileSystem::VolumeToLetter(id), 0};
  return Dup(letter);
}

// A prefix and as many characters of the text as the name's 14 allow.
char* Prefixed(char const* prefix, char const* text) {
  // "DVD-RAM " takes 8 of the 14 characters, so 6 remain and "ARCHIVE01" becomes "DVD-RAM ARCHIV".
  // The clamp to 0 matters because printf ignores a negative precision and would then print the
  // whole text.
  int const room = kNameMax - static_cast<int>(std::strlen(prefix));
  return MakeText("%s%.*s", prefix, room > 0 ? room : 0, text != nullptr ? text : "");
}

// The web target's host name: a setting, at most 12 characters.
char const* WebHostName() {
  // An empty setting counts as unset. The pointer belongs to the environment or is a literal, so
  // it must not be freed; the caller copies it and applies the 12-character cut.
  char const* name = std::getenv("MORVU_WEB_HOST");
  return name != nullptr && name[0] != 0 ? name : "localhost";
}

// The host-connected optical drive: its entry, under the host or the recorder.
void ScanHostOptical(FileSystem& fs, CDList<CStorageDeviceData>& list, int device, char const* name,
                     int dvdControl) {
  constexpr int kHostDVDID = FileSystem::kHostDVDID;
  char* entryName;
  char* entryLabel;
  if (DVD_status > 0) {
    Printf("Drive B is burning\n");
    entryName = Dup("burning...");
    entryLabel = Dup("burning...");
  } else {
    entryName = MakeText("%.14s", name);
    entryLabel = Dup(name);
  }
  // When both tests say yes, the later one wins and the disc is shown as BD-RE.
  char const* prefix = "";
  if (fs.IsDVD_RAM(8)) prefix = "DVD-RAM ";
  if (fs.IsBD_RE(8)) prefix = "BD-RE ";
  // A rewritable disc can be driven either by the host or by the recorder, so this branch needs
  // both the SCSI device and the volume object of id 8. Other discs skip it and are listed under
  // the host's id.
  if (prefix[0] != 0) {
    SCSIDevice* device8 = SCSI::Device(8);
    FileVolume* volume8 = device8 != nullptr ? fs.Volume(8) : nullptr;
    if (device8 != nullptr && volume8 == nullptr) {
      // A missing volume object gets one reset and one more lookup before the drive is given up.
      fs.ResetVolume(8);
      volume8 = fs.Volume(8);
    }
    if (device8 == nullptr || volume8 == nullptr) {
      if (device8 == nullptr)
        Printf("no device for id %X\n", 8);
      else
        Printf("no volume for id %X\n", 8);
      // The strings have not been passed to AddDevice yet, so this early return has to free them
      // itself.
      delete[] entryName;
      delete[] entryLabel;
      return;
    }
    // True only if this call did the mounting. A volume that was already mounted is left alone
    // here and must not be unmounted at the end.
    bool const mountedForScan = !volume8->IsMounted() && volume8->Mount(1) == 0;
    bool const mounted = volume8->IsMounted();
    delete[] entryName;
    // A mounted disc is named by its own label, an unmounted one by the name the platform gave the
    // volume.
    entryName = Prefixed(prefix, mounted ? device8->VolumeLabel() : name);
    // With dvdControl 0 the host keeps the drive; with 1 it keeps it only if the disc did not
    // mount; with other values the entry goes to id 8. The letter is the same in both cases, only
    // the volume and device ids differ.
    if (dvdControl == 0 || (dvdControl == 1 && !mounted)) {
      fs.AddDevice(list, kHostDVDID, device, LetterOf(kHostDVDID), entryName, entryLabel);
      Printf(MORVU_ioDebugFlag, "Drive %X is a %sdisk HOST controlled\n", kHostDVDID, prefix);
    } else {
      fs.AddDevice(list, 8, 0, LetterOf(kHostDVDID), entryName, entryLabel);
      Printf(MORVU_ioDebugFlag, "Drive %X is a %sdisk MORVU controlled\n", 8, prefix);
    }
    if (mountedForScan) volume8->Unmount(1);
    return;
  }
  // Without a device at id 8 the prefix stays empty and the drive is still listed, under its plain
  // name.
  if (SCSIDevice* device8 = SCSI::Device(8)) {
    device8->ReadOnlyFlag(1);
    if (DiscKind const* kind = DiscOf(device8, kHostDVDID, kHostMedia, kHostBooks))
      prefix = kind->name;
  }
  delete[] entryName;
  entryName = Prefixed(prefix, name);
  fs.AddDevice(list, kHostDVDID, device, LetterOf(kHostDVDID), entryName, entryLabel);
  Printf(MORVU_ioDebugFlag, "Drive %X is a %sdisk HOST controlled\n", kHostDVDID, prefix);
}

// The recorder's optical drive at id 8: what its disc is, or why there is none.
void ScanMultiDrive(FileSystem& fs, CDList<CStorageDeviceData>& list, int id, SCSIDevice* device) {
  constexpr int kHostDVDID = FileSystem::kHostDVDID;
  constexpr int kUDF = FileSystem::kUDF;
  // The platform's volumes are scanned before the SCSI ids, so ScanHostOptical may already have
  // listed this drive under either id. Checking both keeps it from appearing twice.
  if (fs.IsListed(list, kHostDVDID) || fs.IsListed(list, 8)) return;
  // Only ERR_FORMAT is acted on; after any other result the tests below decide. Their order
  // matters: a mount is tried only when the drive is not formatting, burning or empty and its disc
  // kind is not in the tables.
  int const wait = SCSI::WaitForDevice(8, 5000000);
  std::string text;
  std::string label;
  if (wait == ERR_FORMAT) {
    text = "formatting...";
  } else if (DVD_status > 0) {
    text = "burning...";
  } else if (device->IsEmpty()) {
    text = "no disk";
  } else if (DiscKind const* kind = DiscOf(device, id, kMultiMedia, kMultiBooks)) {
    text = kind->name;
  } else {
    FileVolume* volume8 = fs.Volume(8);
    // False also when there is no volume object, which is what lets the unmount below use the
    // pointer without a test of its own.
    bool const mountedForScan =
        volume8 != nullptr && !volume8->IsMounted() && volume8->Mount(1) == 0;
    if (volume8 != nullptr && volume8->IsMounted()) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "DVD %.10s", device->VolumeLabel());
      text = buffer;
      Printf(MORVU_ioDebugFlag, "Drive %X is a MORVU controlled DVD disk\n", id);
    } else if (fs.GetFileSystemType(8, nullptr) == kUDF) {
      text = "UDF disk";
      label = "UDF Disk";
    } else {
      char const* dvdPrefix = "";
      if (device->IsDVD_RAM()) dvdPrefix = "DVD-RAM ";
      if (device->IsBD_RE()) dvdPrefix = "BD-RE ";
      text = std::string(dvdPrefix) + "blank";
    }
    if (mountedForScan) volume8->Unmount(1);
  }
  // Only the UDF case sets a label that differs from the text; the others show the same words in
  // both places.
  if (label.empty()) label = text;
  fs.AddDevice(list, 8, 0, LetterOf(8), Dup(text.c_str(), kNameMax), Dup(label.c_str()));
}

// A SCSI disk, mounted for the scan when it is not, named by its kind and volume label.
void ScanSCSIDisk(FileSystem& fs, CDList<CStorageDeviceData>& list, int id, SCSIDevice* device) {
  constexpr int kUDF = FileSystem::kUDF;
  // A disk.
  int status = 0;
  bool mountedForScan = false;
  FileVolume* diskVolume = fs.Volume(id);
  if (diskVolume == nullptr) {
    // A drive without a volume object is still listed; this status makes it count as having no
    // medium further down.
    status = ERR_NO_VOLUME;
  } else if (diskVolume->IsMounted()) {
    // Copies the label from the boot sector to the device, since the naming code below reads it
    // from the device alone.
    if (diskVolume->BootSector() != nullptr)
      device->VolumeLabel(diskVolume->BootSector()->VolumeLabel());
  } else {
    status = diskVolume->Mount(1);
    mountedForScan = status == 0;
    if (mountedForScan && diskVolume->BootSector() != nullptr)
      device->VolumeLabel(diskVolume->BootSector()->VolumeLabel());
  }
  // The one mount result that keeps the drive off the list. After any other failure an entry is
  // still made, with a text that tells its state.
  if (status == ERR_NO_SCSI_DEVICE) {
    if (mountedForScan) diskVolume->Unmount(1);
    return;
  }
  char const* volumeLabel = device->VolumeLabel();
  if (status == 0) {
    if (std::strstr(volumeLabel, "!MORVU!") != nullptr)
      Printf("Drive %X is a !MORVU! audio drive\n", id);
    if (std::strstr(volumeLabel, "MORVU_BWAV") != nullptr)
      Printf("Drive %X is a MORVU BWAV audio drive\n", id);
  }
  // Other mount failures do not count as a missing medium. A DVD-RAM drive with such a failure
  // goes on to the UDF and drive checks. An empty device counts as having none whatever the mount
  // said.
  bool const noMedium =
      status == ERR_NO_VOLUME || status == ERR_WAITING_FOR_MEDIA || device->IsEmpty();
  char* entryName;
  char* entryLabel;
  // Asked before IsDVD_RAM, so a drive that answers yes to both is listed as REV.
  if (device->IsHDMasqueradingAsDVD()) {
    MediumEntry("REV", 10, noMedium, volumeLabel, &entryName, &entryLabel);
    Printf(MORVU_ioDebugFlag, "Drive %X is a 'Rev' drive\n", id);
  } else if (device->IsDVD_RAM()) {
    entryName = Dup("DVD");
    entryLabel = Dup("DVD");
    // Only the name changes here; the label stays plain "DVD".
    if (noMedium) {
      delete[] entryName;
      entryName = Dup("DVD no disk");
    } else if (status == 0) {
      delete[] entryName;
      delete[] entryLabel;
      entryName = MakeText("DVD %.10s", volumeLabel);
      entryLabel = MakeText("DVD %.10s", volumeLabel);
      Printf(MORVU_ioDebugFlag, "Drive %X is a MORVU controlled DVD-RAM disk\n", id);
    } else {
      // Starts out empty, so the label made from it below is an empty string if the probe writes
      // nothing.
      char probed[64] = "";
      delete[] entryName;
      delete[] entryLabel;
      // The disc has a medium but did not mount. UDF is tried first, then a failing drive check
      // marks it as bad, and what remains is listed under the device's label with the probed text
      // beside it.
      if (fs.GetFileSystemType(id, probed) == kUDF) {
        entryName = Dup("DVD UDF disk");
        entryLabel = Dup("DVD UDF disk");
      } else if (SCSI::CheckDrive(static_cast<unsigned>(id), nullptr, nullptr) != 0) {
        entryName = Dup("DVD bad disk");
        entryLabel = Dup("DVD bad disk");
        Printf("Drive %X check drive fails\n", id);
      } else {
        entryName = MakeText("DVD %.10s", volumeLabel);
        entryLabel = Dup(probed);
        Printf(MORVU_ioDebugFlag, "Drive %X is an unmountable DVD\n", id);
      }
    }
    Printf(MORVU_ioDebugFlag, "Drive %X is a SCSI DVD-RAM drive\n", id);
  } else if (device->IsMO()) {
    MediumEntry("MO", 11, noMedium, volumeLabel, &entryName, &entryLabel);
    Printf(MORVU_ioDebugFlag, "Drive %X is a MO drive\n", id);
  } else {
    if (noMedium) {
      entryName = Dup("no disk");
      entryLabel = Dup("no disk");
      Printf("no volume for device %X\n", id);
    } else {
      // At most 11 characters of the label, padded with blanks to 14: "AUDIO" becomes 5 letters
      // and 9 blanks. The label itself goes in without padding.
      entryName = MakeText("%-14.11s", volumeLabel);
      entryLabel = Dup(volumeLabel);
    }
    Printf(MORVU_ioDebugFlag, "Drive %X is a SCSI drive\n", id);
  }
  fs.AddDevice(list, id, 0, LetterOf(id), entryName, entryLabel);
  // Comes after AddDevice, which asks for the capacity while the disk is still mounted.
  if (mountedForScan) diskVolume->Unmount(1);
}

}  // namespace

// ---- the list -------------------------------------------------------------------------------

void FileSystem::AddDevice(CDList<CStorageDeviceData>& list, int volumeId, int deviceId,
                           char* letter, char* name, char* label) {
  // Takes over letter, name and label, which must come from new[] or be null. Null is replaced by
  // an allocated empty string rather than a literal, because the failure path below frees all
  // three.
  if (letter == nullptr) letter = Dup("");
  if (name == nullptr) name = Dup("");
  if (label == nullptr) label = Dup("");
  char path[8];
  // At most 3 characters, a colon and the zero, so 5 of the 8 bytes: "N" gives "N:" and "WEB"
  // gives "WEB:".
  std::snprintf(path, sizeof path, "%.3s:", letter);
  long long const capacity = Capacity(path);
  // The nothrow form returns null on failure, which is what makes the cleanup below reachable.
  CStorageDeviceData* entry =
      new (std::nothrow) CStorageDeviceData(volumeId, deviceId, letter, name, capacity, label);
  if (entry == nullptr) {
    Printf("Device list not found\n");
    delete[] letter;
    delete[] name;
    delete[] label;
    return;
  }
  // Comparing with the tail first lets entries that arrive in order be appended without a walk.
  CStorageDeviceData* tail = list.peekTail();
  if (tail == nullptr) {
    list.addToHead(entry);
  } else if (std::strcmp(tail->Letter(), entry->Letter()) <= 0) {
    list.addToTail(entry);
  } else {
    // The tail's letter is greater than the new one here, so the walk is bound to find a place.
    // Adding B to A, C, D stops at C and inserts before it. Equal letters keep their order of
    // arrival, here as in the append above.
    for (CStorageDeviceData* at = list.peekHead(); at != nullptr; at = list.next(at)) {
      if (std::strcmp(at->Letter(), entry->Letter()) > 0) {
        list.addBefore(entry, at);
        break;
      }
    }
  }
}

void FileSystem::DeleteDevices(CDList<CStorageDeviceData>& list) { list.empty(); }

int FileSystem::IsListed(CDList<CStorageDeviceData>& list, int volumeId) {
  return GetStorageDeviceData(list, volumeId) != nullptr ? 1 : 0;
}

CStorageDeviceData* FileSystem::GetStorageDeviceData(CDList<CStorageDeviceData>& list,
                                                     int volumeId) {
  // Returns the first entry with this id. The pointer leads into the list itself, so it must not
  // be used after DeleteDevices.
  for (CStorageDeviceData* at = list.peekHead(); at != nullptr; at = list.next(at))
    if (at->VolumeID() == volumeId) return at;
  return nullptr;
}

// ---- the scan -----------------------------------------------------------------------------------

void FileSystem::ScanDevices(CDList<CStorageDeviceData>& list, bool hostDrives, bool floppy,
                             bool network, bool web, bool optical, bool scsiDisks, bool tapes,
                             int dvdControl, int unmountedNetwork, char const* networkName) {
  if (networkName == nullptr) networkName = "";
  // Counts anew at each call, so the loops below stop as soon as the entries they add reach the
  // limit.
  auto full = [&list] { return list.numberOfItems() >= kMaxDevices; };
  auto addNetwork = [&] {
    AddDevice(list, kNetworkID, 0, Dup("N"), MakeText("%.14s", networkName), Dup(networkName));
  };

  DeleteDevices(list);
  // The roster reports mounted volumes only, so mounting has to come before the walk.
  MountAllHostVolumes();

  SCSIDevice* multi = SCSI::Device(8);
  if (multi != nullptr) {
    // Sets the disc values of the last scan back to -1 before this scan looks at the drive again.
    multi->MediaType(-1);
    multi->DVDBookType(-1);
    multi->ReadOnlyFlag(-1);
  } else {
    Printf("no multi drive for id %X\n", 8);
  }

  int const bootPartitions = NumBootVolPartitions();
  BVolumeRoster roster;
  BVolume bootVolume;
  // If the boot volume or its name cannot be read, IsBootVolume gets an empty name, and device -1
  // when the volume itself was not found.
  char bootName[B_FILE_NAME_LENGTH] = "";
  int bootDevice = -1;
  if (roster.GetBootVolume(&bootVolume) == B_OK) {
    if (bootVolume.GetName(bootName) != B_OK) bootName[0] = 0;
    bootDevice = static_cast<int>(bootVolume.Device());
  }
  // Incremented before use, so the first host drive gets id 14 and the last one 19: six drives
  // besides the system device.
  int hostCounter = 13;

  // ---- the platform's volumes
  BVolume volume;
  // B_BAD_VALUE is how the roster says there are no more volumes. Volumes without a readable name
  // are passed over.
  while (!full()) {
    status_t const status = roster.GetNextVolume(&volume);
    if (status == B_BAD_VALUE) break;
    if (status != B_OK) continue;
    char name[B_FILE_NAME_LENGTH];
    if (volume.GetName(name) != B_OK || name[0] == 0) continue;
    int const device = static_cast<int>(volume.Device());

    if (IsBootVolume(volume, bootName, bootDevice)) {
      // The switches are tested inside the branches, not in the else-if chain. An unwanted boot or
      // floppy volume thus ends here instead of falling through to the hard drive case.
      if (hostDrives && bootPartitions <= 1) {
        AddDevice(list, kBootID, device, LetterOf(kBootID), MakeText("%.14s", name), Dup(name));
        Printf(MORVU_ioDebugFlag, "Drive %X is the boot drive\n", kBootID);
      }
    } else if (IsFloppyVolume(volume)) {
      if (floppy) {
        AddDevice(list, kFloppyID, device, LetterOf(kFloppyID), MakeText("FLOPPY %.7s", name),
                  Dup(name));
        Printf(MORVU_ioDebugFlag, "Drive %X is the floppy drive\n", kFloppyID);
      }
    } else if (IsAtapiVolume(volume)) {
      if (!optical) continue;
      ScanHostOptical(*this, list, device, name, dvdControl);
    } else if (IsNetworkVolume(volume)) {
      if (network && !IsListed(list, kNetworkID)) {
        // One entry stands for the network, named by networkName and not by the volume; further
        // network volumes are only logged.
        addNetwork();
        if (volume.IsShared())
          if (FileVolume* net = Volume(kNetworkID)) net->BeVol(&volume);
        Printf(MORVU_ioDebugFlag, "Drive %X (%s %s) is a network drive\n", kNetworkID, networkName,
               name);
      } else {
        Printf(MORVU_ioDebugFlag, "Skipping network drive (%s %s)\n", networkName, name);
      }
    } else if (IsUnsupportedOSVolume(volume)) {
      Printf(MORVU_ioDebugFlag, "Skipping Unsupported OS volume '%s'\n", name);
    } else if (hostDrives) {
      int id;
      if (device == GetSystemDeviceBeID()) {
        // The system device has a fixed id of its own and uses up none of the counted ones.
        id = GetSystemDeviceID();
      } else {
        // Past "J" there is no drive letter left: ids 20 and 21 are the
        // network drive and the web, and a path to a later one would reach
        // some other drive.
        if (hostCounter >= kLastHostDriveID) {
          Printf("No drive letter for host drive '%s'\n", name);
          continue;
        }
        id = ++hostCounter;
      }
      if (FileVolume* host = Volume(id)) {
        // The volume object is tied to the platform's volume before AddDevice asks for the
        // capacity by drive letter.
        host->BeVol(&volume);
        host->GetCapacity();
      }
      AddDevice(list, id, device, LetterOf(id), MakeText("%.14s", name), Dup(name));
      Printf(MORVU_ioDebugFlag, "Drive %X is a host hard drive\n", id);
    }
  }

  // ---- the network drive without a mounted volume
  if (!IsListed(list, kNetworkID) && unmountedNetwork != 0 && network) {
    // Reached only if the walk above listed no network volume, so the entry cannot appear twice.
    addNetwork();
    Printf(MORVU_ioDebugFlag, "Drive %X is an unmounted network drive\n", kNetworkID);
  }

  // ---- the SCSI and ATAPI ids
  for (int id = 0; id < kNumSCSI && !full(); ++id) {
    if (id == 7) continue;  // the controller itself
    if (!IsDiskIDEnabled(id)) {
      Printf("Drive %X is disabled\n", id);
      continue;
    }
    SCSIDevice* device = SCSI::Device(static_cast<unsigned>(id));
    if (device == nullptr) continue;
    device->TestUnitReady();
    bool const dvdDrive = device->IsDVD_RAM() || device->IsBD_RE();
    // Id 8 needs only the optical switch, while a DVD drive at another id needs optical and
    // scsiDisks together, unless it also reports itself as a disk and passes on scsiDisks alone.
    bool const listed = (id == 8 && optical) || (dvdDrive && optical && scsiDisks) ||
                        (device->IsDisk() && scsiDisks) || (device->IsTape() && tapes);
    if (!listed) continue;

    // Tested before the tape and disk cases, so id 8 is handled as the recorder whatever type the
    // device reports.
    if (id == 8) {
      ScanMultiDrive(*this, list, id, device);
      continue;
    }

    if (device->IsTape()) {
      // The product text is tried before the vendor, so an EXABYTE drive with "VXA" in its product
      // is shown as VXA. An unknown drive is listed as "TAPE " with nothing after it.
      char const* kind = "";
      if (std::strstr(device->Product(), "VXA") != nullptr)
        kind = "VXA";
      else if (std::strstr(device->Product(), "AIT") != nullptr ||
               std::strstr(device->Product(), "SDX") != nullptr)
        kind = "AIT";
      else if (std::strstr(device->Vendor(), "EXABYTE") != nullptr)
        kind = "EXABYTE";
      AddDevice(list, id, 0, LetterOf(id), MakeText("TAPE %s", kind), MakeText("TAPE %s", kind));
      Printf(MORVU_ioDebugFlag, "Drive %X is a tape drive\n", id);
      continue;
    }

    ScanSCSIDisk(*this, list, id, device);
  }

  // ---- the web target
  if (!full() && web) {
    char const* host = WebHostName();
    // "WEB" sorts after "N" and after single letters up to "V", as AddDevice compares whole
    // strings.
    AddDevice(list, kWebID, 0, Dup("WEB"), Dup(host, kWebNameMax), Dup(host, kWebNameMax));
    Printf(MORVU_ioDebugFlag, "Drive %X is WEB\n", kWebID);
  }
}
