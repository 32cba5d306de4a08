// The network volume behind drive "N" (volume id 20): the server settings
// and the mount of a CIFS share or an FTP server. The volume manager owns the
// one instance (index 0).
#pragma once

class NetVolume {
 public:
  NetVolume() = default;
  ~NetVolume() = default;
  NetVolume(NetVolume const&) = delete;
  NetVolume& operator=(NetVolume const&) = delete;
};
