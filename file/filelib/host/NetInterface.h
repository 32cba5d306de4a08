// The host computer's own network settings. The volume manager owns the one
// instance (FileSystem::NetSettings) and reads the settings when it starts;
// the network settings dialog fills the fields and saves them.
//
// The settings live in three text files of the machine root:
//   "/boot/beos/etc/network.conf"  KEY="value" lines (IF_LIST, the
//                                  IF_<if>_DEV/_IP_ADDR/_IP_MASK/_IP_GW/_TYPE
//                                  keys of the first interface, ID_USER and
//                                  ID_PASSWD, the crypt hash of the FTP user's
//                                  password)
//   "/boot/beos/etc/resolv.conf"   "domain ", "nameserver " (twice),
//                                  "options timeout:", "options attempts:"
//   "/boot/beos/etc/hostname"      the host name on its first line
//
// Every edit works on the text of the file read last, in place, so lines the
// settings do not touch stay exactly as they were. A key counts only where it
// begins a line (after optional blanks), so comments and words that merely
// contain it ("search mydomain") are never taken for it.
//
// The addresses hold their octets last first: element 3 is the first octet
// of the dotted form.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class NetInterface {
 public:
  static constexpr int kTextSize = 17;        // 16 characters and a terminator
  static constexpr int kFileTextSize = 8192;  // the largest file read
  static constexpr int kFileNameSize = 256;   // 255 characters and a terminator

  static constexpr char const* kNetworkConf = "/boot/beos/etc/network.conf";
  static constexpr char const* kResolvConf = "/boot/beos/etc/resolv.conf";
  static constexpr char const* kHostname = "/boot/beos/etc/hostname";
  static constexpr char const* kNetDevices = "/dev/net";

  NetInterface();
  NetInterface(NetInterface const& other);
  NetInterface& operator=(NetInterface const& other);
  ~NetInterface();

  // Reads all three files. 0, or the program error code of the first file
  // that could not be read (the others are still read). Missing keys leave
  // their fields as they were; a text longer than 16 characters is emptied
  // and logged, and a later save leaves that key of the file alone unless
  // the field has been filled again.
  int GetInterfaceData();
  // Writes the fields back (nothing while the valid-data flag is 0). A file
  // is written only when all its edits succeeded. 0, the first write
  // failure's program error code or the first negative edit code.
  int SaveInterfaceData();
  // 1 when the network card is the one network.conf names (or there is
  // nothing to compare), 0 when it was exchanged; network.conf then names the
  // new card.
  int VerifyNICData();
  // 1 and the dotted local address (16 bytes), 0 when an octet is out of range.
  int GetLocalIPAddress(char* text);

  // ---- configuration-file editor ----
  // Reads the file into buffer (default: the own 8192-byte text). The file's
  // size, or -21 (cannot be opened or sized), -18 (larger than the buffer,
  // short read). A caller's buffer holds size bytes with the terminator.
  int ReadFile(char const* path, char* buffer = nullptr, int size = 0);
  // Replaces the content of the existing file with exactly length bytes
  // (default: the remembered path and the own text). The length, or -21
  // (cannot be opened, nothing read to write back), -19 (short write; the
  // file's previous content is put back where possible).
  int WriteFile(char const* path = nullptr, char const* text = nullptr, int length = -1);
  // The value after key in the own text. 0, -1 not found, -2 longer than
  // size - 1, -3 no value buffer.
  int ReadTextFromNetFile(char const* key, char* value, int size);
  // Replaces the value at key, or inserts "<key><value><closer>\n" at the
  // start of the line after the anchor key's line (at the start of the text
  // when there is no anchor or it is not found). 0, -1 search failure, -2
  // value or text too long (or holding a line feed or double quote), -3 no
  // value. The text is unchanged on failure.
  int WriteTextToNetFile(char const* key, char const* value, int maxLength, char const* anchorKey,
                         char const* closer);
  // The address at the occurrence-th (1 or 2) occurrence of key, first octet
  // first. 0, -1 not found or invalid.
  int ReadIPAddressFromNetFile(char const* key, int* first, int* second, int* third, int* fourth,
                               int occurrence);
  // As WriteTextToNetFile with the dotted address, then read back. 0, -1, -2.
  int WriteIPAddressToNetFile(char const* key, int first, int second, int third, int fourth,
                              int occurrence, char const* anchorKey, char const* closer);
  // Every occurrence of oldText becomes newText, the text staying within 8191
  // characters. 0, -2 too long (text unchanged), -3 no text.
  int ReplaceTextInNetFile(char const* oldText, char const* newText, int maxLength);

  // The value after key (null: the start of text) up to the first zero byte,
  // line feed or double quote; *start and *end mark it in text.
  static int GetText(char* text, char const* key, char** start, char** end, char* value, int size);
  // The address after the first (second: the second) occurrence of key.
  static int GetIPAddress(char* text, char const* key, char** start, char** end, int* first,
                          int* second, int* third, int* fourth, bool secondOccurrence);
  // Two random characters of the crypt salt alphabet: the salt of the old
  // DES form, which the password is no longer stored in (it is hashed with
  // yescrypt or SHA-512 and a salt of their own).
  char const* GenSalt();

  // ---- the fields, handed out for the dialogs to read and fill ----
  int* LocalIPOctet() { return localIP; }
  int* SubnetMaskOctet() { return subnetMask; }
  int* GatewayOctet() { return gateway; }
  int* PrimaryDNSOctet() { return primaryDNS; }
  int* SecondaryDNSOctet() { return secondaryDNS; }
  char* MachineName() { return machineName; }
  char* DomainName() { return domainName; }
  char* HostName() { return hostName; }
  char* LocalUserName() { return localUserName; }
  char* LocalUserPassword() { return localUserPassword; }
  char* FTPEnabled() { return ftpEnabled; }
  char* DHCPEnabled() { return dhcpEnabled; }

  int ValidDataFlag() const { return validDataFlag; }
  void ValidDataFlag(int flag) { validDataFlag = flag; }
  int LocalUserPasswordChangedFlag() const { return localUserPasswordChangedFlag; }
  void LocalUserPasswordChangedFlag(int flag) { localUserPasswordChangedFlag = flag; }
  int MountChainSetupLocalFlag() const { return mountChainSetupLocalFlag; }
  void MountChainSetupLocalFlag(int flag) { mountChainSetupLocalFlag = flag; }
  int ChangedFlag() const { return changedFlag; }
  void ChangedFlag(int flag) { changedFlag = flag; }
  void OrChangedFlag(int flag) { changedFlag |= flag; }

  // The own text and the path read last (for inspection).
  char const* Text() const { return text; }
  char const* FileName() const { return fileName; }

 private:
  // Fields that were too long in their file at the last read.
  enum Overlong : unsigned { kDHCP = 1, kUser = 2, kDomain = 4, kHost = 8 };

  void CopyFrom(NetInterface const& other);
  int ReadNetworkConf();
  int ReadResolvConf();
  int ReadHostname();
  int SaveNetworkConf();
  int SaveResolvConf();
  int SaveHostname();
  // Reads the text at key into field (17 bytes): too long empties it, logs
  // message and sets the overlong bit; not found leaves it.
  void ReadField(char const* key, char* field, unsigned overlongBit, char const* message);
  // Replaces [from, to) of the own text by the bytes given; -2 when the text
  // would be longer than limit characters (text unchanged).
  int Splice(char* from, char* to, std::string const& with, size_t limit);
  // The edits' status, or once they all went in, the outcome of writing the
  // file (0 or its error).
  int WriteEdited(int status);
  // A new line "key value closer" at the anchor's line (the end without
  // one): 0, or -2 when the file would grow too big; `caller` names the log.
  int NewLine(char const* caller, char const* key, char const* value, char const* anchorKey,
              char const* closer);
  int InterfaceName(std::string* name);

  int32_t validDataFlag = 0;
  int32_t localUserPasswordChangedFlag = 0;
  int32_t mountChainSetupLocalFlag = 0;
  int32_t changedFlag = 0;
  int localIP[4] = {};
  int subnetMask[4] = {};
  int gateway[4] = {};
  int primaryDNS[4] = {};
  int secondaryDNS[4] = {};
  char* machineName;
  char* domainName;
  char* hostName;
  char* localUserName;
  char* localUserPassword;
  char* ftpEnabled;
  char* dhcpEnabled;
  char fileName[kFileNameSize] = {};
  char text[kFileTextSize + 1] = {};

  // What the own text was read from: the file's bytes as read (to put them
  // back after a failed write) and whatever followed a zero byte in it (kept
  // behind the text when it is written back).
  bool textLoaded = false;
  std::string fileAsRead;
  std::string tailAfterZero;
  unsigned overlong = 0;
  char salt[3] = {};
  std::recursive_mutex lock;  // not copied
};
