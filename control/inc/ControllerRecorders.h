// What the tick reads and writes of the key log and the macros. Their
// managers stand above the controller and install their answers here;
// without them there is no key log and the macros never change.
#pragma once

class FileStream;

class ControllerRecorders {
 public:
  virtual ~ControllerRecorders() = default;
  // The key log records; it holds events not yet written.
  virtual bool KeylogActive() const { return false; }
  virtual bool KeylogDirty() const { return false; }
  // The macros changed since they were saved.
  virtual bool MacrosDirty() const { return false; }
  // Write the key log's events, or the macros (text or binary); 0 on
  // success. By default through the record files below.
  virtual int AppendKeylog() { return AppendKeylogFile(); }
  virtual int SaveMacros(int text) { return SaveMacrosFile(text); }

  // What the managers do with an open record stream; 0 on success.
  virtual int ReadMacros(FileStream* stream);
  virtual int WriteMacros(FileStream* stream);
  virtual int StampKeylog(FileStream* stream);
  virtual int WriteKeylog(FileStream* stream);
  // A key log that cannot be opened stops logging.
  virtual void DisableKeylog() {}

  // The installed recorders, or the idle ones; never null. Not owned.
  static ControllerRecorders& Get();
  static void Install(ControllerRecorders* recorders);
  static ControllerRecorders* Installed();

  // The record files in the system volume's application folder: the
  // macros (MACROS.TXT or MACROS.BIN, version 3) and KEYLOG.TXT.
  static constexpr unsigned long kMacroFileVersion = 3;
  static int LoadMacrosFile();
  static int SaveMacrosFile(int text);
  static int NewKeylogFile();
  static int TimeStampKeylogFile();
  static int AppendKeylogFile();
  static int DumpKeylogFile();
  static int CopyKeylogToFloppyFile(char const* name);
  static unsigned long KeylogVersion();
};
