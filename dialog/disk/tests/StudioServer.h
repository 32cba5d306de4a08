// The network drive "studio" as the disk screens' saves meet it: configured
// in the preferences, its server at 127.0.0.1 with no log-in held.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "file/filelib/host/NetServer.h"
#include "file/filelib/host/NetVolume.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Prefs.h"

namespace disktest {

inline void StudioServerWithoutLogin(::Prefs* prefs) {
  prefs->NetworkServerConfiguredFlag(1);
  prefs->NetworkTransferProtocolFlag(1);
  prefs->NetworkServerName("studio");
  NetServer* server = theFileSystem->NetVolume(0)->Server();
  std::string address = "127.0.0.1", name = "studio";
  server->ValidDataFlag(1);
  server->ValidUserLoginFlag(0);
  server->Protocol(1);
  ASSERT_EQ(server->ServerIP(address.data()), 0);
  server->ServerName(name.data());
}

}  // namespace disktest
