// The FTP tests' connections to a test server on this machine: the library
// and the connection readied as the tests use them, and the server's
// address and login.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "file/ftp/FtpLibrary.h"

namespace ftptest {

// A client of a test server: its library and connection, and the debug
// and error streams on new temporary files.
struct TestClient {
  // The library and the connection initialised (a 32 KB transfer buffer),
  // PORT mode and one dial, the streams opened.
  void Ready() {
    ASSERT_EQ(FTPInitLibrary(&library), 0);
    ASSERT_EQ(FTPInitConnectionInfo(&library, &connection, 32768), 0);
    debug = std::tmpfile();
    errors = std::tmpfile();
    connection.debugStream = debug;
    connection.errorStream = errors;
    connection.dataConnectMode = kSendPortMode;
    connection.dialLimit = 1;
  }
  // The connection closed and the streams with it.
  void Close() {
    FTPCloseHost(&connection);
    if (debug != nullptr) std::fclose(debug);
    if (errors != nullptr) std::fclose(errors);
    debug = errors = nullptr;
  }

  FtpLibraryRecord library;
  FtpConnectionRecord connection;
  FILE* debug = nullptr;
  FILE* errors = nullptr;
};

// The server on 127.0.0.1 at `port`, logged in to as `user` (with
// `password` when one is given).
inline void AddressLocalServer(FtpConnectionRecord* c, int port, char const* user,
                               char const* password = nullptr) {
  std::snprintf(c->host, sizeof c->host, "127.0.0.1");
  std::snprintf(c->user, sizeof c->user, "%s", user);
  if (password != nullptr) std::snprintf(c->password, sizeof c->password, "%s", password);
  c->port = static_cast<uint32_t>(port);
}

}  // namespace ftptest
