// The settings of the network file server behind drive "N": protocol, address, workgroup.
#include "file/filelib/host/NetServer.h"

#include <cstring>
#include <new>

#include "RTXDebug.h"
#include "file/filelib/host/NetAddress.h"

namespace {

constexpr int kAddressTextLimit = 16;

char* Copy(char const* text) {
  if (text == nullptr) text = "";
  size_t const n = std::strlen(text);
  char* copy = new (std::nothrow) char[n + 1];
  if (copy != nullptr) std::memcpy(copy, text, n + 1);
  return copy;
}

// Clears a secret before its memory goes back.
void Release(char*& text) {
  if (text == nullptr) return;
  volatile char* p = text;
  while (*p != '\0') *p++ = '\0';
  delete[] text;
  text = nullptr;
}

void Wipe(char* field, size_t size) {
  volatile char* p = field;
  for (size_t i = 0; i < size; ++i) p[i] = '\0';
}

// The first 16 characters of an address text, as my_inet_aton reads it.
bool ParseAddress(char const* text, int* a, int* b, int* c, int* d) {
  char head[kAddressTextLimit + 1] = {};
  std::strncpy(head, text != nullptr ? text : "", kAddressTextLimit);
  char* cursor = head;
  return my_inet_aton(cursor, a, b, c, d);
}

}  // namespace

NetServer::NetServer() {
  serverIP = Copy("");
  workgroup = Copy("");
  serverName = Copy("");
  share = Copy("");
  userName = Copy("");
  userPassword = Copy("");
}

NetServer::NetServer(NetServer const& other) { CopyFrom(other); }

NetServer& NetServer::operator=(NetServer const& other) {
  if (this == &other) return *this;
  Free();
  CopyFrom(other);
  return *this;
}

NetServer::~NetServer() { Free(); }

void NetServer::CopyFrom(NetServer const& other) {
  validData = other.validData;
  validUserLogin = other.validUserLogin;
  mountChainSetupFlag = other.mountChainSetupFlag;
  mountChainServerID = other.mountChainServerID;
  changedFlag = other.changedFlag;
  protocol = other.protocol;
  serverIP = Copy(other.serverIP);
  workgroup = Copy(other.workgroup);
  serverName = Copy(other.serverName);
  share = Copy(other.share);
  userName = Copy(other.userName);
  userPassword = Copy(other.userPassword);
  tempUserName[0] = '\0';
  tempUserPassword[0] = '\0';
}

void NetServer::Free() {
  Release(serverIP);
  Release(workgroup);
  Release(serverName);
  Release(share);
  Release(userName);
  Release(userPassword);
  Wipe(tempUserName, sizeof tempUserName);
  Wipe(tempUserPassword, sizeof tempUserPassword);
}

int NetServer::Set(char** field, char const* text) {
  char* copy = Copy(text);
  if (copy == nullptr) return -1;
  Release(*field);
  *field = copy;
  return 0;
}

int NetServer::ServerIP(char* text) {
  char const* shown = text != nullptr ? text : "";
  int a = 0, b = 0, c = 0, d = 0;
  if (!ParseAddress(shown, &a, &b, &c, &d)) {
    Printf("NetServer::ServerIP() Invalid address:\"%s\"", shown);
    return -1;
  }
  char formatted[kAddressTextLimit + 1];
  if (!my_inet_ntop4(formatted, a, b, c, d)) {
    Printf("NetServer::ServerIP()  Invalid address2\"%s\"", shown);
    return -1;
  }
  return Set(&serverIP, shown);
}

int NetServer::ServerIP(int* octets) {
  if (octets == nullptr) return -1;
  char formatted[kAddressTextLimit + 1];
  if (!my_inet_ntop4(formatted, octets[3], octets[2], octets[1], octets[0])) {
    Printf("NetServer::ServerIP()  Invalid address");
    return -1;
  }
  return Set(&serverIP, formatted);
}

void NetServer::ServerIPOctet(int* octets) const {
  if (octets == nullptr) return;
  int a = 0, b = 0, c = 0, d = 0;
  if (!ParseAddress(serverIP, &a, &b, &c, &d)) {
    Printf("NetServer::ServerIPOctet() Invalid address");
    a = b = c = d = 0;
  }
  octets[3] = a;
  octets[2] = b;
  octets[1] = c;
  octets[0] = d;
}

int NetServer::TempServerUserName(char* text) {
  std::strncpy(tempUserName, text != nullptr ? text : "", kTempTextSize);
  tempUserName[kTempTextSize] = '\0';
  return 0;
}

int NetServer::TempServerUserPassword(char* text) {
  std::strncpy(tempUserPassword, text != nullptr ? text : "", kTempTextSize);
  tempUserPassword[kTempTextSize] = '\0';
  return 0;
}

int NetServer::CheckConfig() const {
  if (validData == 0) {
    Printf("NetServer: Server not fully configured");
    return kNetServerNotConfigured;
  }
  int octets[4];
  ServerIPOctet(octets);
  if (octets[0] == 0 && octets[1] == 0 && octets[2] == 0 && octets[3] == 0) {
    Printf("NetServer: Invalid server IP");
    return kNetServerUnreachable;
  }
  if (protocol == 0 && (workgroup[0] == '\0' || serverName[0] == '\0' || share[0] == '\0')) {
    Printf("NetServer: CIFS Server not fully configured");
    return kNetServerNotConfigured;
  }
  if (userName[0] == '\0') {
    Printf("NetServer: No valid user name/password");
    return kNetNoValidLogin;
  }
  return 0;
}
