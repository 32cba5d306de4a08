// Small services of the volume manager: byte and sample conversion on the
// audio volume, the system folder, the Broadcast-WAV originator texts, the
// text-to-PDF converter, display conversion of names, fixed-width text
// fields, size texts and access to the explorer cursors.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "file/filelib/codepage/CodePage.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "platform/exec/CommandRunner.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/SystemPaths.h"

// The program's version numbers and the unit identifier setting belong to the
// application shell; until it provides them they read as not set.
__attribute__((weak)) int32_t MORVU_majorVer = 0;
__attribute__((weak)) int32_t MORVU_minorVer = 0;
__attribute__((weak)) int32_t MORVU_buildVer = 0;
__attribute__((weak)) char const* MORVU_UnitIdentifier() { return ""; }

// ---- byte ratio and cluster geometry -----------------------------------------------------

int FileSystem::ByteRatio(int ratio) {
  byteRatio = ratio;
  // The storage engine takes the ratio for its devices; none is present in
  // this build to refuse it.
  return 0;
}

unsigned long FileSystem::SamplesPerCluster(unsigned int ratio) {
  if (ratio == 0) return 0;
  // The storage engine rounds to a cluster boundary its board accepts; without
  // one the exact quotient is the boundary.
  return bytesPerCluster / ratio;
}

unsigned long FileSystem::Samples2Bytes(SampleNumber samples) {
  int64_t const s = samples;
  int64_t const spc = static_cast<int64_t>(SamplesPerCluster(static_cast<unsigned>(byteRatio)));
  // Before an audio volume has given its cluster size there are no clusters
  // to skip: every sample is byteRatio bytes.
  if (spc == 0) return static_cast<uint32_t>(s * byteRatio);
  return static_cast<uint32_t>((s / spc) * static_cast<int64_t>(bytesPerCluster) +
                               (s % spc) * byteRatio);
}

SampleNumber FileSystem::Bytes2Samples(unsigned long bytes) {
  uint32_t const b = static_cast<uint32_t>(bytes);
  uint32_t const ratio = static_cast<uint32_t>(byteRatio);
  if (ratio == 0) return SampleNumber(0);
  uint32_t const cluster = bytesPerCluster;  // one read: a mount may change it
  uint32_t const spc = cluster / ratio;
  if (cluster == 0 || spc == 0) return SampleNumber(static_cast<int64_t>(b / ratio));
  uint32_t const result = (b / cluster) * spc + (b % cluster) / ratio;
  return SampleNumber(static_cast<int64_t>(result));
}

// ---- system folder -----------------------------------------------------------------------------

namespace {

// Moves every entry of a host folder into another, never replacing one.
int MoveEntries(FileVolume* volume, std::string const& from, std::string const& to) {
  // The explorer's host walk: the folder's entries as the platform lists them.
  if (volume == nullptr) return ERR_NO_VOLUME;
  BDirectory dir(from.c_str());
  if (dir.InitCheck() != B_OK) return dir.InitCheck();
  BEntry entry;
  int result = 0;
  while (dir.GetNextEntry(&entry) == B_OK) {
    char name[B_FILE_NAME_LENGTH];
    if (entry.GetName(name) != B_OK) continue;
    int const status = volume->MoveFile((from + "/" + name).c_str(), to.c_str());
    if (status != 0) result = status;
  }
  return result;
}

}  // namespace

int FileSystem::GetSystemPath(char* letter, char* root, char* systemPath, char const* folder) {
  std::string theLetter;
  std::string theRoot;
  if (HasArchiveVolume()) {
    theLetter = std::string(1, VolumeToLetter(GetSystemDeviceID()));
    theRoot = std::string("/") + GetSystemDeviceVolName();
  } else {
    theLetter = "C";
    theRoot = "/boot/home/!MORVU!";
  }
  std::string const sysPath = theRoot + "/" + kSystemFolderName;
  if (letter != nullptr) std::strcpy(letter, theLetter.c_str());
  if (root != nullptr) std::strcpy(root, theRoot.c_str());
  if (systemPath != nullptr) std::strcpy(systemPath, sysPath.c_str());
  if (folder == nullptr) folder = "";

  std::string const prefix = theLetter + ":";
  int status = 0;
  if (!IsFile((prefix + sysPath).c_str(), 0))
    status = CreateDir((prefix + sysPath).c_str(), 0, true);
  if (status != 0) return status;

  std::string const inSystem = sysPath + "/" + folder;
  std::string const inRoot = theRoot + "/" + folder;
  FileVolume* volume = GetVolume(prefix.c_str(), nullptr, true);
  if (!IsFile((prefix + inSystem).c_str(), 0)) {
    // An older layout kept the folder directly under the root: move it in.
    MoDirExplorer* explorer = BootExplr(GetSystemDeviceBeID());
    if (explorer != nullptr && volume != nullptr && IsFile((prefix + theRoot).c_str(), 0) &&
        IsFile((prefix + inRoot).c_str(), 0))
      status = volume->MoveFile(inRoot.c_str(), sysPath.c_str());
    if (status != 0) return status;
    if (!IsFile((prefix + inSystem).c_str(), 0))
      status = CreateDir((prefix + inSystem).c_str(), 0, true);
    if (status != 0) return status;
  }
  if (*folder != 0 && IsFile((prefix + inRoot).c_str(), 0) && volume != nullptr &&
      BootExplr(GetSystemDeviceBeID()) != nullptr) {
    // The entries left behind under the root join the system folder's copy.
    status = MoveEntries(volume, inRoot, inSystem);
  }
  return status;
}

// ---- Broadcast-WAV originator
// ----------------------------------------------------------------------

void FileSystem::SetBWaveOriginatorInfo() {
  if (MORVU_majorVer == 0 && MORVU_minorVer == 0 && MORVU_buildVer == 0)
    std::snprintf(wavOriginator, sizeof wavOriginator, "Vi Rarudidedu MORVU v3.35+");
  else
    std::snprintf(wavOriginator, sizeof wavOriginator, "Vi Rarudidedu MORVU v%d.%d.%d",
                  static_cast<int>(MORVU_majorVer), static_cast<int>(MORVU_minorVer),
                  static_cast<int>(MORVU_buildVer));
  char const* unit = MORVU_UnitIdentifier();
  if (unit == nullptr || *unit == 0)
    std::snprintf(wavOriginatorRef, sizeof wavOriginatorRef, "CA QeM02400000000");
  else
    std::snprintf(wavOriginatorRef, sizeof wavOriginatorRef, "CA %.14s", unit);
}

// ---- text-to-PDF converter
// ---------------------------------------------------------------------------

namespace {

// The machine's own text-to-PDF converter.
constexpr char kPDFConverter[] = "/boot/home/morvu/txt2pdf";

}  // namespace

int FileSystem::PDFWriter(char const* pdfPath, char const* textPath) {
  std::string const pdf = pdfPath != nullptr ? pdfPath : "";
  std::string const text = textPath != nullptr ? textPath : "";
  platform::RunOptions options;
  options.output = platform::RunOptions::Output::Null;
  options.errors = platform::RunOptions::Output::Null;
  // Each runs to its end (the converter's failures are not reported).
  if (platform::CommandRunner::FindProgram(kPDFConverter)) {
    platform::Command command(kPDFConverter);
    command.Arg("-o").Arg(pdf).Arg(text);
    platform::CommandRunner::Run(command, options);
  } else if (platform::CommandRunner::FindProgram("enscript") &&
             platform::CommandRunner::FindProgram("ps2pdf")) {
    // A machine without its own converter: the host's text printer and
    // PostScript converter make the same document.
    std::string const hostPdf = platform::SystemPaths::ToHost(pdf);
    std::string const postScript = hostPdf + ".ps";
    platform::Command print("enscript");
    print.Arg("-q").Arg("-B").Arg("-p").Arg(postScript).Arg(platform::SystemPaths::ToHost(text));
    if (platform::CommandRunner::Run(print, options).Succeeded()) {
      platform::Command convert("ps2pdf");
      convert.Arg(postScript).Arg(hostPdf);
      platform::CommandRunner::Run(convert, options);
    }
    std::remove(postScript.c_str());
  }
  snooze(400000);
  return 0;
}

// ---- display conversion
// ---------------------------------------------------------------------------------

std::string FileSystem::ShownPath(char const* utf8) {
  if (utf8 == nullptr) return "";
  char shown[1025];
  long length = sizeof shown - 1;
  if (ConvertFromUTF8(utf8, shown, &length) != 0 || length <= 0) return utf8;
  return std::string(shown, static_cast<size_t>(length));
}

int FileSystem::ConvertFromUTF8(char const* source, char* destination, long* length) {
  if (length == nullptr || destination == nullptr) return B_BAD_VALUE;
  long const size = *length;
  long const sourceLength = source != nullptr ? static_cast<long>(std::strlen(source)) : 0;
  if (source == nullptr || sourceLength > 1024 || sourceLength > size) {
    *length = 0;
    return B_BAD_VALUE;
  }
  std::memset(destination, 0, static_cast<size_t>(size));
  char work[1024];
  long inLength = sourceLength;
  long workLength = sizeof work;
  long state = 0;
  int status =
      convert_from_utf8(B_ISO1_CONVERSION, source, &inLength, work, &workLength, &state, 'x');
  char const* second = status == B_OK ? work : source;
  long secondLength = status == B_OK ? workLength : sourceLength;
  state = 0;
  *length = size;
  status = convert_from_utf8(B_MAC_ROMAN_CONVERSION, second, &secondLength, destination, length,
                             &state, 'x');
  return status;
}

// ---- fixed-width text fields
// ---------------------------------------------------------------------------------

void FileSystem::TextCopy(char* field, char const* text, int width) {
  if (field == nullptr || width <= 0) return;
  std::memset(field, ' ', static_cast<size_t>(width));
  if (text == nullptr) return;
  for (int i = 0; i < width && text[i] != 0; ++i)
    field[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

void FileSystem::StripBlanks(char* field, int width) {
  if (field == nullptr) return;
  for (int i = width - 1; i >= 0 && field[i] == ' '; --i) field[i] = 0;
}

namespace {

void ReplaceWhere(char* text, int length, char replacement, bool (*replace)(char)) {
  if (text == nullptr || length <= 0) return;
  int n = 0;
  while (n < length && text[n] != 0) {
    if (replace(text[n])) text[n] = replacement;
    ++n;
  }
  text[n] = 0;
  while (n > 0 && text[n - 1] == replacement) text[--n] = 0;
}

}  // namespace

void FileSystem::ReplaceBlanks(char* text, int length, char replacement) {
  ReplaceWhere(text, length, replacement, [](char c) { return c == ' '; });
}

void FileSystem::ReplaceInvalidChars(char* text, int length, char replacement) {
  ReplaceWhere(text, length, replacement, [](char c) { return !IsValidChar(c); });
}

bool FileSystem::IsValidChar(char c) { return std::strchr("\"*/:<>?\\|", c) == nullptr || c == 0; }

void FileSystem::StripFileExt(char* name, int length) {
  if (name == nullptr) return;
  for (int i = length - 1; i > 0 && i >= length - 4; --i) {
    if (name[i] == '.') {
      name[i] = 0;
      return;
    }
  }
}

void FileSystem::SizeString(char* out, long long bytes) {
  if (out == nullptr) return;
  if (bytes < 0) {
    std::strcpy(out, "  ?MB");
    return;
  }
  if (bytes == 0) {
    std::strcpy(out, "  0MB");
    return;
  }
  double size = static_cast<double>(bytes + 52) / 1024.0;
  char const* const units[] = {"KB", "MB", "GB"};
  for (int u = 0; u < 3; ++u) {
    if (size <= 9.9) {
      std::sprintf(out, "%1.1f%s", size, units[u]);
      return;
    }
    if (size < 1000.0 || u == 2) {
      std::sprintf(out, "%3.0f%s", size, units[u]);
      return;
    }
    size /= 1024.0;
  }
}

// ---- explorer access
// -----------------------------------------------------------------------------------

MoDirExplorer* FileSystem::BootExplr(int platformDeviceId) {
  for (auto& explorer : hostExplorers)
    if (explorer.BeOSdeviceID() == platformDeviceId) return &explorer;
  Printf("FileSystem::BootExplr(%x) is INVALID!!!!!\n", platformDeviceId);
  return nullptr;
}

MoDirExplorer* FileSystem::SCSIExplr(int id) { return IsSCSI(id) ? &scsiExplorers[id] : nullptr; }

MoDirExplorer* FileSystem::NetExplr(int index) {
  if (index == 0) return &netExplorer;
  Printf("FileSystem::NetExplr(%x) is INVALID!!!!!\n", index);
  return nullptr;
}

int FileSystem::UnmountExplr(int platformDeviceId) {
  for (auto& explorer : hostExplorers)
    if (explorer.BeOSdeviceID() == platformDeviceId) return explorer.Unmount();
  return 0;
}

int FileSystem::UnmountFloppyExplr() {
  int const device = GetFloppyDeviceBeID();
  if (device < 0) return device;
  return UnmountExplr(device);
}
