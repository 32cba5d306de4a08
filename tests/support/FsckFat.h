// fsck.fat as the judge of a recorder audio disk. The disk image holds the
// volume in its first partition, so the partition is copied out (sparse)
// for fsck.fat, which takes no offset. The audio volume's own format makes
// fsck.fat say a few things that are no fault of the disk; Findings()
// drops exactly those, checked against each other, and returns every other
// message:
// - the FAT32 boot sector names no backup (0xFFFF), so fsck.fat compares it
//   with an empty sector;
// - clusters taken for recording carry the audio-reserved mark (0xFF3,
//   0xFFF3 or 0xFFFFFF3 by width), which fsck.fat calls out of range and then
//   reclaims: the reclaimed count must be exactly the marked clusters;
// - an allocation unit of several clusters is taken whole, so a file's
//   chain may run past its size by less than one unit;
// - the free count of the information sector is then short of fsck.fat's by
//   what fsck.fat freed itself (the marked clusters and those tails).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fsckfat {

// Copies the bytes of an image from an offset on into a new sparse file,
// only where the image holds data.
inline bool ExtractFrom(std::string const& image, unsigned long long offset,
                        std::string const& out) {
  errno = 0;
  int const in = ::open(image.c_str(), O_RDONLY);
  int const to = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || to < 0) {
    int const err = errno;
    if (in >= 0) ::close(in);
    if (to >= 0) ::close(to);
    errno = err;
    return false;
  }
  off_t const end = ::lseek(in, 0, SEEK_END);
  bool ok = ::ftruncate(to, end - static_cast<off_t>(offset)) == 0;
  std::vector<char> buffer(1 << 20);
  off_t pos = static_cast<off_t>(offset);
  while (ok && pos < end) {
    off_t const data = ::lseek(in, pos, SEEK_DATA);
    if (data < 0) break;
    off_t const hole = ::lseek(in, data, SEEK_HOLE);
    for (off_t at = data; at < hole;) {
      size_t const n =
          static_cast<size_t>(std::min<off_t>(hole - at, static_cast<off_t>(buffer.size())));
      ssize_t const got = ::pread(in, buffer.data(), n, at);
      if (got <= 0 || ::pwrite(to, buffer.data(), static_cast<size_t>(got),
                               at - static_cast<off_t>(offset)) != got) {
        ok = false;
        break;
      }
      at += got;
    }
    pos = hole;
  }
  int const err = errno;  // what failed, for the caller's message
  ::close(in);
  ::close(to);
  errno = ok ? 0 : err != 0 ? err : EIO;  // a short write sets none
  return ok;
}

// The first partition of a disk image copied to `out`; false when the image
// has no partition table (errno 0) or the copy failed (errno says why).
inline bool CopyPartition(std::string const& image, std::string const& out) {
  unsigned char mbr[512] = {};
  int const fd = ::open(image.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool const read = ::pread(fd, mbr, sizeof mbr, 0) == static_cast<ssize_t>(sizeof mbr);
  ::close(fd);
  if (!read || mbr[510] != 0x55 || mbr[511] != 0xAA || mbr[0x1C2] == 0) {
    errno = 0;
    return false;
  }
  uint32_t const lba = static_cast<uint32_t>(mbr[0x1C6]) | mbr[0x1C7] << 8 | mbr[0x1C8] << 16 |
                       static_cast<uint32_t>(mbr[0x1C9]) << 24;
  return ExtractFrom(image, static_cast<unsigned long long>(lba) * 512, out);
}

struct Geometry {
  unsigned long clusterBytes = 0;
  unsigned long unitClusters = 1;  // clusters of one allocation unit
  unsigned long reservedMark = 0;  // the audio-reserved value of the width
};

// From the volume's boot sector: cluster size, unit ("ZOVIDOnn" names nn
// clusters a unit) and the table width.
inline Geometry ReadGeometry(std::string const& volume) {
  Geometry g;
  unsigned char b[512] = {};
  int const fd = ::open(volume.c_str(), O_RDONLY);
  if (fd < 0) return g;
  bool const read = ::pread(fd, b, sizeof b, 0) == static_cast<ssize_t>(sizeof b);
  ::close(fd);
  if (!read) return g;
  g.clusterBytes = static_cast<unsigned long>(b[11] | b[12] << 8) * (b[13] == 0 ? 256 : b[13]);
  if (std::memcmp(b + 3, "ZOVIDO", 6) == 0 && b[9] >= '0' && b[9] <= '9' && b[10] >= '0' &&
      b[10] <= '9')
    g.unitClusters = static_cast<unsigned long>((b[9] - '0') * 10 + (b[10] - '0'));
  if (g.unitClusters == 0) g.unitClusters = 1;
  // fsck.fat's rule: the width follows from the cluster count.
  unsigned long const sectorBytes = static_cast<unsigned long>(b[11] | b[12] << 8);
  unsigned long const perCluster = b[13] == 0 ? 256 : b[13];
  unsigned long total = static_cast<unsigned long>(b[19] | b[20] << 8);
  if (total == 0)
    total = static_cast<unsigned long>(b[32] | b[33] << 8 | b[34] << 16) |
            static_cast<unsigned long>(b[35]) << 24;
  unsigned long fatSectors = static_cast<unsigned long>(b[22] | b[23] << 8);
  if (fatSectors == 0)
    fatSectors = static_cast<unsigned long>(b[36] | b[37] << 8 | b[38] << 16) |
                 static_cast<unsigned long>(b[39]) << 24;
  unsigned long const rootSectors =
      sectorBytes == 0 ? 0 : (static_cast<unsigned long>(b[17] | b[18] << 8) * 32) / sectorBytes;
  unsigned long const first =
      static_cast<unsigned long>(b[14] | b[15] << 8) + b[16] * fatSectors + rootSectors;
  unsigned long const clusters = total > first ? (total - first) / perCluster : 0;
  g.reservedMark = clusters < 4085 ? 0xFF3ul : clusters < 65525 ? 0xFFF3ul : 0xFFFFFF3ul;
  return g;
}

inline std::vector<std::string> SplitLines(std::string const& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// fsck.fat's output (`fsck.fat -n VOLUME`) less what the audio volume's
// format makes it say; what is left are faults.
inline std::vector<std::string> Findings(std::string const& output, Geometry const& g) {
  std::vector<std::string> const lines = SplitLines(output);
  std::vector<std::string> found;
  unsigned long reserved = 0, reclaimed = 0, tails = 0;
  long long storedFree = -1, realFree = -1;
  bool summary = false;
  unsigned long const unitBytes = g.clusterBytes * g.unitClusters;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string const& line = lines[i];
    unsigned long a = 0, b = 0, c = 0, size = 0, chain = 0;
    if (line.empty() || line.rfind("fsck.fat ", 0) == 0 || line == "Leaving filesystem unchanged.")
      continue;
    if (line.find(" files, ") != std::string::npos && line.find(" clusters") != std::string::npos) {
      summary = true;
      continue;
    }
    // No backup boot sector: the whole comparison block.
    if (line == "There are differences between boot sector and its backup.") {
      while (i + 1 < lines.size() && lines[i] != "  Not automatically fixing this.") ++i;
      continue;
    }
    if (std::sscanf(line.c_str(), "Cluster %lu out of range (%lu > %lu). Setting to EOF.", &a, &b,
                    &c) == 3 &&
        b == g.reservedMark) {
      ++reserved;
      continue;
    }
    // A chain past the size by less than a unit.
    if (i + 2 < lines.size() && !line.empty() && line[0] == '/' &&
        std::sscanf(lines[i + 1].c_str(),
                    "  File size is %lu bytes, cluster chain length is > %lu bytes.", &size,
                    &chain) == 2 &&
        lines[i + 2].rfind("  Truncating file to ", 0) == 0 && unitBytes > 0 &&
        chain < (size + unitBytes - 1) / unitBytes * unitBytes) {
      tails += g.unitClusters - 1;
      i += 2;
      continue;
    }
    if (std::sscanf(line.c_str(), "Reclaimed %lu unused clusters", &a) == 1) {
      reclaimed = a;
      continue;
    }
    long long x = 0, y = 0;
    if (std::sscanf(line.c_str(), "Free cluster summary wrong (%lld vs. really %lld)", &x, &y) ==
            2 &&
        i + 1 < lines.size() && lines[i + 1] == "  Auto-correcting.") {
      storedFree = x;
      realFree = y;
      ++i;
      continue;
    }
    found.push_back(line);
  }
  if (!summary) found.push_back("<no summary line: fsck.fat did not check the volume>");
  if (reclaimed != reserved)
    found.push_back("reclaimed " + std::to_string(reclaimed) + " clusters, " +
                    std::to_string(reserved) + " of them audio-reserved");
  if (storedFree >= 0) {
    long long const gap = realFree - storedFree - static_cast<long long>(reclaimed);
    if (gap < 0 || gap > static_cast<long long>(tails))
      found.push_back("free count " + std::to_string(storedFree) + ", fsck.fat counts " +
                      std::to_string(realFree) + " after freeing " + std::to_string(reclaimed) +
                      " reserved and at most " + std::to_string(tails) + " tail clusters");
  }
  return found;
}

}  // namespace fsckfat
