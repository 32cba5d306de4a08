// The preference screens of the machine itself: foot switches and MMC locate
// targets, the settings read at start-up, and the clock.
#include "dialog/settings/PrefsDialogs.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTime.h"
#include "TPreferences.h"
#include "control/inc/Controller.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StartupSettings.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "dialog/settings/SettingsChanged.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Prefs.h"
#include "dialog/frame/Shorthands.h"

using settingsdialogs::Dirty;

// ---- foot switches and MMC locate targets --------------------------------------

namespace {

// Codes of the macro keys run upwards without a gap: MACRO n is 394 + n. The option lists run the
// other way, from MACRO 8 down, so an option from 0 to 7 is kMacro8 minus the code.
constexpr int kMacro1 = 395;
constexpr int kMacro8 = 402;
constexpr int kLeft = 100;
constexpr int kRight = 101;
// One entry for each foot switch. The code is stored when the switch is left at DEFAULT, and the
// name at the same index is shown for it. The names are padded to the field's 13 characters so
// that they cover the word DEFAULT.
int const kFootDefault[] = {-3, -2, -1};
char const* const kFootDefaultName[] = {"PLAY/STOP    ", "LAST LOC     ", "PUNCH IN/OUT "};

}  // namespace

// Builds one of two layouts, for MMC locate targets or for foot switches. The number field picks
// the entry and the function field shows what is assigned to it; their callbacks keep the two in
// step.
void KeyAssignDialog::AddFields() {
  if (mmc != 0) {
    AddField(new StaticField(0, 0, 0, "ASSIGN MMC LOC  "));
    AddField(new StaticField(0, 0, 1, "xx:             "));
    // Shown in hexadecimal, 08 to 0F.
    number = new NumericField(1, 0, 1, 2, 8, 8, 15, 0x12, 0);
    // Options 0 to 7 are the macros, 8 and 9 the previous and next locate point, 10 the sync mark.
    // ShowEntry and SetButtonFunction count on these positions.
    function = new ValueField(2, 3, 1, 13,
                              "&MACRO 8&MACRO 7&MACRO 6&MACRO 5&MACRO 4&MACRO 3&MACRO 2&MACRO "
                              "1&GOTO PREV LOC&GOTO NEXT LOC&GOTO SYNC MRK",
                              10, 1);
  } else {
    AddField(new StaticField(0, 0, 0, "ASSIGN FT-SWITCH"));
    AddField(new StaticField(0, 0, 1, "x:              "));
    number = new NumericField(1, 0, 1, 1, 1, 1, 3, 2, 0);
    // The foot switch list has the same eight macros, but option 8 means DEFAULT here. Code that
    // handles option 8 must therefore look at mmc first.
    function = new ValueField(
        2, 3, 1, 13, "&MACRO 8&MACRO 7&MACRO 6&MACRO 5&MACRO 4&MACRO 3&MACRO 2&MACRO 1&DEFAULT", 8,
        1);
  }
  AddField(number);
  AddField(function);
  number->FuncPtr(static_cast<FieldCallback>(&KeyAssignDialog::ShowEntry));
  function->FuncPtr(static_cast<FieldCallback>(&KeyAssignDialog::SetButtonFunction));
}

// Edits go into the working copy and reach the preferences in Accept, so leaving without accepting
// changes nothing. ShowEntry then loads the first entry into the function field.
void KeyAssignDialog::Initialize() {
  FieldDialog::Initialize();
  for (int i = 0; i < Entries(); i++)
    working[i] = mmc != 0 ? P()->MMCLocateAssign(i) : P()->FootSwitchAssign(i);
  ShowEntry(FirstNumber());
}

// Translates an entry's code into its option: 397 gives 402 - 397 = 5, which is MACRO 3. A code
// that matches nothing falls to the last option, the sync mark or DEFAULT; the negative foot
// switch codes reach DEFAULT in this way.
void KeyAssignDialog::ShowEntry(int n) {
  int const entry = n - FirstNumber();
  if (entry < 0 || entry >= Entries()) return;
  int const code = working[entry];
  int option = mmc != 0 ? 10 : 8;
  if (code >= kMacro1 && code <= kMacro8)
    option = kMacro8 - code;
  else if (mmc != 0 && code == kLeft)
    option = 8;
  else if (mmc != 0 && code == kRight)
    option = 9;
  // Reports back: the entry holds its option's code from now on.
  function->SetValue(option);
}

// The reverse of ShowEntry: option 5 gives 402 - 5 = 397. The sync mark and DEFAULT have no code
// of their own in the working copy and are held as 0.
void KeyAssignDialog::SetButtonFunction(int option) {
  int const entry = static_cast<int>(number->Value()) - FirstNumber();
  if (entry < 0 || entry >= Entries()) return;
  int code = 0;
  if (option >= 0 && option <= 7)
    code = kMacro8 - option;
  else if (mmc != 0 && option == 8)
    code = kLeft;
  else if (mmc != 0 && option == 9)
    code = kRight;
  working[entry] = code;
  // Writes what the default does for this switch over the word DEFAULT, at the function field's
  // own place in the second row.
  if (mmc == 0 && option == 8) WriteAt(3, 1, kFootDefaultName[entry]);
}

int KeyAssignDialog::Accept() {
  for (int i = 0; i < Entries(); i++) {
    // A 0 is stored as it is for an MMC target, where it means the sync mark. For a foot switch it
    // becomes that switch's default code, so switch 2 left at DEFAULT stores -2.
    if (mmc != 0)
      P()->MMCLocateAssign(i, working[i]);
    else
      P()->FootSwitchAssign(i, working[i] == 0 ? kFootDefault[i] : working[i]);
  }
  Dirty();
  return Complete();
}

// ---- settings read at start-up ---------------------------------------------------

namespace {

// Reads one whole number from the start-up preferences file. A file that cannot be read or a key
// that is absent gives 0, the first option of the screens that ask.
int StartupSetting(char const* key) {
  TPreferences prefs(MORVU_PREFS_FILE);
  prefs.ReadOnly();
  int32 value = 0;
  if (prefs.InitCheck() != B_OK || prefs.FindInt32(key, &value) != B_OK) return 0;
  return value;
}

// The answer to a setting the next start reads: kept when it is the one
// this run uses, else stored for the next start, which the user is told.
int StoreForNextStart(SelectionDialog* dialog, char const* key, int running, char const* setting) {
  if (dialog->Value() == running) return dialog->Complete();
  MORVU_StoreStartupSetting(key, dialog->Value());
  return dialog->Message("REBOOT TO CHANGE", setting, 1);
}

}  // namespace

char* GraphicsResModeDialog::FormatString() {
  static char text[] = "SELECT RES:\n&800x600 &1024x768";
  return text;
}

// Shows the stored setting, not the running one, so a change that still waits for the restart is
// seen when the screen is opened again.
int GraphicsResModeDialog::InitialValue() { return StartupSetting("graphics_resolution"); }

// This run keeps its resolution.
int GraphicsResModeDialog::Accept() {
  return StoreForNextStart(this, "graphics_resolution", MORVU_grafixResolution, "MORVUVIEW RES");
}

char* RemotePortConfigureDialog::FormatString() {
  static char text[] = "REMOTE PORT:\n&COM1 &COM2 &BOTH";
  return text;
}

int RemotePortConfigureDialog::InitialValue() { return StartupSetting("remote_port_mode"); }

// The port follows at once as well.
int RemotePortConfigureDialog::Accept() {
  // The comparison with the running port must come before the assignment below. The other way
  // round the two would be equal, and nothing would be stored for the next start.
  int const answer =
      StoreForNextStart(this, "remote_port_mode", MORVU_remoteCommPort, "REMOTE PORT");
  MORVU_remoteCommPort = Value();
  return answer;
}

char* RecordRecoveryEnabledDialog::FormatString() {
  static char text[] = "RECORD RECOVERY\n&DISABLED &ENABLED";
  return text;
}

int RecordRecoveryEnabledDialog::InitialValue() { return MORVU_useCFTFlag != 0 ? 1 : 0; }

// Compares with the flag this run works with and leaves that flag alone; the new mode goes into
// the preferences file. The user is then led to the shutdown screen.
int RecordRecoveryEnabledDialog::Accept() {
  if (Value() == (MORVU_useCFTFlag != 0 ? 1 : 0)) return Complete();
  {
    // The block ends the preferences object before the shutdown screen can come up.
    TPreferences prefs(MORVU_PREFS_FILE);
    if (Value() == 1) {
      prefs.SetInt32("record_recovery_mode", 1);
      // Enabling also turns the recovery warning on. Disabling leaves the warning flag as it was.
      P()->RecoveryWarningEnabledFlag(1);
      Dirty();
      Printf("CFT: Record recovery enabled\n");
    } else {
      prefs.SetInt32("record_recovery_mode", 0);
      Printf("CFT: Record recovery disabled\n");
    }
  }
  RunMessageDialog("SHUTDOWN TO", "ENABLE CHANGES");
  if (theDialogManager != nullptr) {
    MAINDIAL_PushScreen(MainScreen::kShutdown, {});
    theDialogManager->ProcessDialog();
  }
  return Complete();
}

char* DVDBurnModeDialog::FormatString() {
  static char text[] = "DVD BURN MODE:\n  &NORMAL  &SAFE  ";
  return text;
}

int DVDBurnModeDialog::InitialValue() { return P()->DVDBurnMode() != 0 ? 1 : 0; }

// A changed mode is stored, saved with the controller's state, handed to the ATAPI driver and
// synced, in that order, before the message asks for a reboot. An unchanged mode skips all of it.
int DVDBurnModeDialog::Accept() {
  if (Value() == P()->DVDBurnMode()) return Complete();
  P()->DVDBurnMode(Value());
  Dirty();
  theController->SaveState(0);
  if (theFileSystem != nullptr) theFileSystem->ATAPIDriverSettings(P()->DVDBurnMode());
  RTXSystem::SyncCommand();
  RunMessageDialog("REBOOT TO ENABLE",
                   P()->DVDBurnMode() != 0 ? " DVD SAFE MODE  " : "DVD NORMAL MODE");
  return Complete();
}

// ---- the clock ------------------------------------------------------------------

namespace {

// February has its 28 days here; SetMaxDay puts in the 29th for leap years.
int const kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Counts calls of Tick after an edit, during which the fields are not reloaded from the clock.
constexpr int kHoldOffTicks = 40;

}  // namespace

// The fields lie over the placeholder letters of the two static lines: the year at column 5, the
// month at 10, the day at 14. A change to either text must move the fields with it.
void SetClockDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "DATE:YYYY-Mmm-DD"));
  AddField(new StaticField(0, 0, 1, "TIME:   HH:MM:SS"));
  year = new NumericField(1, 5, 0, 4, 1980, 1980, 2099, 2, 0);
  month = new ValueField(2, 10, 0, 3, "&Jan&Feb&Mar&Apr&May&Jun&Jul&Aug&Sep&Oct&Nov&Dec", 0, 1);
  day = new NumericField(3, 14, 0, 2, 1, 1, 31, 2, 0);
  hour = new NumericField(4, 8, 1, 2, 0, 0, 23, 2, 0);
  minute = new NumericField(5, 11, 1, 2, 0, 0, 59, 2, 0);
  second = new NumericField(6, 14, 1, 2, 0, 0, 59, 2, 0);
  AddField(year);
  AddField(month);
  AddField(day);
  AddField(hour);
  AddField(minute);
  AddField(second);
  year->FuncPtr(static_cast<FieldCallback>(&SetClockDialog::SetYear));
  month->FuncPtr(static_cast<FieldCallback>(&SetClockDialog::SetMonth));
  day->FuncPtr(static_cast<FieldCallback>(&SetClockDialog::SetDay));
  hour->FuncPtr(static_cast<FieldCallback>(&SetClockDialog::SetHour));
  minute->FuncPtr(static_cast<FieldCallback>(&SetClockDialog::SetMinute));
  second->FuncPtr(static_cast<FieldCallback>(&SetClockDialog::SetSecond));
}

// The time read here is kept for Cancel. The first Tick finds a new focus and so loads the fields
// without any hold-off.
void SetClockDialog::Initialize() {
  FieldDialog::Initialize();
  edit = tm{};
  RTXTime::GetCurrentTime(&opening);
  lastFocus = nullptr;
  Tick();  // every field differs from the cleared time: all are loaded
  SetField(1);
}

// Keeps the fields running with the clock until the user edits one. While busy is set, the setters
// return at once; without it, each field loaded here could report back and set the clock again.
int SetClockDialog::Tick() {
  busy = 1;
  // Moving to another field ends the hold-off at once, and so does the first call after
  // Initialize.
  if (CurField() != lastFocus) {
    lastFocus = CurField();
    holdOff = 0;
  }
  if (holdOff > 0) holdOff--;
  tm now{};
  RTXTime::GetCurrentTime(&now);
  if (holdOff == 0 && year != nullptr) {
    if (now.tm_year != edit.tm_year) {
      year->SetValue(now.tm_year + 1900);
      SetMaxDay();
    }
    if (now.tm_mon != edit.tm_mon) {
      month->SetValue(now.tm_mon);
      month->Show();
      SetMaxDay();
    }
    if (now.tm_mday != edit.tm_mday) day->SetValue(now.tm_mday);
    if (now.tm_hour != edit.tm_hour) hour->SetValue(now.tm_hour);
    if (now.tm_min != edit.tm_min) minute->SetValue(now.tm_min);
    if (now.tm_sec != edit.tm_sec) second->SetValue(now.tm_sec);
    ShowCursor();
  }
  // The clock's time is taken over even during the hold-off, so the next edit changes one part of
  // the present time and not of an old one.
  edit = now;
  busy = 0;
  return Dialog::Tick();
}

// The year is held as years since 1900, as struct tm has it: 2001 becomes 101. The day's limit is
// adjusted before the clock is set, since 29 February may not exist in the new year.
void SetClockDialog::SetYear(int v) {
  if (busy != 0) return;
  edit.tm_year = v - 1900;
  SetMaxDay();
  UpdateClock();
}

void SetClockDialog::SetMonth(int v) {
  if (busy != 0) return;
  edit.tm_mon = v;
  SetMaxDay();
  UpdateClock();
}

// Makes the setters for the parts that need neither an offset nor a new day limit. Like the year
// and month setters, they do nothing while Tick loads the fields.
#define MORVU_CLOCK_SETTER(Name, member) \
  void SetClockDialog::Name(int v) {     \
    if (busy != 0) return;               \
    edit.member = v;                     \
    UpdateClock();                       \
  }
MORVU_CLOCK_SETTER(SetDay, tm_mday)
MORVU_CLOCK_SETTER(SetHour, tm_hour)
MORVU_CLOCK_SETTER(SetMinute, tm_min)
MORVU_CLOCK_SETTER(SetSecond, tm_sec)
#undef MORVU_CLOCK_SETTER

void SetClockDialog::UpdateClock() {
  holdOff = kHoldOffTicks;
  // The recorder's own clock: the host's stays as it is.
  RTXTime::SetCurrentTime(&edit);
  // mktime works on a copy. It brings the date into range and fills in the weekday and the day of
  // the year, which the messages below need; -1 lets it find out about daylight saving itself. If
  // it fails, the edited time stays as it was.
  tm normal = edit;
  normal.tm_isdst = -1;
  if (mktime(&normal) != static_cast<time_t>(-1)) edit = normal;
  // Going through unsigned keeps a negative value from filling the upper bits of a wider unsigned
  // long.
  auto const u = [](int v) { return static_cast<unsigned long>(static_cast<unsigned>(v)); };
  // The time goes out in three packed words. Here seconds are lowest, then minutes, hours and the
  // daylight saving flag, eight bits each: 13:05:09 without daylight saving is 0x0D0509.
  TellLink(0x30, u(edit.tm_sec) + (u(edit.tm_min) << 8) + (u(edit.tm_hour) << 16) +
                     (u(edit.tm_isdst) << 24));
  // The day of the year goes on top because it can reach 365, which does not fit in eight bits.
  TellLink(0x31, u(edit.tm_wday) + (u(edit.tm_mday) << 8) + (u(edit.tm_yday) << 16));
  // Month from 0 and years since 1900: March 2001 is 2 + (101 << 8), or 0x6502.
  TellLink(0x32, u(edit.tm_mon) + (u(edit.tm_year) << 8));
}

// Sets the day's upper limit for the month and year shown and lowers a day beyond it: 31 March
// turned to April becomes 30. The year 2000 counts as a leap year because 400 divides it.
void SetClockDialog::SetMaxDay() {
  if (month == nullptr || year == nullptr || day == nullptr) return;
  int const m = std::clamp(month->Value(), 0, 11);
  long const y = year->Value();
  int days = kDaysPerMonth[m];
  if (m == 1 && y % 4 == 0 && (y % 400 == 0 || y % 100 != 0)) days = 29;
  day->Maximum(days);
  day->SetValue(std::min(day->Value(), static_cast<long>(days)));
}

// Each edit has already set the clock, so cancelling has to set it again, to the time read when
// the screen opened.
int SetClockDialog::Cancel() {
  edit = opening;
  UpdateClock();
  return Dialog::Cancel();
}
