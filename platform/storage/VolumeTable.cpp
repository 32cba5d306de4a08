// The volumes the recorder sees, and the one place that decides them.
#include "platform/storage/VolumeTable.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "platform/storage/HostPaths.h"
#include "platform/storage/MountInfo.h"

namespace platform {
namespace {

std::mutex gLock;
std::map<std::string, dev_t> gNumbers;  // folder name -> device number
dev_t gNextNumber = VolumeTable::kBootDevice + 1;
std::set<std::string> gUnmounted;  // volume folders unmounted by this process
std::set<std::string> gSetAside;   // empty mount points of device mounts that failed

struct DeviceMount {
  VolumeRecord record;
  std::string fsName;
  bool madeFolder = false;  // the mount point was made by the mount
};
struct AutoMount {
  std::string where, fsName;
};
std::map<std::string, VolumeTable::DeviceFileSystem> gFileSystems;
std::map<std::string, DeviceMount> gDeviceMounts;  // system mount point -> mount
std::map<std::string, AutoMount> gAutoMounts;      // device -> where it mounts itself
// Device mounts and unmounts run programs and copy files: one at a time,
// and without the table's lock, which only guards the maps.
std::recursive_mutex gDeviceLock;

bool UnderDir(const std::string& path, const std::string& dir) {
  if (dir == "/") return !path.empty() && path[0] == '/';
  return path.compare(0, dir.size(), dir) == 0 &&
         (path.size() == dir.size() || path[dir.size()] == '/');
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return std::string();
  return buffer;
}

// The mount that holds a host path: the last (topmost) of the deepest.
const MountEntry* Containing(const std::vector<MountEntry>& mounts, const std::string& hostPath) {
  const MountEntry* best = nullptr;
  for (const auto& m : mounts)
    if (UnderDir(hostPath, m.mountPoint) &&
        (best == nullptr || m.mountPoint.size() >= best->mountPoint.size()))
      best = &m;
  return best;
}

// Folder names whose system path "/<Name>" the path mapper sends elsewhere
// (the machine root, the devices): such a folder cannot be a volume.
bool IsSystemName(const std::string& name) { return name == "boot" || name == "dev"; }

bool IsNetworkFs(const std::string& type) {
  return type == "cifs" || type == "smb3" || type == "nfs" || type == "nfs4" ||
         type.rfind("fuse.", 0) == 0;
}

// A host file system the user may want as a volume: a whole block-device
// file system (or a network one) outside the host's system folders.
bool IsUserMount(const MountEntry& m) {
  if (m.root != "/") return false;  // bind mounts of parts of a file system
  if (m.mountPoint == "/") return false;
  static const char* const kSystem[] = {"/proc", "/sys", "/dev", "/run",  "/boot",
                                        "/etc",  "/usr", "/var", "/snap", "/tmp"};
  bool userRun = UnderDir(m.mountPoint, "/run/media");
  for (const char* dir : kSystem)
    if (UnderDir(m.mountPoint, dir) && !userRun) return false;
  if (IsNetworkFs(m.fsType)) return true;
  return m.source.rfind("/dev/", 0) == 0;
}

// The label of a host block device, from /dev/disk/by-label.
std::string DeviceLabel(const std::string& source) {
  std::string device = RealPath(source);
  if (device.empty()) return std::string();
  DIR* dir = opendir("/dev/disk/by-label");
  if (dir == nullptr) return std::string();
  std::string label;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    if (RealPath(std::string("/dev/disk/by-label/") + e->d_name) != device) continue;
    // udev writes "\x20" for a blank and the like.
    std::string raw = e->d_name;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
        label += static_cast<char>(std::strtol(raw.substr(i + 2, 2).c_str(), nullptr, 16));
        i += 3;
      } else {
        label += raw[i];
      }
    }
    break;
  }
  closedir(dir);
  return label;
}

bool ParseBool(const std::string& v) { return v == "1" || v == "yes" || v == "true"; }

bool ParseSize(const std::string& v, int64_t* out) {
  if (v.empty() || v.size() > 19) return false;
  for (char c : v)
    if (c < '0' || c > '9') return false;
  *out = std::strtoll(v.c_str(), nullptr, 10);
  return true;
}

// Reads a folder's descriptor into the record; a missing or unreadable one
// changes nothing.
void ReadDescriptor(const std::string& folder, VolumeRecord* r, bool* capacitySet, bool* freeSet) {
  std::ifstream in(folder + "/" + VolumeTable::kDescriptorName);
  if (!in) return;
  std::string line;
  int lines = 0;
  while (std::getline(in, line) && ++lines <= 64) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    int64_t size = 0;
    if (key == "label" && !value.empty())
      r->name = value;
    else if (key == "capacity" && ParseSize(value, &size)) {
      r->capacity = size;
      *capacitySet = true;
    } else if (key == "free" && ParseSize(value, &size)) {
      r->freeBytes = size;
      *freeSet = true;
    } else if (key == "device")
      r->devicePath = value;
    else if (key == "fs")
      r->fsName = value;
    else if (key == "shared")
      r->shared = ParseBool(value);
    else if (key == "readonly")
      r->readOnly = ParseBool(value);
    else if (key == "removable")
      r->removable = ParseBool(value);
  }
}

// Fills size, device and file system of a folder from the host.
bool FillFromHost(const std::vector<MountEntry>& mounts, const std::string& hostRoot,
                  VolumeRecord* r) {
  struct stat st;
  if (stat(hostRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  r->rootInode = st.st_ino;
  struct statvfs vfs;
  if (statvfs(hostRoot.c_str(), &vfs) == 0) {
    r->blockSize = static_cast<int64_t>(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
    r->capacity = static_cast<int64_t>(vfs.f_blocks) * r->blockSize;
    r->freeBytes = static_cast<int64_t>(vfs.f_bavail) * r->blockSize;
    r->readOnly = (vfs.f_flag & ST_RDONLY) != 0;
  }
  std::string real = RealPath(hostRoot);
  if (const MountEntry* m = Containing(mounts, real.empty() ? hostRoot : real)) {
    r->devicePath = m->source;
    r->fsName = m->fsType;
    r->shared = IsNetworkFs(m->fsType);
    r->readOnly = r->readOnly || m->readOnly;
  }
  return true;
}

dev_t NumberFor(const std::string& folder) {
  auto it = gNumbers.find(folder);
  if (it != gNumbers.end()) return it->second;
  dev_t number = gNextNumber++;
  gNumbers.emplace(folder, number);
  return number;
}

// With the setting on: a link in the volumes folder for each host file
// system that has none yet. A name that is taken is left alone.
void LinkHostVolumes(const std::vector<MountEntry>& mounts, const std::string& volumesDir,
                     const std::string& root) {
  std::set<std::string> linked;
  if (DIR* dir = opendir(volumesDir.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string path = volumesDir + "/" + e->d_name;
      struct stat st;
      if (e->d_name[0] == '.' || lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
      std::string target = RealPath(path);
      if (!target.empty()) linked.insert(target);
    }
    closedir(dir);
  }
  std::set<std::string> devices;
  for (const auto& m : mounts) {
    if (!IsUserMount(m) || UnderDir(root, m.mountPoint) || UnderDir(m.mountPoint, root)) continue;
    if (!devices.insert(m.source + "\n" + m.mountPoint).second) continue;
    std::string real = RealPath(m.mountPoint);
    if (real.empty() || linked.count(real)) continue;
    std::string const leaf = m.mountPoint.substr(m.mountPoint.rfind('/') + 1);
    std::string name = IsNetworkFs(m.fsType) ? std::string() : DeviceLabel(m.source);
    if (name.empty() || IsSystemName(name)) name = leaf;
    std::replace(name.begin(), name.end(), '/', ':');
    if (name.empty() || name[0] == '.' || name.size() >= 256 || IsSystemName(name)) continue;
    std::string link = volumesDir + "/" + name;
    struct stat st;
    if (lstat(link.c_str(), &st) == 0) continue;
    mkdir(volumesDir.c_str(), 0755);
    if (symlink(real.c_str(), link.c_str()) == 0) linked.insert(real);
  }
}

std::vector<VolumeRecord> ListLocked() {
  std::vector<VolumeRecord> out;
  std::vector<MountEntry> mounts = ReadMountInfo();
  const std::string root = HostPaths::Root();
  const std::string volumesDir = HostPaths::VolumesDir();
  const bool allowHost = VolumeTable::HostVolumesAllowed();

  VolumeRecord boot;
  boot.device = VolumeTable::kBootDevice;
  boot.boot = true;
  boot.systemRoot = "/boot";
  boot.hostRoot = root;
  if (FillFromHost(mounts, root, &boot)) {
    boot.shared = false;  // the machine root is the recorder's own disk
    std::string leaf = root.substr(root.rfind('/') + 1);
    boot.name = leaf.empty() ? "boot" : leaf;
    bool capacitySet = false, freeSet = false;
    ReadDescriptor(root, &boot, &capacitySet, &freeSet);
    if (capacitySet && boot.freeBytes > boot.capacity) boot.freeBytes = boot.capacity;
    out.push_back(boot);
  }

  // The folder of "/" in the system's name space: entries such as "/boot"
  // need it to exist.
  mkdir(volumesDir.c_str(), 0755);
  if (allowHost) LinkHostVolumes(mounts, volumesDir, root);

  std::vector<std::string> names;
  if (DIR* dir = opendir(volumesDir.c_str())) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  // A mount point that went away is forgotten: a folder made there later is a volume.
  for (auto it = gSetAside.begin(); it != gSetAside.end();)
    it = std::binary_search(names.begin(), names.end(), *it) ? std::next(it) : gSetAside.erase(it);
  std::vector<VolumeRecord> hostOnes;
  for (const auto& folder : names) {
    if (gUnmounted.count(folder) || gSetAside.count(folder) || IsSystemName(folder) ||
        gDeviceMounts.count("/" + folder))
      continue;
    VolumeRecord r;
    r.hostRoot = volumesDir + "/" + folder;
    r.systemRoot = "/" + folder;
    r.name = folder;
    struct stat lst;
    if (lstat(r.hostRoot.c_str(), &lst) != 0) continue;
    if (S_ISLNK(lst.st_mode)) {
      std::string target = RealPath(r.hostRoot);
      if (target.empty()) continue;  // dangling: the file system went away
      if (!UnderDir(target, RealPath(root))) {
        if (!allowHost) continue;
        r.host = true;
      }
    }
    if (!FillFromHost(mounts, r.hostRoot, &r)) continue;
    if (!r.host) {
      bool capacitySet = false, freeSet = false;
      ReadDescriptor(r.hostRoot, &r, &capacitySet, &freeSet);
      if (r.freeBytes > r.capacity) r.freeBytes = r.capacity;
      // Blocks that add up to the stated capacity exactly (a floppy's
      // 1457664 bytes are 2847 blocks of 512).
      if (capacitySet)
        while (r.blockSize > 1 && r.capacity % r.blockSize != 0) r.blockSize /= 2;
    }
    r.device = NumberFor(folder);
    (r.host ? hostOnes : out).push_back(std::move(r));
  }
  for (const auto& [where, mount] : gDeviceMounts) {
    VolumeRecord r = mount.record;
    auto fs = gFileSystems.find(mount.fsName);
    if (fs != gFileSystems.end() && fs->second.freeBytes) r.freeBytes = fs->second.freeBytes(r);
    out.push_back(std::move(r));
  }
  for (auto& r : hostOnes) out.push_back(std::move(r));
  return out;
}

// "/<Folder>" of a system mount point, or empty.
std::string FolderOf(std::string_view where) {
  std::string path = HostPaths::Normalize(where);
  if (path.size() < 2 || path[0] != '/' || path.find('/', 1) != std::string::npos) return {};
  return path.substr(1);
}

}  // namespace

bool VolumeTable::HostVolumesAllowed() {
  const char* value = getenv(kHostVolumesSetting);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::vector<VolumeRecord> VolumeTable::Mounted() {
  std::lock_guard<std::mutex> lock(gLock);
  return ListLocked();
}

status_t VolumeTable::Find(dev_t device, VolumeRecord* record) {
  if (static_cast<int32_t>(device) < 0) return B_BAD_VALUE;
  for (auto& r : Mounted()) {
    if (r.device != device) continue;
    if (record != nullptr) *record = std::move(r);
    return B_OK;
  }
  return B_ENTRY_NOT_FOUND;
}

status_t VolumeTable::FindForPath(std::string_view systemPath, VolumeRecord* record) {
  std::string path = HostPaths::Normalize(systemPath);
  if (path.empty() || path[0] != '/') return B_BAD_VALUE;
  // A device mounted in a folder of another volume holds what lies below it.
  std::vector<VolumeRecord> all = Mounted();
  VolumeRecord* best = nullptr;
  for (auto& r : all)
    if (UnderDir(path, r.systemRoot) &&
        (best == nullptr || r.systemRoot.size() > best->systemRoot.size()))
      best = &r;
  if (best == nullptr) return B_ENTRY_NOT_FOUND;
  if (record != nullptr) *record = std::move(*best);
  return B_OK;
}

status_t VolumeTable::Mount(std::string_view where) {
  std::string path = HostPaths::Normalize(where);
  if (path == "/boot") return B_BUSY;  // always mounted
  std::string folder = FolderOf(path);
  if (folder.empty() || folder[0] == '.') return B_BAD_VALUE;
  std::lock_guard<std::mutex> lock(gLock);
  std::string host = HostPaths::VolumesDir() + "/" + folder;
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return B_ENTRY_NOT_FOUND;
  bool const wasUnmounted = gUnmounted.erase(folder) > 0;
  bool const wasSetAside = gSetAside.erase(folder) > 0;
  if (!wasUnmounted && !wasSetAside) return B_BUSY;  // already mounted
  return B_OK;
}

status_t VolumeTable::Unmount(std::string_view where) {
  std::string path = HostPaths::Normalize(where);
  if (path == "/boot") return B_NOT_ALLOWED;
  if (status_t const device = UnmountDevice(path); device != B_ENTRY_NOT_FOUND) return device;
  std::string folder = FolderOf(path);
  if (folder.empty() || folder[0] == '.') return B_BAD_VALUE;
  std::lock_guard<std::mutex> lock(gLock);
  std::string host = HostPaths::VolumesDir() + "/" + folder;
  struct stat lst, st;
  if (lstat(host.c_str(), &lst) != 0 || stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return B_ENTRY_NOT_FOUND;
  if (S_ISLNK(lst.st_mode) && !UnderDir(RealPath(host), RealPath(HostPaths::Root())))
    return B_UNSUPPORTED;  // the host's own file system: never unmounted from here
  if (gSetAside.count(folder) || !gUnmounted.insert(folder).second)
    return B_BAD_VALUE;  // not mounted
  return B_OK;
}

void VolumeTable::MountAll() {
  std::map<std::string, AutoMount> automatic;
  {
    std::lock_guard<std::mutex> lock(gLock);
    gUnmounted.clear();
    automatic = gAutoMounts;
  }
  for (const auto& [device, mount] : automatic)
    if (DeviceMountPoint(device).empty()) MountDevice(mount.where, device, mount.fsName);
}

void VolumeTable::AddFileSystem(const std::string& name, DeviceFileSystem fileSystem) {
  std::lock_guard<std::mutex> lock(gLock);
  gFileSystems[name] = std::move(fileSystem);
}

namespace {
// The folder that holds a mount point ("volumes" for "/floppy"): made when
// missing, as listing the volumes makes it.
std::string VolumesDirFor(const std::string& host) { return host.substr(0, host.rfind('/')); }
}  // namespace

status_t VolumeTable::MountDevice(std::string_view where, const std::string& device,
                                  const std::string& fsName) {
  std::string const path = HostPaths::Normalize(where);
  if (path.empty() || path[0] != '/' || path == "/boot" || path == "/dev" || UnderDir(path, "/dev"))
    return B_BAD_VALUE;
  std::lock_guard<std::recursive_mutex> serial(gDeviceLock);
  DeviceFileSystem fs;
  {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gFileSystems.find(fsName);
    if (it == gFileSystems.end() || !it->second.mount) return B_UNSUPPORTED;
    fs = it->second;
    if (gDeviceMounts.count(path)) return B_BUSY;
    for (const auto& [at, mount] : gDeviceMounts)
      if (mount.record.devicePath == device) return B_BUSY;
  }
  std::string const host = HostPaths::Map(path);
  bool made = false;
  struct stat st;
  if (stat(host.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return B_BAD_VALUE;
    DIR* dir = opendir(host.c_str());
    if (dir == nullptr) return B_PERMISSION_DENIED;
    bool empty = true;
    while (dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
    closedir(dir);
    if (!empty) return B_BUSY;
  } else {
    mkdir(VolumesDirFor(host).c_str(), 0755);
    if (mkdir(host.c_str(), 0777) != 0) return B_ENTRY_NOT_FOUND;
    made = true;
  }
  VolumeRecord r;
  r.systemRoot = path;
  r.hostRoot = host;
  r.devicePath = device;
  r.fsName = fsName;
  r.removable = true;
  status_t const status = fs.mount(device, host, &r);
  if (status != B_OK) {
    if (made) rmdir(host.c_str());
    return status;
  }
  if (stat(host.c_str(), &st) == 0) r.rootInode = st.st_ino;
  if (r.blockSize <= 0) r.blockSize = 512;
  std::lock_guard<std::mutex> lock(gLock);
  r.device = NumberFor(path);  // folder names never begin with '/'
  gDeviceMounts[path] = DeviceMount{r, fsName, made};
  return B_OK;
}

status_t VolumeTable::UnmountDevice(const std::string& path) {
  std::lock_guard<std::recursive_mutex> serial(gDeviceLock);
  DeviceMount mount;
  DeviceFileSystem fs;
  {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gDeviceMounts.find(path);
    if (it == gDeviceMounts.end()) return B_ENTRY_NOT_FOUND;
    mount = it->second;
    auto f = gFileSystems.find(mount.fsName);
    if (f != gFileSystems.end()) fs = f->second;
  }
  if (fs.unmount) {
    // A medium that cannot take the files back stays mounted: they are kept.
    if (status_t const status = fs.unmount(mount.record); status != B_OK) return status;
  }
  {
    std::lock_guard<std::mutex> lock(gLock);
    gDeviceMounts.erase(path);
  }
  if (mount.madeFolder) rmdir(mount.record.hostRoot.c_str());
  return B_OK;
}

std::string VolumeTable::DeviceMountPoint(const std::string& device) {
  std::lock_guard<std::mutex> lock(gLock);
  for (const auto& [at, mount] : gDeviceMounts)
    if (mount.record.devicePath == device) return at;
  return {};
}

void VolumeTable::AddAutoMount(const std::string& device, const std::string& where,
                               const std::string& fsName) {
  {
    std::lock_guard<std::mutex> lock(gLock);
    gAutoMounts[device] = AutoMount{HostPaths::Normalize(where), fsName};
  }
  MountDevice(where, device, fsName);
}

void VolumeTable::RemoveAutoMount(const std::string& device) {
  std::lock_guard<std::recursive_mutex> serial(gDeviceLock);
  {
    std::lock_guard<std::mutex> lock(gLock);
    gAutoMounts.erase(device);
  }
  for (std::string at = DeviceMountPoint(device); !at.empty(); at = DeviceMountPoint(device))
    if (UnmountDevice(at) != B_OK) {
      // The files cannot go back onto the medium: they stay in the folder.
      std::lock_guard<std::mutex> lock(gLock);
      gDeviceMounts.erase(at);
    }
}

void VolumeTable::SetAside(std::string_view where) {
  std::string folder = FolderOf(where);
  if (folder.empty() || folder[0] == '.') return;
  std::lock_guard<std::mutex> lock(gLock);
  // A folder already seen as a volume is one (an empty volume the mount
  // point was taken from) and stays one.
  if (gNumbers.count(folder)) return;
  gSetAside.insert(folder);
}

void VolumeTable::ResetForTest() {
  std::lock_guard<std::mutex> lock(gLock);
  gDeviceMounts.clear();
  gAutoMounts.clear();
  gNumbers.clear();
  gUnmounted.clear();
  gSetAside.clear();
  gNextNumber = kBootDevice + 1;
}

}  // namespace platform
