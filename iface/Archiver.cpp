// The archiver as the layers below it see it: the settings for the next backup or export.
#include "iface/Archiver.h"

// Name building and folder checks go through two function tables shared by every archiver, which
// another layer fills in. Each entry is tested for null before its call, so a partly filled table
// works. The dirName and fileName builders also get the archiver itself, so they can reach its
// settings and its virtual answers.
Archiver* theArchiver = nullptr;

namespace {

Archiver::NameSource M_Names;
Archiver::NameBuilders M_Builders;

// What a builder leaves when none is installed.
int Empty(char* name) {
  if (name != nullptr) name[0] = 0;
  return 0;
}

}  // namespace

Archiver::Archiver() {
  // A second archiver made while one is registered leaves the pointer alone.
  if (theArchiver == nullptr) theArchiver = this;
}

Archiver::~Archiver() {
  // Destroying an unregistered archiver must not unhook the registered one.
  if (theArchiver == this) theArchiver = nullptr;
}

void Archiver::GetMessage(char* line1, char* line2) {
  if (line1 != nullptr) line1[0] = 0;
  if (line2 != nullptr) line2[0] = 0;
}

void Archiver::Names(NameSource const& source) { M_Names = source; }
Archiver::NameSource const& Archiver::Names() { return M_Names; }

void Archiver::Builders(NameBuilders const& builders) { M_Builders = builders; }

void Archiver::StampText(char* out, Song* song, SampleNumber start, bool units) {
  if (M_Builders.stampText != nullptr)
    M_Builders.stampText(out, song, start, units);
  else
    Empty(out);
}

void Archiver::CleanText(char* out, char const* text, int width) {
  if (M_Builders.cleanText != nullptr)
    M_Builders.cleanText(out, text, width);
  else
    Empty(out);
}

int Archiver::DeviseDirName(char* name, int project, Song* song, int kind) {
  // The result is 0 here, as on success, so only the empty name tells them apart.
  if (M_Builders.dirName == nullptr) return Empty(name);
  return M_Builders.dirName(*this, name, project, song, kind);
}

int Archiver::DeviseFileName(char* name, int project, Song* song, int track, SampleNumber start,
                             int index, bool archiveName) {
  if (M_Builders.fileName == nullptr) return Empty(name);
  return M_Builders.fileName(*this, name, project, song, track, start, index, archiveName);
}

bool Archiver::FolderExists(int kind, char const* name) {
  // With no answer installed, no folder name counts as taken.
  return M_Names.folderExists != nullptr && M_Names.folderExists(kind, name);
}

void Archiver::TooManyVersions() {
  if (M_Names.message != nullptr) M_Names.message("MAX 99 VERSIONS", "   PER FOLDER   ");
}
