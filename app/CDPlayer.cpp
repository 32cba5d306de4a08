// The audio CD player: plays tracks of an audio CD in the computer's first CD drive.
#include "app/CDPlayer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "iface/DVDStatus.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/devfs/Drivers.h"
#include "platform/devfs/ScsiGeneric.h"
#include "platform/kernel/Files.h"

// Drives an audio CD through raw SCSI commands, leaving the playback itself to the drive. Init
// finds and opens the device that the later calls send their commands to, and Exit gives it back.
// Playback, volume and tray operations first ask AccessBlocked, then build a command block and
// pass it to Command, which turns the drive's sense data into a status. Track numbers are checked
// against a table of contents read afresh for the call, so a changed disc is noticed. Failures
// that go through Failed leave their text in lastError until GetLastError collects it.
status_t B_DEV_status = 0;
CD_Player* theCD_Player = nullptr;

namespace {

// Arrays indexed by track number have two more slots than this: slot 0 stays unused and slot 100
// can hold the lead-out behind track 99.
constexpr int kMaxTracks = 99;

char const* StatusText(status_t s) {
  switch (s) {
    case B_DEV_NO_MEDIA: return "No media present";
    case B_DEV_NOT_READY: return "Device not ready";
    case B_DEV_MEDIA_CHANGED: return "Media changed";
    case B_DEV_DOOR_OPEN: return "Door open";
    case B_DEV_READ_ERROR: return "Read error";
    case B_DEV_INVALID_IOCTL: return "Invalid device request";
    case B_DEV_BAD_DRIVE_NUM: return "No CD drive";
    case B_BAD_VALUE: return "Invalid argument";
    case B_ENTRY_NOT_FOUND: return "Entry not found";
    default: return "General device error";
  }
}

// The names in a folder: the device registry's, or the host's.
std::vector<std::pair<std::string, bool>> FolderEntries(std::string const& folder) {
  std::vector<std::pair<std::string, bool>> out;
  platform::DeviceRegistry& registry = platform::DeviceRegistry::Get();
  // The registry is asked first, so a folder it knows is listed from there alone and the host's
  // folder of the same path is not read.
  if (registry.IsDirectory(folder)) {
    for (std::string const& name : registry.List(folder))
      out.emplace_back(name, registry.IsDirectory(folder + "/" + name));
    return out;
  }
  for (platform::files::FolderEntry const& e : platform::files::List(folder))
    out.emplace_back(e.name, e.folder);
  return out;
}

// Writes a block address as minute, second and frame, at 75 frames a second. Block 0 lies 150
// frames, or two seconds, into the disc. Block 10000 gives frame 10150, stored as 2, 15, 25.
void PutMsf(unsigned char* p, unsigned long lba) {
  unsigned long const f = lba + 150;
  p[0] = static_cast<unsigned char>(f / (60 * 75));
  p[1] = static_cast<unsigned char>((f / 75) % 60);
  p[2] = static_cast<unsigned char>(f % 75);
}

}  // namespace

CD_Player::CD_Player() { theCD_Player = this; }

CD_Player::~CD_Player() {
  Exit();
  // A player made later may have taken the pointer over; only the one it still names clears it.
  if (theCD_Player == this) theCD_Player = nullptr;
}

int CD_Player::Init() {
  if (initialised) return 0;
  // A failed search leaves device at -1 and initialised false, so a later Init searches again.
  device = SearchDrive(kDriveFolder);
  if (device < 0) {
    TraceError(B_DEV_BAD_DRIVE_NUM);
    return -1;
  }
  Printf("CD_Player: Successfully initialized");
  initialised = true;
  // Six zero bytes are TEST UNIT READY. Its result is only recorded: an empty drive still counts
  // as initialised.
  unsigned char const cdb[6] = {0x00};
  B_DEV_status = Command(cdb, 6, nullptr, 0, false);
  return 0;
}

void CD_Player::Exit() {
  if (device >= 0) dev_close(device);
  // Resetting the descriptor lets Exit run again, as from the destructor after an explicit call,
  // without closing it twice.
  device = -1;
  initialised = false;
}

// Searches depth first and stops at the first match. The open descriptor passes to the caller, who
// must close it; devices that turn out not to be CD drives are closed here.
int CD_Player::SearchDrive(char const* folder) {
  if (folder == nullptr) return -1;
  for (auto const& [name, isFolder] : FolderEntries(folder)) {
    std::string const path = std::string(folder) + "/" + name;
    if (isFolder) {
      if (name == "floppy") continue;
      int const fd = SearchDrive(path.c_str());
      if (fd >= 0) return fd;
    } else if (name == "raw") {
      int const fd = dev_open(path.c_str(), O_RDONLY);
      if (fd < 0) continue;
      device_geometry g{};
      if (dev_ioctl(fd, B_GET_GEOMETRY, &g, sizeof g) == B_OK && g.device_type == B_CD) return fd;
      dev_close(fd);
    }
  }
  return -1;
}

status_t CD_Player::AccessBlocked() {
  // An absent disc, a changed disc and an open door count as free, since otherwise Close could
  // never be reached with the door open.
  accessStatus = DVD_status;
  if (accessStatus == 0 || accessStatus == B_DEV_NO_MEDIA || accessStatus == B_DEV_MEDIA_CHANGED ||
      accessStatus == B_DEV_DOOR_OPEN)
    return 0;
  return accessStatus;
}

bool CD_Player::DoorOpen() const { return DVD_status == B_DEV_DOOR_OPEN; }
bool CD_Player::DoorClosed() const { return DVD_status != B_DEV_DOOR_OPEN; }

status_t CD_Player::Command(unsigned char const* cdb, int cdbLength, void* data, size_t length,
                            bool out) {
  unsigned char sense[32] = {};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.cmdp = const_cast<unsigned char*>(cdb);
  io.cmd_len = static_cast<unsigned char>(cdbLength);
  io.dxferp = data;
  io.dxfer_len = static_cast<unsigned int>(length);
  // A length of zero means no data phase, whatever out says.
  io.dxfer_direction = length == 0 ? SG_DXFER_NONE : out ? SG_DXFER_TO_DEV : SG_DXFER_FROM_DEV;
  io.sbp = sense;
  io.mx_sb_len = sizeof sense;
  io.timeout = 20000;
  status_t const s = dev_ioctl(device, SG_IO, &io, sizeof io);
  if (s < 0) return s;
  // Success of the ioctl only means the request was carried out; the drive, the host adapter and
  // the driver each report their own result.
  if (io.status == 0 && io.host_status == 0 && (io.driver_status & 0x0F) == 0) return B_OK;
  // Fixed-format sense data holds the sense key in the low half of byte 2 and the additional code
  // in byte 12. Without sense data both are 0, which ends as a read error.
  unsigned char const key = sense[2] & 0x0F;
  unsigned char const asc = sense[12];
  // Must come before the general test of key 2, which would report a missing disc as merely not
  // ready.
  if (key == 2 && asc == 0x3A) return B_DEV_NO_MEDIA;
  if (key == 2) return B_DEV_NOT_READY;
  if (key == 6 && asc == 0x28) return B_DEV_MEDIA_CHANGED;
  if (key == 5) return B_DEV_INVALID_IOCTL;
  return B_DEV_READ_ERROR;
}

status_t CD_Player::GetMediaStatus() {
  if (status_t const b = AccessBlocked()) return b;
  // A test of the unit: it also takes the drive's news of a disc change.
  unsigned char const cdb[6] = {0x00};
  Command(cdb, 6, nullptr, 0, false);
  return 0;
}

// Fills starts and controls by track number, so both need room for index 100; either may be null.
// On failure none of the outputs is written.
status_t CD_Player::ReadToc(int* first, int* last, unsigned long* starts, unsigned char* controls) {
  GetMediaStatus();
  unsigned char toc[4 + 8 * (kMaxTracks + 1)] = {};
  unsigned char const cdb[10] = {0x43, 0, 0, 0, 0, 0, 0, sizeof toc >> 8, sizeof toc & 0xFF, 0};
  status_t s = Command(cdb, 10, toc, sizeof toc, false);
  // A disc change is reported once; the next read sees the new disc.
  if (s == B_DEV_MEDIA_CHANGED) s = Command(cdb, 10, toc, sizeof toc, false);
  if (s != B_OK) return s;
  int const f = toc[2], l = toc[3];
  // The length field does not count its own two bytes but does count the two track-number bytes.
  // Ten tracks and the lead-out give 90, and (90 - 2) / 8 is 11 descriptors. The cap keeps the
  // loop inside the buffer.
  size_t const n = std::min<size_t>(((toc[0] << 8 | toc[1]) - 2) / 8, kMaxTracks + 1);
  if (f < 1 || l < f || l > kMaxTracks) return B_DEV_READ_ERROR;
  for (size_t i = 0; i < n; i++) {
    unsigned char const* d = toc + 4 + 8 * i;
    // 0xAA marks the lead-out, which is filed behind the last track: slot 13 on a disc ending with
    // track 12. Play relies on this for its end address.
    int const number = d[2] == 0xAA ? l + 1 : d[2];
    if (number < 1 || number > kMaxTracks + 1) continue;
    if (starts != nullptr)
      starts[number] = static_cast<unsigned long>(d[4]) << 24 | d[5] << 16 | d[6] << 8 | d[7];
    if (controls != nullptr) controls[number] = d[1] & 0x0F;
  }
  *first = f;
  *last = l;
  return B_OK;
}

status_t CD_Player::GetTracks(int* first, int* last) {
  if (status_t const b = AccessBlocked()) return b;
  int f = 0, l = 0;
  status_t const s = ReadToc(&f, &l, nullptr, nullptr);
  if (Failed(s)) return -1;
  if (first != nullptr) *first = f;
  if (last != nullptr) *last = l;
  return 0;
}

int CD_Player::CheckMediaPresent() {
  status_t const s = GetTracks(nullptr, nullptr);
  if (s == 0) return 1;
  // GetTracks gives -1 when the contents could not be read, which here means no usable disc; other
  // values are the blocking status and pass through.
  if (s == -1) return 0;
  return s;
}

int CD_Player::IsAudio(int track) {
  if (status_t const b = AccessBlocked()) return b;
  int f = 0, l = 0;
  unsigned char controls[kMaxTracks + 2] = {};
  status_t const s = ReadToc(&f, &l, nullptr, controls);
  if (Failed(s)) return -1;
  if (track < f || track > l) {
    Printf("CD_Player::Track out of range");
    return -1;
  }
  // Bit 2 of the control field marks a data track.
  return (controls[track] & 4) == 0 ? 1 : 0;
}

status_t CD_Player::Play(int first, int last) {
  if (status_t const b = AccessBlocked()) return b;
  int f = 0, l = 0;
  unsigned long starts[kMaxTracks + 2] = {};
  status_t s = ReadToc(&f, &l, starts, nullptr);
  if (Failed(s)) return -1;
  if (last < first || first < f || last > l) {
    Printf("CD_Player::Invalid track range");
    return -1;
  }
  // From index 1 of the first track through the end of the last one: the
  // next track's start, or the lead-out.
  unsigned char cdb[10] = {0x47};
  PutMsf(cdb + 3, starts[first]);
  PutMsf(cdb + 6, starts[last + 1]);
  s = Command(cdb, 10, nullptr, 0, false);
  if (Failed(s)) return -1;
  return 0;
}

status_t CD_Player::PlayFrom(int track) {
  if (status_t const b = AccessBlocked()) return b;
  int f = 0, l = 0;
  status_t const s = ReadToc(&f, &l, nullptr, nullptr);
  if (Failed(s)) return -1;
  if (track < f || track > l) {
    Printf("CD_Player::Invalid track\n");
    return -1;
  }
  return Play(track, l);
}

status_t CD_Player::Pause() {
  if (status_t const b = AccessBlocked()) return b;
  unsigned char const cdb[10] = {0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Command(cdb, 10, nullptr, 0, false);
  return 0;
}

status_t CD_Player::Resume() {
  if (status_t const b = AccessBlocked()) return b;
  // Same command as Pause; byte 8 is the resume bit, 1 here and 0 there.
  unsigned char const cdb[10] = {0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  Command(cdb, 10, nullptr, 0, false);
  return 0;
}

status_t CD_Player::Stop() {
  if (status_t const b = AccessBlocked()) return b;
  unsigned char const cdb[10] = {0x4E};
  Command(cdb, 10, nullptr, 0, false);
  return 0;
}

// Asks for the current position. A failed command is reported as 0x15, no audio status, with track
// 0, so callers can ignore the returned status.
status_t CD_Player::ReadPosition(unsigned char* audioStatus, int* track) {
  unsigned char answer[16] = {};
  unsigned char const cdb[10] = {0x42, 0, 0x40, 1, 0, 0, 0, 0, sizeof answer, 0};
  status_t const s = Command(cdb, 10, answer, sizeof answer, false);
  *audioStatus = s == B_OK ? answer[1] : 0x15;
  *track = s == B_OK ? answer[6] : 0;
  return s;
}

int CD_Player::CurrentTrack() {
  if (status_t const b = AccessBlocked()) return b;
  unsigned char status = 0;
  int track = 0;
  ReadPosition(&status, &track);
  // 0x11 is playing and 0x12 paused.
  return (status == 0x11 || status == 0x12) && track > 0 ? track : 0;
}

bool CD_Player::IsPaused() {
  if (AccessBlocked() != 0) return false;
  unsigned char status = 0;
  int track = 0;
  ReadPosition(&status, &track);
  return status == 0x12;
}

bool CD_Player::HasCompleted() {
  if (AccessBlocked() != 0) return false;
  unsigned char status = 0;
  int track = 0;
  ReadPosition(&status, &track);
  // 0x13 is completed, 0x14 stopped by an error and 0x15 no status, so a failed position read also
  // counts as completed.
  return status > 0x12;
}

status_t CD_Player::ReadVolumePage(unsigned char* page) {
  unsigned char const cdb[10] = {0x5A, 0, 0x0E, 0, 0, 0, 0, 0, 24, 0};
  return Command(cdb, 10, page, 24, false);
}

status_t CD_Player::GetVolume(int* left, int* right) {
  if (status_t const b = AccessBlocked()) return b;
  GetMediaStatus();
  unsigned char page[24] = {};
  // A failed read still returns 0 and leaves left and right as the caller set them; Mute depends
  // on that.
  if (ReadVolumePage(page) != B_OK) return 0;
  if (left != nullptr) *left = page[8 + 9];
  if (right != nullptr) *right = page[8 + 11];
  return 0;
}

status_t CD_Player::SetVolume(int left, int right) {
  if (status_t const b = AccessBlocked()) return b;
  GetMediaStatus();
  unsigned char page[24] = {};
  if (ReadVolumePage(page) != B_OK) return 0;
  // MODE SELECT takes the page as sensed, without the header's data length.
  page[0] = page[1] = 0;
  // Clears the top two bits beside the page code; the savable bit among them is reserved when a
  // page is sent back.
  page[8] &= 0x3F;
  page[8 + 9] = static_cast<unsigned char>(std::clamp(left, 0, 255));
  page[8 + 11] = static_cast<unsigned char>(std::clamp(right, 0, 255));
  unsigned char const cdb[10] = {0x55, 0x10, 0, 0, 0, 0, 0, 0, 24, 0};
  Command(cdb, 10, page, 24, true);
  return 0;
}

status_t CD_Player::Mute() {
  if (status_t const b = AccessBlocked()) return b;
  // A second Mute must not read the volume again, or the silence would replace the saved levels.
  if (!muted) {
    // Starting from the saved levels keeps them if the drive's volume cannot be read.
    int l = savedLeft, r = savedRight;
    GetVolume(&l, &r);
    savedLeft = l;
    savedRight = r;
    SetVolume(0, 0);
    muted = true;
  }
  return 0;
}

status_t CD_Player::UnMute() {
  if (status_t const b = AccessBlocked()) return b;
  if (muted) {
    muted = false;
    SetVolume(savedLeft, savedRight);
  }
  return 0;
}

status_t CD_Player::Eject() {
  if (status_t const b = AccessBlocked()) return b;
  if (DoorOpen()) {
    Printf("CD_Player::Door already open.");
    return 0;
  }
  // In byte 4, bit 1 asks for the tray to move and bit 0 gives the direction: 2 ejects, 3 in Close
  // loads.
  unsigned char const cdb[6] = {0x1B, 0, 0, 0, 0x02, 0};
  Command(cdb, 6, nullptr, 0, false);
  return 0;
}

status_t CD_Player::Close() {
  if (status_t const b = AccessBlocked()) return b;
  if (DoorOpen()) {
    unsigned char const cdb[6] = {0x1B, 0, 0, 0, 0x03, 0};
    Command(cdb, 6, nullptr, 0, false);
  } else {
    Printf("CD_Player::Door already closed.");
  }
  return 0;
}

void CD_Player::GetLastError(char* buf, int len) {
  // A buffer that is too small leaves the error in place for a later call.
  if (buf == nullptr || len < kErrorSize) return;
  std::memcpy(buf, lastError, kErrorSize);
  std::memset(lastError, 0, sizeof lastError);
}

void CD_Player::TraceError(status_t status) {
  std::memset(lastError, 0, sizeof lastError);
  // Copies at most 79 characters into the zeroed buffer, so the text always ends in a null.
  std::strncpy(lastError, StatusText(status), kErrorSize - 1);
  Printf("CD_Player: %s", lastError);
}

bool CD_Player::Failed(status_t status) {
  if (status == B_OK) return false;
  TraceError(status);
  return true;
}
