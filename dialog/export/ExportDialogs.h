// Export and import screens; the template screens are in TemplateDialogs.h.
#pragma once

#include "dialog/frame/DialogMenuEntry.h"

class CFileManagementData;
class MoDirExplorer;
template <class T>
class CDList;

#include <string>

#include "ChannelMask.h"
#include "dialog/frame/TapeDialog.h"
#include "dialog/frame/TrackSelectDialog.h"
#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/AudioFormatDialog.h"
#include "dialog/frame/FileDialogs.h"
#include "dialog/frame/SelectionDialog.h"

class CRA2424ProjectData;
class NumericField;
class ProjectNameField;
class ScrollingStaticField;
class StaticField;
class TrackSelectField;
class ValueField;

// The cancel line of a progress label, cut to 16 columns by the label's
// length ("EXPORT: CANCEL'D").
char* ExportCancelText(char const* label, char* out, int size);
// The export wizard's shared steps: the destination (device and folder)
// and the range, silence fill and track steps; each returns what the
// calling step returns.
int Export_DestinationStep(Dialog* step);
int Export_RangeStep(Dialog* step);

// ---- export --------------------------------------------------------------------------

class ExportMenuDialog : public SelectionDialog {
 public:
  explicit ExportMenuDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  void Initialize() override;
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};

class ExportFormatDialog : public SelectionDialog {
 public:
  explicit ExportFormatDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};

// "REFORMAT QUALITY": the rate converter's quality is stored, then the
// chain goes on with its next step.
class ReformatQualityDialog : public SelectionDialog {
 public:
  ReformatQualityDialog(Dialog* (*next)(int popLevels), int popLevels)
      : SelectionDialog(popLevels, 0, 0), next(next) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;

 private:
  Dialog* (*next)(int popLevels);
};

class ExportReformatQualityDialog : public ReformatQualityDialog {
 public:
  explicit ExportReformatQualityDialog(int popLevels);
};

class ExportToDialog : public ArchiveDeviceDialog {
 public:
  explicit ExportToDialog(int popLevels)
      : ArchiveDeviceDialog(popLevels, 2, true, true, true, false, true, true, false,
                            "EXPORT TO:") {}
  int Accept() override;
};

class ExportRangeDialog : public SelectionDialog {
 public:
  explicit ExportRangeDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override { return 0; }
  int Accept() override;
};

class ExportLinearDialog : public FieldDialog {
 public:
  explicit ExportLinearDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int Accept() override;

 private:
  ValueField* value = nullptr;
};

class ExportTracksDialog : public TrackSelectDialog {
 public:
  ExportTracksDialog(int getData, int popLevels, unsigned cancel1, unsigned cancel2);
  void Initialize() override;
  char* FormatString() override;
  int Accept() override;
};

class ExportStereoTracksDialog : public FieldDialog {
 public:
  explicit ExportStereoTracksDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void Initialize() override;
  void AddFields() override;
  int Accept() override;
  // The stereo file name as the name step gets it.
  static void StereoFileName(char const* project, char* out, int size);

 private:
  TrackSelectField* left = nullptr;
  TrackSelectField* right = nullptr;
  char name[32] = {};
};

class ExportNameDialog : public FieldDialog {
 public:
  explicit ExportNameDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int Accept() override;

 private:
  ProjectNameField* text = nullptr;
  // The field's first text, which it reads when it is initialised.
  char project[20] = {};
};

// The name of a stereo export file, edited in the caller's buffer; a blank
// name or one with a character a file name cannot hold is refused.
class NameExportFileDialog : public LongNameDialog {
 public:
  NameExportFileDialog(char* buffer, int length, int popLevels);
  int Accept() override;

 private:
  // An export file of that name in the export folder is replaced only
  // when the user says so (it is removed then).
  bool OverwriteAllowed();
  char* buffer;
  int nameAccepted = 0;
};

// The station's export of one whole project: its number chosen here, all
// its installed storage tracks exported.
class ExportSelectedDialog : public FieldDialog {
 public:
  explicit ExportSelectedDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void Initialize() override;
  void AddFields() override;
  void Refresh() override;
  int Accept() override;

 private:
  void ShowName(int project);
  NumericField* number = nullptr;
};

// The station's export to a SCSI medium that holds no valid export format:
// FORMAT overwrites it.
class ExportInvalidMediaDialog : public SelectionDialog {
 public:
  explicit ExportInvalidMediaDialog(int popLevels) : SelectionDialog(popLevels, 488, 0) {}
  char* FormatString() override;
  int InitialValue() override { return 0; }
  int Accept() override;
};

// The export's progress: marks and sizes the export, checks the room,
// confirms and starts the archiver. Holds the display's track-update lock
// from its construction to the end of the run (or its own end, if sooner).
class ExportDialog : public TapeDialog {
 public:
  ExportDialog(char const* label, int popLevels);
  ~ExportDialog() override;
  void Initialize() override;
  // The estimate of the last initialisation, in 512-byte blocks.
  unsigned long Blocks() const { return blocks; }
  char const* Label() const { return label; }

 private:
  void CancelExport();
  unsigned long blocks = 0;
  char label[20] = {};
};

// ---- import --------------------------------------------------------------------------

class ImportFromDialog : public ArchiveDeviceDialog {
 public:
  explicit ImportFromDialog(int popLevels)
      : ArchiveDeviceDialog(popLevels, 1, true, true, true, false, true, true, false,
                            "IMPORT FROM:") {}
  ~ImportFromDialog() override;
  void Initialize() override;
  int Accept() override;
  bool MountedRA2424() const { return mountedRA2424; }

 private:
  void DismountRA2424();
  bool mountedRA2424 = false;
};

// The folder cursor of the preferred archive device, null when none.
MoDirExplorer* Import_Cursor();

class ImportToDialog : public SelectionDialog {
 public:
  explicit ImportToDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  ~ImportToDialog() override;
  void Initialize() override;
  int Tick() override;
  char* FormatString() override;
  int InitialValue() override { return 0; }
  int Accept() override;

 private:
  MoDirExplorer* cursor = nullptr;
};

class ImportChoiceDialog : public FieldDialog {
 public:
  explicit ImportChoiceDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void Initialize() override;
  void AddFields() override;
  int Tick() override;
  int Accept() override;

 private:
  MoDirExplorer* cursor = nullptr;
  ValueField* value = nullptr;
};

// The track a file name asks for: "T05..." (either case) is 4, at the
// start (prefix) or at any place ("-T12" anywhere); -1 for none.
int Import_ParsePrefix(char const* name, char const* format);
int Import_ParseAnywhere(char const* name, char const* format);

// The import's progress: sizes the lists, checks the room and starts the
// archiver. Holds the display's track-update lock as the export does.
class ImportDialog : public TapeDialog {
 public:
  ImportDialog(char const* label, int popLevels);
  ~ImportDialog() override;
  void Initialize() override;
  long long Total() const { return total; }

 private:
  void CancelImport();
  long long total = 0;
};

// The sample rates the import knows and their LCD texts.
int Import_RateIndex(long rate);
long Import_Rate(int index);
char const* Import_RateText(int index);
// "PCM%3d/%2d" of a rate and a bit depth.
void Import_PcmText(char* out, int size, long rate, int bits);

class ImportFileStatusDialog : public FieldDialog {
 public:
  ImportFileStatusDialog(MoDirExplorer* cursor, int popLevels, int allFiles);
  ~ImportFileStatusDialog() override;
  void Initialize() override;
  void AddFields() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Accept() override;
  char const* CurrentName() const { return name; }

 private:
  void UpdateSelectionName(int shift);
  void ShowTrack();
  // 0 when the file passes the check, else its code (the refusal shown).
  int OKtoAdd();
  int AddOn(int track);
  bool Listed(int* track = nullptr);
  void Remove();
  int NextStep();

  MoDirExplorer* cursor;
  int32_t allFiles;
  int32_t cursorStatus;
  char name[256] = {};
  StaticField* format = nullptr;
  StaticField* trackNumber = nullptr;
  ScrollingStaticField* path = nullptr;
};

class ImportDetectFormatDialog : public SelectionDialog {
 public:
  ImportDetectFormatDialog(long rate, int bits, int popLevels);
  char* FormatString() override { return text; }
  int InitialValue() override { return 1; }
  int Accept() override;

 private:
  long rate;
  int32_t bits;
  char text[80] = {};
};

class ImportMultipleFormatDialog : public SelectionDialog {
 public:
  explicit ImportMultipleFormatDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override { return 0; }
  int Accept() override;
};

class ImportSampleRateDialog : public FieldDialog {
 public:
  ImportSampleRateDialog(long rate, int popLevels) : FieldDialog(popLevels, 0, 0), rate(rate) {}
  void AddFields() override;
  int Accept() override;

 private:
  long rate;
  int32_t indexes[15] = {};
  int32_t count = 0;
  ValueField* value = nullptr;
  // The field's names, which it does not copy.
  std::string options;
};

class ImportAudioFormatDialog : public AudioFormatDialog {
 public:
  explicit ImportAudioFormatDialog(int popLevels)
      : AudioFormatDialog("BIT RESOLUTION:", popLevels) {}
  int Accept() override;
  int AudioFormat() const override;
  void AudioFormat(int code) override;

 private:
  int32_t chosen = 0;
};

class ImportReformatQualityDialog : public ReformatQualityDialog {
 public:
  explicit ImportReformatQualityDialog(int popLevels);
};

// ---- RA2424 projects -----------------------------------------------------------------

// Removes the projects without tracks from a copy of the library's list.
class mxProject;
template <class T>
class TwFIFOList;
void FilterProjectList(TwFIFOList<mxProject>* list);
// Detects and mounts the track library's volumes (the Mac disks and the
// host folders) and fills the file system's RA2424 project list with the
// projects of the SCSI disk of that id, or of the host volume of that
// platform device, or with all of them when neither is given; true when
// volumes were mounted. The dismount releases them again.
bool Import_DetectRA2424(int scsiId = -1, int hostDevice = -1);
void Import_DismountRA2424();

class SelectRA2424ProjectDialog : public FieldDialog {
 public:
  explicit SelectRA2424ProjectDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  ~SelectRA2424ProjectDialog() override;
  void Initialize() override;
  void AddFields() override;
  void Refresh() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Tick() override;
  int Accept() override;
  CRA2424ProjectData* Current() const { return current; }

 private:
  void ShowName(bool keepShift);
  bool Running() const;
  CRA2424ProjectData* current = nullptr;
  ScrollingStaticField* field = nullptr;
  int32_t blink = 0;
  int32_t countdown = 0;
};

// Project templates: the choice of a template is in TemplateDialogs.h.
#include "dialog/export/TemplateDialogs.h"
