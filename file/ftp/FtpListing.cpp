// Directory listings over a data connection, the MLST fact line and MDTM
// time parsers, the long-listing and MLSD parsers and the file-information
// list with its sort orders.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "file/ftp/FtpLibrary.h"
#include "file/ftp/FtpPrivate.h"
#include "platform/support/FoldedText.h"

extern "C" {

// Fetches a directory listing over the data connection as text lines and turns such lines into a
// doubly linked list of file entries. Fetching and parsing are separate steps: when *tryMLSD is
// still set after the fetch the lines are machine facts for UnMlsD, while long listings go to
// UnLslR. Both parsers reset the list they are given, work out each entry in local buffers and
// pass it to AddFileInfo, which stores its own copies. Sorting moves the same entries through a
// temporary vector and then rebuilds the links. Times are read as UTC, and -1 marks an unknown
// size, time or mode.
int FTPListToMemory2(FtpConnectionRecord* c, char const* pattern, TextLineList* lines,
                     char const* lsFlags, int keepBlankLines, int* tryMLSD) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (lines == nullptr || pattern == nullptr || lsFlags == nullptr)
    return ftp::Fail(c, kErrBadParameter);
  InitLineList(lines);

  char const* command = "NLST";
  char flags[128] = "";
  // tryMLSD works in both directions: the caller sets it to allow the machine listing, and it is
  // cleared below when NLST or LIST is used instead, so that the caller knows the format of the
  // lines.
  if (tryMLSD != nullptr && *tryMLSD != 0 && c->canMlsd == 1) {
    command = lsFlags[0] == '-' && std::strchr(lsFlags, 'd') != nullptr && c->canMlst == 1 ? "MLST"
                                                                                           : "MLSD";
    FTPRequestMlsOptions(c);
  } else {
    if (tryMLSD != nullptr) *tryMLSD = 0;
    if (lsFlags[0] == '-') {
      // The letter l selects LIST and is not sent on; the other letters go to the server. "-lR"
      // becomes "LIST -R", "-a" becomes "NLST -a".
      if (std::strchr(lsFlags, 'l') != nullptr) command = "LIST";
      size_t at = 0;
      flags[at++] = '-';
      for (char const* f = lsFlags; *f != '\0' && at < sizeof flags - 2; ++f)
        if (*f != '-' && *f != 'l' && !std::isspace(static_cast<unsigned char>(*f)))
          flags[at++] = *f;
      flags[at] = '\0';
      // With "-l" alone only the dash is left, and it is dropped so that the command carries no
      // empty option.
      if (at == 1) flags[0] = '\0';
    } else {
      Strncpy(flags, lsFlags, sizeof flags);
    }
  }
  rc = FTPStartDataCmd(c, kNetReading, kTypeAscii, 0, "%s%s%s%s%s", command,
                       flags[0] != '\0' ? " " : "", flags, pattern[0] != '\0' ? " " : "", pattern);
  if (rc < 0) return ftp::Fail(c, rc == kErrGeneric ? kErrLISTFailed : rc);

  SocketLineReader reader;
  char readerBuffer[768];
  // The data command is already running here, so a failure has to end it before returning.
  if (InitSReadlineInfo(&reader, c->dataConnSocket, readerBuffer, sizeof readerBuffer,
                        static_cast<int>(c->transferTimeout), 1) < 0) {
    FTPEndDataCmd(c, 1);
    return ftp::Fail(c, kErrLISTFailed);
  }
  int result = kNoErr;
  char line[512];
  for (;;) {
    int n = SReadline(&reader, line, sizeof line);
    // A timeout is handled apart from other read errors: the reader is disposed of, the transfer
    // aborted and the lines read so far thrown away, so the caller gets no partial listing.
    if (n == -2) {
      FTPLogError(c, 0, "Could not directory listing data -- timed out.\n");
      DisposeSReadlineInfo(&reader);
      // The listing is abandoned; the abort keeps the control connection
      // in step with the server.
      FTPAbortDataTransfer(c);
      FTPEndDataCmd(c, 0);
      DisposeLineListContents(lines);
      return ftp::Fail(c, kErrDataTimedOut);
    }
    if (n < 0) {
      FTPLogError(c, 1, "Could not read directory listing data");
      result = kErrLISTFailed;
      break;
    }
    if (n == 0) break;
    if (line[n - 1] == '\n') line[--n] = '\0';
    if (!keepBlankLines && n <= 1) continue;
    if (line[0] == '.') {
      char const* after = line[1] == '.' ? line + 2 : line + 1;
      if (*after == '\0' || (std::iscntrl(static_cast<unsigned char>(*after)) &&
                             !std::isspace(static_cast<unsigned char>(*after))))
        continue;
    }
    if (AddLine(lines, line) == nullptr) {
      result = kErrMallocFailed;
      break;
    }
  }
  DisposeSReadlineInfo(&reader);
  // The data command is ended after a read or memory error too. Its own failure counts only when
  // nothing went wrong earlier, so the first error is the one reported.
  if (FTPEndDataCmd(c, 1) < 0 && result == kNoErr) result = kErrLISTFailed;
  if (result < 0) {
    DisposeLineListContents(lines);
    return ftp::Fail(c, result);
  }
  return kNoErr;
}

int FTPListToMemory(FtpConnectionRecord* c, char const* pattern, TextLineList* lines,
                    char const* lsFlags) {
  return FTPListToMemory2(c, pattern, lines, lsFlags, 1, nullptr);
}

namespace {

// A date and time of UTC (month 1 to 12) in seconds since 1970, whatever the
// local zone.
time_t UtcTime(int year, int month, int day, int hour, int minute, int second = 0) {
  tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return timegm(&t);
}

}  // namespace

// Takes YYYYMMDDHHMMSS and returns seconds since 1970, or -1 when fewer than six numbers are found
// or a field is out of range. Text after the seconds, such as a fraction, is ignored.
time_t UnMDTMDate(char const* text) {
  if (text == nullptr) return -1;
  char fixed[64];
  if (std::strncmp(text, "1910", 4) == 0) {
    // "19" followed by (year - 1900): the year-2000 bug of some servers.
    std::snprintf(fixed, sizeof fixed, "20%.2s%.58s", text + 3,
                  std::strlen(text) > 5 ? text + 5 : "");
    text = fixed;
  }
  int year, month, day, hour, minute, second;
  if (std::sscanf(text, "%04d%02d%02d%02d%02d%02d", &year, &month, &day, &hour, &minute, &second) !=
      6)
    return -1;
  // Seconds may reach 61 to let leap seconds through; timegm carries them into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 61)
    return -1;
  // The text is UTC.
  return UtcTime(year, month, day, hour, minute, second);
}

// The year counts from 1900, as in tm_year, while the month runs from 1 to 12. The result is in
// seconds, positive east of Greenwich. It is 0 when a conversion fails, which cannot be told from
// a zone that is on UTC.
int GetUTCOffset2(int year, int month, int day, int hour, int minute) {
  tm local = {};
  local.tm_year = year;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  time_t const t1 = mktime(&local);
  if (t1 == static_cast<time_t>(-1)) return 0;
  tm utc;
  if (gmtime_r(&t1, &utc) == nullptr) return 0;
  // The UTC fields are deliberately read back as local time, so the second result is off by the
  // zone offset. At UTC+2, local 12:00 is 10:00 UTC; reading 10:00 as local gives 08:00 UTC, and
  // the difference is 7200.
  utc.tm_isdst = -1;
  time_t const t2 = mktime(&utc);
  if (t2 == static_cast<time_t>(-1)) return 0;
  return static_cast<int>(t1 - t2);
}

// The offset is that of noon on this day in the year 2000, so summer time follows the rules the
// zone had in that year.
int GetUTCOffset(int month, int day) { return GetUTCOffset2(100, month, day, 12, 0); }

namespace {

// `when` (0: now) broken down by `convert`; zeroed, and null, when it cannot be.
tm* BrokenDown(time_t when, tm* result, tm* (*convert)(time_t const*, tm*)) {
  if (result == nullptr) return nullptr;
  // Since 0 stands for the current time, the moment 1 January 1970 00:00 UTC itself cannot be
  // converted through Gmtime or Localtime.
  if (when == 0) when = time(nullptr);
  if (convert(&when, result) == nullptr) {
    std::memset(result, 0, sizeof *result);
    return nullptr;
  }
  return result;
}

}  // namespace

tm* Gmtime(time_t when, tm* result) { return BrokenDown(when, result, gmtime_r); }

tm* Localtime(time_t when, tm* result) { return BrokenDown(when, result, localtime_r); }

// Splits a line such as "type=file;size=1024;modify=20240229120000; notes.txt" into its facts and
// the name after the space. Returns 0 on success, -1 for a malformed line and -2 for an entry that
// is the listed folder or its parent; callers must keep the two apart. After a failure the item
// may be partly filled. Facts with unknown names are skipped.
int UnMlsT(FtpConnectionRecord*, char const* factLine, MlstFactSet* item) {
  if (factLine == nullptr || item == nullptr) return -1;
  std::memset(item, 0, sizeof *item);
  item->typeFact = '-';
  item->sizeFact = -1;
  item->modifyFact = -1;
  item->mode = -1;
  if (std::strlen(factLine) >= 1024) return -1;
  char const* p = factLine;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  for (;;) {
    char const* equals = p;
    while (*equals != '=' && *equals != ' ' && *equals != '\0') ++equals;
    if (*equals != '=') return -1;
    char name[64];
    size_t const nameLength = static_cast<size_t>(equals - p);
    Strncpy(name, p, std::min(sizeof name, nameLength + 1));
    char const* value = equals + 1;
    char const* end = value;
    while (*end != ';' && *end != ' ' && *end != '\0') ++end;
    if (*end == '\0') return -1;
    // The facts end at the first space, either directly after a value or after its semicolon.
    // Everything behind that one space is the name, so later spaces, semicolons and equals signs
    // belong to it.
    bool last = *end == ' ' || end[1] == ' ';
    char text[512];
    Strncpy(text, value, std::min(sizeof text, static_cast<size_t>(end - value) + 1));
    char const* fact = name;
    if (platform::CompareFolded(fact, "OS.", 3) == 0) fact += 3;
    if (platform::CompareFolded(fact, "type") == 0) {
      if (platform::CompareFolded(text, "file") == 0)
        item->typeFact = '-';
      else if (platform::CompareFolded(text, "dir") == 0)
        item->typeFact = 'd';
      else if (platform::CompareFolded(text, "cdir") == 0 ||
               platform::CompareFolded(text, "pdir") == 0)
        return -2;
      else
        return -1;
    } else if (platform::CompareFolded(fact, "UNIX.mode") == 0) {
      long mode = text[0] == '0' ? std::strtol(text, nullptr, 8) : std::strtol(text, nullptr, 0);
      // Only the nine permission bits are kept: "0100644" ends up as 0644, without the file type
      // bits.
      item->mode = static_cast<int>(mode & 0777);
    } else if (platform::CompareFolded(fact, "perm") == 0) {
      Strncpy(item->permFact, text, sizeof item->permFact);
    } else if (platform::CompareFolded(fact, "size") == 0) {
      item->sizeFact = std::strtoll(text, nullptr, 10);
    } else if (platform::CompareFolded(fact, "modify") == 0) {
      // A time that cannot be read gives -1, the same value as a missing fact, and does not spoil
      // the rest of the line.
      item->modifyFact = UnMDTMDate(text);
    } else if (platform::CompareFolded(fact, "UNIX.owner") == 0) {
      Strncpy(item->owner, text, sizeof item->owner);
    } else if (platform::CompareFolded(fact, "UNIX.group") == 0) {
      Strncpy(item->group, text, sizeof item->group);
    } else if (platform::CompareFolded(fact, "UNIX.uid") == 0) {
      item->uid = std::atoi(text);
    } else if (platform::CompareFolded(fact, "UNIX.gid") == 0) {
      item->gid = std::atoi(text);
    }
    if (last) {
      p = *end == ' ' ? end + 1 : end + 2;
      break;
    }
    p = end + 1;
  }
  // An overlong name is refused and not cut, because a shortened name would stand for a different
  // file.
  if (std::strlen(p) >= sizeof item->name) return -1;
  Strncpy(item->name, p, sizeof item->name);
  return 0;
}

// Months count from 0, as tm_mon expects. Three letters are compared without regard to case, so
// "Mar" and "MARCH" both give 2; a null or unknown name gives -1.
int LsMonthNameToNum(char const* name) {
  static char const* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
  if (name == nullptr) return -1;
  for (int i = 0; i < 12; ++i)
    if (platform::CompareFolded(name, months[i], 3) == 0) return i;
  return -1;
}

// ---- the file-information list -----------------------------------------------

void InitFileInfoList(RemoteFileList* list) {
  if (list != nullptr) std::memset(list, 0, sizeof *list);
}

void InitFileInfo(RemoteFileEntry* entry) {
  if (entry == nullptr) return;
  std::memset(entry, 0, sizeof *entry);
  entry->type = '-';
  entry->size = -1;
  entry->modifyTime = -1;
  entry->mode = -1;
}

namespace {
// Releases the five strings and the entry itself but leaves the links of its neighbours alone, so
// the caller has to unlink it first or drop the whole list.
void FreeEntry(RemoteFileEntry* e) {
  StrFree(&e->relativeName);
  StrFree(&e->remotePath);
  StrFree(&e->linkTarget);
  StrFree(&e->localPath);
  StrFree(&e->listingPrefix);
  std::free(e);
}

// A null source is a success that leaves a null copy; false is returned only when memory runs out.
bool CopyText(char** dst, char const* src) {
  *dst = nullptr;
  if (src == nullptr) return true;
  *dst = StrDup(src);
  return *dst != nullptr;
}
}  // namespace

// The new entry owns copies of all five strings, and the caller keeps its own. This lets the
// parsers pass pointers into local buffers. The links and the name length in the caller's entry
// are ignored and set afresh.
RemoteFileEntry* AddFileInfo(RemoteFileList* list, RemoteFileEntry const* entry) {
  if (list == nullptr || entry == nullptr) return nullptr;
  RemoteFileEntry* e = static_cast<RemoteFileEntry*>(std::calloc(1, sizeof(RemoteFileEntry)));
  if (e == nullptr) return nullptr;
  *e = *entry;
  if (!CopyText(&e->relativeName, entry->relativeName) ||
      !CopyText(&e->remotePath, entry->remotePath) ||
      !CopyText(&e->linkTarget, entry->linkTarget) || !CopyText(&e->localPath, entry->localPath) ||
      !CopyText(&e->listingPrefix, entry->listingPrefix)) {
    FreeEntry(e);
    return nullptr;
  }
  e->relativeNameLength = e->relativeName != nullptr ? std::strlen(e->relativeName) : 0;
  e->prev = list->last;
  e->next = nullptr;
  if (list->last != nullptr)
    list->last->next = e;
  else
    list->first = e;
  list->last = e;
  list->entryCount++;
  // The two longest lengths only grow. RemoveFileInfo does not lower them, so after a removal they
  // are upper bounds and not exact values.
  list->longestNameLength = std::max(list->longestNameLength, e->relativeNameLength);
  if (e->listingPrefix != nullptr)
    list->longestPrefixLength = std::max(list->longestPrefixLength, std::strlen(e->listingPrefix));
  return e;
}

// Returns the entry that followed the removed one, so a loop can delete while it walks. The entry
// must belong to this list, since the ends and the count are adjusted without a check.
RemoteFileEntry* RemoveFileInfo(RemoteFileList* list, RemoteFileEntry* entry) {
  if (list == nullptr || entry == nullptr) return nullptr;
  RemoteFileEntry* const next = entry->next;
  if (entry->prev != nullptr)
    entry->prev->next = next;
  else
    list->first = next;
  if (next != nullptr)
    next->prev = entry->prev;
  else
    list->last = entry->prev;
  FreeEntry(entry);
  list->entryCount--;
  return next;
}

// The list is zeroed at the end, so it can be filled again and a second call finds nothing to
// free. The sort marks are cleared as well.
void DisposeFileInfoListContents(RemoteFileList* list) {
  if (list == nullptr) return;
  for (RemoteFileEntry* e = list->first; e != nullptr;) {
    RemoteFileEntry* const next = e->next;
    FreeEntry(e);
    e = next;
  }
  std::free(list->entryVector);
  InitFileInfoList(list);
}

// The two lists must be different ones: each append would otherwise put a new entry in front of
// the walk, which would never reach the end. After a failure the entries already copied stay in
// dst.
int ConcatFileInfoList(RemoteFileList* dst, RemoteFileList const* src) {
  if (dst == nullptr || src == nullptr) return -1;
  for (RemoteFileEntry const* e = src->first; e != nullptr; e = e->next)
    if (AddFileInfo(dst, e) == nullptr) return -1;
  return 0;
}

// The path serves as both the relative and the remote name. The casts only satisfy the field
// types, since AddFileInfo copies the text.
int ConcatFileToFileInfoList(RemoteFileList* dst, char const* remotePath) {
  if (dst == nullptr || remotePath == nullptr) return -1;
  RemoteFileEntry e;
  InitFileInfo(&e);
  e.relativeName = const_cast<char*>(remotePath);
  e.remotePath = const_cast<char*>(remotePath);
  return AddFileInfo(dst, &e) != nullptr ? 0 : -1;
}

int LineToFileInfoList(TextLine const* line, RemoteFileList* list) {
  if (line == nullptr || list == nullptr) return -1;
  return ConcatFileToFileInfoList(list, line->line);
}

int LineListToFileInfoList(TextLineList const* lines, RemoteFileList* list) {
  if (lines == nullptr || list == nullptr) return -1;
  // The list is reset without freeing, so it must hold no entries on the way in or they would
  // leak.
  InitFileInfoList(list);
  for (TextLine const* node = lines->first; node != nullptr; node = node->next)
    if (LineToFileInfoList(node, list) < 0) return -1;
  return 0;
}

// Builds an array of pointers to the entries in list order, with a null pointer after the last.
// The entries stay linked, so when the allocation fails the list is still whole and entryVector is
// null.
void VectorizeFileInfoList(RemoteFileList* list) {
  if (list == nullptr) return;
  std::free(list->entryVector);
  list->entryVector = static_cast<RemoteFileEntry**>(
      std::calloc(static_cast<size_t>(list->entryCount) + 1, sizeof(RemoteFileEntry*)));
  if (list->entryVector == nullptr) return;
  int i = 0;
  for (RemoteFileEntry* e = list->first; e != nullptr; e = e->next) list->entryVector[i++] = e;
}

// Relinks the entries in vector order and frees the vector. The count must still match the vector,
// so no entry may be added or removed between the two calls.
void UnvectorizeFileInfoList(RemoteFileList* list) {
  if (list == nullptr || list->entryVector == nullptr) return;
  RemoteFileEntry* prev = nullptr;
  list->first = nullptr;
  for (int i = 0; i < list->entryCount; ++i) {
    RemoteFileEntry* e = list->entryVector[i];
    e->prev = prev;
    e->next = nullptr;
    if (prev != nullptr)
      prev->next = e;
    else
      list->first = e;
    prev = e;
  }
  list->last = prev;
  std::free(list->entryVector);
  list->entryVector = nullptr;
}

void SortFileInfoList(RemoteFileList* list, int key, int order) {
  if (list == nullptr || list->entryCount < 2) return;
  VectorizeFileInfoList(list);
  if (list->entryVector == nullptr) return;
  RemoteFileEntry** const v = list->entryVector;
  int const n = list->entryCount;
  // A list already sorted by this key in the other order is just reversed. That also turns round
  // entries that compare equal, where a fresh stable sort would keep their sequence.
  if (list->sortKey == key && list->sortOrder != order && list->sortOrder != 0) {
    std::reverse(v, v + n);
  } else {
    auto name = [](RemoteFileEntry const* e) { return e->relativeName ? e->relativeName : ""; };
    auto depth = [&](RemoteFileEntry const* e) {
      int d = 0;
      for (char const* p = name(e); *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') ++d;
      return d;
    };
    std::stable_sort(v, v + n, [&](RemoteFileEntry const* a, RemoteFileEntry const* b) {
      switch (key) {
        case 't':
          // 'a': the newest first.
          return order == 'd' ? a->modifyTime < b->modifyTime : a->modifyTime > b->modifyTime;
        case 's':
          // 'a': the largest first.
          return order == 'd' ? a->size < b->size : a->size > b->size;
        case 'b':
          // Entries with fewer separators come first and equal depths go by name, so "z" is placed
          // before "a/b". Both slash and backslash count as separators.
          if (depth(a) != depth(b)) return depth(a) < depth(b);
          return std::strcmp(name(a), name(b)) < 0;
        default:
          return order == 'd' ? std::strcmp(name(a), name(b)) > 0
                              : std::strcmp(name(a), name(b)) < 0;
      }
    });
  }
  list->sortKey = key;
  list->sortOrder = order;
  UnvectorizeFileInfoList(list);
}

// ---- long listings ------------------------------------------------------------

int UnLslRLine(char* line, char const*, char* name, size_t nameSize, char* linkTarget,
               size_t linkTargetSize, char* prefix, size_t prefixSize, long long* size,
               time_t* modifyTime, time_t now, int thisYear, int* type) {
  if (line == nullptr || name == nullptr || nameSize == 0) return -1;
  switch (line[0]) {
    case 'b':
    case 'c':
    case 's': return -1;  // devices and sockets are no files to move
    case 'd': *type = 'd'; break;
    case 'l': *type = 'l'; break;
    case '-':
    case 'p': *type = '-'; break;
    default: return -1;
  }
  // The words with their places in the line.
  std::vector<std::pair<char*, char*>> words;
  for (char* p = line; *p != '\0';) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') break;
    char* start = p;
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
    words.emplace_back(start, p);
    // The words serve only to find the date; the name is taken from the line itself, so a name of
    // many words is not cut by this stop.
    if (words.size() > 12) break;
  }
  auto word = [&](size_t i) {
    return std::string_view(words[i].first, static_cast<size_t>(words[i].second - words[i].first));
  };
  auto allDigits = [](std::string_view w) {
    return !w.empty() &&
           std::all_of(w.begin(), w.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  };
  for (size_t i = 1; i + 2 < words.size(); ++i) {
    std::string_view const month = word(i);
    // Both neighbours of the month must be numbers, so an owner called "jan" in "1 jan users 512
    // Mar 5" is passed over: "users" is no day.
    if (month.size() != 3 || !allDigits(word(i - 1))) continue;
    char monthText[4] = {month[0], month[1], month[2], '\0'};
    int const m = LsMonthNameToNum(monthText);
    if (m < 0 || !allDigits(word(i + 1))) continue;
    int const day = std::atoi(std::string(word(i + 1)).c_str());
    if (day < 1 || day > 31) continue;
    std::string const yearOrTime(word(i + 2));
    int year = -1, hour = 0, minute = 0;
    if (yearOrTime.find(':') != std::string::npos) {
      if (std::sscanf(yearOrTime.c_str(), "%d:%d", &hour, &minute) != 2) continue;
    } else if (allDigits(yearOrTime)) {
      year = std::atoi(yearOrTime.c_str());
    } else {
      continue;
    }
    if (words[i + 2].second[0] == '\0') return -1;  // no name after the date
    // Just one separator is skipped, so a name that begins with spaces keeps them.
    char* rest = words[i + 2].second + 1;
    if (*rest == '\0') return -1;
    *size = std::strtoll(words[i - 1].first, nullptr, 10);
    tm t = {};
    t.tm_mon = m;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    if (year >= 0) {
      t.tm_year = year - 1900;
      *modifyTime = timegm(&t);
    } else {
      // Without a year: the year that puts the date within 181 days of now.
      t.tm_year = thisYear - 1900;
      // The current year is tried first. On 10 January 2024 "Dec 20 09:00" would lie 345 days
      // ahead, so it becomes 20 December 2023; at the end of December an entry of early January
      // moves to the next year in the same way.
      time_t when = timegm(&t);
      if (when > now + 15638400) {
        t.tm_year -= 1;
        when = timegm(&t);
      } else if (when < now - 15638400) {
        t.tm_year += 1;
        when = timegm(&t);
      }
      *modifyTime = when;
    }
    if (linkTarget != nullptr && linkTargetSize > 0) linkTarget[0] = '\0';
    if (*type == 'l') {
      // The text is split at the first arrow, and only for links: "lib -> usr/lib" gives the name
      // "lib" and the target "usr/lib". Other files may have an arrow in their name.
      char* arrow = std::strstr(rest, " -> ");
      if (arrow != nullptr) {
        *arrow = '\0';
        if (linkTarget != nullptr) Strncpy(linkTarget, arrow + 4, linkTargetSize);
      }
    }
    Strncpy(name, rest, nameSize);
    if (prefix != nullptr && prefixSize > 0) {
      size_t const n = static_cast<size_t>(words[i - 1].first - line);
      Strncpy(prefix, line, std::min(prefixSize, n + 1));
      for (size_t k = std::strlen(prefix); k > 0 && prefix[k - 1] == ' ';) prefix[--k] = '\0';
    }
    return 0;
  }
  return -1;
}

// Reads lines such as "03-15-99  02:30PM  <DIR>  docs", with the month first. Size, time and type
// must not be null. The line is left unchanged, which lets UnLslR try this parser after the other
// one has refused the line.
int UnDosLine(char* line, char* name, size_t nameSize, long long* size, time_t* modifyTime,
              int* type) {
  if (line == nullptr || name == nullptr || nameSize == 0) return -1;
  int month, day, year, hour, minute, used = 0;
  char sep1, sep2, half[3] = "";
  // Eight conversions are expected because %n is not counted. The letter set stops before the M of
  // "PM", which is skipped separately below.
  if (std::sscanf(line, "%2d%c%2d%c%4d %2d:%2d%2[AaPp]%n", &month, &sep1, &day, &sep2, &year, &hour,
                  &minute, half, &used) != 8 ||
      !std::ispunct(static_cast<unsigned char>(sep1)) ||
      !std::ispunct(static_cast<unsigned char>(sep2)) || month < 1 || month > 12 || day < 1 ||
      day > 31 || hour < 1 || hour > 12 || minute > 59)
    return -1;
  // Two-digit years from 0 to 97 become 2000 to 2097, while 98 and 99 become 1998 and 1999.
  if (year < 100) year += year <= 97 ? 2000 : 1900;
  bool const pm = half[0] == 'P' || half[0] == 'p';
  // The remainder turns hour 12 into 0 before the afternoon is added: 12 AM gives 0, 12 PM gives
  // 12 and 2 PM gives 14.
  hour = hour % 12 + (pm ? 12 : 0);
  char* p = line + used;
  if (*p == 'M' || *p == 'm') ++p;
  while (*p == ' ' || *p == '\t') ++p;
  if (p[0] == '<' && p[1] == 'D') {
    *type = 'd';
    *size = -1;
    p += std::min<size_t>(5, std::strlen(p));
  } else if (p[0] == '<' && p[1] == 'J') {
    *type = 'd';
    *size = -1;
    p += std::min<size_t>(10, std::strlen(p));
  } else if (std::isdigit(static_cast<unsigned char>(*p))) {
    *type = '-';
    long long n = 0;
    // Commas that group the digits are dropped, so "1,234,567" is read as 1234567.
    for (; std::isdigit(static_cast<unsigned char>(*p)) || *p == ','; ++p)
      if (*p != ',') n = n * 10 + (*p - '0');
    *size = n;
  } else {
    return -1;
  }
  if (*p != ' ' && *p != '\t') return -1;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '\0') return -1;
  *modifyTime = UtcTime(year, month, day, hour, minute);
  Strncpy(name, p, nameSize);
  return 0;
}

// Returns the number of entries, 0 for an empty folder, or -1 when there were entry lines but none
// could be used. The list is reset without freeing, so it must be empty on entry. The connection
// may be null; absolute names then stay as they are.
int UnLslR(FtpConnectionRecord* c, RemoteFileList* list, TextLineList const* lines,
           int serverKind) {
  if (list == nullptr || lines == nullptr) return -1;
  InitFileInfoList(list);
  char directory[512] = "";
  char cwd[512] = "";
  bool askedCwd = false;
  time_t const now = time(nullptr);
  tm nowTm;
  Gmtime(now, &nowTm);
  int lineCount = 0;
  for (TextLine const* node = lines->first; node != nullptr; node = node->next) {
    char line[1024];
    Strncpy(line, node->line, sizeof line);
    size_t const n = std::strlen(line);
    if (n == 0) continue;
    if (line[n - 1] == ':' && std::strchr(line, ' ') == nullptr) {
      // "dir:" starts the entries of a folder of a recursive listing.
      line[n - 1] = '\0';
      char const* d = line;
      // "./src:" makes the prefix "src/", so a following "a.c" is stored as "src/a.c"; ".:" goes
      // back to the top with an empty prefix.
      if (d[0] == '.' && d[1] == '/') d += 2;
      if (std::strcmp(d, ".") == 0) d = "";
      Strncpy(directory, d, sizeof directory);
      if (directory[0] != '\0') Strncat(directory, "/", sizeof directory);
      continue;
    }
    if (platform::CompareFolded(line, "total ", 6) == 0) continue;
    char name[512], target[512], prefix[128];
    long long size = -1;
    time_t when = -1;
    int type = '-';
    ++lineCount;  // an entry line, taken back below when it is "." or ".."
    if (UnLslRLine(line, directory, name, sizeof name, target, sizeof target, prefix, sizeof prefix,
                   &size, &when, now, nowTm.tm_year + 1900, &type) < 0) {
      // A Microsoft server may list in the DOS style, with "\" between
      // folders; such an entry gets an invented long-listing prefix.
      if (serverKind != kServerTypeMicrosoftFTP ||
          UnDosLine(line, name, sizeof name, &size, &when, &type) < 0)
        continue;
      for (char* q = name; *q != '\0'; ++q)
        if (*q == '\\') *q = '/';
      std::snprintf(prefix, sizeof prefix, "%c---------   1 ftpuser  ftpusers", type);
      target[0] = '\0';
    }
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
      --lineCount;
      continue;
    }
    char path[1024];
    Strncpy(path, directory, sizeof path);
    Strncat(path, name, sizeof path);
    char const* relative = path;
    if (path[0] == '/') {
      // An absolute name: relative to the working directory.
      if (!askedCwd && c != nullptr) {
        askedCwd = true;
        // The server is asked at most once per listing. If it gives no answer, the empty text
        // makes the absolute names stay absolute.
        if (FTPGetCWD(c, cwd, sizeof cwd) != kNoErr) cwd[0] = '\0';
      }
      size_t const cwdLength = std::strlen(cwd);
      // The slash check keeps the match on whole folder names: with "/home/joe" as the working
      // directory, "/home/joe/a" becomes "a" but "/home/joey/a" is left alone.
      if (cwdLength > 0 && std::strncmp(path, cwd, cwdLength) == 0 && path[cwdLength] == '/')
        relative = path + cwdLength + 1;
    }
    // Skipped entries still count in lineCount, so a listing with nothing else in it gives -1 and
    // not 0.
    if (PathContainsIntermediateDotDotSubDir(relative)) continue;
    RemoteFileEntry e;
    InitFileInfo(&e);
    e.relativeName = const_cast<char*>(relative);
    e.linkTarget = type == 'l' && target[0] != '\0' ? target : nullptr;
    e.listingPrefix = prefix;
    e.type = type;
    e.size = size;
    e.modifyTime = when;
    if (AddFileInfo(list, &e) == nullptr) break;
  }
  // Lines that could not be parsed were counted, while "." and ".." were taken back. Unknown text
  // therefore gives -1, and a folder that shows just those two gives 0.
  if (lineCount > 0 && list->entryCount == 0) return -1;
  return list->entryCount;
}

int UnMlsD(FtpConnectionRecord* c, RemoteFileList* list, TextLineList const* lines) {
  if (list == nullptr || lines == nullptr) return -1;
  InitFileInfoList(list);
  // The index is one octal digit of the mode, so 5 selects "r-x".
  static char const* const triplets[8] = {"---", "--x", "-w-", "-wx", "r--", "r-x", "rw-", "rwx"};
  int lineCount = 0;
  for (TextLine const* node = lines->first; node != nullptr; node = node->next) {
    MlstFactSet item;
    int const parsed = UnMlsT(c, node->line, &item);
    if (parsed == -2) continue;  // the folder itself or its parent
    // Malformed lines are counted before they are skipped, so a listing of nothing but such lines
    // ends in -1, whereas one with only the folder and its parent gives 0.
    ++lineCount;
    if (parsed != 0) continue;
    if (PathContainsIntermediateDotDotSubDir(item.name)) continue;
    int mode = item.mode;
    if (mode < 0) {
      // From the "perm" fact: what this login may do, as the owner's bits.
      bool const read = std::strpbrk(item.permFact, "rle") != nullptr;
      bool const write = std::strpbrk(item.permFact, "wacdfmp") != nullptr;
      bool const enter = item.typeFact == 'd' && std::strchr(item.permFact, 'e') != nullptr;
      // A file with perm "adfrw" gets 0600 and is shown as "-rw-------"; a folder with "el" gets
      // 0500 and is shown as "dr-x------".
      mode = (read ? 0400 : 0) | (write ? 0200 : 0) | (enter ? 0100 : 0);
    }
    char prefix[128];
    std::snprintf(prefix, sizeof prefix, "%c%s%s%s   %-8.8s %s", item.typeFact,
                  triplets[(mode >> 6) & 7], triplets[(mode >> 3) & 7], triplets[mode & 7],
                  item.owner, item.group);
    RemoteFileEntry e;
    InitFileInfo(&e);
    e.relativeName = item.name;
    e.listingPrefix = prefix;
    e.type = item.typeFact;
    e.size = item.sizeFact;
    e.modifyTime = item.modifyFact;
    // The entry takes the mode the server sent, or -1. The one derived from the perm fact goes
    // into the listing prefix only, so it is not mistaken for the real mode.
    e.mode = item.mode;
    if (AddFileInfo(list, &e) == nullptr) break;
  }
  if (lineCount > 0 && list->entryCount == 0) return -1;
  return list->entryCount;
}

}  // extern "C"
