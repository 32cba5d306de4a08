// The settings of the network file server behind drive "N": protocol,
// address, workgroup, server name, share, user and password, and their
// validity check. The password is never logged.
#pragma once

#include <cstdint>

// Network results of the mount operations, shown by the dialogs.
enum : int {
  kNetServerUnreachable = -10000,  // cannot be reached, or an invalid address
  kNetServerNotConfigured = -9999,
  kNetNoValidLogin = -9998,  // no valid user name or password
};

class NetServer {
 public:
  static constexpr int kTempTextSize = 31;  // characters of the login dialog's values

  NetServer();
  // The temporary login values are not copied: the copy gets empty ones.
  NetServer(NetServer const& other);
  NetServer& operator=(NetServer const& other);
  ~NetServer();

  // The dotted address: parsed from the first 16 characters and formatted
  // back; the text itself is kept. 0, or -1 (old address kept).
  int ServerIP(char* text);
  // From octets, element 3 first: octets[3].octets[2].octets[1].octets[0].
  int ServerIP(int* octets);
  char const* ServerIP() const { return serverIP; }
  // The stored address as octets (element 3 first); zeros when it is not one.
  void ServerIPOctet(int* octets) const;

  // 0, or -1 when the copy cannot be made. A null text is an empty one.
  int ClientWorkgroup(char* text) { return Set(&workgroup, text); }
  char const* ClientWorkgroup() const { return workgroup; }
  int ServerName(char* text) { return Set(&serverName, text); }
  char const* ServerName() const { return serverName; }
  int ServerShare(char* text) { return Set(&share, text); }
  char const* ServerShare() const { return share; }
  int ServerUserName(char* text) { return Set(&userName, text); }
  char const* ServerUserName() const { return userName; }
  int ServerUserPassword(char* text) { return Set(&userPassword, text); }
  char const* ServerUserPassword() const { return userPassword; }

  // The values being typed in a login dialog, cut to 31 characters.
  int TempServerUserName(char* text);
  char const* TempServerUserName() const { return tempUserName; }
  int TempServerUserPassword(char* text);
  char const* TempServerUserPassword() const { return tempUserPassword; }

  // 0 CIFS, any other value FTP.
  void Protocol(int protocol) { this->protocol = protocol; }
  int Protocol() const { return protocol; }
  void ChangedFlag(int flags) { changedFlag = flags; }
  void OrChangedFlag(int flags) { changedFlag |= flags; }
  int ChangedFlag() const { return changedFlag; }
  void MountChainSetupServerID(int id) { mountChainServerID = id; }
  int MountChainSetupServerID() const { return mountChainServerID; }
  void MountChainSetupServerFlag(int flag) { mountChainSetupFlag = flag; }
  int MountChainSetupServerFlag() const { return mountChainSetupFlag; }
  void ValidUserLoginFlag(int flag) { validUserLogin = flag; }
  int ValidUserLoginFlag() const { return validUserLogin; }
  void ValidDataFlag(int flag) { validData = flag; }
  int ValidDataFlag() const { return validData; }

  // 0 when the settings can be used to mount, else a network result.
  int CheckConfig() const;

 private:
  static int Set(char** field, char const* text);
  void CopyFrom(NetServer const& other);
  void Free();

  int32_t validData = 0;
  int32_t validUserLogin = 0;
  int32_t mountChainSetupFlag = 0;
  int32_t mountChainServerID = 0;
  int32_t changedFlag = 0;
  int32_t protocol = 0;
  char* serverIP = nullptr;
  char* workgroup = nullptr;
  char* serverName = nullptr;
  char* share = nullptr;
  char* userName = nullptr;
  char* userPassword = nullptr;
  char tempUserName[kTempTextSize + 1] = {};
  char tempUserPassword[kTempTextSize + 1] = {};
};
