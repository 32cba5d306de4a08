// The RIFF chunk and header lists: the first LIST chunk of a WAV file cut
// into 256-byte entries, and the file's first 36 bytes. The file is named by
// a system path from the peer; it must lie inside the machine's name space.
#include <cstring>
#include <string>

#include "RTXDebug.h"
#include "netlink/NetworkLinkResult.h"
#include "netlink/NetworkLinkRiff.h"
#include "netlink/NetworkLinkTask.h"
#include "platform/kernel/Files.h"
#include "platform/storage/File.h"
#include "platform/storage/SystemPaths.h"

namespace {

using namespace mncp;

constexpr unsigned long kMaxPath = 1023;
constexpr int kHeaderBytes = 36;
// The walk's answer for a range that ended exactly. Its value, 1, differs from the error codes
// used here (30, 58 and 87), so one int can carry both.
constexpr int kRangeDone = RiffListWalk::kRangeDone;

// Reads a little-endian 32-bit value, whatever the byte order of the host. Each byte is widened
// before its shift, since shifting a promoted int by 24 could run into the sign bit. Bytes 24 00
// 00 00 (hex) give 36.
unsigned long U32(unsigned char const* p) {
  return static_cast<unsigned long>(p[0]) | static_cast<unsigned long>(p[1]) << 8 |
         static_cast<unsigned long>(p[2]) << 16 | static_cast<unsigned long>(p[3]) << 24;
}

}  // namespace

// Checks in two stages: first the text of the path, then the real location on the host after links
// are resolved. An empty string means refused, so callers test for that before they open anything.
std::string RiffSafePath(std::string const& path) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return {};
  size_t at = 0;
  // Takes the path one component at a time, so only a whole ".." is refused; a name such as "a..b"
  // passes. With a trailing slash, at equals the size and the last component is simply empty.
  while (at <= path.size()) {
    size_t const end = path.find('/', at);
    std::string const part =
        path.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (part == "..") return {};
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::string const normal = platform::SystemPaths::Normalize(path);
  // Tested on the normalized form. The second test includes the slash, so "/dev/x" is refused
  // while "/devices" is not.
  if (normal == "/dev" || normal.rfind("/dev/", 0) == 0) return {};
  std::string const host = platform::SystemPaths::ToHost(normal);
  std::string const real = platform::files::RealPath(host);
  if (real.empty()) return normal;  // missing: the open says so
  std::string const root = platform::files::RealPath(platform::SystemPaths::BootFolder());
  if (root.empty()) return {};
  size_t const n = root.size();
  // A matching prefix is not enough: with a root of "/srv/root", the path "/srv/root2/a" also
  // starts that way. The character after the prefix must be a slash, or the path must end there.
  if (real.compare(0, n, root) != 0 || (real.size() > n && real[n] != '/')) return {};
  // The resolved file, in the root's own spelling.
  std::string const inside = platform::SystemPaths::BootFolder() + real.substr(n);
  return platform::SystemPaths::FromHost(inside).value_or(std::string());
}

namespace {

// Opens the file for reading; 0, 58 (not found or outside) or 87 (no RIFF
// head of size bytes).
int OpenRiff(std::string const& path, BFile* file, unsigned char* head, int size) {
  // The file is opened under the resolved path, not the one the peer sent; the log shows the
  // peer's spelling.
  std::string const system = RiffSafePath(path);
  if (system.empty() || file->SetTo(system.c_str(), B_READ_ONLY) != B_OK) {
    Printf("Error opening file %s", path.c_str());
    return kFileNotFound;
  }
  // A file shorter than the asked size counts as no RIFF file, so a header request needs at least
  // 36 bytes.
  if (file->Read(head, static_cast<size_t>(size)) != size) return kNotRiff;
  // RIFX files store their sizes big-endian, which U32 would misread, so they are turned away with
  // their own log line.
  if (std::memcmp(head, "RIFX", 4) == 0) {
    Printf("Big endian files are not supported");
    return kNotRiff;
  }
  if (std::memcmp(head, "RIFF", 4) != 0) {
    Printf("Not a RIFF file");
    return kNotRiff;
  }
  return 0;
}

}  // namespace

// Adds a single entry with the raw first bytes. Nothing is added unless the file opened and began
// with RIFF.
int NetworkLinkTask::BuildHeaderList(std::string const& path) {
  BFile file;
  unsigned char head[kHeaderBytes];
  int const code = OpenRiff(path, &file, head, kHeaderBytes);
  if (code != 0) return code;
  AddEntry(&headerList, reinterpret_cast<char const*>(head), kHeaderBytes, 2);
  return 0;
}

// Clearing captured as well lets the next walk take a LIST chunk again.
void RiffListWalk::Clear() {
  list.clear();
  list.shrink_to_fit();
  captured = false;
  length = 0;
}

int RiffListWalk::Walk(BFile* file, long long remaining) { return Walk(file, remaining, 0); }

// RIFF and LIST chunks are entered by recursion; other chunks are skipped by seeking. The file
// position and remaining must move together, since remaining alone decides when a range ends.
int RiffListWalk::Walk(BFile* file, long long remaining, int depth) {
  // Lists nest a few levels in real files; a file of nothing but list heads
  // must not run the walk out of stack.
  if (depth > kMaxDepth) return kNotRiff;
  while (remaining > 0) {
    unsigned char head[8];
    if (file->Read(head, sizeof head) != static_cast<ssize_t>(sizeof head)) return kNotRiff;
    long long const size = static_cast<long long>(U32(head + 4));
    // Chunk data is padded to an even length, and the size field leaves the pad out: size 11 takes
    // up 12 bytes.
    long long const rounded = size + (size & 1);
    // The whole chunk is charged before it is read, so remaining may go below zero; the return at
    // the end relies on that sign.
    remaining -= 8 + rounded;
    bool const riff = std::memcmp(head, "RIFF", 4) == 0;
    bool const isList = std::memcmp(head, "LIST", 4) == 0;
    if (riff || isList) {
      unsigned char form[5] = {};
      if (rounded < 4 || file->Read(form, 4) != 4) return kNotRiff;
      Printf("Type %.4s size %ld (%s)\n", reinterpret_cast<char const*>(head),
             static_cast<long>(size), reinterpret_cast<char const*>(form));
      // Only the first LIST met in file order is copied. Later and nested ones are still walked,
      // but their data is not kept.
      if (isList && !captured) {
        // The chunk must lie inside the file before anything is allocated.
        off_t const at = file->Position();
        off_t fileSize = 0;
        if (file->GetSize(&fileSize) != B_OK || at + (rounded - 4) > fileSize) return kNotRiff;
        try {
          list.assign(static_cast<size_t>(rounded - 4), 0);
        } catch (std::bad_alloc const&) {
          return kOutOfMemory;
        }
        if (file->Read(list.data(), list.size()) != static_cast<ssize_t>(list.size()))
          return kNotRiff;
        captured = true;
        // The length excludes the 4-byte form type but includes a pad byte: a size of 11 gives 12
        // - 4 = 8.
        length = static_cast<int32_t>(rounded - 4);
        // The copy moved the file to the end of the chunk. The nested walk needs it back just
        // after the form type.
        file->Seek(at, SEEK_SET);
      }
      int const nested = Walk(file, rounded - 4, depth + 1);
      // An overrun inside a nested range ends the outer walks too, since the position no longer
      // matches their counts.
      if (nested == 0) return 0;
      if (nested != kRangeDone) return nested;
    } else {
      Printf("Chunk %.4s size %ld skipped", reinterpret_cast<char const*>(head),
             static_cast<long>(size));
      if (file->Seek(rounded, SEEK_CUR) < 0) return kNotRiff;
    }
  }
  // With 10 bytes left, a chunk of size 2 uses 8 + 2 and gives kRangeDone; one of size 4 leaves -2
  // and gives 0.
  return remaining == 0 ? kRangeDone : 0;
}

// Copies the list out whatever the code is, so the caller must look at the code before using
// listBuffer.
int NetworkLinkTask::ParseForListChunk(BFile* file, long long remaining) {
  RiffListWalk walk;
  int const code = walk.Walk(file, remaining);
  listBuffer = walk.List();
  listLength = walk.ListLength();
  return code;
}

int NetworkLinkTask::BuildChunkList(std::string const& path) {
  BFile file;
  unsigned char head[8];
  int code = OpenRiff(path, &file, head, sizeof head);
  if (code != 0) return code;
  // The walk starts again at the RIFF head, which it treats as a chunk. That is why 8 is added to
  // the size field below: a field of 36 gives 44 bytes to walk.
  file.Seek(0, SEEK_SET);
  listBuffer.clear();
  listLength = 0;
  code = ParseForListChunk(&file, static_cast<long long>(U32(head + 4)) + 8);
  // A whole file walked to its end is the normal case: its LIST data is
  // what the peer asked for.
  if (code == kRangeDone) code = 0;
  if (code == 0) {
    size_t left = listBuffer.size();
    // Cuts the data into entries of kTextSize bytes, the last one shorter: 600 bytes become 256,
    // 256 and 88. An empty list adds no entry.
    for (size_t at = 0; at < listBuffer.size(); at += TextEntry::kTextSize) {
      size_t const n = left < TextEntry::kTextSize ? left : TextEntry::kTextSize;
      AddEntry(&chunkList, reinterpret_cast<char const*>(listBuffer.data() + at), n, 2);
      left -= n;
      Printf("LIST data: %lu bytes remaining", static_cast<unsigned long>(left));
    }
  }
  listBuffer.clear();
  listBuffer.shrink_to_fit();
  return code;
}

bool NetworkLinkTask::RiffCommand(NetworkLinkPacket* packet, Result& r) {
  unsigned long const command = packet->Command();
  if (command != kListChunk && command != kWavHeader) return false;
  bool const chunks = command == kListChunk;
  r.type = chunks ? 10 : 11;
  // The old list goes before the arguments are checked, so a refused request leaves an empty list
  // and not the last file's data.
  if (chunks)
    DeleteChunkList();
  else
    DeleteHeaderList();
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No wav name given to parse");
    r.Fail(kFieldMissing);
    return true;
  }
  unsigned long const length = packet->GetData32();
  // The bound is checked before ReadBytes, which would otherwise gather as much as the payload
  // holds.
  if (length < 1 || length > kMaxPath) {
    Printf("MNC COMMAND ERROR: Invalid file name size, expecting 1-%lu but received %lu", kMaxPath,
           length);
    r.Fail(kStringSize);
    return true;
  }
  std::string const path = ReadBytes(packet, length);
  r.code = chunks ? BuildChunkList(path) : BuildHeaderList(path);
  r.context = listLength;
  if (r.code != 0)
    Printf(chunks ? "MNC COMMAND ERROR: Couldn't read list chunk(%s)"
                  : "MNC COMMAND ERROR: Couldn't read wav header(%s)",
           mncp::CommandName(command));
  return true;
}
