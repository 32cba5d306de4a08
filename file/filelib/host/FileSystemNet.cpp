// The volume manager's operations on the network volume and its explorer.
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/host/NetServer.h"
#include "file/filelib/host/NetVolume.h"

namespace {

char M_NetMountName[] = "mnt";
constexpr char kNetMountPath[] = "/boot/mnt";

}  // namespace

int FileSystem::MountNetVolume(int index) {
  RTXSemaphoreBlock lock(SyncSem());
  ::NetVolume* volume = NetVolume(index);
  MoDirExplorer* explorer = NetExplr(index);
  if (volume == nullptr || explorer == nullptr) return -1;
  NetServer* server = volume->Server();
  if (!server->ValidUserLoginFlag()) {
    Printf("MountNetVolume( %d ): No valid user name/password", index);
    return kNetNoValidLogin;
  }
  int rc = server->CheckConfig();
  if (rc != 0) return rc;

  UnMountNetVolume(index);
  rc = volume->Mount(M_NetMountName);
  if (rc != 0) {
    Printf("MountNetVolume( %d ): Mount failed", index);
    return rc;
  }
  if (!volume->IsMounted()) {
    Printf("MountNetVolume( %d ): Not mounted", index);
    return -1;
  }
  if (explorer->InitRestore(nullptr) != 0 &&
      explorer->InitExplorer(kNetMountPath, kNetMountPath, 0, nullptr, 1) != 0) {
    Printf("MountNetVolume( %d ): Could not init explorer", index);
    return -1;
  }
  return 0;
}

int FileSystem::UnMountNetVolume(int index) {
  RTXSemaphoreBlock lock(SyncSem());
  MoDirExplorer* explorer = NetExplr(index);
  if (explorer != nullptr) explorer->Unmount();
  ::NetVolume* volume = NetVolume(index);
  if (volume == nullptr) return 0;
  return volume->Unmount(M_NetMountName);
}

int FileSystem::UnMountAllNetVolumes() { return UnMountNetVolume(0); }

bool FileSystem::IsNetVolumeMounted(int index) {
  ::NetVolume* volume = NetVolume(index);
  return volume != nullptr && volume->IsMounted();
}

int FileSystem::NumNetVolumesMounted() {
  ::NetVolume* volume = NetVolume(0);
  return volume != nullptr ? volume->NetDrivesMounted() : 0;
}

bool FileSystem::ConnectNetVolume(int index) {
  ::NetVolume* volume = NetVolume(index);
  if (volume == nullptr) return false;
  volume->OpenFTPConnection();
  RTXTask::Sleepus(100000);
  return volume->FTPConnected();
}

int FileSystem::DisconnectNetVolume(int index) {
  ::NetVolume* volume = NetVolume(index);
  if (volume == nullptr) return -1;
  Printf("@@@@@ Close ftp connection");
  return volume->CloseFTPConnection();
}

FtpConnectionRecord* FileSystem::NetVolumeConnectionInfo(int index) {
  ::NetVolume* volume = NetVolume(index);
  return volume != nullptr ? volume->ConnectionInfo() : nullptr;
}
