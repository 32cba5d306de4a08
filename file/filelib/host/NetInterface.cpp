// The host computer's own network settings.
#include "file/filelib/host/NetInterface.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/host/NetAddress.h"
#include "nonansi.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/storage/File.h"
#include "platform/support/PasswordHash.h"

namespace {

constexpr char kSaltAlphabet[] = "./0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool EndsValue(char c) { return c == '\0' || c == '\n' || c == '"'; }

// The occurrence-th place where key begins a line (after optional blanks).
char* FindKey(char* text, char const* key, int occurrence) {
  size_t const length = std::strlen(key);
  if (length == 0) return nullptr;
  int seen = 0;
  for (char* line = text; *line != '\0';) {
    char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (std::strncmp(p, key, length) == 0 && ++seen >= occurrence) return p;
    char* next = std::strchr(line, '\n');
    if (next == nullptr) break;
    line = next + 1;
  }
  return nullptr;
}

// Where a new line goes: the start of the line after the anchor key's line,
// else the start of the text. *newline is set when the anchor's line is the
// last one and has no line feed of its own.
char* InsertionPoint(char* text, char const* anchorKey, bool* newline) {
  *newline = false;
  if (anchorKey == nullptr || anchorKey[0] == '\0') return text;
  char* anchor = FindKey(text, anchorKey, 1);
  if (anchor == nullptr) return text;
  char* end = std::strchr(anchor, '\n');
  if (end != nullptr) return end + 1;
  *newline = true;
  return anchor + std::strlen(anchor);
}

char* NewField() { return new char[NetInterface::kTextSize](); }

void CopyField(char* to, char const* from) {
  std::strncpy(to, from, NetInterface::kTextSize - 1);
  to[NetInterface::kTextSize - 1] = '\0';
}

}  // namespace

// ---- life cycle --------------------------------------------------------------------------------

NetInterface::NetInterface()
    : machineName(NewField()),
      domainName(NewField()),
      hostName(NewField()),
      localUserName(NewField()),
      localUserPassword(NewField()),
      ftpEnabled(NewField()),
      dhcpEnabled(NewField()) {}

NetInterface::NetInterface(NetInterface const& other) : NetInterface() { CopyFrom(other); }

NetInterface& NetInterface::operator=(NetInterface const& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

NetInterface::~NetInterface() {
  // The password must not linger in freed memory.
  explicit_bzero(localUserPassword, kTextSize);
  for (char* field : {machineName, domainName, hostName, localUserName, localUserPassword,
                      ftpEnabled, dhcpEnabled})
    delete[] field;
}

void NetInterface::CopyFrom(NetInterface const& other) {
  validDataFlag = other.validDataFlag;
  localUserPasswordChangedFlag = other.localUserPasswordChangedFlag;
  mountChainSetupLocalFlag = other.mountChainSetupLocalFlag;
  changedFlag = other.changedFlag;
  std::memcpy(localIP, other.localIP, sizeof localIP);
  std::memcpy(subnetMask, other.subnetMask, sizeof subnetMask);
  std::memcpy(gateway, other.gateway, sizeof gateway);
  std::memcpy(primaryDNS, other.primaryDNS, sizeof primaryDNS);
  std::memcpy(secondaryDNS, other.secondaryDNS, sizeof secondaryDNS);
  std::memcpy(machineName, other.machineName, kTextSize);
  std::memcpy(domainName, other.domainName, kTextSize);
  std::memcpy(hostName, other.hostName, kTextSize);
  std::memcpy(localUserName, other.localUserName, kTextSize);
  std::memcpy(localUserPassword, other.localUserPassword, kTextSize);
  std::memcpy(ftpEnabled, other.ftpEnabled, kTextSize);
  std::memcpy(dhcpEnabled, other.dhcpEnabled, kTextSize);
  std::memcpy(fileName, other.fileName, sizeof fileName);
  std::memcpy(text, other.text, sizeof text);
  textLoaded = other.textLoaded;
  fileAsRead = other.fileAsRead;
  tailAfterZero = other.tailAfterZero;
  overlong = other.overlong;
  std::memcpy(salt, other.salt, sizeof salt);
}

// ---- files -------------------------------------------------------------------------------------

int NetInterface::ReadFile(char const* path, char* buffer, int size) {
  bool const own = buffer == nullptr;
  size_t capacity;
  if (own) {
    buffer = text;
    capacity = kFileTextSize;
    std::memset(text, 0, sizeof text);
    textLoaded = false;
    fileAsRead.clear();
    tailAfterZero.clear();
  } else {
    if (size <= 0) return -ERR_FILE_READ;
    capacity = static_cast<size_t>(size) - 1;
    std::memset(buffer, 0, static_cast<size_t>(size));
  }
  // A path cut to fit would make a later write-back go to another file.
  if (path == nullptr || std::strlen(path) >= sizeof fileName) {
    fileName[0] = '\0';
    Printf("ReadFile(): Error opening \"%s\"", FileSystem::ShownPath(path).c_str());
    return -ERR_FILE_OPEN;
  }
  std::memmove(fileName, path, std::strlen(path) + 1);

  BFile file(path, B_READ_WRITE);
  if (file.InitCheck() != B_OK) {
    Printf("ReadFile(): Error opening \"%s\"", FileSystem::ShownPath(path).c_str());
    return -ERR_FILE_OPEN;
  }
  off_t fileSize = 0;
  if (file.GetSize(&fileSize) != B_OK || fileSize < 0) {
    Printf("ReadFile(): Couldn't GetSize() on file");
    return -ERR_FILE_OPEN;
  }
  if (static_cast<uint64_t>(fileSize) > capacity) {
    Printf("ReadFile(): File too big");
    return -ERR_FILE_READ;
  }
  ssize_t const got = file.ReadAt(0, buffer, static_cast<size_t>(fileSize));
  if (got != static_cast<ssize_t>(fileSize)) {
    std::memset(buffer, 0, capacity + 1);
    Printf("ReadFile(): Couldn't read entire file");
    return -ERR_FILE_READ;
  }
  buffer[fileSize] = '\0';
  if (own) {
    textLoaded = true;
    fileAsRead.assign(text, static_cast<size_t>(fileSize));
    size_t const length = std::strlen(text);
    tailAfterZero = fileAsRead.substr(length);
  }
  return static_cast<int>(fileSize);
}

int NetInterface::WriteFile(char const* path, char const* data, int length) {
  if (path == nullptr) path = fileName;
  bool const own = data == nullptr;
  std::string out;
  if (own) {
    // Never write back a text that was not read: that would empty the file.
    if (!textLoaded) {
      Printf("WriteFile(): Error opening \"%s\" (nothing read to write back)",
             FileSystem::ShownPath(path).c_str());
      return -ERR_FILE_OPEN;
    }
    out.assign(text);
    out += tailAfterZero;
  } else {
    out.assign(data, length < 0 ? std::strlen(data) : static_cast<size_t>(length));
  }
  BFile file(path, B_READ_WRITE);
  if (file.InitCheck() != B_OK) {
    Printf("WriteFile(): Error opening \"%s\"", FileSystem::ShownPath(path).c_str());
    return -ERR_FILE_OPEN;
  }
  ssize_t const wrote = out.empty() ? 0 : file.WriteAt(0, out.data(), out.size());
  if (wrote != static_cast<ssize_t>(out.size()) ||
      file.SetSize(static_cast<off_t>(out.size())) != B_OK) {
    Printf("WriteFile(): Couldn't write entire file");
    // The old content was there before; put it back rather than leave a
    // half-written file.
    if (own && path == fileName) {
      file.WriteAt(0, fileAsRead.data(), fileAsRead.size());
      file.SetSize(static_cast<off_t>(fileAsRead.size()));
    }
    return -ERR_FILE_WRITE;
  }
  if (own && path == fileName) fileAsRead = out;
  return static_cast<int>(out.size());
}

// ---- finding values ----------------------------------------------------------------------------

int NetInterface::GetText(char* text, char const* key, char** start, char** end, char* value,
                          int size) {
  char* at = text;
  if (key != nullptr) {
    at = FindKey(text, key, 1);
    if (at == nullptr) {
      Printf("GetText(): Couldn't find \"%s\" text", key);
      return -1;
    }
    at += std::strlen(key);
  }
  char* stop = at;
  while (!EndsValue(*stop)) ++stop;
  if (stop - at > size - 1) {
    Printf("GetText(): missing end");
    return -2;
  }
  if (value == nullptr) {
    Printf("GetText(): no dataPtr");
    return -3;
  }
  std::memcpy(value, at, static_cast<size_t>(stop - at));
  value[stop - at] = '\0';
  if (start != nullptr) *start = at;
  if (end != nullptr) *end = stop;
  return 0;
}

int NetInterface::GetIPAddress(char* text, char const* key, char** start, char** end, int* first,
                               int* second, int* third, int* fourth, bool secondOccurrence) {
  char* at = key != nullptr ? FindKey(text, key, secondOccurrence ? 2 : 1) : nullptr;
  if (at == nullptr) {
    Printf("GetIPAddress(): Couldn't find \"%s\" text", key != nullptr ? key : "");
    return -1;
  }
  at += std::strlen(key);
  char* cursor = at;
  if (!my_inet_aton(cursor, first, second, third, fourth)) {
    Printf("GetIPAddress: Invalid address");
    return -2;
  }
  // The address itself, without the blanks around it.
  while (*at == ' ' || *at == '\t') ++at;
  char* stop = cursor;
  while (stop > at && (stop[-1] == ' ' || stop[-1] == '\t')) --stop;
  if (start != nullptr) *start = at;
  if (end != nullptr) *end = stop;
  return 0;
}

int NetInterface::ReadTextFromNetFile(char const* key, char* value, int size) {
  if (value == nullptr) {
    Printf("ReadTextFromNetFile(): no dataPtr");
    return -3;
  }
  if (GetText(text, key, nullptr, nullptr, value, size) != 0) {
    Printf("ReadTextFromNetFile(): failed GetText");
    return -1;
  }
  return 0;
}

int NetInterface::ReadIPAddressFromNetFile(char const* key, int* first, int* second, int* third,
                                           int* fourth, int occurrence) {
  if (GetIPAddress(text, key, nullptr, nullptr, first, second, third, fourth, occurrence > 1) !=
      0) {
    Printf("ReadIPAddressFromNetFile(): failed GetIPAddress");
    return -1;
  }
  return 0;
}

// ---- editing -----------------------------------------------------------------------------------

int NetInterface::Splice(char* from, char* to, std::string const& with, size_t limit) {
  size_t const length = std::strlen(text);
  size_t const removed = static_cast<size_t>(to - from);
  if (length - removed + with.size() > limit) return -2;
  std::memmove(from + with.size(), to, length - static_cast<size_t>(to - text) + 1);
  std::memcpy(from, with.data(), with.size());
  return 0;
}

int NetInterface::WriteTextToNetFile(char const* key, char const* value, int maxLength,
                                     char const* anchorKey, char const* closer) {
  if (value == nullptr) {
    Printf("WriteTextToNetFile(): no dataPtr");
    return -3;
  }
  // A field filled to its end has no terminator: never read past it.
  if (static_cast<long>(strnlen(value, static_cast<size_t>(maxLength) + 1)) > maxLength) {
    Printf("WriteTextToNetFile(): dataPtr > dataSize");
    return -2;
  }
  if (std::strlen(text) >= static_cast<size_t>(kFileTextSize)) {
    Printf("WriteTextToNetFile(): text too big");
    return -2;
  }
  std::vector<char> old(kFileTextSize + 1);
  char* start = nullptr;
  char* end = nullptr;
  int const found = GetText(text, key, &start, &end, old.data(), static_cast<int>(old.size()));
  // The value already there (a CR of a CR LF line end included) stays.
  if (found == 0 && std::strcmp(old.data(), value) == 0) return 0;
  // A line feed or quote would end the value early when it is read back (and
  // a line feed would add a line of its own).
  if (std::strpbrk(value, "\n\r\"") != nullptr) {
    Printf("WriteTextToNetFile(): dataPtr holds a line end or double quote");
    return -2;
  }
  if (found == 0) {
    if (Splice(start, end, value, kFileTextSize) != 0) {
      Printf("WriteTextToNetFile(): new file too big");
      return -2;
    }
    return 0;
  }
  if (found != -1 || key == nullptr) {
    Printf("WriteTextToNetFile(): failed GetText");
    return -1;
  }
  return NewLine("WriteTextToNetFile", key, value, anchorKey, closer);
}

int NetInterface::NewLine(char const* caller, char const* key, char const* value,
                          char const* anchorKey, char const* closer) {
  if (anchorKey != nullptr) Printf("%s(): Can't find keyword", caller);
  bool newline = false;
  char* at = InsertionPoint(text, anchorKey, &newline);
  std::string line = newline ? "\n" : "";
  line += key;
  line += value;
  line += closer != nullptr ? closer : "";
  line += '\n';
  if (Splice(at, at, line, kFileTextSize) != 0) {
    Printf("%s(): new file too big", caller);
    return -2;
  }
  return 0;
}

int NetInterface::WriteIPAddressToNetFile(char const* key, int first, int second, int third,
                                          int fourth, int occurrence, char const* anchorKey,
                                          char const* closer) {
  char address[16];
  if (!my_inet_ntop4(address, first, second, third, fourth)) {
    Printf("WriteIPAddressToNetFile(): Invalid ip address");
    return -2;
  }
  if (key == nullptr || std::strlen(text) >= static_cast<size_t>(kFileTextSize)) {
    Printf("WriteIPAddressToNetFile(): ipEndPtr too big");
    return -2;
  }
  bool const secondOccurrence = occurrence > 1;
  std::string const before(text);
  char* start = nullptr;
  char* end = nullptr;
  int o[4];
  int const found =
      GetIPAddress(text, key, &start, &end, &o[0], &o[1], &o[2], &o[3], secondOccurrence);
  if (found == 0) {
    // The same address in another spelling ("010.0.0.1") stays as written.
    if (o[0] == first && o[1] == second && o[2] == third && o[3] == fourth) return 0;
    if (Splice(start, end, address, kFileTextSize) != 0) {
      Printf("WriteIPAddressToNetFile(): new file too big");
      return -2;
    }
  } else if (found == -1) {
    if (int const rc = NewLine("WriteIPAddressToNetFile", key, address, anchorKey, closer); rc != 0)
      return rc;
  } else {
    Printf("WriteIPAddressToNetFile(): failed GetIPAddress");
    return -1;
  }
  int r[4];
  if (GetIPAddress(text, key, nullptr, nullptr, &r[0], &r[1], &r[2], &r[3], secondOccurrence) !=
      0) {
    std::memcpy(text, before.c_str(), before.size() + 1);
    Printf("WriteIPAddressToNetFile(): failed GetIPAddress2");
    return -1;
  }
  if (r[0] != first || r[1] != second || r[2] != third || r[3] != fourth) {
    std::memcpy(text, before.c_str(), before.size() + 1);
    Printf("WriteIPAddressToNetFile(): failed replacement");
    return -2;
  }
  return 0;
}

int NetInterface::ReplaceTextInNetFile(char const* oldText, char const* newText, int maxLength) {
  if (newText == nullptr || oldText == nullptr || oldText[0] == '\0') {
    Printf("ReplaceTextInNetFile(): no dataPtr");
    return -3;
  }
  if (static_cast<long>(std::strlen(newText)) > maxLength) {
    Printf("ReplaceTextInNetFile(): dataPtr > dataSize");
    return -2;
  }
  std::string const before(text);
  size_t const size = kFileTextSize;  // 8191 characters and the terminator
  for (char* at = std::strstr(text, oldText); at != nullptr; at = std::strstr(at, oldText)) {
    // strrepl goes on after the replacement, so a new text that contains the
    // old one is not replaced again.
    at = strrepl(at, size - static_cast<size_t>(at - text), oldText, newText);
    if (at == nullptr) {
      std::memcpy(text, before.c_str(), before.size() + 1);
      Printf("ReplaceTextInNetFile(): new file too big");
      return -2;
    }
  }
  return 0;
}

char const* NetInterface::GenSalt() {
  std::random_device random;
  for (int n = 0; n < 2; ++n) salt[n] = kSaltAlphabet[random() % 64];
  salt[2] = '\0';
  return salt;
}

// ---- reading the settings ----------------------------------------------------------------------

void NetInterface::ReadField(char const* key, char* field, unsigned overlongBit,
                             char const* message) {
  char value[kTextSize];
  int const rc = GetText(text, key, nullptr, nullptr, value, kTextSize);
  if (rc == 0) {
    CopyField(field, value);
    overlong &= ~overlongBit;
  } else if (rc == -2) {
    field[0] = '\0';
    overlong |= overlongBit;
    Printf("%s", message);
  }
}

int NetInterface::InterfaceName(std::string* name) {
  char list[kFileNameSize];
  if (ReadTextFromNetFile("IF_LIST=\"", list, sizeof list) != 0) return -1;
  char* blank = std::strchr(list, ' ');
  if (blank != nullptr) *blank = '\0';
  if (list[0] == '\0') return -1;
  *name = list;
  return 0;
}

int NetInterface::ReadNetworkConf() {
  int const size = ReadFile(kNetworkConf);
  if (size < 0) return -size;
  std::string name;
  if (InterfaceName(&name) == 0) {
    std::string const prefix = "IF_" + name;
    ReadIPAddressFromNetFile((prefix + "_IP_ADDR=\"").c_str(), &localIP[3], &localIP[2],
                             &localIP[1], &localIP[0], 1);
    ReadIPAddressFromNetFile((prefix + "_IP_MASK=\"").c_str(), &subnetMask[3], &subnetMask[2],
                             &subnetMask[1], &subnetMask[0], 1);
    ReadIPAddressFromNetFile((prefix + "_IP_GW=\"").c_str(), &gateway[3], &gateway[2], &gateway[1],
                             &gateway[0], 1);
    char type[kTextSize];
    int const rc = GetText(text, (prefix + "_TYPE=\"").c_str(), nullptr, nullptr, type, kTextSize);
    if (rc == 0) {
      CopyField(dhcpEnabled, std::strstr(type, "static") != nullptr ? "0" : "1");
      overlong &= ~kDHCP;
    } else if (rc == -2) {
      dhcpEnabled[0] = '\0';
      overlong |= kDHCP;
      Printf("NetInterface::GetInterfaceData()  DHCP Enabled text too big");
    }
  }
  ReadField("ID_USER=\"", localUserName, kUser,
            "NetInterface::GetInterfaceData()  Local username name too big");
  explicit_bzero(localUserPassword, kTextSize);
  return 0;
}

int NetInterface::ReadResolvConf() {
  int const size = ReadFile(kResolvConf);
  if (size < 0) return -size;
  ReadField("domain ", domainName, kDomain,
            "NetInterface::GetInterfaceData()  Domain name too big");
  ReadIPAddressFromNetFile("nameserver ", &primaryDNS[3], &primaryDNS[2], &primaryDNS[1],
                           &primaryDNS[0], 1);
  ReadIPAddressFromNetFile("nameserver ", &secondaryDNS[3], &secondaryDNS[2], &secondaryDNS[1],
                           &secondaryDNS[0], 2);
  return 0;
}

int NetInterface::ReadHostname() {
  int const size = ReadFile(kHostname);
  if (size < 0) return -size;
  ReadField(nullptr, hostName, kHost, "NetInterface::GetInterfaceData()  Host name too big");
  return 0;
}

int NetInterface::GetInterfaceData() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  int result = ReadNetworkConf();
  int rc = ReadResolvConf();
  if (result == 0) result = rc;
  rc = ReadHostname();
  if (result == 0) result = rc;
  CopyField(ftpEnabled, "1");
  return result;
}

// ---- saving the settings -----------------------------------------------------------------------

namespace {

// The first failure of a file's edits.
struct Edits {
  int status = 0;
  void operator<<(int rc) {
    if (status == 0 && rc != 0) status = rc;
  }
};

}  // namespace

int NetInterface::SaveNetworkConf() {
  int const size = ReadFile(kNetworkConf);
  if (size < 0) return -size;
  std::string name;
  if (InterfaceName(&name) != 0) return -1;
  std::string const prefix = "IF_" + name;
  std::string const dev = prefix + "_DEV=\"", addr = prefix + "_IP_ADDR=\"",
                    mask = prefix + "_IP_MASK=\"", gw = prefix + "_IP_GW=\"",
                    type = prefix + "_TYPE=\"";
  Edits edits;
  edits << WriteIPAddressToNetFile(addr.c_str(), localIP[3], localIP[2], localIP[1], localIP[0], 1,
                                   dev.c_str(), "\"");
  if (edits.status == 0)
    edits << WriteIPAddressToNetFile(mask.c_str(), subnetMask[3], subnetMask[2], subnetMask[1],
                                     subnetMask[0], 1, addr.c_str(), "\"");
  if (edits.status == 0)
    edits << WriteIPAddressToNetFile(gw.c_str(), gateway[3], gateway[2], gateway[1], gateway[0], 1,
                                     mask.c_str(), "\"");
  // A value that was too long to read stays in the file until the field is
  // filled again.
  if (edits.status == 0 && !((overlong & kDHCP) && dhcpEnabled[0] == '\0'))
    edits << WriteTextToNetFile(type.c_str(),
                                std::strcmp(dhcpEnabled, "1") == 0 ? "dhcp" : "static",
                                kTextSize - 1, gw.c_str(), "\"");
  if (edits.status == 0 && !((overlong & kUser) && localUserName[0] == '\0'))
    edits << WriteTextToNetFile("ID_USER=\"", localUserName, kTextSize - 1, nullptr, "\"");
  if (edits.status == 0 && localUserPasswordChangedFlag != 0) {
    std::string const hash = platform::StrongPasswordHash(localUserPassword);
    if (hash.empty()) {
      Printf("NetInterface::SaveInterfaceData()  Couldn't encrypt the password");
      edits << -2;
    } else {
      edits << WriteTextToNetFile("ID_PASSWD=\"", hash.c_str(), 127, "ID_USER=\"", "\"");
    }
  }
  return WriteEdited(edits.status);
}

int NetInterface::SaveResolvConf() {
  int const size = ReadFile(kResolvConf);
  if (size < 0) return -size;
  Edits edits;
  if (!((overlong & kDomain) && domainName[0] == '\0'))
    edits << WriteTextToNetFile("domain ", domainName, kTextSize - 1, nullptr, "");
  if (edits.status == 0)
    edits << WriteIPAddressToNetFile("nameserver ", primaryDNS[3], primaryDNS[2], primaryDNS[1],
                                     primaryDNS[0], 1, "domain ", "");
  if (edits.status == 0)
    edits << WriteIPAddressToNetFile("nameserver ", secondaryDNS[3], secondaryDNS[2],
                                     secondaryDNS[1], secondaryDNS[0], 2, "nameserver", "");
  if (edits.status == 0) edits << WriteTextToNetFile("options timeout:", "3", 1, nullptr, "");
  if (edits.status == 0) edits << WriteTextToNetFile("options attempts:", "1", 1, nullptr, "");
  return WriteEdited(edits.status);
}

int NetInterface::SaveHostname() {
  int const size = ReadFile(kHostname);
  if (size < 0) return -size;
  if ((overlong & kHost) && hostName[0] == '\0') return 0;
  return WriteEdited(WriteTextToNetFile(nullptr, hostName, kTextSize - 1, nullptr, ""));
}

int NetInterface::WriteEdited(int status) {
  if (status != 0) return status;
  int const wrote = WriteFile();
  return wrote < 0 ? -wrote : 0;
}

int NetInterface::SaveInterfaceData() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (validDataFlag == 0) return 0;
  int result = SaveNetworkConf();
  int rc = SaveResolvConf();
  if (result == 0) result = rc;
  rc = SaveHostname();
  if (result == 0) result = rc;
  // "Updated" only when it is true; each failure has logged its own line.
  if (result == 0) Printf("NetInterface::SaveInterfaceData()  Updated");
  RTXSystem::SyncCommand();
  return result;
}

// ---- the network card --------------------------------------------------------------------------

int NetInterface::VerifyNICData() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  // The cards are the drivers the platform serves under /dev/net. (The Linux
  // host's own /dev/net holds no network cards, only the tunnel device.)
  std::string current;
  for (std::string const& entry : platform::DeviceRegistry::Get().List(kNetDevices))
    if (entry != "api") {
      current = entry;
      break;
    }
  if (current.empty()) return 1;

  if (ReadFile(kNetworkConf) < 0) {
    Printf("NetInterface::VerifyNICData()  Can't read network.conf file");
    return 1;
  }
  static constexpr char kDevice[] = "DEV=\"/dev/net/";
  std::string configured;
  char terminator = '/';
  if (char const* at = std::strstr(text, kDevice)) {
    at += sizeof kDevice - 1;
    char const* stop = at;
    while (*stop != '/' && *stop != '"' && *stop != '\n' && *stop != '\0') ++stop;
    configured.assign(at, static_cast<size_t>(stop - at));
    terminator = *stop;
  }
  Printf("Check for Changed NIC: old '%s' new '%s'", configured.c_str(), current.c_str());
  if (configured.empty() || configured == current) return 1;

  Printf("NetInterface::VerifyNICData()  Updating network.conf file");
  // Only the device paths change: the card's name may well occur in other
  // values (an interface name, the password's hash).
  std::string const end =
      terminator == '\0' || terminator == '\n' ? "" : std::string(1, terminator);
  std::string const oldPath = std::string("/dev/net/") + configured + end;
  std::string const newPath = std::string("/dev/net/") + current + end;
  constexpr int kNameLimit = 24;
  int const limit = kNameLimit + static_cast<int>(std::strlen("/dev/net/") + end.size());
  if (ReplaceTextInNetFile(oldPath.c_str(), newPath.c_str(), limit) == 0) WriteFile();
  return 0;
}

int NetInterface::GetLocalIPAddress(char* textOut) {
  return my_inet_ntop4(textOut, localIP[3], localIP[2], localIP[1], localIP[0]) ? 1 : 0;
}
