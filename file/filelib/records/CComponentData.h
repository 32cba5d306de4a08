// One part of a file-name template: its type, the number of characters it
// takes in a name and, for "FIXED TEXT", its own text.
//
// Component types, by the name a template file and the dialogs give them
// (ComponentString) and their default length (DefaultComponentLength):
//   0 "REGION NUMBER" 4       5 "TRACK NOTES" 0
//   1 "STAMP (UNITS)" 14      6 "TRACK NAME" 0
//   2 "STAMP (NO UNITS)" 10   7 "PROJECT NOTES" 0
//   3 "TRACK NUMBER-##" 2     8 "PROJECT NAME" 0
//   4 "TRACK NUMBER-T##" 3    9 "FIXED TEXT" 0
// Any other type is named "OTHER".
#pragma once

#include <cstdint>

#include "CDList.h"

class FileStream;

class CComponentData : public CDListNode {
 public:
  enum : int {
    kRegionNumber = 0,
    kStampUnits = 1,
    kStampNoUnits = 2,
    kTrackNumber = 3,
    kTrackNumberT = 4,
    kTrackNotes = 5,
    kTrackName = 6,
    kProjectNotes = 7,
    kProjectName = 8,
    kFixedText = 9,
    kTypeCount = 10,
  };
  // The longest component a name can hold (a host file name's limit).
  static constexpr int kMaxLength = 255;
  // The longest fixed text the text record form keeps.
  static constexpr int kMaxTextLength = 79;
  // The longest type name read from a file.
  static constexpr int kMaxTypeName = 20;

  CComponentData() = default;
  // Takes ownership of text (allocated with new[]; may be null).
  CComponentData(int type, int length, char* text) : type(type), length(length), text(text) {}
  ~CComponentData() override { delete[] text; }
  CComponentData(CComponentData const&) = delete;
  CComponentData& operator=(CComponentData const&) = delete;

  int ComponentType() const { return type; }
  void ComponentType(int value) { type = value; }
  int ComponentLength() const { return length; }
  void ComponentLength(int value) { length = value; }
  // May be null.
  char* ComponentText() const { return text; }
  // Takes ownership of value (new[]), freeing the text held before.
  void ComponentText(char* value);

  static char const* ComponentString(int type);
  // The type of an exact name; -1 for any other text.
  static int LookupComponentType(char const* name);
  static int DefaultComponentLength(int type);

  // 0, or 5 ("Data is corrupted") when the component could not be written
  // and read back as it is: a type outside the table, a length outside 0
  // to 255, or a fixed text longer than its length or than 79 characters,
  // or holding a path separator or a control character.
  int Validate() const;

  // Reads a "ComponentData" record: "ComponentLength", "ComponentType" and,
  // for "FIXED TEXT", "ComponentText" (cut to the length). A type name not
  // in the table, or a length that is missing or outside 0 to 255, gives 5.
  int Import(FileStream* stream);
  // Writes the record; nothing for a component that does not validate.
  int Export(FileStream* stream) const;

  // A new[] copy of at most max characters of text (an empty one for null
  // or a negative max); null when there is no memory.
  static char* CopyText(char const* text, int max);

 private:
  friend class FileNameTemplate;
  // The fields of a component record, shared with the template's extension
  // record. The text is new[] (empty for other types than "FIXED TEXT").
  static int ReadFields(FileStream* stream, char const* lengthKey, char const* typeKey,
                        char const* textKey, int* type, int* length, char** text);
  static int WriteFields(FileStream* stream, char const* lengthKey, char const* typeKey,
                         char const* textKey, int type, int length, char const* text);
  static int ValidateFields(int type, int length, char const* text);

  int32_t type = 0;
  int32_t length = 0;
  char* text = nullptr;
};
