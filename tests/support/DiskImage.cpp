/*
 * Points mtools at the volume inside an image by byte offset, while fsck.fat, which takes no
 * offset, gets a temporary copy of the partition beside the image, removed again on either return
 * path.
 */
#include "tests/support/DiskImage.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/Bytes.h"
#include "tests/support/FsckFat.h"

namespace testsupport {

std::vector<std::pair<std::string, std::string>> MtoolsEnvironment() {
  return {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLS_NO_VFAT", "0"}};
}

std::vector<std::pair<std::string, std::string>> CleanFatToolsEnvironment(char const* locale) {
  return {{"LC_ALL", locale}, {"MTOOLSRC", "/dev/null"}, {"HOME", "/nonexistent"}};
}

ToolResult Mtools(std::vector<std::string> const& args) {
  ToolOptions options;
  options.environment = MtoolsEnvironment();
  return RunTool(args, options);
}

std::string MtoolsImage(std::string const& image) {
  std::ifstream in(image, std::ios::binary);
  unsigned char mbr[512] = {};
  in.read(reinterpret_cast<char*>(mbr), sizeof mbr);
  uint64_t offset = 0;
  // A file shorter than one sector fails the read and keeps offset 0, as does a missing 55 AA
  // signature or a zero type byte in the first entry. Start sector 63 gives 63 * 512, so
  // "@@32256"; the 64-bit cast keeps starts of 4 GiB and beyond from wrapping.
  if (in && mbr[510] == 0x55 && mbr[511] == 0xAA && mbr[0x1C2] != 0)
    offset = static_cast<uint64_t>(Le32(&mbr[0x1C6])) * 512;
  return image + "@@" + std::to_string(offset);
}

ToolResult ListVolume(std::string const& image) {
  return Mtools({"mdir", "-/", "-b", "-i", MtoolsImage(image), "::/"});
}

std::vector<std::string> FsckFindings(std::string const& image) {
  std::string const part = image + ".fsck";
  std::error_code ignored;
  if (!fsckfat::CopyPartition(image, part)) {
    // Saved first, since the removal may change errno.
    int const err = errno;
    std::filesystem::remove(part, ignored);
    return {err == 0 ? "<no partition in " + image + ">"
                     : "<cannot copy the partition of " + image + ": " + std::strerror(err) + ">"};
  }
  ToolResult const r = RunTool({"fsck.fat", "-n", part});
  // The geometry comes from the copy, so this must precede its removal.
  std::vector<std::string> found = fsckfat::Findings(r.out, fsckfat::ReadGeometry(part));
  std::filesystem::remove(part, ignored);
  return found;
}

}  // namespace testsupport
