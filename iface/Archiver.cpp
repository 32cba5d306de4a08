#include "iface/Archiver.h"

Archiver* theArchiver = nullptr;

namespace {

Archiver::NameSource M_Names;

}  // namespace

Archiver::Archiver() {
  if (theArchiver == nullptr) theArchiver = this;
}

Archiver::~Archiver() {
  if (theArchiver == this) theArchiver = nullptr;
}

void Archiver::GetMessage(char* line1, char* line2) {
  if (line1 != nullptr) line1[0] = 0;
  if (line2 != nullptr) line2[0] = 0;
}

void Archiver::Names(NameSource const& source) { M_Names = source; }
Archiver::NameSource const& Archiver::Names() { return M_Names; }

bool Archiver::FolderExists(int kind, char const* name) {
  return M_Names.folderExists != nullptr && M_Names.folderExists(kind, name);
}

void Archiver::TooManyVersions() {
  if (M_Names.message != nullptr) M_Names.message("MAX 99 VERSIONS", "   PER FOLDER   ");
}
