// The network volume behind drive "N" (volume id 20): the server settings,
// the mount of a CIFS share or an FTP server in a folder of the boot volume
// ("/boot/<name>") through the platform's mount commands, and the volume's
// own FTP connection for archiving and file transfer. The volume manager
// owns the one instance (index 0).
//
// The FTP connection has no lock of its own: one task at a time uses it.
#pragma once

#include <cstdint>

#include "file/filelib/host/NetServer.h"
#include "file/ftp/FtpLibrary.h"

class NetVolume {
 public:
  static constexpr uint32_t kTransferBufferSize = 32768;

  NetVolume();
  ~NetVolume();
  NetVolume(NetVolume const&) = delete;
  NetVolume& operator=(NetVolume const&) = delete;

  // Mounts the server at "/boot/<name>": 0, a network result (NetServer.h)
  // or the failure to make the mount folder. Nothing is done when a network
  // volume is mounted already.
  int Mount(char* name);
  // The number of network volumes still mounted afterwards.
  int Unmount(char* name);
  bool IsMounted();
  // Counts the mounted network volumes; a shared one becomes the platform
  // volume of id 20.
  int NetDrivesMounted();

  // 0, 10 (library record) or 11 (connection record).
  int InitializeFTP();
  // 0 or the library's negative code.
  int OpenFTPConnection();
  int CloseFTPConnection();

  // The FTP server's port, 21; only a test server has another.
  static void FtpPort(uint32_t port);

  NetServer* Server() { return server; }
  FtpConnectionRecord* ConnectionInfo() { return &connection; }
  bool FTPConnected() const { return ftpConnected != 0; }

 private:
  void ApplyConnectionParameters();
  // The result of opening or closing the connection, logged; on success
  // the connection is marked `connected`.
  int Connected(int rc, int connected, char const* verb, char const* done);

  NetServer* server;
  int32_t ftpInitialized = 0;
  int32_t ftpConnected = 0;
  FtpLibraryRecord library = {};
  FtpConnectionRecord connection = {};
};
