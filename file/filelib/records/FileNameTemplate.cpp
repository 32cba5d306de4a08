// A file-name template: how the files of an export (one per track and region) are named.
#include "file/filelib/records/FileNameTemplate.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "ErrorCodes.h"
#include "platform/kernel/Errors.h"
#include "file/filelib/records/FileStream.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/TextFileStream.h"

namespace {

// A row's position in the table below is its component type number. The name is what WriteFields
// stores in a template file and what LookupComponentType matches on reading, so a changed name
// makes files that hold the old one fail to load.
struct ComponentInfo {
  char const* name;
  int defaultLength;
};

// The order matters beyond the numbering: Has tests ranges of types, so the region number and both
// stamps must stay together at 0 to 2, and the two track numbers at 3 and 4. A default length of 0
// means the type has no fixed width of its own.
ComponentInfo const kComponents[CComponentData::kTypeCount] = {
    {"REGION NUMBER", 4},   {"STAMP (UNITS)", 14},   {"STAMP (NO UNITS)", 10},
    {"TRACK NUMBER-##", 2}, {"TRACK NUMBER-T##", 3}, {"TRACK NOTES", 0},
    {"TRACK NAME", 0},      {"PROJECT NOTES", 0},    {"PROJECT NAME", 0},
    {"FIXED TEXT", 0},
};

// Template files have no name length of their own beyond the host's.
constexpr size_t kMaxNameLength = 255;
// A name holds at most 255 characters: more components cannot be meant.
constexpr unsigned long kMaxComponents = 255;
// A value no record holds for a length or count: a missing key.
constexpr unsigned long kMissing = 0xFFFFFFFFul;

// A character that would change what a file name made from it names.
bool BadNameChar(unsigned char c) { return c == '/' || c == '\\' || c < 0x20 || c == 0x7F; }

// A null text counts as having no bad character. Characters are tested as unsigned values, so
// bytes from 0x80 up, as in UTF-8 names, pass instead of looking like negative control codes.
bool HasBadNameChar(char const* text) {
  for (; text != nullptr && *text != 0; ++text)
    if (BadNameChar(static_cast<unsigned char>(*text))) return true;
  return false;
}

// The temporary names of a save, beside the template files; no template
// name begins with a full stop.
constexpr char kNewName[] = ".template.new";
constexpr char kOldName[] = ".template.old";

}  // namespace

// ---- CComponentData ------------------------------------------------------

void CComponentData::ComponentText(char* value) {
  // The component takes over the given array, which must come from new[]. Setting the pointer it
  // already holds has to return here, or the text being kept would be freed.
  if (value == text) return;
  delete[] text;
  text = value;
}

// "OTHER" is not in the table, so LookupComponentType would answer -1 for it. Export paths
// validate the type first, which keeps that word out of the files.
char const* CComponentData::ComponentString(int type) {
  return type >= 0 && type < kTypeCount ? kComponents[type].name : "OTHER";
}

// The match is exact, including case: "TRACK NUMBER-##" gives 3, while "Track Name" gives -1.
int CComponentData::LookupComponentType(char const* name) {
  if (name == nullptr) return -1;
  for (int type = 0; type < kTypeCount; ++type)
    if (std::strcmp(name, kComponents[type].name) == 0) return type;
  return -1;
}

int CComponentData::DefaultComponentLength(int type) {
  return type >= 0 && type < kTypeCount ? kComponents[type].defaultLength : 0;
}

// Returns a new[] array that the caller must free or hand on. A null source or a max of 0 or less
// still gives an allocated empty string, so a null result means only that memory ran out. The
// source is cut at max characters: "ABCDE" with max 3 becomes "ABC".
char* CComponentData::CopyText(char const* source, int max) {
  size_t const n = source != nullptr && max > 0 ? strnlen(source, static_cast<size_t>(max)) : 0;
  char* copy = new (std::nothrow) char[n + 1];
  if (copy == nullptr) return nullptr;
  if (n > 0) std::memcpy(copy, source, n);
  copy[n] = '\0';
  return copy;
}

// Only fixed text has its text checked, because WriteFields stores no text for the other types. A
// null fixed text passes, since it is written as an empty one. "ABCD" with length 3 is refused:
// ReadFields would cut it to "ABC", and the file would not give back the same component.
int CComponentData::ValidateFields(int type, int length, char const* text) {
  if (type < 0 || type >= kTypeCount) return ERR_DATA_CORRUPTED;
  if (length < 0 || length > kMaxLength) return ERR_DATA_CORRUPTED;
  if (type != kFixedText || text == nullptr) return 0;
  // The length is known to be non-negative here, so converting it to size_t cannot turn it into a
  // huge limit.
  size_t const n = std::strlen(text);
  if (n > static_cast<size_t>(length) || n > static_cast<size_t>(kMaxTextLength))
    return ERR_DATA_CORRUPTED;
  return HasBadNameChar(text) ? ERR_DATA_CORRUPTED : 0;
}

int CComponentData::Validate() const { return ValidateFields(type, length, text); }

// Reads the keys in the order WriteFields writes them. The type, length and text are handed out
// only on success, and the caller then owns the text; on failure outText is null and there is
// nothing to free.
int CComponentData::ReadFields(FileStream* stream, char const* lengthKey, char const* typeKey,
                               char const* textKey, int* outType, int* outLength, char** outText) {
  *outText = nullptr;
  unsigned long length = kMissing;
  int status = stream->Read(&length, lengthKey, kMissing);
  if (status != 0) return status;
  char typeName[kMaxTypeName + 1] = {};
  status = stream->Read(typeName, sizeof typeName, typeKey, "");
  if (status != 0) return status;
  int const type = LookupComponentType(typeName);
  // This check also catches a missing length, as kMissing is far above kMaxLength. It must come
  // before the allocation below, whose size is taken from the length in the file.
  if (type < 0 || length > static_cast<unsigned long>(kMaxLength)) return ERR_DATA_CORRUPTED;

  char* text = nullptr;
  if (type == kFixedText) {
    // Cut to the component's length; a missing text reads as empty.
    text = new (std::nothrow) char[length + 1];
    if (text == nullptr) return ERR_NO_MEMORY;
    status = stream->Read(text, static_cast<int>(length) + 1, textKey, "");
    if (status == 0 && HasBadNameChar(text)) status = ERR_DATA_CORRUPTED;
    if (status != 0) {
      delete[] text;
      return status;
    }
  } else {
    // The other types get an empty string of their own, so on success the caller receives an array
    // to own whatever the type.
    text = CopyText("", 0);
    if (text == nullptr) return ERR_NO_MEMORY;
  }
  *outType = type;
  *outLength = static_cast<int>(length);
  *outText = text;
  return 0;
}

// Does no checking itself: Export has validated the values first, so the length is not negative
// when it is converted to unsigned. After the first failed write the remaining ones are skipped.
int CComponentData::WriteFields(FileStream* stream, char const* lengthKey, char const* typeKey,
                                char const* textKey, int type, int length, char const* text) {
  int status = stream->Write(static_cast<unsigned int>(length), lengthKey);
  if (status == 0) status = stream->Write(ComponentString(type), typeKey);
  if (status == 0 && type == kFixedText)
    status = stream->Write(text != nullptr ? text : "", textKey);
  return status;
}

int CComponentData::Import(FileStream* stream) {
  if (stream == nullptr) return ERR_UNKNOWN;
  int status = stream->ReadHeader("ComponentData");
  if (status != 0) return status;
  // Everything is read into locals first, so a record that fails halfway leaves this component's
  // type, length and text unchanged.
  int newType = 0, newLength = 0;
  char* newText = nullptr;
  status = ReadFields(stream, "ComponentLength", "ComponentType", "ComponentText", &newType,
                      &newLength, &newText);
  if (status != 0) return status;
  type = newType;
  length = newLength;
  ComponentText(newText);
  return 0;
}

int CComponentData::Export(FileStream* stream) const {
  if (stream == nullptr) return ERR_UNKNOWN;
  // Validation comes before the header, so a refused component leaves no part of a record in the
  // stream.
  int status = Validate();
  if (status == 0) status = stream->WriteHeader("ComponentData");
  if (status == 0)
    status = WriteFields(stream, "ComponentLength", "ComponentType", "ComponentText", type, length,
                         text);
  return status;
}

// ---- FileNameTemplate ----------------------------------------------------

FileNameTemplate::FileNameTemplate() : extension(new CComponentData(0, 0, CopyEmpty())) {}

FileNameTemplate::~FileNameTemplate() { delete extension; }

char* FileNameTemplate::CopyEmpty() { return CComponentData::CopyText("", 0); }

void FileNameTemplate::Reset() {
  // Clearing the first character is enough, because the second is 0 in every state the class sets.
  separator[0] = 0;
  delete extension;
  extension = new CComponentData(0, 0, CopyEmpty());
  components.empty();
}

void FileNameTemplate::FieldSeparator(char const* text) {
  separator[0] = text != nullptr ? text[0] : 0;
  separator[1] = 0;
}

void FileNameTemplate::Extension(int type, int length, char* text) {
  delete extension;
  extension = new CComponentData(
      type, length,
      text != nullptr ? CComponentData::CopyText(text, static_cast<int>(std::strlen(text)))
                      : nullptr);
}

void FileNameTemplate::AddComponent(int type, int length) {
  components.addToTail(new CComponentData(type, length, CopyEmpty()));
}

// The text is copied whole, not cut to the length. A fixed text longer than its length is
// therefore accepted here and refused later by Validate, whereas UpdateComponent cuts the text it
// is given.
void FileNameTemplate::AddComponent(int type, int length, char* text) {
  components.addToTail(new CComponentData(
      type, length,
      text != nullptr ? CComponentData::CopyText(text, static_cast<int>(std::strlen(text)))
                      : nullptr));
}

void FileNameTemplate::UpdateComponent(CComponentData* component, int type, int length,
                                       char* text) {
  if (component == nullptr) return;
  component->ComponentType(type);
  component->ComponentLength(length);
  if (text == nullptr) return;
  char const* now = component->ComponentText();
  // Besides saving a copy, this covers a caller that passes the component's own text back.
  if (now != nullptr && std::strcmp(now, text) == 0) return;
  char* copy = CComponentData::CopyText(text, length);
  // If the copy cannot be allocated, the component keeps its former text, although its type and
  // length have already changed.
  if (copy != nullptr) component->ComponentText(copy);
}

// Walks the list from its head, counting from 1. An index of 0, a negative one or one past the
// tail gives null, which is why NextComponent can do without an upper limit.
CComponentData* FileNameTemplate::GetComponent() {
  if (componentIndex < 1) return nullptr;
  CDListIterator<CComponentData> it(components);
  int position = 1;
  for (CComponentData* c = it.node(); c != nullptr; c = ++it, ++position)
    if (position == componentIndex) return c;
  return nullptr;
}

// With three components and index 3, the third is removed and the index becomes 2. With index 5
// nothing is removed, but the index is still lowered to 3.
int FileNameTemplate::DeleteComponent() {
  CComponentData* component = GetComponent();
  if (component != nullptr) delete components.remove(component);
  int const count = ComponentCount();
  if (componentIndex > count) componentIndex = count;
  return count;
}

// The index is not adjusted here, so it can be left one past the new tail; GetComponent then
// returns null.
void FileNameTemplate::DeleteLastComponent() { delete components.removeFromTail(); }

void FileNameTemplate::PrevComponent() {
  if (componentIndex > 0) componentIndex--;
}

void FileNameTemplate::NextComponent() { componentIndex++; }

// With components of lengths 4, 3 and 10 and the separator "-", the result is 1 * 2 + 17 = 19. The
// extension and its full stop are not part of it; ReservedLength counts those.
int FileNameTemplate::TotalLength() const {
  int const count = ComponentCount();
  if (count == 0) return 0;
  int total = FieldSeparatorLength() * (count - 1);
  CDListIterator<CComponentData> it(components);
  for (CComponentData* c = it.node(); c != nullptr; c = ++it) total += c->ComponentLength();
  return total;
}

// Tells whether the extension or a component has a type in the given range, both ends included.
// Lengths play no part, so an extension of length 0 still counts.
bool FileNameTemplate::Has(int firstType, int lastType) const {
  auto within = [&](CComponentData const* c) {
    return c != nullptr && c->ComponentType() >= firstType && c->ComponentType() <= lastType;
  };
  if (within(extension)) return true;
  CDListIterator<CComponentData> it(components);
  for (CComponentData* c = it.node(); c != nullptr; c = ++it)
    if (within(c)) return true;
  return false;
}

// Take the separator "-", no components and a fixed-text extension of length 3: the track number
// needs 3 + 1, the region number 4 + 1 and the extension 3 + 1, in all 13. For a new template the
// result is 3, since its extension stands for the region number and there is no separator.
int FileNameTemplate::ReservedLength() const {
  int reserved = 0;
  if (!Has(CComponentData::kTrackNumber, CComponentData::kTrackNumberT))
    reserved += CComponentData::DefaultComponentLength(CComponentData::kTrackNumberT) +
                FieldSeparatorLength();
  if (!Has(CComponentData::kRegionNumber, CComponentData::kStampNoUnits))
    reserved += CComponentData::DefaultComponentLength(CComponentData::kRegionNumber) +
                FieldSeparatorLength();
  if (extension->ComponentLength() != 0) reserved += extension->ComponentLength() + 1;
  return reserved;
}

// Uses the same two tests as ReservedLength, so that it adds what was reserved there. A second
// call in a row finds both types present and returns 0.
int FileNameTemplate::AddReservedComponents() {
  int added = 0;
  if (!Has(CComponentData::kTrackNumber, CComponentData::kTrackNumberT)) {
    AddComponent(CComponentData::kTrackNumberT, 3);
    added++;
  }
  if (!Has(CComponentData::kRegionNumber, CComponentData::kStampNoUnits)) {
    AddComponent(CComponentData::kRegionNumber, 4);
    added++;
  }
  return added;
}

int FileNameTemplate::Validate() const {
  if (separator[0] != 0 && BadNameChar(static_cast<unsigned char>(separator[0])))
    return ERR_DATA_CORRUPTED;
  // Import refuses a larger count, so such a template is refused before it is saved as well.
  if (static_cast<unsigned long>(ComponentCount()) > kMaxComponents) return ERR_DATA_CORRUPTED;
  int status = extension->Validate();
  CDListIterator<CComponentData> it(components);
  for (CComponentData* c = it.node(); c != nullptr && status == 0; c = ++it) status = c->Validate();
  return status;
}

// The records must be read in the order Export writes them. Each part is stored as soon as it has
// been read, so a failure can leave a new separator with an old extension. ImportFile avoids this
// by importing into a temporary template.
int FileNameTemplate::Import(FileStream* stream) {
  if (stream == nullptr) return ERR_UNKNOWN;
  int status = stream->ReadHeader("FieldSeparator");
  if (status != 0) return status;
  char newSeparator[2] = {};
  status = stream->Read(newSeparator, sizeof newSeparator, "SeparatorChar", "");
  if (status != 0) return status;
  if (newSeparator[0] != 0 && BadNameChar(static_cast<unsigned char>(newSeparator[0])))
    return ERR_DATA_CORRUPTED;
  FieldSeparator(newSeparator);

  status = stream->ReadHeader("FileExtension");
  if (status != 0) return status;
  int type = 0, length = 0;
  char* text = nullptr;
  status = CComponentData::ReadFields(stream, "ExtensionLength", "ExtensionType", "ExtensionText",
                                      &type, &length, &text);
  if (status != 0) return status;
  // The old extension is given up only once the new fields have been read. The text from
  // ReadFields goes to the new component and must not be freed here.
  delete extension;
  extension = new CComponentData(type, length, text);

  status = stream->ReadHeader("FileNameComponentCount");
  if (status != 0) return status;
  unsigned long count = kMissing;
  status = stream->Read(&count, "ComponentCount", kMissing);
  if (status != 0) return status;
  if (count > kMaxComponents) return ERR_DATA_CORRUPTED;

  for (unsigned long i = 0; i < count; ++i) {
    auto* component = new CComponentData;
    status = component->Import(stream);
    // A component joins the list only after its whole record was read. Until then it belongs to
    // this loop, which has to delete it on failure.
    if (status != 0) {
      delete component;
      return status;
    }
    components.addToTail(component);
  }
  return 0;
}

int FileNameTemplate::Export(FileStream* stream) const {
  if (stream == nullptr) return ERR_UNKNOWN;
  // Nothing is written that could not be read back as it is.
  int status = Validate();
  if (status == 0) status = stream->WriteHeader("FieldSeparator");
  if (status == 0) status = stream->Write(separator, "SeparatorChar");
  if (status == 0) status = stream->WriteHeader("FileExtension");
  if (status == 0)
    status = CComponentData::WriteFields(stream, "ExtensionLength", "ExtensionType",
                                         "ExtensionText", extension->ComponentType(),
                                         extension->ComponentLength(), extension->ComponentText());
  if (status == 0) status = stream->WriteHeader("FileNameComponentCount");
  if (status == 0)
    status = stream->Write(static_cast<unsigned int>(ComponentCount()), "ComponentCount");
  // The components follow their count in list order, which Import keeps by appending each at the
  // tail.
  CDListIterator<CComponentData> it(components);
  for (CComponentData* c = it.node(); c != nullptr && status == 0; c = ++it)
    status = c->Export(stream);
  return status;
}

int FileNameTemplate::CheckName(char const* name) {
  // Refusing every leading full stop covers "." and ".." and also keeps a template from taking one
  // of the temporary names used by ExportFile.
  if (name == nullptr || name[0] == 0 || name[0] == '.') return B_BAD_VALUE;
  if (std::strlen(name) > kMaxNameLength || HasBadNameChar(name)) return B_BAD_VALUE;
  return 0;
}

// Works in three moves: write the new file under a temporary name, rename the old file aside, then
// rename the new one into place. Each failure undoes the moves made before it and returns the
// error that caused it.
int FileNameTemplate::ExportFile(FileVolume* volume, char const* folder, char const* name) const {
  int status = CheckName(name);
  if (status != 0) return status;
  if (folder == nullptr) return B_BAD_VALUE;
  if (volume == nullptr) return ERR_NO_VOLUME;
  status = Validate();
  if (status != 0) return status;

  std::string const base = std::string(folder) + "/";
  std::string const path = base + name;
  std::string const fresh = base + kNewName;
  std::string const old = base + kOldName;

  // Written whole beside the old file first.
  {
    TextFileStream stream(volume, fresh.c_str(), kFileVersion, 1);
    status = stream.Open();
    if (status == 0) {
      status = Export(&stream);
      // The stream is closed even after a failed export, and the earlier error takes precedence. A
      // failing close alone also makes the save fail, so the old file is not replaced.
      int const closed = stream.Close();
      if (status == 0) status = closed;
    }
  }
  if (status != 0) {
    volume->RemoveFile(fresh.c_str());
    return status;
  }

  bool const replacing = volume->IsFile(path.c_str(), 0);
  if (replacing) {
    // A file left under the temporary old name would stand in the way of the rename that follows.
    if (volume->IsFile(old.c_str(), 0)) volume->RemoveFile(old.c_str());
    // RenameFile is given the full path of the file but only the bare new name, without the
    // folder.
    status = volume->RenameFile(path.c_str(), kOldName);
    if (status != 0) {
      volume->RemoveFile(fresh.c_str());
      return status;
    }
  }
  status = volume->RenameFile(fresh.c_str(), name);
  if (status != 0) {
    // The old file gets its name back before the unused new one is removed.
    if (replacing) volume->RenameFile(old.c_str(), name);
    volume->RemoveFile(fresh.c_str());
    return status;
  }
  // The old contents are dropped only now, when the new file already bears the template's name.
  if (replacing) volume->RemoveFile(old.c_str());
  return 0;
}

int FileNameTemplate::ImportFile(FileVolume* volume, char const* folder, char const* name) {
  int status = CheckName(name);
  if (status != 0) return status;
  if (folder == nullptr) return B_BAD_VALUE;
  if (volume == nullptr) return ERR_NO_VOLUME;

  std::string const path = std::string(folder) + "/" + name;
  // Everything is loaded into this separate template first, so any failure up to the last check
  // leaves the present one untouched.
  FileNameTemplate loaded;
  {
    TextFileStream stream(volume, path.c_str(), kFileVersion, 0);
    status = stream.Open();
    if (status != 0) return status;
    status = loaded.Import(&stream);
    int const closed = stream.Close();
    if (status == 0) status = closed;
  }
  if (status != 0) return status;

  std::memcpy(separator, loaded.separator, sizeof separator);
  // After the swap the former extension belongs to the temporary template, whose destructor
  // deletes it.
  std::swap(extension, loaded.extension);
  // The loaded components are moved, not copied. Taking each from the head and appending it at the
  // tail keeps their order and leaves the temporary list empty when it is destroyed.
  components.empty();
  while (CComponentData* c = loaded.components.removeFromHead()) components.addToTail(c);
  return 0;
}
