// Software update: the update list and packages fetched from the update
// server, kept packages of earlier installs, and the screens that stage a
// package in "/boot/Install" for the next start.
//
// The list "swu.xml" is read as blank-separated words: "<version>" V,
// "<file>" F and, for a package that can be downloaded, "<sha256>" H (the
// package's SHA-256 in hex). A package is only ever staged once its bytes
// match the digest the list gives; a download that breaks off or does not
// match leaves "/boot/Install" as it was.
#pragma once

#include <string>

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/DialogMenuEntry.h"
#include "dialog/frame/ExploreDialogs.h"
#include "dialog/system/SystemDialogs.h"

struct EmailInfoType;
class ValueField;

constexpr char const* kInstallFolder = "/boot/Install";
constexpr char const* kInstallPreviousFolder = "/boot/InstallPrevious";
constexpr char const* kUpdateWorkFolder = "/boot/home/morvu/install";
// Largest update list read; more is refused as not a list.
constexpr long kUpdateListLimit = 256 * 1024;
constexpr int kUpdateListEntries = 40;

// The update server's base address: $MORVU_UPDATE_SERVER, else the maker's.
std::string MORVU_UpdateServer();

// Fetches and reads the list; the caller frees *list with delete[]. The
// entries (0 when the list is missing), -1 when it could not be fetched.
int MORVU_CheckForSoftwareUpdates(SoftwareUpdate** list);
// Reads a list file already fetched (host path). The entries found.
int MORVU_ReadUpdateList(std::string const& hostPath, SoftwareUpdate** list);
// Downloads and checks the package of the last list read, then stages it.
// 0; 23 for a "mailto" entry or one the list names no digest for; another
// nonzero status when the fetch fails or the bytes do not match.
int MORVU_InstallSoftwareUpdate(char* file);
// 0 when the name is a package name (the three numbers set), else 1.
int MORVU_GetInstallVersion(char const* name, int* major, int* minor, int* build);
int MORVU_PreviousVersions(SoftwareUpdate** list);
int MORVU_InstallPreviousVersion(char* file);
int MORVU_CheckForNetInstall(char* version);

// "UPDATE S/W FROM:" (update 1) or "INSTALL S/W FROM" (0): the source.
class UpdateSoftwareFromDialog : public FieldDialog {
 public:
  UpdateSoftwareFromDialog(int update, int popLevels)
      : FieldDialog(popLevels, 0, 0), update(update) {}
  explicit UpdateSoftwareFromDialog(int popLevels) : UpdateSoftwareFromDialog(1, popLevels) {}
  void AddFields() override;
  int Accept() override;

 private:
  int update;
  ValueField* device = nullptr;
  int ids[12] = {};  // the volume id of each option; the web id last
  int count = 0;
  char options[12 * 10] = {};
};

// The update's file picker over the explorer cursor of a drive (volume id):
// the user walks the drive's folders to the package. Null when the drive has
// no cursor.
FieldDialog* MORVU_UpdateFilePicker(int volumeId, int popLevels);

// The version of an install medium in a host folder: a file whose name
// holds "disk_id" and whose first 48 bytes name "Morvu24-A.B.C.". 0 and the
// version text, or 23.
int MORVU_InstallMediumVersion(std::string const& hostFolder, char* version);

// The versions the update server lists.
class GetSoftwareUpdateDialog : public FieldDialog {
 public:
  GetSoftwareUpdateDialog(int allVersions, int popLevels)
      : FieldDialog(popLevels, 0, 0), allVersions(allVersions) {}
  ~GetSoftwareUpdateDialog() override;
  void Initialize() override;
  void AddFields() override;
  int Accept() override;
  int Cancel() override { return Dialog::Cancel(); }
  int Shown() const { return shown; }

 private:
  int allVersions;
  ValueField* value = nullptr;
  char options[20 * 8 + 1] = {};
  SoftwareUpdate* list = nullptr;
  int count = 0;
  int shown = 0;
  int index[20] = {};
  EmailInfoType* request = nullptr;
  bool failed = false;
};

// The packages kept from earlier installs, and OTHER.
class InstallPreviousDialog : public FieldDialog {
 public:
  explicit InstallPreviousDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  ~InstallPreviousDialog() override;
  void Initialize() override;
  void AddFields() override;
  int Accept() override;
  int Cancel() override { return Dialog::Cancel(); }

 private:
  ValueField* value = nullptr;
  char options[8 + 40 * 8 + 1] = {};
  SoftwareUpdate* list = nullptr;
  int count = 0;
};

// "UPGRADE TO VER  " / the version: YES saves and asks for the reboot; NO
// removes the staged package.
class InstallSoftwareDialog : public QuitDialog {
 public:
  InstallSoftwareDialog(char const* version, int popLevels);
  void Initialize() override;
  int Accept() override;
  int QuitMode() const { return mode; }

 private:
  char versionText[16] = {};
  char line1[20] = "UPGRADE TO VER  ";
  char line2[20] = {};
};

// The install package of a software update, taken from a drive.
class UpdateSoftwareExploreFileDialog : public ExploreFileDialog {
 public:
  UpdateSoftwareExploreFileDialog(MoDirExplorer* explorer, int popLevels)
      : ExploreFileDialog(explorer, popLevels) {}
  void AddFields() override;
  int Accept() override;
};

MORVU_DIALOG_MENU_ITEM(UpdateSoftwareMenuItem, UpdateSoftwareFromDialog)
MORVU_DIALOG_MENU_ITEM(InstallPreviousMenuItem, InstallPreviousDialog)
