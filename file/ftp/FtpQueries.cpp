// File queries (size, time, MLST facts, existence), the working directory,
// and remote file operations: folders, renaming, deletion with wildcards
// and recursion.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file/ftp/FtpLibrary.h"
#include "file/ftp/FtpPrivate.h"
#include "platform/support/FoldedText.h"

using ftp::CheckRecord;
using ftp::Fail;

namespace {

// Asks a server about files and changes its folders, over the control connection of an open
// record. Queries share one pattern: check the record, skip a command whose feature field is 0,
// send it, and set the field to 0 when the reply says the command is not supported. FTPFileExists2
// chains these queries until one gives a clear answer. Deletion expands its pattern with
// FTPRemoteGlob, runs a command on the resulting names and, when asked to recurse, goes through
// FTPRmdirRecursive and EmptyCurrentDirectory. The recursive walk and the capability probes move
// the server's working directory, so the order of folder changes matters.
constexpr char kProbeFileName[] = "testfile.ftp";
// Has to stay an array: sizeof less 1 gives the number of bytes stored, without the terminator.
constexpr char kProbeFileText[] =
    "This file was created by an FTP client program using the LibNcFTP toolkit.  A temporary "
    "file needed to be created to ensure that this directory was not empty, so that the "
    "directory could be listed with the guarantee of at least one file in the listing.\r\n\r\n"
    "You may delete this file manually if your FTP client program does not delete it for "
    "you.\r\n";

// The first letter is left out so that "No such file" and "no such file" both match. A null line,
// as from a reply that is too short, counts as no message.
bool NotFoundText(char const* line) {
  return line != nullptr &&
         (std::strstr(line, "o such file") != nullptr || std::strstr(line, "ot found") != nullptr ||
          std::strstr(line, "o Such File") != nullptr || std::strstr(line, "ot Found") != nullptr);
}

// Replies for a command or parameter the server does not have. A 550 for a missing file is not
// among them, so it leaves the feature on.
bool FeatureOffCode(int code) { return code == 500 || code == 502 || code == 504; }

// Runs one command into a fresh reply; the reply's class or a negative
// code, the reply left for the caller to release.
FtpReply* Ask(FtpConnectionRecord* c, int* rc, char const* format, char const* argument) {
  FtpReply* reply = ftp::NewReply(c);
  if (reply == nullptr) {
    *rc = kErrMallocFailed;
    return nullptr;
  }
  *rc = RCmd(c, reply, format, argument);
  return reply;
}

// The record checked and a name given: kNoErr, or the failure.
int CheckRecordAndPath(FtpConnectionRecord* c, char const* path) {
  int const rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  return path == nullptr ? Fail(c, kErrBadParameter) : kNoErr;
}

// Whether a query with a name tells a file that is there: `test` asked of
// the first name listed in the login folder (with `probe`, of a probe file
// stored there when the folder lists none, removed again); false with no
// name to ask it of. The working folder is set back.
template <class Test>
bool TellsAListedName(FtpConnectionRecord* c, bool probe, Test test) {
  char saved[512] = "";
  FTPGetCWD(c, saved, sizeof saved);
  // With no login folder known the name is empty, and FTPChdir then stays where it is.
  FTPChdir(c, c->loginDirectory != nullptr ? c->loginDirectory : "");
  TextLineList names;
  int tryMLSD = 0;
  bool stored = false;
  char first[512] = "";
  if (FTPListToMemory2(c, "", &names, "", 0, &tryMLSD) == kNoErr && names.first != nullptr) {
    Strncpy(first, names.first->line, sizeof first);
  } else if (probe && FTPPutFileFromMemory(c, kProbeFileName, kProbeFileText,
                                           sizeof kProbeFileText - 1, kAppendNo) == kNoErr) {
    // Remembers that the file was put there by this call; a file the server listed itself is not
    // deleted below.
    stored = true;
    Strncpy(first, kProbeFileName, sizeof first);
  }
  DisposeLineListContents(&names);
  bool const tells = first[0] != '\0' && test(static_cast<char const*>(first));
  if (stored) FTPDelete(c, kProbeFileName, kRecursiveNo, kGlobNo);
  FTPChdir(c, saved);
  return tells;
}

// Empties the working directory: files deleted, folders emptied and
// removed.
int EmptyCurrentDirectory(FtpConnectionRecord* c) {
  TextLineList names;
  // An empty folder can show up in two ways: as kErrGlobNoMatch, which the callers accept, or as
  // an empty list with kNoErr when the server listed just "." and "..".
  int rc = FTPRemoteGlob(c, &names, "**", kGlobYes);
  if (rc < 0) return rc;
  int result = kNoErr;
  for (TextLine* node = names.first; node != nullptr; node = node->next) {
    char const* name = node->line;
    if (name == nullptr) {
      result = Fail(c, kErrBadLineList);
      break;
    }
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // A name that can be entered is a folder; one that cannot is deleted as a file.
    if (FTPChdir(c, name) != kNoErr) {
      rc = FTPDelete(c, name, kRecursiveNo, kGlobNo);
      if (rc < 0) {
        result = rc;
        break;
      }
      continue;
    }
    int const inner = EmptyCurrentDirectory(c);
    // Climbs back before the inner result is judged. If that fails the walk has to stop, since the
    // remaining names would be deleted relative to the wrong folder.
    if (FTPChdir(c, "..") != kNoErr) {
      result = Fail(c, kErrCannotGoToPrevDir);
      break;
    }
    if (inner < 0 && inner != kErrGlobNoMatch) {
      result = inner;
      break;
    }
    rc = FTPRmdir(c, name, kRecursiveNo, kGlobNo);
    if (rc < 0) {
      result = rc;
      break;
    }
  }
  DisposeLineListContents(&names);
  return result;
}

// Runs `command` ("DELE %s", "RMD %s") on every name the pattern expands
// to; a refusal goes to `refused`, which gives the code to record (0: none).
// The last code recorded, or the first negative result of a command.
template <typename Refused>
int ForEachName(FtpConnectionRecord* c, char const* pattern, int doGlob, char const* command,
                Refused refused) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  TextLineList names;
  rc = FTPRemoteGlob(c, &names, pattern, doGlob);
  if (rc < 0) return rc;
  int result = kNoErr;
  for (TextLine* node = names.first; node != nullptr; node = node->next) {
    if (node->line == nullptr) {
      result = Fail(c, kErrBadLineList);
      break;
    }
    // A refusal does not end the walk: with three names and the second refused, the first and
    // third are still handled and the refusal's code is returned. A negative result, which is no
    // reply class, ends it at once.
    rc = FTPCmd(c, command, node->line);
    if (rc < 0) {
      result = rc;
      break;
    }
    if (rc == 2) continue;
    int const code = refused(node->line);
    if (code < 0 && code != kErrGeneric) result = Fail(c, code);
    if (code == kErrGeneric) {
      result = c->lastErrorCode;  // a lost connection ends the walk
      break;
    }
  }
  DisposeLineListContents(&names);
  return result;
}
}  // namespace

extern "C" {

int FTPFileSize(FtpConnectionRecord* c, char const* path, long long* size, int type) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (path == nullptr || size == nullptr) return Fail(c, kErrBadParameter);
  *size = -1;
  // Set before SIZE is sent, because the size a server reports depends on the transfer type.
  rc = FTPSetTransferType(c, type);
  if (rc < 0) return rc;
  if (c->canSize == 0) return Fail(c, kErrSIZENotAvailable);
  FtpReply* reply = Ask(c, &rc, "SIZE %s", path);
  if (reply == nullptr) return rc;
  int const code = reply->code;
  bool got = false;
  if (rc == 2) {
    got = std::sscanf(ftp::FirstLine(reply), "%lld", size) == 1;
    c->canSize = 1;
  }
  DoneWithResponse(c, reply);
  if (rc < 0) return rc;
  if (got) return kNoErr;
  *size = -1;
  // From here on the field answers for the server, and later calls return without sending SIZE.
  if (FeatureOffCode(code)) {
    c->canSize = 0;
    return Fail(c, kErrSIZENotAvailable);
  }
  return Fail(c, kErrSIZEFailed);
}

int FTPFileModificationTime(FtpConnectionRecord* c, char const* path, time_t* when) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (path == nullptr || when == nullptr) return Fail(c, kErrBadParameter);
  *when = -1;
  if (c->canMdtm == 0) return Fail(c, kErrMDTMNotAvailable);
  FtpReply* reply = Ask(c, &rc, "MDTM %s", path);
  if (reply == nullptr) return rc;
  int const code = reply->code;
  if (rc == 2) {
    char const* text = ftp::FirstLine(reply);
    // A server that puts "19" in front of the years since 1900 writes 2000 as 19100, which begins
    // with 1910.
    if (std::strncmp(text, "1910", 4) == 0)
      FTPLogError(c, 0, "Warning: Server has Y2K Bug in \"MDTM\" command.\n");
    *when = UnMDTMDate(text);
    c->canMdtm = 1;
  }
  DoneWithResponse(c, reply);
  if (rc < 0) return rc;
  // A positive reply whose date could not be read leaves -1 and counts as a failure.
  if (rc == 2 && *when != -1) return kNoErr;
  if (rc != 2 && FeatureOffCode(code)) {
    c->canMdtm = 0;
    return Fail(c, kErrMDTMNotAvailable);
  }
  return Fail(c, kErrMDTMFailed);
}

// Tells the server which facts to send in MLST replies, picked from the mask
// FTPExamineMlstFeatures built: type and size alone give "OPTS MLST type;size;". The flag is set
// before sending, so a refusal is not followed by another try.
void FTPRequestMlsOptions(FtpConnectionRecord* c) {
  if (CheckRecord(c) != kNoErr || c->mlstOptsDone) return;
  c->mlstOptsDone = 1;
  static struct {
    char const* name;
    int bit;
  } const order[] = {{"type", kMlsOptType},        {"size", kMlsOptSize},
                     {"modify", kMlsOptModify},    {"UNIX.mode", kMlsOptUNIXmode},
                     {"perm", kMlsOptPerm},        {"UNIX.owner", kMlsOptUNIXowner},
                     {"UNIX.uid", kMlsOptUNIXuid}, {"UNIX.group", kMlsOptUNIXgroup},
                     {"UNIX.gid", kMlsOptUNIXgid}};
  // All nine names with their semicolons take 72 characters, which leaves room to spare.
  char facts[128] = "";
  for (auto const& f : order) {
    if ((c->mlstFactMask & f.bit) == 0) continue;
    Strncat(facts, f.name, sizeof facts);
    Strncat(facts, ";", sizeof facts);
  }
  if (facts[0] != '\0') FTPCmd(c, "OPTS MLST %s", facts);
}

int FTPMListOneFile(FtpConnectionRecord* c, char const* path, MlstFactSet* item) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (path == nullptr || item == nullptr) return Fail(c, kErrBadParameter);
  // These servers are not asked even when they offer MLST. The compliance level comes from the
  // FEAT reply read in FTPQueryFeatures.
  if (c->canMlst == 0 || c->serverKind == kServerTypeRoxen ||
      (c->serverKind == kServerTypeNcFTPd && c->complianceLevel <= 19981200))
    return Fail(c, kErrMLSTNotAvailable);
  FTPRequestMlsOptions(c);
  FtpReply* reply = Ask(c, &rc, "MLST %s", path);
  if (reply == nullptr) return rc;
  int const code = reply->code;
  int result;
  if (rc < 0) {
    result = rc;
  } else if (rc == 2 && ftp::LineAt(reply, 1) != nullptr) {
    // The facts stand on the second line of the reply, after the heading; without that line the
    // reply counts as failed.
    result = UnMlsT(c, ftp::LineAt(reply, 1), item) == 0 ? kNoErr : kErrInvalidMLSTResponse;
  } else if (FeatureOffCode(code)) {
    c->canMlst = 0;
    result = kErrMLSTNotAvailable;
  } else {
    result = kErrMLSTFailed;
  }
  DoneWithResponse(c, reply);
  return result < 0 ? Fail(c, result) : kNoErr;
}

int FTPFileSizeAndModificationTime(FtpConnectionRecord* c, char const* path, long long* size,
                                   int type, time_t* when) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (path == nullptr || size == nullptr || when == nullptr) return Fail(c, kErrBadParameter);
  *size = -1;
  *when = -1;
  rc = FTPSetTransferType(c, type);
  if (rc < 0) return rc;
  MlstFactSet item;
  // One MLST can answer both questions. When it fails, whatever the reason, SIZE and MDTM are sent
  // one after the other.
  if (FTPMListOneFile(c, path, &item) == kNoErr) {
    *size = item.sizeFact;
    *when = item.modifyFact;
    return kNoErr;
  }
  rc = FTPFileSize(c, path, size, type);
  // If just the time fails, the size already stored stays valid although a negative code is
  // returned.
  if (rc == kNoErr) rc = FTPFileModificationTime(c, path, when);
  return rc;
}

// Reads the path between the first and last quote of the PWD reply. For "/pub" the quotes are 5
// apart, which is the 4 characters and a terminator. A line without quotes gives its first word. A
// failed command leaves buf untouched, so callers set it to "" beforehand.
int FTPGetCWD(FtpConnectionRecord* c, char* buf, size_t size) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (buf == nullptr || size == 0) return Fail(c, kErrInvalidDirParam);
  FtpReply* reply = ftp::NewReply(c);
  if (reply == nullptr) return kErrMallocFailed;
  rc = RCmd(c, reply, "PWD");
  if (rc == 2) {
    char const* line = ftp::FirstLine(reply);
    char const* first = std::strchr(line, '"');
    char const* last = std::strrchr(line, '"');
    if (first != nullptr && last != nullptr && last != first) {
      Strncpy(buf, first + 1, std::min(size, static_cast<size_t>(last - first)));
    } else if (first == nullptr) {
      char const* blank = std::strchr(line, ' ');
      size_t const n = blank != nullptr ? static_cast<size_t>(blank - line) : std::strlen(line);
      Strncpy(buf, line, std::min(size, n + 1));
    }
    rc = kNoErr;
  } else if (rc >= 0) {
    rc = Fail(c, kErrPWDFailed);
  }
  DoneWithResponse(c, reply);
  return rc;
}

int FTPChdir(FtpConnectionRecord* c, char const* directory) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (directory == nullptr) return Fail(c, kErrInvalidDirParam);
  // An empty name is a success without a command; TellsAListedName relies on it.
  if (directory[0] == '\0') return kNoErr;
  rc = std::strcmp(directory, "..") == 0 ? FTPCmd(c, "CDUP") : FTPCmd(c, "CWD %s", directory);
  if (rc < 0) return rc;
  return rc == 2 ? kNoErr : Fail(c, kErrCWDFailed);
}

int FTPChdirAndGetCWD(FtpConnectionRecord* c, char const* directory, char* buf, size_t size) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (directory == nullptr || buf == nullptr || size == 0) return Fail(c, kErrInvalidDirParam);
  if (directory[0] == '\0') return FTPGetCWD(c, buf, size);
  FtpReply* reply = ftp::NewReply(c);
  if (reply == nullptr) return kErrMallocFailed;
  rc = std::strcmp(directory, "..") == 0 ? RCmd(c, reply, "CDUP")
                                         : RCmd(c, reply, "CWD %s", directory);
  if (rc < 0) {
    DoneWithResponse(c, reply);
    return rc;
  }
  if (rc != 2) {
    DoneWithResponse(c, reply);
    return Fail(c, kErrCWDFailed);
  }
  char const* line = ftp::FirstLine(reply);
  // Many servers give the new path in quotes at the start of the CWD reply, which saves a PWD. The
  // path is copied before the reply is released, because line points into it. Other replies lead
  // to FTPGetCWD.
  char const* last = line[0] == '"' ? std::strchr(line + 1, '"') : nullptr;
  if (last != nullptr) {
    Strncpy(buf, line + 1, std::min(size, static_cast<size_t>(last - line)));
    DoneWithResponse(c, reply);
    return kNoErr;
  }
  DoneWithResponse(c, reply);
  return FTPGetCWD(c, buf, size);
}

int FTPMkdir(FtpConnectionRecord* c, char const* directory) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (directory == nullptr || directory[0] == '\0') return Fail(c, kErrInvalidDirParam);
  rc = FTPCmd(c, "MKD %s", directory);
  if (rc < 0) return rc;
  return rc == 2 ? kNoErr : Fail(c, kErrMKDFailed);
}

int FTPRename(FtpConnectionRecord* c, char const* oldName, char const* newName) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (oldName == nullptr || newName == nullptr || oldName[0] == '\0' || newName[0] == '\0')
    return Fail(c, kErrBadParameter);
  rc = FTPCmd(c, "RNFR %s", oldName);
  if (rc < 0) return rc;
  // RNFR is half of a pair, so its good answer is class 3 (350, more to come). RNTO has to be the
  // very next command.
  if (rc != 3) return Fail(c, kErrRenameFailed);
  rc = FTPCmd(c, "RNTO %s", newName);
  if (rc < 0) return rc;
  return rc == 2 ? kNoErr : Fail(c, kErrRenameFailed);
}

// STATfileParamWorks holds -1 for unknown, 0 for no and 1 for yes. The first call with -1 tests
// the server and stores the outcome, which later calls reuse.
int FTPFileExistsStat(FtpConnectionRecord* c, char const* path) {
  int rc = CheckRecordAndPath(c, path);
  if (rc != kNoErr) return rc;
  if (c->STATfileParamWorks == 0) return Fail(c, kErrSTATwithFileNotAvailable);
  if (c->STATfileParamWorks == -1) {
    // Learn once whether STAT with a name tells a file from no file.
    FtpReply* reply = Ask(c, &rc, "STAT %s", "NoSuchFile");
    if (reply == nullptr) return rc;
    if (rc < 0) {
      DoneWithResponse(c, reply);
      return rc;
    }
    bool works = true;
    // Two lines are a heading and an end with nothing between, a fair answer for a missing file.
    // One line, or more than two, without a "not found" text means the server describes a missing
    // file as if it were there.
    if (rc == 2 && (reply->lines.lineCount == 1 || reply->lines.lineCount > 2) &&
        !NotFoundText(ftp::LineAt(reply, 1)))
      works = false;
    DoneWithResponse(c, reply);
    if (works) {
      // The second half of the test: a name that exists must be described. No probe file is stored
      // here, so an empty login folder counts as not working.
      works = TellsAListedName(c, false, [&](char const* name) {
        reply = Ask(c, &rc, "STAT %s", name);
        bool const tells = reply != nullptr && rc == 2 && reply->lines.lineCount != 2 &&
                           !NotFoundText(ftp::LineAt(reply, 1));
        DoneWithResponse(c, reply);
        return tells;
      });
    }
    c->STATfileParamWorks = works ? 1 : 0;
    if (!works) return Fail(c, kErrSTATwithFileNotAvailable);
  }
  FtpReply* reply = Ask(c, &rc, "STAT %s", path);
  if (reply == nullptr) return rc;
  int result = kErrSTATFailed;
  if (rc < 0) {
    result = rc;
  } else if (rc == 2) {
    int const n = reply->lines.lineCount;
    if (n == 1 || (n > 2 && !NotFoundText(ftp::LineAt(reply, 1)))) result = kNoErr;
  }
  DoneWithResponse(c, reply);
  return result < 0 ? Fail(c, result) : kNoErr;
}

namespace {
// NLST of one name: 0 when the server listed it.
int ListsName(FtpConnectionRecord* c, char const* name) {
  TextLineList lines;
  int tryMLSD = 0;
  int rc = FTPListToMemory2(c, name, &lines, "", 0, &tryMLSD);
  // A server may send its "not found" message as if it were a listed name, so an empty list and
  // such a last line both count as missing.
  if (rc == kNoErr && (lines.last == nullptr || NotFoundText(lines.last->line))) rc = -1;
  DisposeLineListContents(&lines);
  return rc;
}
}  // namespace

int FTPFileExistsNlst(FtpConnectionRecord* c, char const* path) {
  if (int const rc = CheckRecordAndPath(c, path); rc != kNoErr) return rc;
  if (c->NLSTfileParamWorks == 0) return Fail(c, kErrNLSTwithFileNotAvailable);
  if (c->NLSTfileParamWorks == -1) {
    // The server has to fail for a missing name and succeed for one that is there. For the second
    // test a probe file is stored when the login folder is empty.
    bool works = ListsName(c, "NoSuchFile") != kNoErr;
    if (works)
      works =
          TellsAListedName(c, true, [&](char const* name) { return ListsName(c, name) == kNoErr; });
    c->NLSTfileParamWorks = works ? 1 : 0;
    if (!works) return Fail(c, kErrNLSTwithFileNotAvailable);
  }
  return ListsName(c, path) == kNoErr ? kNoErr : Fail(c, kErrNLSTFailed);
}

int FTPFileExists2(FtpConnectionRecord* c, char const* path, int tryMDTM, int trySIZE, int tryMLST,
                   int trySTAT, int tryNLST) {
  int rc = CheckRecordAndPath(c, path);
  if (rc != kNoErr) return rc;
  // Each way asked in turn: the first that finds the file ends the search,
  // and one whose failure means "no such file" ends it too.
  struct Way {
    int use;
    int (*ask)(FtpConnectionRecord*, char const*);
    // SIZE has kNoErr here: its failure does not prove the file missing, so the search goes on to
    // the next way.
    int missing;  // kNoErr: a failure tells nothing
  };
  Way const ways[] = {
      {tryMDTM,
       [](FtpConnectionRecord* r, char const* p) {
         time_t when;
         return FTPFileModificationTime(r, p, &when);
       },
       kErrMDTMFailed},
      {trySIZE,
       [](FtpConnectionRecord* r, char const* p) {
         long long size;
         return FTPFileSize(r, p, &size, kTypeBinary);
       },
       kNoErr},
      {tryMLST,
       [](FtpConnectionRecord* r, char const* p) {
         MlstFactSet item;
         return FTPMListOneFile(r, p, &item);
       },
       kErrMLSTFailed},
      {trySTAT, FTPFileExistsStat, kErrSTATFailed},
      {tryNLST, FTPFileExistsNlst, kErrNLSTFailed},
  };
  for (Way const& way : ways) {
    if (!way.use) continue;
    rc = way.ask(c, path);
    if (rc == kNoErr) return kNoErr;
    // For a missing file MDTM gives kErrMDTMFailed and the search ends there. With
    // kErrMDTMNotAvailable the next way is asked.
    if (way.missing != kNoErr && rc == way.missing) return Fail(c, kErrNoSuchFileOrDirectory);
  }
  return Fail(c, kErrCantTellIfFileExists);
}

int FTPFileExists(FtpConnectionRecord* c, char const* path) {
  return FTPFileExists2(c, path, 1, 1, 1, 1, 1);
}

// Finds a path element made of two or more dots and nothing else, at the start, middle or end,
// with either slash. "a/../b", ".." and "a/..." give 1; "a..b" and "a/..b" give 0.
int PathContainsIntermediateDotDotSubDir(char const* path) {
  if (path == nullptr) return 0;
  auto dotsThenEnd = [](char const* p) {
    if (p[0] != '.' || p[1] != '.') return false;
    while (*p == '.') ++p;
    return *p == '/' || *p == '\\' || *p == '\0';
  };
  if (dotsThenEnd(path)) return 1;
  for (char const* p = path; *p != '\0'; ++p)
    if ((*p == '/' || *p == '\\') && dotsThenEnd(p + 1)) return 1;
  return 0;
}

// Fills names with what the pattern matches, as the server lists it, then cleans the list in two
// passes: dot entries go first, and the rest is brought to the form folder plus name. The caller
// disposes of the list.
int FTPRemoteGlob(FtpConnectionRecord* c, TextLineList* names, char const* pattern, int doGlob) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (names == nullptr) return Fail(c, kErrBadParameter);
  InitLineList(names);
  if (pattern == nullptr || pattern[0] == '\0') return Fail(c, kErrBadParameter);
  // A plain name is returned as it is, without asking the server whether it exists.
  if (doGlob != 1 || std::strpbrk(pattern, "[*?") == nullptr) {
    if (AddLine(names, pattern) == nullptr) return Fail(c, kErrMallocFailed);
    return kNoErr;
  }
  bool const all = std::strcmp(pattern, "*") == 0 || std::strcmp(pattern, "**") == 0;
  int tryMLSD = 0;
  if (all) {
    // "-a" also lists names starting with a dot. Once it fails, canNlstA stays 0 and later calls
    // go straight to the plain listing.
    rc = c->canNlstA != 0 ? FTPListToMemory2(c, "", names, "-a", 0, &tryMLSD) : -1;
    if (rc < 0) {
      if (c->canNlstA != 0) c->canNlstA = 0;
      rc = FTPListToMemory2(c, "", names, "", 0, &tryMLSD);
    }
  } else {
    rc = FTPListToMemory2(c, pattern, names, "", 0, &tryMLSD);
  }
  if (rc < 0) return rc;
  if (names->first == nullptr) return Fail(c, kErrGlobNoMatch);
  if (names->lineCount == 1) {
    char const* colon = std::strchr(names->first->line, ':');
    if (colon != nullptr) {
      // Some servers send the error text of ls as the single line of the listing; 27 and 10 are
      // the lengths of the texts compared.
      if (platform::CompareFolded(colon, ": No such file or directory", 27) == 0) {
        RemoveLine(names, names->first);
        return Fail(c, kErrGlobFailed);
      }
      if (platform::CompareFolded(colon, ": No match", 10) == 0) {
        RemoveLine(names, names->first);
        return Fail(c, kErrGlobNoMatch);
      }
    }
  }
  for (TextLine* node = names->first; node != nullptr;) {
    char const* slash = std::strrchr(node->line, '/');
    char const* leaf = slash != nullptr ? slash + 1 : node->line;
    if (std::strcmp(leaf, ".") == 0 || std::strcmp(leaf, "..") == 0) {
      PrintF(c, "  Rglob omitted: [%s] (type 1)\n", node->line);
      node = RemoveLine(names, node);
    } else {
      node = node->next;
    }
  }

  // Collapse to the names the pattern's own level holds.
  char directory[512] = "";
  // For "sub/f*.c" the last slash is at 3, so 5 bytes take "sub/" and its terminator; prefix
  // becomes "sub/f".
  char const* lastSlash = std::strrchr(pattern, '/');
  if (lastSlash != nullptr)
    Strncpy(directory, pattern,
            std::min(sizeof directory, static_cast<size_t>(lastSlash - pattern) + 2));
  char prefix[512];
  size_t const prefixLength = std::strcspn(pattern, "[*?");
  Strncpy(prefix, pattern, std::min(sizeof prefix, prefixLength + 1));
  char kept[512] = "";
  for (TextLine* node = names->first; node != nullptr;) {
    char* name = node->line;
    if (platform::CompareFolded(name, prefix, std::strlen(prefix)) != 0) {
      // A name with a folder that does not start like the pattern belongs elsewhere and is
      // dropped.
      if (std::strpbrk(name, "/\\") != nullptr) {
        PrintF(c, "  Rglob omitted: [%s] (type 4)\n", name);
        node = RemoveLine(names, node);
        continue;
      }
      // Servers may leave out the folder: "foo.c" listed for "sub/f*.c" becomes "sub/foo.c", which
      // works from the current directory.
      if (directory[0] != '\0') {
        char* changed = nullptr;
        if (Dynscat(&changed, directory, name, nullptr) == nullptr)
          return Fail(c, kErrMallocFailed);
        PrintF(c, "  Rglob changed: [%s] to [%s]\n", name, changed);
        std::free(node->line);
        node->line = changed;
      }
      node = node->next;
      continue;
    }
    char const* rest = name + std::strlen(prefix);
    size_t const component = std::strcspn(rest, "/\\");
    char cut[512];
    Strncpy(cut, rest, std::min(sizeof cut, component + 1));
    if (kept[0] != '\0' && std::strcmp(cut, kept) == 0) {
      PrintF(c, "  Rglob omitted: [%s] (type 2)\n", name);
      node = RemoveLine(names, node);
      continue;
    }
    // Tested on the whole rest, before the rewriting throws the deeper elements away.
    if (PathContainsIntermediateDotDotSubDir(rest)) {
      PrintF(c, "  Rglob omitted: [%s] (type 3)\n", name);
      node = RemoveLine(names, node);
      continue;
    }
    Strncpy(kept, cut, sizeof kept);
    char* rewritten = nullptr;
    if (Dynscat(&rewritten, prefix, cut, nullptr) == nullptr) return Fail(c, kErrMallocFailed);
    std::free(node->line);
    node->line = rewritten;
    node = node->next;
  }
  for (TextLine* node = names->first; node != nullptr; node = node->next)
    PrintF(c, "  Rglob [%s]\n", node->line);
  // The list can be empty here, when the passes above dropped what it held.
  return kNoErr;
}

// When recursion is asked for, a refused DELE is taken as a sign of a folder: a plain RMD is tried
// first, and FTPRmdirRecursive follows if the folder was not removed. kErrGeneric tells
// ForEachName to stop and return the error already recorded.
int FTPDelete(FtpConnectionRecord* c, char const* pattern, int recurse, int doGlob) {
  return ForEachName(c, pattern, doGlob, "DELE %s", [c, recurse](char const* name) {
    if (recurse != kRecursiveYes) return static_cast<int>(kErrDELEFailed);
    int const rc = FTPCmd(c, "RMD %s", name);
    if (rc < 0) return static_cast<int>(kErrGeneric);
    if (rc != 2 && FTPRmdirRecursive(c, name) < 0) return static_cast<int>(kErrRMDFailed);
    return static_cast<int>(kNoErr);
  });
}

int FTPRmdir(FtpConnectionRecord* c, char const* pattern, int recurse, int doGlob) {
  return ForEachName(c, pattern, doGlob, "RMD %s", [c, recurse](char const* name) {
    // Recursion starts after the server has refused the plain RMD. FTPRmdirRecursive ends with a
    // call here with kRecursiveNo, so the two do not call each other without end.
    if (recurse == kRecursiveYes && FTPRmdirRecursive(c, name) == kNoErr)
      return static_cast<int>(kNoErr);
    return static_cast<int>(kErrRMDFailed);
  });
}

int FTPRmdirRecursive(FtpConnectionRecord* c, char const* directory) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (directory == nullptr || directory[0] == '\0') return Fail(c, kErrInvalidDirParam);
  // The way back goes by the saved path and not by "..", because a directory such as "a/b" is more
  // than one level down.
  char saved[512] = "";
  rc = FTPGetCWD(c, saved, sizeof saved);
  if (rc < 0) return rc;
  rc = FTPChdir(c, directory);
  if (rc < 0) return rc;
  int const emptied = EmptyCurrentDirectory(c);
  if (FTPChdir(c, saved) != kNoErr) return emptied < 0 ? Fail(c, kErrCannotGoToPrevDir) : kNoErr;
  // No match means the folder was empty to begin with, which is no obstacle to removing it.
  if (emptied < 0 && emptied != kErrGlobNoMatch) return emptied;
  // The name is relative to the saved folder, so it resolves after the return there. Globbing is
  // off so that a star in the name is taken literally.
  return FTPRmdir(c, directory, kRecursiveNo, kGlobNo);
}

}  // extern "C"
