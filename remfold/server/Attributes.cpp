// The attributes a mounted FTP volume offers of its own: a file's MIME type,
// the icons that show the state of a file's local copy (a badge, or a
// progress bar while it moves), the icons of the volume's root and of Amiga
// partitions, the control attributes "REMFOLD:..." and the Tracker's
// attributes of folders, kept in memory.
#include <algorithm>
#include <cstring>

#include "remfold/server/Global.h"
#include "remfold/server/Icons.h"
#include "remfold/server/REMFOLD.h"

namespace {

// Each type code packs four ASCII letters, the first in the highest byte: 'M' 4D, 'I' 49, 'M' 4D,
// 'S' 53. ReadAttr below compares the type asked for with these codes, except for the icons, which
// it finds by name alone.
constexpr uint32 kMimeStringType = 0x4D494D53;  // 'MIMS'
constexpr uint32 kLargeIconType = 0x49434F4E;   // 'ICON'
constexpr uint32 kMiniIconType = 0x4D49434E;    // 'MICN'
constexpr uint32 kInt32Type = 0x4C4F4E47;       // 'LONG'
constexpr uint32 kStringType = 0x43535452;      // 'CSTR'
// Marks the pixels of an overlay that Lay leaves alone. Cube's highest index is 16 + 180 + 30 + 5
// = 231, so a cube colour can't be mistaken for it.
constexpr uint8 kTransparent = 0xFF;            // B_TRANSPARENT_MAGIC_CMAP8

constexpr char kTypeAttr[] = "BEOS:TYPE";
constexpr char kLargeIconAttr[] = "BEOS:L:STD_ICON";
constexpr char kMiniIconAttr[] = "BEOS:M:STD_ICON";
constexpr char kRefreshAttr[] = "REMFOLD:REFRESH";
constexpr char kUploadAttr[] = "REMFOLD:UPLOAD";
constexpr char kDirtyAttr[] = "REMFOLD:DIRTY";
constexpr char kHomeAttr[] = "REMFOLD:HOME";
constexpr char kLocalAttr[] = "REMFOLD:LOCAL";
constexpr char kTrackerPrefix[] = "_trk/";
constexpr char kDirectoryType[] = "application/x-vnd.Be-directory";

// The 5 is the length of kTrackerPrefix without its terminating zero; the two have to change
// together.
bool IsTracker(const char* name) { return strncmp(name, kTrackerPrefix, 5) == 0; }

// The overlays of the state icons, in the 8-bit colour map: a badge in the
// lower left corner, transparent elsewhere; the volume's and a partition's
// icons are whole pictures.
enum Overlay { kLocal, kMirrored, kRemote, kProgress, kDirty, kFailed, kAmiga, kVolume, kOverlays };

// Colour-map indices of the 6 x 6 x 6 cube (Global's).
uint8 Cube(int r, int g, int b) { return uint8(16 + 36 * r + 6 * g + b); }

// An N x N icon stored row by row, one colour-map byte per pixel, so pixel (x, y) is bits[y * N +
// x]. The bytes start out undefined: whoever makes a picture must set them all.
template <int N>
struct Picture {
  uint8 bits[N * N];
};

// A filled square badge of colour c, with a dark frame, in the corner.
template <int N>
Picture<N> Badge(uint8 c) {
  Picture<N> p;
  // The loop below paints only the corner, so the rest has to be made transparent first.
  memset(p.bits, kTransparent, sizeof p.bits);
  // Half the side: for N = 32 the badge takes rows 16 to 31 and columns 0 to 15, for N = 16 rows 8
  // to 15 and columns 0 to 7.
  int const size = N / 2;
  for (int y = N - size; y < N; ++y)
    for (int x = 0; x < size; ++x) {
      bool const edge = y == N - size || y == N - 1 || x == 0 || x == size - 1;
      p.bits[y * N + x] = edge ? Cube(0, 0, 0) : c;
    }
  return p;
}

// A whole icon: a frame of colour c around a lighter face.
template <int N>
Picture<N> Whole(uint8 c, uint8 face) {
  Picture<N> p;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      bool const edge = y < 2 || y >= N - 2 || x < 2 || x >= N - 2;
      p.bits[y * N + x] = edge ? c : face;
    }
  return p;
}

// The progress badge: a frame around the bar's column.
template <int N>
Picture<N> ProgressBadge() {
  Picture<N> p;
  memset(p.bits, kTransparent, sizeof p.bits);
  // The dark block is one pixel larger on each side than the bar CreateIcon paints over it:
  // columns 26 to 29 and rows 2 to 30 around a bar of 27 to 28 and 3 to 29. The small one is 12 to
  // 14 and 0 to 14 around 13 and 1 to 13. Moving one means moving the other.
  int const left = N == 32 ? 26 : 12;
  int const right = N == 32 ? 29 : 14;
  int const top = N == 32 ? 2 : 0;
  int const bottom = N == 32 ? 30 : 14;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) p.bits[y * N + x] = Cube(0, 0, 0);
  return p;
}

struct Overlays {
  Picture<32> large[kOverlays];
  Picture<16> small[kOverlays];
  Overlays() {
    // Indexed by Overlay, from kLocal to kFailed, so the order must follow the enum. The 0 holds
    // the place of kProgress, which the loop skips because its picture isn't a plain badge.
    uint8 const colours[] = {Cube(5, 5, 0), Cube(0, 4, 0), Cube(0, 2, 5), 0,
                             Cube(5, 2, 0), Cube(5, 0, 0)};
    for (int i = 0; i < kAmiga; ++i) {
      if (i == kProgress) continue;
      large[i] = Badge<32>(colours[i]);
      small[i] = Badge<16>(colours[i]);
    }
    large[kProgress] = ProgressBadge<32>();
    small[kProgress] = ProgressBadge<16>();
    large[kAmiga] = Whole<32>(Cube(5, 2, 0), Cube(5, 5, 4));
    small[kAmiga] = Whole<16>(Cube(5, 2, 0), Cube(5, 5, 4));
    large[kVolume] = Whole<32>(Cube(0, 1, 3), Cube(3, 4, 5));
    small[kVolume] = Whole<16>(Cube(0, 1, 3), Cube(3, 4, 5));
  }
};

// The pictures are drawn at the first call, once even if several threads come together, and then
// stay unchanged until the program ends, so pointers into them can be kept.
const Overlays& TheOverlays() {
  static const Overlays overlays;
  return overlays;
}

void Lay(uint8* bits, const uint8* overlay, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (overlay[i] != kTransparent) bits[i] = overlay[i];
}

}  // namespace

// The index must be one of the Overlay values below kOverlays; the result points to 1024 bytes
// here, 256 for the small icons.
const uint8* kLargeIcons(int index) { return TheOverlays().large[index].bits; }
const uint8* kSmallIcons(int index) { return TheOverlays().small[index].bits; }

// Draws the frame into an icon, then the bar inside it, filled from the bottom up. The picture
// must be 32 x 32 or 16 x 16, since the width alone chooses the overlay and the overlay is laid
// pixel for pixel.
void PaintProgress(uint8* bits, int width, int height, int left, int top, int right, int bottom,
                   float fraction, uint8 background, uint8 fill) {
  const Overlays& o = TheOverlays();
  Lay(bits, width == 32 ? o.large[kProgress].bits : o.small[kProgress].bits,
      size_t(width) * size_t(height));
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  // The first filled row. For a bar from 3 to 29 at one half: 29 - int(0.5 * 26) = 16, so rows 3
  // to 15 get the background and 16 to 29 the fill. At 0 the bottom row is still filled; at 1 the
  // whole bar is.
  int const threshold = bottom - int(fraction * float(bottom - top));
  for (int x = left; x <= right; ++x)
    for (int y = top; y <= bottom; ++y)
      if (x >= 0 && x < width && y >= 0 && y < height)
        bits[y * width + x] = y < threshold ? background : fill;
}

// ---- the Tracker's attributes of a folder --------------------------------------------

Attribute* FTPDirectory::FindAttr(const char* name) {
  for (Attribute& a : fAttributes)
    if (a.fName == name) return &a;
  return nullptr;
}

// Stores a whole value at once: a write at another offset than 0 is refused, and an attribute
// already there gets both its type and its data replaced. Adding only when FindAttr finds nothing
// keeps the names unique.
bool FTPDirectory::WriteAttr(const char* name, long type, const void* buf, size_t* len, off_t pos) {
  if (pos != 0) return false;
  Attribute* a = FindAttr(name);
  if (a == nullptr) {
    fAttributes.emplace_back(name, type);
    a = &fAttributes.back();
  }
  a->SetType(type);
  a->SetData(buf, *len);
  return true;
}

bool FTPDirectory::ReadAttr(const char* name, long type, void* buf, size_t size, size_t* len,
                            off_t pos) {
  Attribute* a = FindAttr(name);
  // An attribute asked for under another type than it was stored with is answered like an absent
  // one.
  if (a == nullptr || a->GetType() != int32(type)) return false;
  return REMFOLD::Copy(a->GetData(), a->GetSize(), buf, size, len, pos);
}

bool FTPDirectory::StatAttr(const char* name, usfs_attr_info* info) {
  Attribute* a = FindAttr(name);
  if (a == nullptr) return false;
  info->type = uint32(a->GetType());
  info->size = int64(a->GetSize());
  return true;
}

bool FTPDirectory::RemoveAttr(const char* name) {
  for (auto it = fAttributes.begin(); it != fAttributes.end(); ++it)
    if (it->fName == name) {
      // Erasing invalidates the iterator, so the loop must end here; with unique names there is
      // nothing more to find.
      fAttributes.erase(it);
      return true;
    }
  return false;
}

// FTPDirectory's attribute methods take no lock themselves. This and the three wrappers below hold
// fLock around them, so that one thread can't change the list while another walks it.
bool REMFOLD::StatTrackerAttr(FTPDirectory* dir, const char* name, usfs_attr_info* info) {
  fLock->Lock();
  bool const found = dir->StatAttr(name, info);
  fLock->Unlock();
  return found;
}

bool REMFOLD::ReadTrackerAttr(FTPDirectory* dir, const char* name, long type, void* buf,
                              size_t size, size_t* len, off_t pos) {
  fLock->Lock();
  bool const found = dir->ReadAttr(name, type, buf, size, len, pos);
  fLock->Unlock();
  return found;
}

bool REMFOLD::WriteTrackerAttr(FTPDirectory* dir, const char* name, long type, const void* buf,
                               size_t* len, off_t pos) {
  fLock->Lock();
  bool const stored = dir->WriteAttr(name, type, buf, len, pos);
  fLock->Unlock();
  return stored;
}

bool REMFOLD::RemoveTrackerAttr(FTPDirectory* dir, const char* name) {
  fLock->Lock();
  bool const removed = dir->RemoveAttr(name);
  fLock->Unlock();
  return removed;
}

// ---- icons --------------------------------------------------------------------------------

bool REMFOLD::CreateIcon(FTPFile* file, void* buf, size_t size, size_t* len, off_t pos,
                         bool large) {
  // The file's state is taken in one piece under the lock, so that status, size and progress
  // belong together; the icon is then drawn without holding it.
  fLock->Lock();
  bool const remote = file->fRemote;
  const char* type = file->fMimeType;
  int64 const available = file->fAvailable;
  int64 const fileSize = file->fSize;
  int32 const status = file->fStatus;
  fLock->Unlock();

  // Stays kLocal for a file that isn't remote and for a status outside the table below.
  int overlay = kLocal;
  float fraction = 0;
  Global* global = Global::Instance();
  uint8 fill = global->fGreen;
  if (remote && status >= 0 && status <= 6) {
    // Indexed by the file's status, so the order must follow the status values, and the range
    // check above must follow the table's length.
    static const int kByStatus[] = {kRemote, kProgress, kMirrored, kFailed,
                                    kDirty,  kProgress, kFailed};
    overlay = kByStatus[status];
    if (overlay == kProgress) {
      // An empty file divides by 1 instead of 0 and shows no progress.
      fraction = float(available) / float(fileSize != 0 ? fileSize : 1);
      fill = status == kFileDownloading ? global->fGreen : global->fRed;
    }
  }
  uint8 large32[1024];
  uint8 small16[256];
  uint8* bits = large ? large32 : small16;
  // The icon of the file's type is the ground the state is painted on; without one there is no
  // icon at all, and the read finds no attribute.
  if (large ? !global->GetLargeIcon(type, &large32) : !global->GetSmallIcon(type, &small16))
    return false;
  if (overlay == kProgress) {
    if (large)
      PaintProgress(bits, 32, 32, 27, 3, 28, 29, fraction, global->fWhite, fill);
    else
      PaintProgress(bits, 16, 16, 13, 1, 13, 13, fraction, global->fWhite, fill);
  } else {
    Lay(bits, large ? kLargeIcons(overlay) : kSmallIcons(overlay), large ? 1024 : 256);
  }
  return Copy(bits, large ? 1024 : 256, buf, size, len, pos);
}

// ---- the attribute operations --------------------------------------------------------------

status_t REMFOLD::StatAttr(Node* node, const char* name, usfs_attr_info* info) {
  if (auto* file = dynamic_cast<FTPFile*>(node); file != nullptr && strcmp(name, kTypeAttr) == 0) {
    fLock->Lock();
    const char* type = file->fMimeType;
    fLock->Unlock();
    // A file with no type yet falls through; no later test matches the name, so the attribute is
    // absent.
    if (type != nullptr) {
      info->type = kMimeStringType;
      info->size = int64(strlen(type) + 1);
      return 0;
    }
  }
  // Answered from the name alone, for any node. ReadAttr has no case for the upload and dirty
  // attributes, so these two can be seen here but not read.
  if (strcmp(name, kRefreshAttr) == 0 || strcmp(name, kUploadAttr) == 0 ||
      strcmp(name, kDirtyAttr) == 0) {
    info->type = kInt32Type;
    info->size = 4;
    return 0;
  }
  if (strcmp(name, kHomeAttr) == 0) {
    info->type = kStringType;
    // The terminating zero counts: a home of "/" has size 2.
    info->size = int64(fHome.size() + 1);
    return 0;
  }
  if (strcmp(name, kLargeIconAttr) == 0 || strcmp(name, kMiniIconAttr) == 0) {
    bool const isLarge = strcmp(name, kLargeIconAttr) == 0;
    info->type = isLarge ? kLargeIconType : kMiniIconType;
    info->size = isLarge ? 1024 : 256;
    return 0;
  }
  if (auto* dir = dynamic_cast<FTPDirectory*>(node); dir != nullptr && IsTracker(name))
    return StatTrackerAttr(dir, name, info) ? 0 : -1;
  return -1;
}

// Finds the value by node kind, name and type. An unknown name, a wrong type and a failed copy all
// end as B_ENTRY_NOT_FOUND, and *len is set only on success.
status_t REMFOLD::ReadAttr(Node* node, const char* name, int type, void* buf, ulong capacity,
                           ulong* len, off_t pos) {
  size_t length = 0;
  bool found = false;
  if (auto* file = dynamic_cast<FTPFile*>(node)) {
    if (strcmp(name, kTypeAttr) == 0 && uint32(type) == kMimeStringType) {
      fLock->Lock();
      const char* mime = file->fMimeType;
      fLock->Unlock();
      found = mime != nullptr && Copy(mime, strlen(mime) + 1, buf, capacity, &length, pos);
    } else if (strcmp(name, kRefreshAttr) == 0 && uint32(type) == kInt32Type) {
      fLock->Lock();
      int32 const value = file->fRefreshValue ? 1 : 0;
      fLock->Unlock();
      found = Copy(&value, sizeof value, buf, capacity, &length, pos);
    } else if (strcmp(name, kLargeIconAttr) == 0 || strcmp(name, kMiniIconAttr) == 0) {
      found = CreateIcon(file, buf, capacity, &length, pos, strcmp(name, kLargeIconAttr) == 0);
    } else if (strcmp(name, kLocalAttr) == 0 && uint32(type) == kStringType && pos == 0) {
      std::string path;
      // The path is filled in by WholeLocalCopy, so it may be copied out only after that call
      // succeeded.
      found = fManager.WholeLocalCopy(file, &path) &&
              Copy(path.c_str(), path.size() + 1, buf, capacity, &length, 0);
    }
  } else if (auto* dir = dynamic_cast<FTPDirectory*>(node)) {
    if (strcmp(name, kTypeAttr) == 0 && uint32(type) == kMimeStringType) {
      found = Copy(kDirectoryType, sizeof kDirectoryType, buf, capacity, &length, pos);
    } else if (strcmp(name, kHomeAttr) == 0 && uint32(type) == kStringType && pos == 0) {
      // Tested before the icons of the root and of partitions, so the Tracker's attributes work on
      // those folders too.
      found = Copy(fHome.c_str(), fHome.size() + 1, buf, capacity, &length, 0);
    } else if (IsTracker(name)) {
      found = ReadTrackerAttr(dir, name, type, buf, capacity, &length, pos);
    } else if (dir->fID == 0 || dir->fPartition) {
      int const overlay = dir->fID == 0 ? kVolume : kAmiga;
      if (strcmp(name, kLargeIconAttr) == 0)
        found = Copy(kLargeIcons(overlay), 1024, buf, capacity, &length, pos);
      else if (strcmp(name, kMiniIconAttr) == 0)
        found = Copy(kSmallIcons(overlay), 256, buf, capacity, &length, pos);
    }
  }
  if (!found) return B_ENTRY_NOT_FOUND;
  *len = ulong(length);
  return 0;
}

// Every path returns 0: a name, type or value that isn't taken is dropped without an error, and
// *len is left as it came.
status_t REMFOLD::WriteAttr(Node* node, const char* name, int type, const void* buf, ulong* len,
                            off_t pos) {
  auto* dir = dynamic_cast<FTPDirectory*>(node);
  auto* file = dynamic_cast<FTPFile*>(node);
  if (dir != nullptr && IsTracker(name)) {
    size_t length = *len;
    WriteTrackerAttr(dir, name, type, buf, &length, pos);
    return 0;
  }
  if (uint32(type) == kInt32Type && *len == 4 && pos == 0) {
    // Copied out because buf need not be aligned for an int32.
    int32 value = 0;
    memcpy(&value, buf, 4);
    // A file is refreshed whatever the value, 0 included, and remembers only whether it was zero:
    // 7 reads back as 1. A folder is refreshed only for a value other than 0 and remembers
    // nothing.
    if (strcmp(name, kRefreshAttr) == 0 && file != nullptr) {
      fLock->Lock();
      file->fRefreshValue = value != 0;
      fLock->Unlock();
      fManager.Refresh(file);
    } else if (strcmp(name, kRefreshAttr) == 0 && dir != nullptr && value != 0) {
      fManager.Refresh(dir);
    }
    return 0;
  }
  // The last byte must be the terminating zero, since the value is used as a C string below:
  // "audio/x-wav" passes with length 12, not with 11. Testing *len > 0 first keeps the index from
  // wrapping around.
  if (file != nullptr && strcmp(name, kTypeAttr) == 0 && uint32(type) == kMimeStringType &&
      pos == 0 && *len > 0 && static_cast<const char*>(buf)[*len - 1] == '\0') {
    // Null leaves the file's type as it was. Otherwise the pointer itself is stored in the file,
    // not a copy, so the string must outlive it.
    const char* shared = Global::Instance()->GetUniqueType(static_cast<const char*>(buf));
    if (shared == nullptr) return 0;
    fLock->Lock();
    // Compared before the old type is overwritten. The listener is told only of a real change, and
    // after the lock is released, so its code doesn't run under fLock.
    bool const changed = file->fMimeType == nullptr || strcmp(file->fMimeType, shared) != 0;
    file->fMimeType = shared;
    fLock->Unlock();
    if (changed) file->NotifyListener();
  }
  return 0;
}

// Only the Tracker's attributes of a folder can be removed; any other name, or one not stored,
// gives -1.
status_t REMFOLD::RemoveAttr(Node* node, const char* name) {
  auto* dir = dynamic_cast<FTPDirectory*>(node);
  if (dir != nullptr && IsTracker(name) && RemoveTrackerAttr(dir, name)) return 0;
  return -1;
}
