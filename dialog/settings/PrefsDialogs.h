// The preference screens: one-screen choices, numbers and times, the
// analog reference levels, the sync-mark trigger, locate modes and the
// foot-switch and MMC key assignments, the settings read only at start-up,
// the new-project setting and the factory reset, and the clock.
#pragma once

#include <cstdint>
#include <ctime>

#include "dialog/frame/AudioFormatDialog.h"
#include "dialog/frame/FileManagement.h"
#include "dialog/frame/SMPTEDialog.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/MultiTrackSelectDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/PrefsChoiceDialog.h"

// Declares the preference screens as thin subclasses of the dialog frames, which supply the common
// behaviour through virtual hooks. Screens built on SelectionDialog give their text in
// FormatString, the entry to start on in InitialValue and their effect in Accept. Field-based
// screens create their fields in AddFields and keep pointers to them for their later methods.
// Simple number and list screens share one class each and differ by a Row, whose plain functions
// read and store the setting. Key assignment collects its changes in a working copy until ENTER,
// while the clock screen acts on a change straight away.
class FileVolume;
// Only pointers to the two field types appear in this header, so incomplete types are enough here;
// a source file that calls into a field needs the full definition.
class NumericField;
class ValueField;

// Each line of this run names one dialog class that the macro declares, so a search for "class
// DefaultFieldDialog" finds nothing here. The lines carry no semicolon, so the expansion has to
// bring its own.
MORVU_PREFS_CHOICE_CLASS(DefaultFieldDialog)
MORVU_PREFS_CHOICE_CLASS(ShowSubframesDialog)
MORVU_PREFS_CHOICE_CLASS(AutoMarkInOutDialog)
MORVU_PREFS_CHOICE_CLASS(ScreenSaverEffectsDialog)
MORVU_PREFS_CHOICE_CLASS(ScreenSaverImageDialog)
MORVU_PREFS_CHOICE_CLASS(ClockModeDialog)
MORVU_PREFS_CHOICE_CLASS(SuperReclaimDialog)
MORVU_PREFS_CHOICE_CLASS(WriteVerifyDialog)
MORVU_PREFS_CHOICE_CLASS(MorvuLinkCableDialog)
MORVU_PREFS_CHOICE_CLASS(ParallelModeDialog)
MORVU_PREFS_CHOICE_CLASS(MonitorModeDialog)
MORVU_PREFS_CHOICE_CLASS(SyncFramesDialog)
MORVU_PREFS_CHOICE_CLASS(SonyChaseModeDialog)
MORVU_PREFS_CHOICE_CLASS(SonyAutoChaseModeDialog)
MORVU_PREFS_CHOICE_CLASS(SonyEditPresetModeDialog)
MORVU_PREFS_CHOICE_CLASS(SonyVarispeedModeDialog)
MORVU_PREFS_CHOICE_CLASS(SonyShuttleZeroModeDialog)
MORVU_PREFS_CHOICE_CLASS(SonyFakeSmpteOutCueDialog)
MORVU_PREFS_CHOICE_CLASS(SonyFakeSmpteOutCueAndGoDialog)
MORVU_PREFS_CHOICE_CLASS(DefaultFFOADialog)
MORVU_PREFS_CHOICE_CLASS(FrameCalcModeDialog)
MORVU_PREFS_CHOICE_CLASS(EightBusModeDialog)
MORVU_PREFS_CHOICE_CLASS(ShowBackupSizeDialog)
MORVU_PREFS_CHOICE_CLASS(WriteVerifyDVDDialog)
MORVU_PREFS_CHOICE_CLASS(ImportProjectStartTimeDialog)
MORVU_PREFS_CHOICE_CLASS(ExportFileFormatDialog)
MORVU_PREFS_CHOICE_CLASS(ResampleAudioQualityDialog)
MORVU_PREFS_CHOICE_CLASS(TrkArmGroupingDialog)
MORVU_PREFS_CHOICE_CLASS(DamselModeDialog)
MORVU_PREFS_CHOICE_CLASS(LimitWaveMemModeDialog)
MORVU_PREFS_CHOICE_CLASS(AESFlagIgnoreDialog)
MORVU_PREFS_CHOICE_CLASS(ConvertOnUnmountDialog)
MORVU_PREFS_CHOICE_CLASS(SoloZoomAudioDialog)
MORVU_PREFS_CHOICE_CLASS(ScrollProjectLedDialog)
MORVU_PREFS_CHOICE_CLASS(MuteIOOnStopDialog)
MORVU_PREFS_CHOICE_CLASS(DVDBurnSpeedDialog)
MORVU_PREFS_CHOICE_CLASS(ArrowKeyLocateDialog)
MORVU_PREFS_CHOICE_CLASS(RecoveryWarningEnabledDialog)
// Locate action at locate points; ENABLED asks which.
MORVU_PREFS_CHOICE_CLASS(AutoLocateActionDialog)

class AutoLocateModeDialog : public SelectionDialog {
 public:
  explicit AutoLocateModeDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};

// ---- numbers ------------------------------------------------------------------

// A first line, an optional second, and one number on row 1: the stored
// value as read, kept in range by the field.
class PrefsNumberDialog : public FieldDialog {
 public:
  // An aggregate without default values: a table entry is filled in the order of declaration, and
  // trailing members left out become null or 0. Inserting or swapping a member therefore shifts
  // every positional initialiser.
  struct Row {
    char const* line0;
    char const* line1;  // null: none
    int column, width;
    long minimum, maximum;
    unsigned format;
    // A plain function pointer, so it can carry no state of its own; the value has to come from
    // somewhere the function can reach without a dialog.
    long (*initial)();
    // 0 stored; otherwise the handler result (a refusal's message).
    int (*accept)(Dialog* dialog, long value);
  };
  // The row is kept by reference and not copied, so it must outlive the dialog. A row with static
  // storage does; a temporary would leave the reference dangling as soon as the constructor call
  // ends.
  PrefsNumberDialog(Row const& row, int popLevels);
  char* Selection() override;
  int Accept() override;
  void AddFields() override;

 protected:
  // Null from construction until a field is assigned. It is protected so that a subclass such as
  // MidiIDDialog can work with the number, while the row stays private to this class.
  NumericField* number = nullptr;

 private:
  Row const& row;
};

// Declares a subclass that adds nothing but its constructor, which is defined elsewhere and is the
// place where the class is tied to its Row. A number screen that needs more than a row, such as
// MidiIDDialog, is written out by hand instead.
#define MORVU_PREFS_NUMBER(Name)          \
  class Name : public PrefsNumberDialog { \
   public:                                \
    explicit Name(int popLevels);         \
  };
MORVU_PREFS_NUMBER(PeakHoldDialog)
MORVU_PREFS_NUMBER(ClipHoldDialog)
MORVU_PREFS_NUMBER(SaveStateDialog)
MORVU_PREFS_NUMBER(ScreenSaverDialog)
MORVU_PREFS_NUMBER(DefaultUndoLevelsDialog)
#undef MORVU_PREFS_NUMBER

// The device number with its hexadecimal form beside it.
class MidiIDDialog : public PrefsNumberDialog {
 public:
  explicit MidiIDDialog(int popLevels);
  // This override replaces the base step outright, so number stays null unless the override calls
  // PrefsNumberDialog::AddFields or assigns the field itself.
  void AddFields() override;
  // Takes the value as an argument instead of reading the field, so the caller decides which
  // number is shown. As an example of the two forms, decimal 26 is 1A in hexadecimal.
  void ShowHex(int value);
};

// A first line, a second, and one list of texts from a column of row 1.
class PrefsListDialog : public ValueChoiceDialog {
 public:
  struct Row {
    char const* line0;
    char const* line1;
    int column, width;
    // With null there are no texts to build the list from, so a subclass has to override AddFields
    // and add its own, the hook that FillSilenceDialog uses.
    char const* options;  // null: the dialog adds its names itself
    int (*initial)();     // the option shown first
    // Returns nothing, unlike the accept function of a number row, so a list setting has no way to
    // refuse an option or hand back a message.
    void (*accept)(int option);
  };
  // As with the number rows, only a reference is kept, so the row must live at least as long as
  // the dialog.
  PrefsListDialog(Row const& row, int popLevels);
  int Accept() override;
  void AddFields() override;

 private:
  Row const& row;
};

class SonyIDDialog : public PrefsListDialog {
 public:
  explicit SonyIDDialog(int popLevels);
};
class DefaultDolbyTimecodeRateDialog : public PrefsListDialog {
 public:
  explicit DefaultDolbyTimecodeRateDialog(int popLevels);
};
class FillSilenceDialog : public PrefsListDialog {
 public:
  explicit FillSilenceDialog(int popLevels);
  void AddFields() override;
};

// ---- times --------------------------------------------------------------------

class StartTimeDialog : public SMPTEDialog {
 public:
  StartTimeDialog(char const* title, int popLevels) : SMPTEDialog(title, popLevels, 0, 0, 1) {}
  void Initialize() override;
  // Ties the frame's starting time to the subclass's getter. StartTime() is pure here, so this
  // must not be reached from a constructor of this class, when the subclass part does not exist
  // yet.
  SampleNumber InitialTime() override { return StartTime(); }
  int Accept() override;
  // Getter and setter share one name and differ by their parameter. A subclass must override both:
  // it stays abstract otherwise, and declaring just one would also hide the other from calls made
  // through the subclass.
  virtual SampleNumber StartTime() const = 0;
  virtual void StartTime(SampleNumber time) = 0;
};

class DefaultStartTimeDialog : public StartTimeDialog {
 public:
  explicit DefaultStartTimeDialog(int popLevels) : StartTimeDialog("DEF START TIME:", popLevels) {}
  SampleNumber StartTime() const override;
  void StartTime(SampleNumber time) override;
};

// The film counter's start mark; nothing opens it.
class StartCountDialog : public SMPTEDialog {
 public:
  explicit StartCountDialog(int popLevels) : SMPTEDialog("SET STARTMARK:", popLevels, 0, 0, 1) {}
  void Initialize() override;
  SampleNumber InitialTime() override;
  int Accept() override;
};

// ---- analog reference levels ----------------------------------------------------

class AudioLevelDialog : public SelectionDialog {
 public:
  explicit AudioLevelDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  // There is no stored setting to reflect, so the screen starts on entry 0 each time.
  int InitialValue() override { return 0; }
  int Accept() override;
};

// One direction of the level (input bits 2-3, output bits 4-5), in one of
// the two forms.
class AnalogLevelDialog : public FieldDialog {
 public:
  // The two flags select one of four screens: output 0 or 1 picks the direction, headroom 0 or 1
  // the form. AnalogOutHeadroomDialog, for example, passes 1, 1. Two bits hold a code from 0 to 3;
  // counting from bit 0, code 2 is 0x08 in the input bits (mask 0x0C) and 0x20 in the output bits
  // (mask 0x30).
  AnalogLevelDialog(int output, int headroom, int popLevels)
      : FieldDialog(popLevels, 0, 0), output(output), headroom(headroom) {}
  int Accept() override;
  void AddFields() override;

 private:
  int32_t output;
  int32_t headroom;
  ValueField* level = nullptr;
};
class AnalogInMaxDialog : public AnalogLevelDialog {
 public:
  explicit AnalogInMaxDialog(int popLevels) : AnalogLevelDialog(0, 0, popLevels) {}
};
class AnalogOutMaxDialog : public AnalogLevelDialog {
 public:
  explicit AnalogOutMaxDialog(int popLevels) : AnalogLevelDialog(1, 0, popLevels) {}
};
class AnalogInHeadroomDialog : public AnalogLevelDialog {
 public:
  explicit AnalogInHeadroomDialog(int popLevels) : AnalogLevelDialog(0, 1, popLevels) {}
};
class AnalogOutHeadroomDialog : public AnalogLevelDialog {
 public:
  explicit AnalogOutHeadroomDialog(int popLevels) : AnalogLevelDialog(1, 1, popLevels) {}
};

// ---- sync-mark trigger --------------------------------------------------------

class SyncMarkTriggerTracksDialog : public MultiTrackSelectDialog {
 public:
  explicit SyncMarkTriggerTracksDialog(int popLevels);
  // Hands out the member buffer itself, so the pointer is valid only while the dialog lives, and
  // later writes to text show through it.
  char* FormatString() override { return text; }
  void Initialize() override;
  int Accept() override;

 private:
  // Room for 39 characters and the terminating zero. It starts zeroed, so it reads as an empty
  // string until something is written.
  char text[40] = {};
};

class SyncMarkTriggerLevelDialog : public FieldDialog {
 public:
  explicit SyncMarkTriggerLevelDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  char* Selection() override;
  int Accept() override;
  void AddFields() override;

 private:
  NumericField* level = nullptr;
};

MORVU_PREFS_CHOICE_CLASS(SyncMarkTriggerModeDialog)

// ---- foot switches and MMC locate targets --------------------------------------

// Entries picked by a number, each given a function; nothing is stored
// before ENTER.
class KeyAssignDialog : public FieldDialog {
 public:
  // The mmc flag is fixed for the life of the dialog and decides both how many entries there are
  // and how they are numbered.
  KeyAssignDialog(int mmc, int popLevels) : FieldDialog(popLevels, 0, 0), mmc(mmc) {}
  void Initialize() override;
  int Accept() override;
  void AddFields() override;
  void ShowEntry(int n);
  void SetButtonFunction(int option);
  // Takes an index from 0, not the number shown to the user. An index outside the array gives 0,
  // which the caller cannot tell from an entry whose function is 0. The bound is the array size,
  // not Entries(), so for foot switches indexes 3 to 7 still read the array.
  int Working(int entry) const { return entry >= 0 && entry < 8 ? working[entry] : 0; }

 private:
  int Entries() const { return mmc != 0 ? 8 : 3; }
  // Together with Entries() this gives the numbers 8 to 15 for MMC and 1 to 3 for foot switches.
  // Subtracting it turns a number into an index: MMC number 10 is entry 2, foot switch 3 is also
  // entry 2.
  int FirstNumber() const { return mmc != 0 ? 8 : 1; }

  int32_t mmc;
  NumericField* number = nullptr;
  ValueField* function = nullptr;
  // Sized for the larger case, the 8 MMC entries; foot switches use the first 3. The edits live in
  // the dialog object, so they vanish with it if they are not stored.
  int32_t working[8] = {};
};
class FootSwitchAssignDialog : public KeyAssignDialog {
 public:
  explicit FootSwitchAssignDialog(int popLevels) : KeyAssignDialog(0, popLevels) {}
};
class MMCLocateAssignDialog : public KeyAssignDialog {
 public:
  explicit MMCLocateAssignDialog(int popLevels) : KeyAssignDialog(1, popLevels) {}
};

// ---- settings read at start-up ---------------------------------------------------

class GraphicsResModeDialog : public SelectionDialog {
 public:
  explicit GraphicsResModeDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};
class RemotePortConfigureDialog : public SelectionDialog {
 public:
  explicit RemotePortConfigureDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};
class RecordRecoveryEnabledDialog : public SelectionDialog {
 public:
  explicit RecordRecoveryEnabledDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};
class DVDBurnModeDialog : public SelectionDialog {
 public:
  explicit DVDBurnModeDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};

// ---- new projects and the factory reset -----------------------------------------

class DefaultSettingsDialog : public SelectionDialog {
 public:
  explicit DefaultSettingsDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};

// The project template new projects start from, among the folders of
// "Project Templates" and the built-in settings.
class SelectProjectTemplatePreferenceDialog : public SelectFileDialog {
 public:
  SelectProjectTemplatePreferenceDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer,
                                        int popLevels)
      : SelectFileDialog(list, explorer, popLevels) {}
  void AddFields() override;
  void Initialize() override;
  int Accept() override;
  // Gives code outside the class the address of the list the dialog works on, not a copy, so
  // changes made through it reach the dialog. The pointer must not be used after the dialog is
  // gone.
  CDList<CFileManagementData>* List() { return &fileList; }
};

class FactorySettingsDialog : public ValueChoiceDialog {
 public:
  explicit FactorySettingsDialog(int popLevels) : ValueChoiceDialog(popLevels, 0, 0) {}
  int Accept() override;
  void AddFields() override;
};

// ---- the clock ------------------------------------------------------------------

// The date and time follow the recorder's clock; a change sets it at once
// and holds the fields still for 2 seconds.
class SetClockDialog : public FieldDialog {
 public:
  explicit SetClockDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void Initialize() override;
  int Tick() override;
  // A change has already reached the clock by the time the user leaves, so cancelling here cannot
  // simply drop pending edits as KeyAssignDialog can. For the same reason the class has no Accept
  // of its own.
  int Cancel() override;
  void AddFields() override;

  void SetYear(int v);
  void SetMonth(int v);
  void SetDay(int v);
  void SetHour(int v);
  void SetMinute(int v);
  void SetSecond(int v);
  void UpdateClock();
  // The last day depends on both month and year: 30 in April, and 29 instead of 28 in February of
  // a leap year. A change to either can therefore leave the day past the end of the month.
  void SetMaxDay();

 private:
  NumericField* year = nullptr;
  ValueField* month = nullptr;
  NumericField* day = nullptr;
  NumericField* hour = nullptr;
  NumericField* minute = nullptr;
  NumericField* second = nullptr;
  // In a tm the year counts from 1900 and the month from 0, so March 2024 is held as 124 and 2.
  // The zeroed start value has day 0, which is no valid date, so it must be filled before it is
  // used as one.
  tm opening{};
  tm edit{};
  int32_t busy = 0;
  int32_t holdOff = 0;
  ::Field* lastFocus = nullptr;
};

// ---- file names of exported files ------------------------------------------------

class FileNameOptionDialog : public SelectionDialog {
 public:
  explicit FileNameOptionDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};

class FileNamePresetDialog : public FieldDialog {
 public:
  explicit FileNamePresetDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  int Accept() override;
  void AddFields() override;

 private:
  ValueField* preset = nullptr;
};

// ---- macro key files ------------------------------------------------------------

class LoadSaveMacroDialog : public SelectionDialog {
 public:
  explicit LoadSaveMacroDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  // Loading or saving is an action, not a setting, so no earlier choice is read back and the
  // screen starts on entry 0.
  int InitialValue() override { return 0; }
  int Accept() override;
};

// ---- mixer automation files ------------------------------------------------------

class MixAutomationDialog : public SelectionDialog {
 public:
  explicit MixAutomationDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override { return 0; }
  int Accept() override;
};

// Copies the mixer's six automation files between the floppy and the
// project's folder "\MIXER" of the save volume.
class SelectMixerDialog : public SelectionDialog {
 public:
  explicit SelectMixerDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override { return 0; }
  int Accept() override;

 private:
  // The caller supplies the volume object and learns only whether mounting worked, not why it
  // failed. It has to check the result before using the floppy, since a drive may hold no disk.
  bool MountFloppy(FileVolume* floppy);
};
