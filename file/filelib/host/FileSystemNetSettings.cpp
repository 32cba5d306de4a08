// The volume manager's questions about the host network settings.
#include <cstring>

#include "file/filelib/records/FileSystem.h"
#include "file/filelib/host/NetInterface.h"

bool FileSystem::IsDHCPEnabled() const {
  return netInterface != nullptr && std::strcmp(netInterface->DHCPEnabled(), "1") == 0;
}

bool FileSystem::IsFTPEnabled() const {
  return netInterface != nullptr && std::strcmp(netInterface->FTPEnabled(), "1") == 0;
}

int FileSystem::GetLocalIPAddress(char* text) const {
  return netInterface != nullptr ? netInterface->GetLocalIPAddress(text) : 0;
}

bool FileSystem::NetworkCardHasChanged() const {
  return netInterface != nullptr && !netInterface->VerifyNICData();
}
