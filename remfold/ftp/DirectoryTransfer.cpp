// The client's own data transfers: a local file copied to or from a data connection.
#include "remfold/ftp/DirectoryTransfer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

// A null pointer sorts like an empty name.
int CompareEntryName(const std::string* a, const std::string* b) {
  return strcmp(a != nullptr ? a->c_str() : "", b != nullptr ? b->c_str() : "");
}

int NameList::EntryNameReceived(const char* name) {
  std::string copy = name != nullptr ? name : "";
  // The upper bound puts a name behind its equals and keeps the list sorted after each insertion,
  // so no separate sort is needed before FindName walks it.
  auto at = std::upper_bound(
      fNames.begin(), fNames.end(), copy,
      [](const std::string& a, const std::string& b) { return CompareEntryName(&a, &b) < 0; });
  fNames.insert(at, std::move(copy));
  return 0;
}

// ---- FileTransferThread ------------------------------------------------------

void FileTransferThread::Begin() {
  fFile.SetTo(fPath.c_str(),
              fDirection == kSend ? uint32(B_READ_ONLY) : uint32(B_WRITE_ONLY | B_CREATE_FILE));
}

ssize_t FileTransferThread::Write(const void* data, size_t size) {
  // Begin returns nothing, so a failed open first shows here, as -1.
  if (fFile.InitCheck() != B_OK) return -1;
  return fFile.Write(data, size);
}

ssize_t FileTransferThread::Read(void* buffer, size_t size) {
  if (fFile.InitCheck() != B_OK) return -1;
  return fFile.Read(buffer, size);
}

// ---- DirectoryTransferThread -------------------------------------------------

DirectoryTransferThread::DirectoryTransferThread(DirectoryListener* listener)
    : fListener(listener), fDetailed(dynamic_cast<DirectoryEntryListener*>(listener) != nullptr) {
  time_t const now = time(nullptr);
  tm local = {};
  localtime_r(&now, &local);
  fCurrentYear = local.tm_year;
}

// A short count tells the caller that a line stopped the listing. The line feed that set off the
// parsing is not counted: if the first line is 5 bytes with its line feed and fails, the result is
// 4.
ssize_t DirectoryTransferThread::Write(const void* data, size_t size) {
  auto const* bytes = static_cast<const char*>(data);
  for (size_t i = 0; i < size; ++i) {
    if (Put(bytes[i]) != 0) return ssize_t(i);
  }
  return ssize_t(size);
}

// A line may arrive split over several Write calls; fLine keeps the pieces until the line feed. It
// is emptied whatever ParseLine returns, so the next line starts fresh.
int DirectoryTransferThread::Put(char c) {
  fLine.push_back(c);
  if (c != '\n') return 0;
  int const result = ParseLine();
  fLine.clear();
  return result;
}

// Reads ten characters, a length ParseLine checks beforehand. "drwxr-xr-x" gives 0x4000 with octal
// 755, or 0x41ED. An unknown type letter gives 0, which IsSupportedFileType turns down.
uint32 DirectoryTransferThread::Mode(const char* text, HostType hostType) {
  uint32 mode = 0;
  switch (text[0]) {
    case 'd': mode = 0x4000; break;
    case 'l': mode = 0xA000; break;
    case '-': mode = 0x8000; break;
    case 'c': mode = 0x2000; break;
    case 'b': mode = 0x6000; break;
    case 'f': mode = 0x1000; break;
    default: return 0;
  }
  mode |= uint32(Permissions(text + 1) << 6 | Permissions(text + 4) << 3 | Permissions(text + 7));
  // Only regular files lose their execute bits; directories keep theirs.
  if (hostType == kAmigaHost && mode >> 12 == 0x8) mode &= ~uint32(0111);
  return mode;
}

int DirectoryTransferThread::Permissions(const char* text) {
  return (text[0] == 'r' ? 4 : 0) | (text[1] == 'w' ? 2 : 0) | (text[2] == 'x' ? 1 : 0);
}

// The match is exact, including case; an unknown month counts as January.
int DirectoryTransferThread::Month(const char* text) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i)
    if (strcmp(text, kMonths[i]) == 0) return i;
  return 0;
}

bool DirectoryTransferThread::IsSupportedFileType(unsigned int mode) {
  unsigned const type = mode & 0xF000;
  return type == 0x4000 || type == 0x8000 || type == 0xA000;
}

// Drops one character at most. ParseLine takes off the line feed before the carriage return, since
// the latter is last only once the former is gone.
void DirectoryTransferThread::RemoveFromEnd(char* text, long& length, char c) {
  if (length > 0 && text[length - 1] == c) {
    text[length - 1] = '\0';
    --length;
  }
}

// Tries every listed name at one offset of fNameText. For a link it cuts the text in place: with
// "cur" listed, "cur -> v2" becomes the name "cur" and, 4 characters past its end, the target
// "v2". Both pointers lead into ParseLine's buffer and last no longer than it.
bool DirectoryTransferThread::FindName(long offset, char*& name, char*& linkTarget, bool isLink) {
  char* const at = fNameText + offset;
  for (const std::string& listed : fNameList->Names()) {
    // An empty line of the name listing names nothing.
    if (listed.empty()) continue;
    size_t const length = listed.size();
    if (strncmp(at, listed.c_str(), length) != 0) continue;
    if (!isLink) {
      // The listed name must fill the rest of the line, or "a" would also match an entry called "a
      // b".
      if (at[length] != '\0') continue;
      name = at;
      linkTarget = nullptr;
      return true;
    }
    if (strncmp(at + length, " -> ", 4) != 0) continue;
    at[length] = '\0';
    name = at;
    linkTarget = at + length + 4;
    return true;
  }
  return false;
}

bool DirectoryTransferThread::FindName(char*& name, char*& linkTarget, bool isLink, bool notFound) {
  if (fNameList == nullptr || fNameList->IsEmpty()) {
    // Without a name listing the whole rest of the line is the name. Links are turned down, as
    // nothing tells where name and target part.
    name = fNameText;
    linkTarget = nullptr;
    return !isLink;
  }
  long const length = long(strlen(fNameText));
  long const column = fNameColumn;
  // The column where an earlier name began goes first. With both "a" and " a" listed, a line
  // padded with blanks fits either, and only the column tells them apart.
  if (column >= 0 && column < length && FindName(column, name, linkTarget, isLink)) return true;
  // Otherwise the search moves right over leading blanks and ends after trying the first other
  // character. For "  a.txt" it succeeds at offset 2, which becomes the column for the following
  // lines.
  for (long k = 0; k < length; ++k) {
    if (k != column && FindName(k, name, linkTarget, isLink)) {
      fNameColumn = int32(k);
      return true;
    }
    if (fNameText[k] != ' ') break;
  }
  // ParseLine passes true in notFound for directories, so one missing from the name listing is
  // still reported, under the whole text.
  name = fNameText;
  linkTarget = nullptr;
  return notFound;
}

// Returns 0 for a line it skips, -1 for one that is cut short, and otherwise the listener's
// answer; anything but 0 ends the listing through Put and Write. It works on a copy because fields
// and names are cut by writing zeros into it.
int DirectoryTransferThread::ParseLine() {
  std::string& line = fLine;
  size_t const received = line.size();
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  long length = long(received);
  RemoveFromEnd(buffer.data(), length, '\n');
  RemoveFromEnd(buffer.data(), length, '\r');
  char* const text = buffer.data();

  if (!fDetailed) {
    return static_cast<DirectoryEntryNameListener*>(fListener)->EntryNameReceived(text);
  }

  // Fields are separated by runs of blanks; each is searched from just
  // after the end of the one before, within the line.
  size_t position = 0;
  auto field = [&]() -> char* {
    while (position < size_t(length) && text[position] == ' ') ++position;
    if (position >= size_t(length) || position >= received) return nullptr;
    char* const start = text + position;
    while (position < size_t(length) && text[position] != ' ') ++position;
    // The blank after the field becomes its terminator and is stepped over, so after the last
    // field of a line position can be one past length.
    text[position] = '\0';
    ++position;
    return start;
  };

  char* permissions = field();
  if (permissions == nullptr) return -1;
  // Skips the summary line and any other line whose first field is not exactly ten characters.
  if (strcmp(permissions, "total") == 0 || strlen(permissions) != 10) return 0;
  DirectoryEntry entry;
  entry.mode = Mode(permissions);
  // Passes over the link count, owner and group; uid and gid keep their 0.
  for (int i = 0; i < 3; ++i)
    if (field() == nullptr) return -1;
  char* size = field();
  if (size == nullptr) return -1;
  // A device shows two numbers such as "8, 1" in place of a size. Taking the second keeps the date
  // fields in step.
  if (strchr(size, ',') != nullptr && (size = field()) == nullptr) return -1;
  long long const value = strtoll(size, nullptr, 10);
  // Sizes are held to the 32-bit range: 5000000000 becomes 2147483647.
  entry.size = int64(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
  char* month = field();
  char* day = month != nullptr ? field() : nullptr;
  char* yearOrTime = day != nullptr ? field() : nullptr;
  if (yearOrTime == nullptr) return -1;
  tm date = {};
  date.tm_mon = Month(month);
  date.tm_mday = atoi(day);
  // "Mar 5 14:30" has no year and takes fCurrentYear; "Mar 5 1999" gives year 99 and midnight.
  if (strchr(yearOrTime, ':') != nullptr) {
    sscanf(yearOrTime, "%d:%d", &date.tm_hour, &date.tm_min);
    date.tm_year = fCurrentYear;
  } else {
    date.tm_year = atoi(yearOrTime) - 1900;
  }
  // Makes mktime read the date as local standard time, in summer too.
  date.tm_isdst = 0;
  entry.modificationTime = mktime(&date);

  // The name begins after the one blank that follows the date.
  fNameText = position <= size_t(length) ? text + position : text + length;
  bool const isLink = (entry.mode & 0xF000) == 0xA000;
  bool const isDirectory = (entry.mode & 0xF000) == 0x4000;
  char* name = nullptr;
  char* linkTarget = nullptr;
  bool const found = FindName(name, linkTarget, isLink, isDirectory);
  // The buffer ends with this call, so the member must not keep pointing into it; name and
  // linkTarget stay usable until the return.
  fNameText = nullptr;
  if (!found) return 0;
  if (name[0] == '\0') return -1;
  // Devices and pipes get this far and are dropped without stopping the listing.
  if (!IsSupportedFileType(entry.mode)) return 0;

  std::string localName;
  std::string localTarget;
  Decode(fEncoding, name, &localName);
  if (linkTarget != nullptr) Decode(fEncoding, linkTarget, &localTarget);
  // The target is passed as null, not as an empty string, when the entry is no link.
  return static_cast<DirectoryEntryListener*>(fListener)->EntryReceived(
      &entry, localName.c_str(), linkTarget != nullptr ? localTarget.c_str() : nullptr);
}
