// The drive chooser every archive, burn, export, import and file screen
// builds on: the second row shows one drive of the file system's device
// list at a time; ENTER checks the drive, makes it the archive device and
// binds the explorers and the archiver to it. A derived screen names its
// title (row 0, above the drive), picks the kinds of drive listed, and goes
// on from its own Accept only when the base accepted (a result of 0 or more).
#pragma once

#include <functional>

#include "dialog/frame/FieldDialog.h"

class CStorageDeviceData;
class MoDirExplorer;
class ValueField;

class ArchiveDeviceDialog : public FieldDialog {
 public:
  // Access modes: 0 read through the host, 1 read, 2 archive write (a blank
  // disc in the host drive stages on the system disk), 3 write.
  ArchiveDeviceDialog(int popLevels, int accessMode, bool listHostDrives, bool listFloppy,
                      bool listNetwork, bool listWeb, bool listMultiDrive, bool listScsiDisks,
                      bool listTapes, char const* title = nullptr);
  ~ArchiveDeviceDialog() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Tick() override;
  // 0 accepted, -1 refused (the screen stays, usually behind a message).
  int Accept() override;
  void Refresh() override;
  void AddFields() override;

  int LookupDeviceID(int n) const;
  int LookupBeOSdeviceID(int n) const;
  char const* LookupDeviceDesc(int n) const;
  long long LookupDeviceCapacity(int n) const;
  int IsListed(int id) const;
  void AdjustValue(int n);
  ValueField* DeviceField() const { return deviceField; }
  // The drives listed, and the one the second row shows (null with none).
  int DeviceCount() const;
  CStorageDeviceData* Chosen() const;
  int AccessMode() const { return accessMode; }

 protected:
  // Empties the field, rescans the bus and the drives, refills the field.
  void BuildList();
  // The accepted drive's cursor at the drive's top, for a save: a server
  // mounted first (the log-in `login` makes pushed when it asks for one), a
  // mounted audio disk refused, a disk not mounted mounted. Null with
  // `*result` the screen's answer (a message, or the log-in pushed).
  MoDirExplorer* OpenWriteCursor(std::function<Dialog*()> const& login, int* result);
  // The write cursor opened as above and the folder picker `picker` makes of
  // it pushed while READING blinks; the screen's answer.
  int PickWriteFolder(std::function<Dialog*()> const& login,
                      std::function<Dialog*(MoDirExplorer*)> const& picker);
  // Mounts the server; false with `*result` the screen's answer (the address
  // refused, or the log-in pushed).
  bool MountServer(std::function<Dialog*()> const& login, int* result);
  // True with `*result` the refusal when the drive is a mounted audio disk.
  bool RefuseMountedAudioDisk(int device, int* result);

 private:
  // Opens the multi drive's tray (a MODE SENSE first, as the drive wants).
  void OpenTray(int scsiId);
  // line0 over "DISK" while the tray opens, run to its end before going on.
  void AskForDisk(char const* line0, int scsiId);
  // A message that runs out by itself, run to its end before going on.
  void TimedMessage(char const* line0, char const* line1, int ticks);

  ValueField* deviceField = nullptr;
  char const* title;
  int accessMode;
  bool listHostDrives;
  bool listFloppy;
  bool listNetwork;
  bool listWeb;
  bool listMultiDrive;
  bool listScsiDisks;
  bool listTapes;
  int blinkState = 0;
  int blinkCount = 0;
  int lastDvdStatus = 0;
};

// "SAVE TO:" of the notes saves: the chooser opens on the save volume's
// drive, and the drive chosen is opened for the save — a server mounted
// first (its log-in screen pushed when it asks for one), a mounted audio
// disk refused, a recorder disk with a USER folder opened in its folder
// `userFolder` (made when missing).
class SaveToDialog : public ArchiveDeviceDialog {
 public:
  explicit SaveToDialog(int popLevels)
      : ArchiveDeviceDialog(popLevels, 3, true, true, true, false, true, true, false, "SAVE TO:") {}
  void Initialize() override;

 protected:
  // The chosen drive's cursor, or null with `*result` the screen's answer
  // (a message, or the server log-in pushed).
  MoDirExplorer* OpenSaveCursor(char const* userFolder, int* result);
  // Whether the chosen drive is the host's optical drive holding a blank
  // CD-R, CD-RW, DVD-R or DVD-RW.
  static bool HoldsBlankDisc(int device);
  // A blank disc: the system disk becomes the target, with a fresh "Disk
  // Images" folder of its Temp folder selected (`kind`, the selection kind);
  // false with `*result` the screen's answer when it cannot be had.
  bool StageOnSystemDisk(int kind, int* result);
  // The server log-in's first screen, for a server without a stored log-in.
  virtual Dialog* NewServerLogin() = 0;
};
