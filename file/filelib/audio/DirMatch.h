// The search cursor over one folder of the FAT audio volume: a wildcard
// pattern split into the 8.3 fields (and kept whole for long names), an
// attribute mask and the current entry index.
#pragma once

#include "CDList.h"
#include "file/filelib/host/HFSDirEntry.h"

struct _hfsdir_;
class Directory;
class DirEntry;

class DirMatch {
 public:
  // Mask bits: each set bit requires the entry to have that property.
  enum : unsigned char {
    kNormal = 0x01,
    kReadOnly = 0x02,
    kHidden = 0x04,
    kSystem = 0x08,
    kVolume = 0x10,
    kSubdir = 0x20,
    kArchive = 0x40,
    kBrowse = 0x80,
  };
  static constexpr int kNameSize = 8;
  static constexpr int kExtSize = 3;
  static constexpr int kLongNameSize = 256;

  DirMatch();
  DirMatch(Directory* dir, char const* name, char const* ext, unsigned char attrib, bool longName);
  DirMatch(Directory* dir, char const* pattern, unsigned char attrib, bool longName);

  Directory* Dir() const { return dir; }
  void Dir(Directory* d) { dir = d; }
  void Attrib(unsigned char mask) { attrib = mask; }
  bool UseLongName() const { return useLongName; }
  void UseLongName(int on) { useLongName = on != 0; }

  // The setters answer B_NAME_TOO_LONG when the text does not fit the
  // 256-character long name; the long name then holds what fits.
  int Name(char const* text);
  int Ext(char const* text);
  int Pattern(char const* pattern);
  char const* Name() const { return name; }  // 8 characters, no terminator
  char const* Ext() const { return ext; }    // 3 characters, no terminator
  char const* LongName() const { return longName; }

  bool IsWildMatch() const;

  DirEntry* FindFirst(int wrap);
  DirEntry* FindNext(int wrap);
  DirEntry* FindPrev(int);
  DirEntry* Entry(int real) const;
  // The position of the last match (-1 before the first).
  int Index() const { return index; }
  void Index(int i) { index = i; }
  void GetFileName(char* shortName, char* longName) const;
  int GetPathName(char* path) const;

  bool IsMatch(DirEntry const* entry, int index) const;
  bool IsAttribMatch(DirEntry const* entry) const;
  bool IsNameMatch(DirEntry const* entry, int index) const;
  bool IsExtMatch(DirEntry const* entry) const;
  static bool IsMatch(char const* pattern, int patternLength, char const* text, int textLength);

 private:
  int SetLongName(char const* text, bool append);
  bool IsCandidate(int i) const;

  Directory* dir = nullptr;
  unsigned char attrib = 0;
  int index = -1;
  char name[kNameSize];
  char longName[kLongNameSize + 1] = {};
  char ext[kExtSize];
  bool useLongName = false;
};

// The same cursor over an HFS folder: the HFS volume fills the list with the
// entries that match when it loads the folder, so no test is made here.
class HFSDirMatch {
 public:
  HFSDirMatch() : iterator(list) { Pattern("*.*"); }
  ~HFSDirMatch() { list.empty(); }
  HFSDirMatch(HFSDirMatch const&) = delete;
  HFSDirMatch& operator=(HFSDirMatch const&) = delete;

  _hfsdir_* Dir() const { return dir; }
  void Dir(_hfsdir_* d) { dir = d; }
  void Attrib(unsigned char mask) { attrib = mask; }
  unsigned char Attrib() const { return attrib; }
  bool UseLongName() const { return useLongName; }
  void UseLongName(int on) { useLongName = on != 0; }

  int Name(char const* text) { return fields.Name(text); }
  int Ext(char const* text) { return fields.Ext(text); }
  int Pattern(char const* pattern) { return fields.Pattern(pattern); }
  char const* Name() const { return fields.Name(); }
  char const* Ext() const { return fields.Ext(); }
  char const* LongName() const { return fields.LongName(); }

  // The listing the volume fills; the list owns its entries.
  CDList<HFSDirEntry>& List() { return list; }

  HFSDirEntry* FindFirst(int);
  HFSDirEntry* FindNext(int);
  HFSDirEntry* FindPrev(int);

 private:
  _hfsdir_* dir = nullptr;
  unsigned char attrib = 0;
  DirMatch fields;  // the split pattern, kept as for the FAT cursor
  bool useLongName = false;
  CDList<HFSDirEntry> list;
  CGenDListIterator iterator;
};
