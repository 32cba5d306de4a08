// What the tick reads and writes of the key log and the macros. Their
// managers stand above the controller and install their answers here;
// without them there is no key log and the macros never change.
#pragma once

class ControllerRecorders {
 public:
  virtual ~ControllerRecorders() = default;
  // The key log records; it holds events not yet written.
  virtual bool KeylogActive() const { return false; }
  virtual bool KeylogDirty() const { return false; }
  // The macros changed since they were saved.
  virtual bool MacrosDirty() const { return false; }
  // Write the key log's events, or the macros (text or binary); 0 on success.
  virtual int AppendKeylog() { return 0; }
  virtual int SaveMacros(int text) {
    (void)text;
    return 0;
  }

  // The installed recorders, or the idle ones; never null. Not owned.
  static ControllerRecorders& Get();
  static void Install(ControllerRecorders* recorders);
};
