// The "dos" file system of small FAT media (a floppy disk).
#include "platform/exec/DosFileSystem.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devfs/Drivers.h"
#include "platform/exec/CommandRunner.h"
#include "platform/storage/VolumeTable.h"

namespace platform {

// Named, not anonymous: the unity build joins this file with others.
namespace dosfs {

namespace fs = std::filesystem;

// Bytes in one FAT folder entry.
constexpr size_t kEntry = 32;

uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }
// Le16 returns unsigned values, so shifting an upper half with its top bit set does not overflow a
// signed int.
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// Where the tables, the root folder and the data lie, from the boot sector.
struct Layout {
  // sector is in bytes; perCluster, reserved, perFat and total count sectors.
  uint32_t sector = 0, perCluster = 0, reserved = 0, fats = 0, rootEntries = 0, perFat = 0;
  uint32_t total = 0, clusters = 0;
  uint8_t media = 0;
  // Byte offset of table n. With 512-byte sectors, 1 reserved sector and 9 sectors a table, table
  // 0 is at 512 and table 1 at 5120. With n equal to fats it gives the end of the last table,
  // where the root folder starts.
  size_t FatAt(uint32_t n) const { return size_t(reserved + n * perFat) * sector; }
  size_t RootAt() const { return FatAt(fats); }
  int64_t ClusterBytes() const { return int64_t(perCluster) * sector; }
  int64_t DataBytes() const { return int64_t(clusters) * ClusterBytes(); }
};

// FAT12 and FAT16 media only: FAT32 has no fixed root folder and no table
// size in these fields.
bool ReadLayout(const std::vector<uint8_t>& image, Layout* l) {
  // The size test comes first because the fixed offsets read below lie within these 512 bytes.
  if (image.size() < 512 || image[510] != 0x55 || image[511] != 0xAA) return false;
  const uint8_t* b = image.data();
  l->sector = Le16(b + 11);
  l->perCluster = b[13];
  l->reserved = Le16(b + 14);
  l->fats = b[16];
  l->rootEntries = Le16(b + 17);
  // The 16-bit total is zero when the count does not fit it; the 32-bit field holds it then.
  l->total = Le16(b + 19) != 0 ? Le16(b + 19) : Le32(b + 32);
  l->media = b[21];
  l->perFat = Le16(b + 22);
  bool const sizes =
      (l->sector == 512 || l->sector == 1024 || l->sector == 2048 || l->sector == 4096) &&
      l->perCluster != 0 && (l->perCluster & (l->perCluster - 1)) == 0;
  if (!sizes || l->reserved == 0 || l->fats == 0 || l->fats > 2 || l->perFat == 0 ||
      l->rootEntries == 0)
    return false;
  // Rounded up to whole sectors. On a 1.44 MB floppy: (224 * 32 + 511) / 512 = 14, system = 1 + 2
  // * 9 + 14 = 33, and 2880 - 33 = 2847 clusters of one sector, 1457664 bytes.
  uint32_t const rootSectors = (l->rootEntries * kEntry + l->sector - 1) / l->sector;
  uint32_t const system = l->reserved + l->fats * l->perFat + rootSectors;
  // Keeps the tables and the root folder inside the image, so Label and Unmount can index them
  // without tests of their own, and keeps the subtraction below from wrapping.
  if (l->total <= system || uint64_t(l->total) * l->sector > image.size()) return false;
  l->clusters = (l->total - system) / l->perCluster;
  return l->clusters < 65525;
}

// The root folder's label goes before the boot sector's. Needs a layout that ReadLayout has
// accepted.
std::string Label(const std::vector<uint8_t>& image, const Layout& l) {
  std::string label;
  for (uint32_t i = 0; i < l.rootEntries; i++) {
    const uint8_t* e = &image[l.RootAt() + i * kEntry];
    if (e[0] == 0) break;
    // 0xE5 marks a deleted entry. The entries of a long name have attribute 0x0F, which includes
    // the label bit 0x08, so they are ruled out by the full value.
    if (e[0] != 0xE5 && (e[11] & 0x08) != 0 && e[11] != 0x0F) {
      label.assign(reinterpret_cast<const char*>(e), 11);
      break;
    }
  }
  if (label.empty() && image[38] == 0x29)
    label.assign(reinterpret_cast<const char*>(&image[43]), 11);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label == "NO NAME" ? std::string() : label;
}

// The image's size serves as the next read offset. After a read error the image holds only the
// part before it, so the status must be looked at first.
status_t ReadDevice(const std::string& device, std::vector<uint8_t>* image) {
  int const fd = dev_open(device.c_str(), O_RDONLY);
  if (fd < 0) return fd;
  image->clear();
  std::vector<uint8_t> chunk(64 * 1024);
  status_t status = B_OK;
  for (;;) {
    ssize_t const got = read_pos(fd, static_cast<off_t>(image->size()), chunk.data(), chunk.size());
    if (got < 0) status = static_cast<status_t>(got);
    if (got <= 0) break;
    image->insert(image->end(), chunk.begin(), chunk.begin() + got);
  }
  dev_close(fd);
  return status;
}

status_t WriteDevice(const std::string& device, const std::vector<uint8_t>& image) {
  int const fd = dev_open(device.c_str(), O_RDWR);
  if (fd < 0) return fd;
  size_t done = 0;
  status_t status = B_OK;
  while (done < image.size()) {
    ssize_t const put =
        write_pos(fd, static_cast<off_t>(done), image.data() + done, image.size() - done);
    // A write that makes no progress counts as an error; otherwise the loop would never end.
    if (put <= 0) {
      status = put < 0 ? static_cast<status_t>(put) : B_IO_ERROR;
      break;
    }
    done += static_cast<size_t>(put);
  }
  dev_close(fd);
  return status;
}

// The medium as a file for mtools, removed when it goes.
class TempImage {
 public:
  explicit TempImage(const std::vector<uint8_t>& image) {
    std::string pattern = (fs::temp_directory_path() / "morvu-dos-XXXXXX").string();
    int const fd = mkstemp(pattern.data());
    if (fd < 0) return;
    bool ok = ::write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size());
    ok = ::close(fd) == 0 && ok;
    // Set even when the write failed, so the destructor still removes the file. It stays empty
    // only when no file was created.
    path = pattern;
    good = ok;
  }
  ~TempImage() {
    if (!path.empty()) ::unlink(path.c_str());
  }
  bool Read(std::vector<uint8_t>* image) const {
    std::error_code ec;
    auto const size = fs::file_size(path, ec);
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (ec || fd < 0) return false;
    image->resize(size);
    bool const ok = ::read(fd, image->data(), size) == static_cast<ssize_t>(size);
    ::close(fd);
    return ok;
  }
  std::string path;
  bool good = false;
};

// The C locale matters to Unmount, which searches the error text for an English word. A run cut
// off by the time-out does not count as succeeded.
RunResult Mtools(const std::string& program, const std::vector<std::string>& args) {
  RunOptions options;
  options.output = RunOptions::Output::Capture;
  options.errors = RunOptions::Output::Capture;
  // No user's mtools set-up and no drive letters of the host: the image alone.
  options.environment = {{"LC_ALL", "C"}, {"MTOOLSRC", "/dev/null"}, {"HOME", "/nonexistent"}};
  options.timeoutMicros = 60'000'000;
  return CommandRunner::Run(Command("/usr/bin/" + program).Args(args), options);
}

std::vector<std::string> Children(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps the folder itself, which is the mount point. Children has collected the names before the
// first removal.
void Empty(const std::string& folder) {
  std::error_code ec;
  for (const auto& child : Children(folder)) fs::remove_all(child, ec);
}

// What the folder holds: names, sizes and change times, to tell whether
// anything changed since the mount.
std::string Signature(const std::string& folder) {
  std::string text;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    // lstat describes a link itself, not its target. The nanoseconds below reveal a rewrite of
    // equal size within the same second.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    text += it->path().string() + '\n' + std::to_string(st.st_mode) + ' ' +
            std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec) + '.' +
            std::to_string(st.st_mtim.tv_nsec) + '\n';
  }
  return text;
}

// Folder entries a name takes: a long name's own entries before its short one.
int64_t EntriesOf(const std::string& name) {
  bool const shortName =
      name.size() <= 12 &&
      name.find_first_of("abcdefghijklmnopqrstuvwxyz +,;=[]") == std::string::npos;
  // One long-name entry holds 13 characters: "readme.txt" takes 1 + (10 + 12) / 13 = 2 entries, a
  // 14-character name 1 + 26 / 13 = 3.
  return shortName ? 1 : 1 + static_cast<int64_t>((name.size() + 12) / 13);
}

// Bytes the contents would take on the medium in whole clusters. With 512-byte clusters a file of
// 513 bytes counts as 1024, an empty one as 0.
int64_t Used(const std::string& folder, int64_t cluster, bool root) {
  int64_t used = 0, entries = 2;  // "." and ".."
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    entries += EntriesOf(e.path().filename().string());
    if (e.is_directory(ec))
      used += Used(e.path().string(), cluster, false);
    else if (e.is_regular_file(ec))
      used += (static_cast<int64_t>(e.file_size(ec)) + cluster - 1) / cluster * cluster;
  }
  // The root folder lies outside the data area and costs nothing here. A subfolder takes at least
  // one cluster; 17 entries are 544 bytes, so two clusters of 512.
  if (!root) used += std::max<int64_t>(1, (entries * 32 + cluster - 1) / cluster) * cluster;
  return used;
}

std::mutex gLock;
std::map<std::string, std::string> gMounted;  // host folder -> its signature at the mount

status_t Mount(const std::string& device, const std::string& folder, VolumeRecord* record) {
  std::vector<uint8_t> image;
  if (status_t const status = ReadDevice(device, &image); status != B_OK) return status;
  Layout layout;
  if (!ReadLayout(image, &layout)) return B_BAD_VALUE;
  TempImage temp(image);
  if (!temp.good) return B_IO_ERROR;
  RunResult const listed = Mtools("mdir", {"-b", "-i", temp.path, "::/"});
  if (!listed.Succeeded()) return B_BAD_VALUE;
  if (!listed.output.empty()) {
    RunResult const copied =
        Mtools("mcopy", {"-i", temp.path, "-s", "-p", "-m", "-n", "-Q", "::/*", folder + "/"});
    if (!copied.Succeeded()) {
      Empty(folder);
      return B_IO_ERROR;
    }
  }
  std::string const label = Label(image, layout);
  record->name = label.empty() ? "untitled" : label;
  record->capacity = layout.DataBytes();
  record->blockSize = layout.ClusterBytes();
  std::lock_guard<std::mutex> lock(gLock);
  // Taken after the copy, so the copied files themselves do not count as a change.
  gMounted[folder] = Signature(folder);
  return B_OK;
}

status_t Unmount(const VolumeRecord& record) {
  std::string const& folder = record.hostRoot;
  {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gMounted.find(folder);
    // A folder missing from the map counts as changed and is written back. The lock ends with this
    // block, since it is taken again further down.
    if (it != gMounted.end() && it->second == Signature(folder)) {
      gMounted.erase(it);
      Empty(folder);
      return B_OK;
    }
  }
  std::vector<uint8_t> image;
  if (status_t const status = ReadDevice(record.devicePath, &image); status != B_OK) return status;
  Layout l;
  if (!ReadLayout(image, &l)) return B_BAD_VALUE;
  // Empty tables and an empty root folder that keeps the label: the
  // folder's files are then the medium's only ones.
  for (uint32_t n = 0; n < l.fats; n++) {
    std::fill_n(image.begin() + static_cast<long>(l.FatAt(n)), size_t(l.perFat) * l.sector, 0);
    uint8_t* fat = &image[l.FatAt(n)];
    // The two reserved table entries: three bytes in FAT12, four in FAT16, which begins at 4085
    // clusters.
    fat[0] = l.media;
    fat[1] = fat[2] = 0xFF;
    if (l.clusters >= 4085) fat[3] = 0xFF;
  }
  uint8_t* root = &image[l.RootAt()];
  std::vector<uint8_t> label;
  for (uint32_t i = 0; i < l.rootEntries && root[i * kEntry] != 0; i++) {
    const uint8_t* e = root + i * kEntry;
    if (e[0] != 0xE5 && (e[11] & 0x08) != 0 && e[11] != 0x0F) {
      // The whole entry is copied out because the root folder is cleared before the label goes
      // back in.
      label.assign(e, e + kEntry);
      break;
    }
  }
  std::fill_n(root, size_t(l.rootEntries) * kEntry, 0);
  std::copy(label.begin(), label.end(), root);
  TempImage temp(image);
  if (!temp.good) return B_IO_ERROR;
  std::vector<std::string> args = {"-i", temp.path, "-s", "-p", "-m", "-Q", "-D", "o"};
  std::vector<std::string> const children = Children(folder);
  if (!children.empty()) {
    args.insert(args.end(), children.begin(), children.end());
    args.push_back("::/");
    RunResult const copied = Mtools("mcopy", args);
    if (!copied.Succeeded())
      return copied.errors.find("full") != std::string::npos ? B_DEVICE_FULL : B_IO_ERROR;
  }
  if (!temp.Read(&image)) return B_IO_ERROR;
  // The folder is emptied only after the device has taken the whole image, so a failure up to here
  // leaves the files where they are.
  if (status_t const status = WriteDevice(record.devicePath, image); status != B_OK) return status;
  Empty(folder);
  std::lock_guard<std::mutex> lock(gLock);
  gMounted.erase(folder);
  return B_OK;
}

int64_t FreeBytes(const VolumeRecord& record) {
  // Keeps Used from dividing by zero when the record has no block size.
  int64_t const cluster = record.blockSize > 0 ? record.blockSize : 512;
  // The folder can hold more than the medium does; that reads as 0 bytes free.
  return std::max<int64_t>(0, record.capacity - Used(record.hostRoot, cluster, true));
}

}  // namespace dosfs

void InstallDosFileSystem() {
  static std::once_flag once;
  std::call_once(once, [] {
    VolumeTable::AddFileSystem("dos", {dosfs::Mount, dosfs::Unmount, dosfs::FreeBytes});
  });
}

}  // namespace platform
