// The network volume behind drive "N" (volume id 20): the server settings.
#include "file/filelib/host/NetVolume.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "RTXDebug.h"
#include "RTXSystem.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/host/NetAddress.h"
#include "platform/storage/Directory.h"
#include "platform/storage/VolumeRoster.h"
#include "remfold/MountCommandLine.h"

namespace {

constexpr int kHostTextSize = 64;  // the connection record's host, user and password

uint32_t ftpPort = 21;

// The address every peer is given: the settings' octets formatted again,
// so what is pinged, mounted and connected to is what was checked ("10.1"
// is 10.1.0.0 here, never what a host's resolver makes of it). Empty when
// the settings hold no address.
std::string PeerAddress(NetServer const& server) {
  int octets[4];
  server.ServerIPOctet(octets);
  if (octets[0] == 0 && octets[1] == 0 && octets[2] == 0 && octets[3] == 0) return "";
  char text[17];
  if (!my_inet_ntop4(text, octets[3], octets[2], octets[1], octets[0])) return "";
  return text;
}

// A name that the mount tool or the share path takes as it stands: no
// control characters, and for the parts named none of the separators.
bool PlainText(char const* text, char const* separators) {
  for (char const* p = text; *p != '\0'; ++p) {
    unsigned char const c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) return false;
    if (std::strchr(separators, *p) != nullptr) return false;
  }
  return true;
}

// The mount folder is one folder of the boot volume's root.
bool PlainFolderName(char const* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return PlainText(name, "/");
}

void CopyConnectionField(char* field, char const* text) {
  std::snprintf(field, kHostTextSize, "%s", text != nullptr ? text : "");
}

}  // namespace

NetVolume::NetVolume() : server(new NetServer()) {}

void NetVolume::FtpPort(uint32_t port) { ftpPort = port; }

NetVolume::~NetVolume() {
  if (ftpConnected) CloseFTPConnection();
  if (FTPFileBuffer::NetworkConnection() == &connection)
    FTPFileBuffer::SetNetworkConnection(nullptr);
  std::memset(connection.password, 0, sizeof connection.password);
  delete server;
}

int NetVolume::NetDrivesMounted() {
  Printf("NetDrivesMounted() shared volume list:");
  int count = 0;
  BVolumeRoster roster;
  BVolume volume;
  while (roster.GetNextVolume(&volume) == B_OK) {
    BDirectory root;
    if (volume.GetRootDirectory(&root) != B_OK) continue;
    if (!FileSystem::IsNetworkVolume(volume)) continue;
    ++count;
    if (volume.IsShared()) {
      FileVolume* drive = theFileSystem->Volume(FileSystem::kNetworkID);
      if (drive != nullptr) drive->BeVol(&volume);
    }
    char name[B_FILE_NAME_LENGTH] = {};
    volume.GetName(name);
    Printf("   dev=%d remv=%d read=%d prst=%d cap=%d Gb free=%d Gb name=%s",
           static_cast<int>(volume.Device()), volume.IsRemovable() ? 1 : 0,
           volume.IsReadOnly() ? 1 : 0, volume.IsPersistent() ? 1 : 0,
           static_cast<int>(volume.Capacity() / 1000000000LL),
           static_cast<int>(volume.FreeBytes() / 1000000000LL), name);
  }
  return count;
}

bool NetVolume::IsMounted() { return NetDrivesMounted() > 0; }

int NetVolume::Mount(char* name) {
  if (NetDrivesMounted() > 0) {
    Printf("NetVolume::Mount(): Net volume already mounted");
    return 0;
  }
  Printf("NetVolume::Mount(): No mounted volumes");
  if (!PlainFolderName(name)) {
    Printf("NetVolume::Mount(): Did not create mount point");
    return B_BAD_VALUE;
  }
  std::string const mountPoint = std::string("/boot/") + name;
  BDirectory boot("/boot");
  status_t status = boot.CreateDirectory(name, nullptr);
  if (status == B_OK) {
    Printf("NetVolume::Mount(): Created net mount directory: /boot/%s",
           FileSystem::ShownPath(name).c_str());
  } else if (status == B_FILE_EXISTS && BDirectory(mountPoint.c_str()).InitCheck() == B_OK) {
    Printf("NetVolume::Mount(): Found net mount directory: /boot/%s",
           FileSystem::ShownPath(name).c_str());
  } else {
    Printf("NetVolume::Mount(): Did not create mount point");
    return status != B_OK ? status : B_NOT_A_DIRECTORY;
  }

  // The server name and share become parts of the mount tool's options and
  // of the share path: a blank or separator in them would add others.
  bool const ftp = server->Protocol() != 0;
  bool const plain =
      ftp ? PlainText(server->ServerName(), " ")
          : PlainText(server->ServerName(), "\\/") && PlainText(server->ServerShare(), "\\/");
  if (!plain) {
    Printf("NetVolume::Mount(): Server name or share not usable");
    return kNetServerNotConfigured;
  }

  std::string const address = PeerAddress(*server);
  if (address.empty() || RTXSystem::PingCommand(address.c_str()) != 0) return kNetServerUnreachable;

  std::string addressText = address;
  std::string workgroup = server->ClientWorkgroup();
  std::string serverName = server->ServerName();
  std::string share = server->ServerShare();
  std::string user = server->ServerUserName();
  std::string password = server->ServerUserPassword();
  int result = 0;
  if (ftp) {
    int const rc =
        RTXSystem::NetFTPmountCommand(addressText.data(), workgroup.data(), serverName.data(),
                                      share.data(), user.data(), password.data(), name);
    Printf("NetVolume::Mount(): FTP Mount command returned %d", rc);
    if (rc == remfold::kMountNoConnection)
      result = kNetServerUnreachable;
    else if (rc == remfold::kMountLoginRefused)
      result = kNetNoValidLogin;
  } else {
    RTXSystem::NetCifsmountCommand(addressText.data(), workgroup.data(), serverName.data(),
                                   share.data(), user.data(), password.data(), name);
  }
  password.assign(password.size(), '\0');
  return result;
}

int NetVolume::Unmount(char* name) {
  RTXSystem::NetUnmountCommand(name);
  return NetDrivesMounted();
}

// ---- the FTP connection --------------------------------------------------------

void NetVolume::ApplyConnectionParameters() {
  connection.transferTimeout = 3600;
  connection.connectTimeout = 30;
  connection.controlTimeout = 135;
  connection.debugStream = nullptr;
  connection.errorStream = stderr;
  connection.port = ftpPort;
  connection.dataConnectMode = kSendPortMode;
  connection.controlSendBufferBytes = kTransferBufferSize;
  connection.controlRecvBufferBytes = kTransferBufferSize;
  connection.dataSendBufferBytes = kTransferBufferSize;
  connection.dataRecvBufferBytes = kTransferBufferSize;
}

int NetVolume::InitializeFTP() {
  ftpConnected = 0;
  int rc = FTPInitLibrary(&library);
  if (rc < 0) {
    Printf("FTPInitLibrary error %d (%s)", rc, FTPStrError(rc));
    return 10;
  }
  rc = FTPInitConnectionInfo(&library, &connection, kTransferBufferSize);
  if (rc < 0) {
    Printf("FTPInitConnectionInfo error %d (%s)", rc, FTPStrError(rc));
    return 11;
  }
  ApplyConnectionParameters();
  FTPFileBuffer::SetNetworkConnection(&connection);
  return 0;
}

int NetVolume::OpenFTPConnection() {
  Printf("Open FTP Connection");
  if (!ftpInitialized) {
    Printf("Initialize FTP");
    int const rc = InitializeFTP();
    if (rc != 0) return rc;
  }
  ftpInitialized = 1;
  std::string const address = PeerAddress(*server);
  CopyConnectionField(connection.host, address.c_str());
  CopyConnectionField(connection.user, server->ServerUserName());
  CopyConnectionField(connection.password, server->ServerUserPassword());
  ApplyConnectionParameters();
  if (ftpConnected) {
    // A connection kept after an FTP error (the server dropped it, went
    // away or came back) is asked first: a dead one is hung up and dialled
    // anew, so an operation never fails for the one before it.
    if (connection.controlWriteSocket >= 0 && connection.dataConnSocket < 0 &&
        FTPCmd(&connection, "NOOP") == 2)
      return 0;
    Printf("FTPClient: Connection to %s lost, opening it again", connection.host);
    FTPShutdownHost(&connection);
    ftpConnected = 0;
  }
  Printf("FTP Open Host");
  return Connected(FTPOpenHost(&connection), 1, "open", "Opened");
}

int NetVolume::CloseFTPConnection() {
  if (!ftpConnected) return 0;
  return Connected(FTPCloseHost(&connection), 0, "close", "Closed");
}

int NetVolume::Connected(int rc, int connected, char const* verb, char const* done) {
  if (rc < 0) {
    Printf("FTPClient: Cannot %s %s: %s", verb, connection.host, FTPStrError(rc));
    return rc;
  }
  ftpConnected = connected;
  Printf("FTPClient: %s %s", done, connection.host);
  return rc;
}
