// Storage facade: an executable's version record.
#include "platform/storage/AppFileInfo.h"

#include <elf.h>

#include <cstring>
#include <string>
#include <vector>

// Finds a version record in a 64-bit little-endian ELF file by going from the header to the
// section table, the name table and then the named section. SetTo settles whether the file can be
// read, and GetVersionInfo relies on that status. Nothing is cached, so each lookup reads the file
// again. The size is 5 * 4 + 64 + 256 = 340, which makes a record 344 bytes with its kind word.
static_assert(sizeof(version_info) == 340, "the record's layout is the file format");

status_t BAppFileInfo::SetTo(BFile* file) {
  file_ = file;
  status_ = file != nullptr && file->InitCheck() == B_OK && file->IsReadable() ? B_OK : B_NO_INIT;
  return status_;
}

status_t BAppFileInfo::GetVersionInfo(version_info* info, version_kind kind) const {
  if (info == nullptr) return B_BAD_VALUE;
  if (status_ != B_OK) return B_NO_INIT;
  off_t size = 0;
  if (file_->GetSize(&size) != B_OK) return B_NO_INIT;
  Elf64_Ehdr eh;
  if (file_->ReadAt(0, &eh, sizeof eh) != ssize_t(sizeof eh)) return B_BAD_VALUE;
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr) ||
      eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum)
    return B_BAD_VALUE;
  // Every offset is checked against the file: a damaged file gives no version.
  auto inside = [&](uint64_t at, uint64_t length) {
    return at <= uint64_t(size) && length <= uint64_t(size) - at;
  };
  if (!inside(eh.e_shoff, uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr))) return B_BAD_VALUE;
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  if (file_->ReadAt(off_t(eh.e_shoff), sections.data(), sections.size() * sizeof(Elf64_Shdr)) !=
      ssize_t(sections.size() * sizeof(Elf64_Shdr)))
    return B_BAD_VALUE;
  Elf64_Shdr const& names = sections[eh.e_shstrndx];
  // The size comes from the file and is allocated next, so it is capped at 16 MiB.
  if (!inside(names.sh_offset, names.sh_size) || names.sh_size > (1u << 24)) return B_BAD_VALUE;
  std::string table(names.sh_size, '\0');
  if (file_->ReadAt(off_t(names.sh_offset), table.data(), table.size()) != ssize_t(table.size()))
    return B_BAD_VALUE;
  for (Elf64_Shdr const& s : sections) {
    if (s.sh_name >= table.size() || std::strcmp(table.c_str() + s.sh_name, MORVU_VERSION_SECTION))
      continue;
    if (s.sh_type == SHT_NOBITS || !inside(s.sh_offset, s.sh_size)) return B_BAD_VALUE;
    // Whole records only: a section of 700 bytes gives records at 0 and 344, and the last 12 bytes
    // are ignored.
    for (uint64_t at = 0; at + MORVU_VERSION_RECORD_SIZE <= s.sh_size;
         at += MORVU_VERSION_RECORD_SIZE) {
      unsigned char record[MORVU_VERSION_RECORD_SIZE];
      if (file_->ReadAt(off_t(s.sh_offset + at), record, sizeof record) != ssize_t(sizeof record))
        return B_BAD_VALUE;
      uint32 recordKind;
      std::memcpy(&recordKind, record, 4);
      if (recordKind != uint32(kind)) continue;
      std::memcpy(info, record + 4, sizeof *info);
      // The texts may fill their arrays in the file, so a terminator is forced on both.
      info->short_info[sizeof info->short_info - 1] = '\0';
      info->long_info[sizeof info->long_info - 1] = '\0';
      return B_OK;
    }
  }
  return B_NAME_NOT_FOUND;
}
