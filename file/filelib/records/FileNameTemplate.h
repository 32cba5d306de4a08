// A file-name template: how the files of an export (one per track and
// region) are named. The components in order, joined by the field separator
// (one character or none), then a full stop and the extension when the
// extension's length is not 0. How each component becomes characters is the
// exporter's; the template fixes the components, their order, lengths and
// texts.
//
// A finished template carries a track number (type 3 or 4) and a region
// number or stamp (type 0, 1 or 2), as a component or as its extension; an
// extension counts by its type even at length 0 (a new template's extension,
// "REGION NUMBER" of length 0, stands for the region number).
//
// Template files: one text record file per template in the folder "File
// Name Templates", the file name being the template's name. Records:
//   "FieldSeparator"          "SeparatorChar"
//   "FileExtension"           "ExtensionLength", "ExtensionType",
//                             "ExtensionText" (only for "FIXED TEXT")
//   "FileNameComponentCount"  "ComponentCount"
//   "ComponentData" for each component, in order:
//                             "ComponentLength", "ComponentType",
//                             "ComponentText" (only for "FIXED TEXT")
#pragma once

#include <cstdint>

#include "CDList.h"
#include "file/filelib/records/CComponentData.h"

class FileStream;
class FileVolume;

class FileNameTemplate {
 public:
  static constexpr char const* kFolderName = "File Name Templates";
  static constexpr unsigned long kFileVersion = 256;

  // Empty separator, extension (0, 0, empty text), index 0, no components.
  FileNameTemplate();
  ~FileNameTemplate();
  FileNameTemplate(FileNameTemplate const&) = delete;
  FileNameTemplate& operator=(FileNameTemplate const&) = delete;

  // Separator and extension as at construction, every component removed;
  // the index is kept.
  void Reset();

  // The first character of the text (empty for a null or empty text).
  void FieldSeparator(char const* text);
  char const* FieldSeparator() const { return separator; }
  int FieldSeparatorLength() const { return separator[0] != 0 ? 1 : 0; }

  // Replaces the extension by a new component with a copy of the text
  // (none for null).
  void Extension(int type, int length, char* text);
  CComponentData* Extension() const { return extension; }

  // Append a component with a copy of the text (an empty one for the first
  // form, none for a null text).
  void AddComponent(int type, int length);
  void AddComponent(int type, int length, char* text);
  // Sets type and length; a given text that differs from the component's
  // becomes its text, cut to the length. Nothing for a null component.
  void UpdateComponent(CComponentData* component, int type, int length, char* text);
  // The component at the index (counted from 1); null when there is none.
  CComponentData* GetComponent();
  // Removes the component at the index, then lowers the index to the count
  // when it is larger; returns the count.
  int DeleteComponent();
  void DeleteLastComponent();
  void PrevComponent();  // not below 0
  void NextComponent();
  int ComponentIndex() const { return componentIndex; }
  void ComponentIndex(int index) { componentIndex = index; }
  int ComponentCount() const { return components.numberOfItems(); }
  CDList<CComponentData>& ComponentList() { return components; }
  CDList<CComponentData> const& ComponentList() const { return components; }

  // The components' lengths and the separators between them; 0 without
  // components.
  int TotalLength() const;
  // The room a name needs beyond the components: the missing track number
  // (3) and region number (4), each with a separator, and a non-empty
  // extension with its full stop.
  int ReservedLength() const;
  // Appends "TRACK NUMBER-T##" (3) and then "REGION NUMBER" (4) when
  // missing; returns how many were appended.
  int AddReservedComponents();

  // 0, or 5 ("Data is corrupted") when the template could not be written
  // and read back as it is: a separator that is a path separator or a
  // control character, or an extension or component that does not validate.
  int Validate() const;

  // Reads the records into this template (callers reset it first). The
  // first failure ends the import and is returned; the components read so
  // far stay. A type name not in the table, a length missing or outside 0
  // to 255, or a separator that Validate refuses gives 5.
  int Import(FileStream* stream);
  // Writes the records; the first failing write ends it and is returned.
  // A template that does not validate is refused (5) before anything is
  // written.
  int Export(FileStream* stream) const;

  // A template name usable as a file name: 0, or B_BAD_VALUE for a null or
  // empty name, one longer than 255 characters, "." or "..", or one holding
  // a path separator or a control character.
  static int CheckName(char const* name);
  // Saves the template as the file `name` in the folder `folder` of the
  // volume (a path on the volume). The template and the name are checked
  // before any file is touched, and the file is written beside the old one
  // and put in its place only when it was written whole: a failed save
  // leaves an existing file as it was.
  int ExportFile(FileVolume* volume, char const* folder, char const* name) const;
  // Loads the file `name` of the folder in place of this template's
  // separator, extension and components (the index is kept); on failure
  // the template stays as it was.
  int ImportFile(FileVolume* volume, char const* folder, char const* name);

 private:
  bool Has(int firstType, int lastType) const;
  static char* CopyEmpty();

  char separator[2] = {0, 0};
  CComponentData* extension;
  int32_t componentIndex = 0;
  CDList<CComponentData> components;
};
