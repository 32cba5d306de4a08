// A network server's settings as the network screens leave them once they
// pass the check: FTP to a loopback test server as "engineer".
#pragma once

#include <string>

#include "file/filelib/host/NetServer.h"

namespace testsupport {

// The status of setting the address (0 when it is taken).
inline int ConfigureLoopbackFtp(NetServer* s, std::string password) {
  std::string address = "127.0.0.1", user = "engineer", name = "studio";
  s->ValidDataFlag(1);
  s->ValidUserLoginFlag(1);
  s->Protocol(1);
  int const status = s->ServerIP(address.data());
  s->ServerUserName(user.data());
  s->ServerUserPassword(password.data());
  s->ServerName(name.data());
  return status;
}

}  // namespace testsupport
