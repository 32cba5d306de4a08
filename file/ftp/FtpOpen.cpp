// Opening a host: dialling with a limited number of spaced attempts, the
// login (directly or through a firewall), the server's features and the
// manual feature overrides; closing with QUIT.
#include <time.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file/ftp/FtpLibrary.h"
#include "file/ftp/FtpPrivate.h"
#include "platform/support/FoldedText.h"

namespace {

// Takes a connection record from closed to logged in and back. FTPOpenHost drives the way in: it
// applies the manual overrides, dials, and hands the connected record to FTPLoginHost, which is
// steered by the last reply code until the server accepts or refuses. FTPQueryFeatures then fills
// the record's feature fields, and the overrides run a second time so that they win. Credentials,
// feature fields, dial count and last error pass between these steps in the record. Redial spacing
// is measured on the monotonic clock, so a change of the system date does not disturb it.
long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The unslept rest is written back into pause, so a sleep cut short by a signal goes on with what
// is left.
void SleepMs(long long ms) {
  timespec pause = {static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  while (nanosleep(&pause, &pause) < 0 && errno == EINTR) {
  }
}

// Types whose login goes to the firewall first and continues after it.
bool LogsInToFirewallFirst(int type) { return type == 2 || type == 3 || type == 4 || type == 6; }

// Sends USER in the form the login type asks for. For the types that log in to the firewall first,
// FTPLoginHost calls it with firewallStage true, and again with false once the firewall has
// accepted.
int SendFirstUser(FtpConnectionRecord* c, FtpReply* reply, bool firewallStage) {
  int const type = c->proxyLoginType;
  if (!firewallStage && LogsInToFirewallFirst(type)) {
    // After the firewall's own login: the user at the host behind it.
    if (type == 2) return RCmd(c, reply, "USER %s@%s", c->user, c->host);
    return RCmd(c, reply, "USER %s", c->user);
  }
  // With user u, proxy user p and host h, type 5 sends "USER u@p@h" and type 7 sends "USER u@h p",
  // so one command names both users and the target.
  switch (type) {
    case 1: return RCmd(c, reply, "USER %s@%s", c->user, c->host);
    case 2:
    case 3:
    case 4: return RCmd(c, reply, "USER %s", c->proxyUser);
    case 5: return RCmd(c, reply, "USER %s@%s@%s", c->user, c->proxyUser, c->host);
    case 6: return RCmd(c, reply, "USER %s@%s", c->proxyUser, c->host);
    case 7: return RCmd(c, reply, "USER %s@%s %s", c->user, c->host, c->proxyUser);
    case 8: return RCmd(c, reply, "USER %s@%s:%u", c->user, c->host, c->port);
    case 9: return RCmd(c, reply, "USER %s@%s %u", c->user, c->host, c->port);
    default: return RCmd(c, reply, "USER %s", c->user);
  }
}

struct OverrideKey {
  char const* name;
  int32_t FtpConnectionRecord::*field;
};

// Names as they stand after a leading "has" or "use" is taken off; an entry that itself began with
// one of these could not be matched.
OverrideKey const kOverrideKeys[] = {
    {"PASV", &FtpConnectionRecord::canPasv},
    {"SIZE", &FtpConnectionRecord::canSize},
    {"MDTM", &FtpConnectionRecord::canMdtm},
    {"REST", &FtpConnectionRecord::canRest},
    {"NLST_a", &FtpConnectionRecord::canNlstA},
    {"NLST_d", &FtpConnectionRecord::canNlstD},
    {"FEAT", &FtpConnectionRecord::canFeat},
    {"MLSD", &FtpConnectionRecord::canMlsd},
    {"MLST", &FtpConnectionRecord::canMlst},
    {"CLNT", &FtpConnectionRecord::canClnt},
    {"HELP_SITE", &FtpConnectionRecord::canHelpSite},
    {"SITE_UTIME", &FtpConnectionRecord::canSiteUtime},
    {"STATfileParamWorks", &FtpConnectionRecord::STATfileParamWorks},
    {"NLSTfileParamWorks", &FtpConnectionRecord::NLSTfileParamWorks},
    {"require20", &FtpConnectionRecord::require20},
    {"allowProxyForPORT", &FtpConnectionRecord::allowProxyForPORT},
    {"doNotGetStartCWD", &FtpConnectionRecord::doNotGetStartCWD},
};

struct MlstFact {
  char const* name;
  int bit;
};

MlstFact const kMlstFacts[] = {
    {"type", kMlsOptType},
    {"size", kMlsOptSize},
    {"modify", kMlsOptModify},
    {"UNIX.mode", kMlsOptUNIXmode},
    {"UNIX.owner", kMlsOptUNIXowner},
    {"UNIX.group", kMlsOptUNIXgroup},
    {"perm", kMlsOptPerm},
    {"UNIX.uid", kMlsOptUNIXuid},
    {"UNIX.gid", kMlsOptUNIXgid},
};

bool BeginsNoCase(char const* text, char const* word) {
  return platform::CompareFolded(text, word, std::strlen(word)) == 0;
}

}  // namespace

extern "C" {

// The first letter decides for words, and a second letter tells "on" from "off". Other text goes
// to atoi, so "2" gives 2 and "-1" gives -1. Null, blank and unreadable text give 0.
int StrToBoolOrInt(char const* text) {
  if (text == nullptr) return 0;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (*text == '\0') return 0;
  switch (std::tolower(static_cast<unsigned char>(*text))) {
    case 'f':
    case 'n': return 0;
    case 't':
    case 'y': return 1;
    case 'o': return std::tolower(static_cast<unsigned char>(text[1])) == 'n' ? 1 : 0;
    default: return std::atoi(text);
  }
}

// Turns a list such as "useMLST=0; !PASV, hasSIZE" into canMlst 0, canPasv 0 and canSize 1;
// unknown names are passed over. The call before dialling lets an override keep FEAT from being
// sent, the call after FTPQueryFeatures replaces what the server reported.
void FTPManualOverrideFeatures(FtpConnectionRecord* c) {
  if (c == nullptr || c->featureOverrideText == nullptr || c->featureOverrideText[0] == '\0')
    return;
  char text[256];
  Strncpy(text, c->featureOverrideText, sizeof text);
  char* cursor = nullptr;
  for (char* item = strtokc(text, ",;\n\t\r", &cursor); item != nullptr;
       item = strtokc(nullptr, ",;\n\t\r", &cursor)) {
    while (*item == ' ') ++item;
    int value = 1;
    char* equals = std::strchr(item, '=');
    if (equals != nullptr) {
      *equals = '\0';
      // Values other than 0 and 1 have a use: STATfileParamWorks=-1 makes FTPFileExistsStat find
      // out by itself.
      value = StrToBoolOrInt(equals + 1);
    } else if (*item == '!') {
      ++item;
      value = 0;
    }
    if (BeginsNoCase(item, "has")) item += 3;
    if (BeginsNoCase(item, "use")) item += 3;
    // Trims blanks left before the equals sign, so "SIZE = 0" matches SIZE; StrToBoolOrInt skips
    // the blank after it.
    for (char* end = item + std::strlen(item); end > item && end[-1] == ' ';) *--end = '\0';
    for (OverrideKey const& key : kOverrideKeys)
      if (platform::CompareFolded(item, key.name) == 0) c->*(key.field) = value;
  }
}

// Builds the fact mask from text such as "type*;size*;UNIX.mode;". The star marks facts the server
// sends by default; here it is a mere separator, so the mask holds supported facts whether
// switched on or not. An empty list sets the mask to 0.
void FTPExamineMlstFeatures(FtpConnectionRecord* c, char const* factList) {
  if (c == nullptr || factList == nullptr) return;
  char text[256];
  Strncpy(text, factList, sizeof text);
  int mask = 0;
  char* cursor = nullptr;
  for (char* fact = strtokc(text, ";*", &cursor); fact != nullptr;
       fact = strtokc(nullptr, ";*", &cursor)) {
    while (*fact == ' ') ++fact;
    if (BeginsNoCase(fact, "OS.")) fact += 3;
    for (MlstFact const& f : kMlstFacts)
      if (platform::CompareFolded(fact, f.name) == 0) mask |= f.bit;
  }
  c->mlstFactMask = mask;
}

// Loops over reply codes: a turn looks at the last code, sends the command it calls for and takes
// the next code from the reply. A plain login runs 220, USER, 331, PASS, 230. With type 3 the
// firewall's USER and PASS come first, its 230 leads to SITE with the host, and code goes back to
// 220 to take the same path for the remote user.
int FTPLoginHost(FtpConnectionRecord* c) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (c->proxyLoginType < 0 || c->proxyLoginType > 9) return ftp::Fail(c, kErrBadParameter);
  if (c->user[0] == '\0') Strncpy(c->user, "anonymous", sizeof c->user);
  bool const anonymous = ftp::IsAnonymousUser(c->user);
  if (anonymous && c->password[0] == '\0') {
    FTPInitializeAnonPassword(c->libraryRecord);
    if (c->libraryRecord != nullptr)
      Strncpy(c->password, c->libraryRecord->anonymousPassword, sizeof c->password);
  }
  FtpReply* reply = ftp::NewReply(c);
  if (reply == nullptr) return kErrMallocFailed;
  bool firewallStage = LogsInToFirewallFirst(c->proxyLoginType);
  bool sentPassword = false;
  int code = 220;  // as if the greeting had just come
  for (;;) {
    rc = 0;
    bool const loggedIn = code == 202 || code == 230 || code == 231;
    // The prompter sees the reply that asks for the password.
    if (code == 331 && !firewallStage && c->proxyLoginType != 5 && c->password[0] == '\0' &&
        c->passwordPrompter != nullptr)
      c->passwordPrompter(c, reply, c->password, sizeof c->password);
    // Replies that end the loop are left in place, because the login handler and the "Unexpected
    // response" message still read them.
    if (code == 220 || code == 331 || code == 332 || code == 532 || (loggedIn && firewallStage))
      ReInitResponse(c, reply);  // the reply that decided is done with
    if (code == 220) {
      rc = SendFirstUser(c, reply, firewallStage);
    } else if (code == 331) {
      if (firewallStage) {
        rc = RCmd(c, reply, "PASS %s", c->proxyPassword);
      } else if (c->proxyLoginType == 5) {
        // Decides what a later 530 means; the firewall's password does not count as sent.
        sentPassword = true;
        rc = RCmd(c, reply, "PASS %s@%s", c->password, c->proxyPassword);
      } else {
        sentPassword = true;
        rc = RCmd(c, reply, "PASS %s", c->password);
      }
    } else if (code == 332 || code == 532) {
      rc = RCmd(c, reply, "ACCT %s", c->account[0] != '\0' ? c->account : c->proxyPassword);
    } else if (code == 202 || code == 230 || code == 231) {
      if (!firewallStage) {
        rc = kNoErr;
        break;
      }
      firewallStage = false;
      if (c->proxyLoginType == 3 || c->proxyLoginType == 4) {
        rc = RCmd(c, reply, c->proxyLoginType == 3 ? "SITE %s" : "OPEN %s", c->host);
        if (rc < 0) break;
        if (rc == 2 || rc == 3) {
          // The firewall reached the host: log in there.
          code = 220;
          continue;
        }
      } else {
        rc = SendFirstUser(c, reply, false);
      }
    } else if (code == 421) {
      rc = kErrRemoteHostClosedConnectionDuringLogin;
      break;
    } else if (code == 501 || code == 503 || code == 550) {
      rc = kErrLoginFailed;
      break;
    } else if (code == 530) {
      // Before the user's password went out, the name is what was refused. After it the pair was,
      // and FTPOpenHost stops redialling a named user on that code.
      rc = sentPassword ? kErrBadRemoteUserOrPassword : kErrBadRemoteUser;
      break;
    } else {
      if (reply->lines.first != nullptr)
        FTPLogError(c, 0, "Unexpected response: %s\n", reply->lines.first->line);
      else
        FTPLogError(c, 0, "Lost connection during login.\n");
      rc = kErrLoginFailed;
      break;
    }
    if (rc < 0) {
      // A 421 reply reads as a closed connection: during a login it is one.
      if (rc == kErrRemoteHostClosedConnection && reply->code == 421)
        rc = kErrRemoteHostClosedConnectionDuringLogin;
      break;
    }
    code = reply->code;
  }
  if (rc == kNoErr && c->loginReplyHandler != nullptr) c->loginReplyHandler(c, reply);
  DoneWithResponse(c, reply);
  // Overwrites a named user's password with stars unless keepPassword is set. It survives a lost
  // connection, since FTPOpenHost may dial again with the same record.
  if (!anonymous && !c->keepPassword && rc != kErrRemoteHostClosedConnection &&
      rc != kErrRemoteHostClosedConnectionDuringLogin && rc != kErrConnectRefused &&
      rc != kErrConnectRetryableErr)
    for (char* p = c->password; *p != '\0'; ++p) *p = '*';
  if (rc < 0) return ftp::Fail(c, rc);
  c->loggedIn = 1;
  StrFree(&c->loginDirectory);
  if (!c->doNotGetStartCWD) {
    char directory[512];
    directory[0] = '\0';
    if (FTPGetCWD(c, directory, sizeof directory) == kNoErr) c->loginDirectory = StrDup(directory);
  }
  c->currentTypeCode = 'A';
  PrintF(c, "Logged in to %s as %s.\n", c->host, c->user);
  return kNoErr;
}

// Settles the feature fields by server kind, then by FEAT, then by HELP SITE. A field of 0 means
// known to be missing, and so canFeat or canHelpSite at 0 keeps that command from being sent.
int FTPQueryFeatures(FtpConnectionRecord* c) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  auto noExtensions = [c] {
    c->canClnt = c->canMlst = c->canMlsd = c->canSiteUtime = c->canHelpSite = 0;
  };
  if (c->serverKind == kServerTypeNetWareFTP) {
    c->canPasv = 1;
    c->canSize = c->canMdtm = c->canRest = 0;
    c->NLSTfileParamWorks = 1;
    noExtensions();
    return kNoErr;
  }
  if (c->serverKind == kServerTypeProFTPD) c->canNlstD = 0;
  if (c->serverKind == kServerTypeDguxFTP || c->serverKind == kServerTypePyramid ||
      c->serverKind == kServerTypeIBMFTPCS)
    noExtensions();

  FtpReply* reply = InitResponse();
  if (reply == nullptr) {
    ftp::Fail(c, kErrMallocFailed);
    return kNoErr;
  }
  if (c->canFeat == 0) {
    DoneWithResponse(c, reply);
    return kNoErr;
  }
  reply->printStyle = 2;
  rc = RCmd(c, reply, "FEAT");
  if (rc < 0) {
    DoneWithResponse(c, reply);
    return rc;
  }
  if (rc == 2) {
    c->canFeat = 1;
    for (TextLine* node = reply->lines.first; node != nullptr; node = node->next) {
      char const* line = node->line;
      if (line[0] != ' ') continue;
      ++line;
      if (BeginsNoCase(line, "PASV")) c->canPasv = 1;
      if (BeginsNoCase(line, "SIZE")) c->canSize = 1;
      if (BeginsNoCase(line, "MDTM")) c->canMdtm = 1;
      if (BeginsNoCase(line, "REST")) c->canRest = 1;
      if (BeginsNoCase(line, "UTIME")) c->canSiteUtime = 1;
      if (BeginsNoCase(line, "MLST")) {
        // MLST in the list stands for MLSD too. In "MLST type*;size*;" the facts start 5
        // characters in, after the blank.
        c->canMlst = c->canMlsd = 1;
        FTPExamineMlstFeatures(c, std::strlen(line) > 5 ? line + 5 : "");
      }
      if (BeginsNoCase(line, "CLNT")) c->canClnt = 1;
      if (BeginsNoCase(line, "Compliance Level: "))
        c->complianceLevel = std::atoi(line + std::strlen("Compliance Level: "));
    }
  } else {
    if (c->serverKind == kServerTypeWuFTPd || c->serverKind == kServerTypeNcFTPd) {
      c->canPasv = c->canSize = c->canMdtm = c->canRest = 1;
      c->NLSTfileParamWorks = 1;
    }
    c->canMlst = c->canMlsd = 0;
  }
  ReInitResponse(c, reply);
  if (c->canHelpSite != 0) {
    reply->printStyle = 2;
    rc = RCmd(c, reply, "HELP SITE");
    if (rc == 2) {
      c->canHelpSite = 1;
      for (TextLine* node = reply->lines.first; node != nullptr; node = node->next) {
        char const* line = node->line;
        if (std::strstr(line, "RETRBUFSIZE") != nullptr) c->canSiteRetrBufSize = 1;
        if (std::strstr(line, "RBUFSZ") != nullptr) c->canSiteRBufSz = 1;
        // RBUFSIZ also occurs inside RETRBUFSIZE and STORBUFSIZE, behind a T or an O. Such hits
        // are passed over and the search goes on one character later, so a separate RBUFSIZ on the
        // same line is still seen.
        for (char const* at = std::strstr(line, "RBUFSIZ"); at != nullptr;
             at = std::strstr(at + 1, "RBUFSIZ"))
          if (at == line || !(at[-1] >= 'A' && at[-1] <= 'Z')) c->canSiteRBufSiz = 1;
        if (std::strstr(line, "STORBUFSIZE") != nullptr) c->canSiteStorBufSize = 1;
        if (std::strstr(line, "SBUFSIZ") != nullptr) c->canSiteSBufSiz = 1;
        if (std::strstr(line, "SBUFSZ") != nullptr) c->canSiteSBufSz = 1;
        if (std::strstr(line, "BUFSIZE") != nullptr) c->canSiteBufSize = 1;
      }
    }
  }
  DoneWithResponse(c, reply);
  return kNoErr;
}

// Dials until a login succeeds, an error is final or dialLimit is used up. A negative limit sets
// no end; 0 makes no dial and gives kErrConnectMiscErr. On failure the last error is recorded and
// returned.
int FTPOpenHost(FtpConnectionRecord* c) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (c->host[0] == '\0') return ftp::Fail(c, kErrNoHostSpecified);
  FTPManualOverrideFeatures(c);
  FTPInitialLogEntry(c);
  rc = kErrConnectMiscErr;
  c->dialsMade = 0;
  while (c->dialLimit < 0 || c->dialsMade < c->dialLimit) {
    // Needed again on every turn, because FTPCloseHost frees the buffer after a failed login.
    int const allocated = FTPAllocateHost(c);
    if (allocated != kNoErr) return ftp::Fail(c, allocated);
    int const before = c->dialsMade++;
    if (before > 0) PrintF(c, "Retry Number: %d\n", before);
    if (c->redialHandler != nullptr) c->redialHandler(c, 0, before);
    long long const started = NowMs();
    rc = OpenControlConnection(c, c->host, c->port);
    if (rc == kNoErr) {
      PrintF(c, "Connected to %s.\n", c->host);
      rc = FTPLoginHost(c);
      if (rc == kNoErr) {
        FTPQueryFeatures(c);
        FTPManualOverrideFeatures(c);
        return kNoErr;
      }
      FTPCloseHost(c);
      // Closing can record an error of its own, so the login's error is put back.
      c->lastErrorCode = rc;
      // A refused named login is final.
      if (rc == kErrBadRemoteUserOrPassword && !ftp::IsAnonymousUser(c->user)) break;
    } else if (rc != kErrConnectRetryableErr && rc != kErrConnectRefused &&
               rc != kErrRemoteHostClosedConnection &&
               rc != kErrRemoteHostClosedConnectionDuringLogin) {
      PrintF(c, "Cannot recover from miscellaneous open error %d.\n", rc);
      break;
    }
    bool const another = c->dialLimit < 0 || c->dialsMade < c->dialLimit;
    if (!another || c->redialSpacing <= 0) continue;
    long long const spent = NowMs() - started;
    long long const wanted = static_cast<long long>(c->redialSpacing) * 1000;
    if (spent >= wanted) continue;
    // Rounded up for the message and the handler. With a spacing of 20 s and 3200 ms spent, 17
    // seconds are announced and 16800 ms slept.
    unsigned const seconds = static_cast<unsigned>((wanted - spent + 999) / 1000);
    PrintF(c, "Sleeping %u seconds.\n", seconds);
    if (c->redialHandler != nullptr) c->redialHandler(c, 1, static_cast<int>(seconds));
    SleepMs(wanted - spent);
  }
  // The transfer buffer an open allocated does not outlive a failed open.
  FTPDeallocateHost(c);
  return ftp::Fail(c, rc);
}

// The order matters: a running transfer is aborted while the control connection is still there,
// then QUIT is sent, then the connection is closed and the buffer freed. The result of QUIT is not
// looked at, and without memory for a reply the connection is closed all the same.
int FTPCloseHost(FtpConnectionRecord* c) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (c->dataConnSocket >= 0) FTPAbortDataTransfer(c);
  if (c->controlWriteSocket >= 0) {
    FtpReply* reply = InitResponse();
    if (reply == nullptr) {
      rc = kErrMallocFailed;
    } else {
      reply->eofAccepted = 1;
      RCmd(c, reply, "QUIT");
      DoneWithResponse(c, reply);
    }
  }
  FTPCloseControlConnection(c);
  FTPDeallocateHost(c);
  return rc;
}

}  // extern "C"
