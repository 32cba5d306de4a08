// The settings of the digital interface cards: the AES, ADAT.
#include "dialog/settings/CardDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "iface/MorvuLink.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"
#include "dialog/settings/SettingsChanged.h"

namespace {

using settingsdialogs::Dirty;

// External sync off while the card's clocking changes, then as it was.
class SyncOff {
 public:
  SyncOff() : was(theController->SlaveSyncFlag()) { theController->SlaveSyncFlag(0); }
  ~SyncOff() {
    if (was != 0) theController->SlaveSyncFlag(1);
  }

 private:
  int was;
};

char const* RateLine(unsigned long rate, char const* k32, char const* k44, char const* k48,
                     char const* other) {
  if (rate == 32000) return k32;
  if (rate == 44056 || rate == 44100) return k44;
  if (rate == 47952 || rate == 48000) return k48;
  return other;
}

char const* EmphasisLine(int emphasis) {
  switch (emphasis) {
    case 0: return "EMPH: J.17      ";
    case 1: return "EMPH: 50/15uS   ";
    case 2: return "EMPH: NONE      ";
    case 3: return "EMPH: NOT INDCTD";
    default: return "EMPH: xxxxxxxxxx";
  }
}

}  // namespace

int* CardScratch() {
  static int words[9] = {};
  return words;
}

// ---- AES ----------------------------------------------------------------------

int AESInputStatusDialog::FirstPair() const {
  int const channels = Installed(&Audio::InstalledAESChannels);
  int const stored = P()->AesMultiSyncChannelPair();
  return stored < 0 || 2 * (stored + 1) > channels ? 0 : stored;
}

void AESInputStatusDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "CHNL PAIR: xx/xx"));
  status = new StaticField(0, 0, 1, rate != 0 ? "SRATE: xxxxxxxxx" : "EMPH: xxxxxxxxxx");
  AddField(status);
  pair =
      new TrackPairSelectField(1, 11, 0, 5, Installed(&Audio::InstalledAESChannels), FirstPair());
  AddField(pair);
  pair->FuncPtr(static_cast<FieldCallback>(&AESInputStatusDialog::ShowStatus));
}

void AESInputStatusDialog::Initialize() {
  FieldDialog::Initialize();
  UpdateMask(4, 0);
  pair->SetValue(FirstPair());
  ShowStatus();
}

void AESInputStatusDialog::ShowStatus(int) {
  int r = 0, emphasis = 0;
  int const result =
      theSynchronizer != nullptr
          ? theSynchronizer->GetAESInStatus(&r, &emphasis, static_cast<int>(pair->Value()))
          : -1;
  static char const* const kErrors[] = {" VALIDITY ERROR ", "CONFIDENCE ERROR", " SLIP SMPL ERROR",
                                        " CRC ERROR      ", " PARITY ERROR   ", " BIPHASE ERROR  ",
                                        " NO LOCK ERROR  "};
  char const* line;
  if (result >= 1 && result <= 7)
    line = kErrors[result - 1];
  else if (result != 0)
    line = " NO AES!        ";
  else if (rate != 0)
    line = RateLine(static_cast<unsigned long>(r), "SRATE:    32 kHz", "SRATE:  44.1 kHz",
                    "SRATE:    48 kHz", "SRATE: xxxxxxxxx");
  else
    line = EmphasisLine(emphasis);
  status->Label(line);
  Refresh();
}

OutputEmphasisDialog::OutputEmphasisDialog(char const* title, int popLevels)
    : MultiSelectionDialog(popLevels, 0, 0) {
  std::snprintf(text, sizeof text, "%s\n &J.17  &50/15us  \n&NONE &NOT-INDICTD", title);
}

int OutputEmphasisDialog::InitialValue() {
  int const v = P()->DigitalOutEmphasis();
  return v == 0 || v == 1 || v == 3 ? v : 2;
}

int OutputEmphasisDialog::Accept() {
  int const o = Value();
  P()->DigitalOutEmphasis(o >= 0 && o <= 2 ? o : 3);
  theController->SetPrefs();
  Dirty();
  return Complete();
}

// The card's count of channels and the line of each size it comes in.
struct CardTypeDialog::Kind {
  int (Audio::*installed)();
  struct {
    int channels;
    char const* line;
  } sizes[4];
  char const* none;
};

void CardTypeDialog::Initialize() {
  MessageDialog::Initialize();
  int const channels = Installed(kind.installed);
  char const* line = kind.none;
  for (auto const& size : kind.sizes)
    if (size.line != nullptr && size.channels == channels) line = size.line;
  Line1(line);
  Refresh();
}

namespace {

CardTypeDialog::Kind const kAesCard = {&Audio::InstalledAESChannels,
                                       {{8, "   8 CHANNELS   "},
                                        {16, "  16 CHANNELS   "},
                                        {24, "  24 CHANNELS   "},
                                        {48, "  48 CHANNELS   "}},
                                       " NOT INSTALLED  "};

}  // namespace

AESMultiCardTypeDialog::AESMultiCardTypeDialog(int popLevels)
    : CardTypeDialog("AES CARD TYPE:", kAesCard, popLevels) {}

// ---- ADAT ---------------------------------------------------------------------

namespace {

char const kWidthSteps[] =
    "&-F&-E&-D&-C&-B&-A&-9&-8&-7&-6&-5&-4&-3&-2&-1&-0&00&+0&+1&+2&+3&+4&+5&+6&+7&+8&+9&+A&+B&+C&+D&"
    "+"
    "E&+F";

}  // namespace

AdatParameters* ADATBankDialog::Params() const {
  return bank != 0 ? P()->AdatParams48() : P()->AdatParams();
}

void ADATBankDialog::UpdateParameters() const {
  theController->SetAdatParameters(P()->AdatParams(), P()->AdatParams48());
  Dirty();
}

bool ADATBankDialog::NextPage(Dialog* second) {
  if (bank != 0 || Installed(&Audio::InstalledADATChannels) != 48) {
    delete second;
    return false;
  }
  theDialogManager->PushDialog(second);
  return true;
}

void ADATInRefSourceDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "SYNC TO ADAT"));
  int shown = Params()->RefplsSource();
  if (shown < 0 || shown > 3) shown = 0;
  if (Bank() == 0) {
    AddField(new StaticField(0, 0, 1, "1-24: xxxxxxxxx "));
    source = new ValueField(1, 6, 1, 9, "&FIBER A&FIBER B&FIBER C&AUTOMATIC", shown, 1);
  } else {
    AddField(new StaticField(0, 0, 1, "24-48: xxxxxxxxx"));
    source = new ValueField(1, 7, 1, 9, "&FIBER D&FIBER E&FIBER F&AUTOMATIC", shown, 1);
  }
  AddField(source);
}

int ADATInRefSourceDialog::Accept() {
  CardScratch()[7 + Bank()] = source->Value();
  if (NextPage(new ADATInRefSourceDialog(1, PopLevels() + 1))) return Continue();
  {
    SyncOff off;
    AdatParameters params = *P()->AdatParams();
    params.value[AdatParameters::kRefplsSource] = CardScratch()[7];
    P()->AdatParams(&params);
    if (Bank() != 0) {
      AdatParameters params48 = *P()->AdatParams48();
      params48.value[AdatParameters::kRefplsSource] = CardScratch()[8];
      P()->AdatParams48(&params48);
    }
    theController->SetAdatParameters(P()->AdatParams(), P()->AdatParams48());
  }
  Dirty();
  return Complete();
}

void ADATPointsDialog::AddFields() {
  bool const first = Bank() == 0;
  AdatParameters const* p = Params();
  static int const kColumn[3] = {3, 8, 13};
  static FieldCallback const kSet[3] = {static_cast<FieldCallback>(&ADATPointsDialog::SetIndexA),
                                        static_cast<FieldCallback>(&ADATPointsDialog::SetIndexB),
                                        static_cast<FieldCallback>(&ADATPointsDialog::SetIndexC)};
  if (kind == kInSampling) {
    AddField(new StaticField(0, 0, 0, first ? "1-24 IN SMPL PT:" : "25-48 IN SMPL PT"));
    AddField(new StaticField(0, 0, 1, " A=x  B=x  C=x  "));
    for (int i = 0; i < 3; i++) {
      auto* f = new NumericField(i + 1, kColumn[i], 1, 1, std::clamp(p->InAlign(i), 0, 15), 0, 15,
                                 0x10, 0);
      AddField(f);
      f->FuncPtr(kSet[i]);
    }
    return;
  }
  bool const in = kind == kInWidth;
  AddField(new StaticField(0, 0, 0,
                           in ? (first ? "1-24 IN WIDTH:" : "25-48 IN WIDTH:")
                              : (first ? "1-24 OUT WIDTH:" : "25-48 Out WIDTH:")));
  AddField(new StaticField(0, 0, 1, " A=xx B=xx C=xx "));
  for (int i = 0; i < 3; i++) {
    int const index = in ? AdatParameters::GetIndex(p->InExtendPulse(i), p->InExtendDelay(i))
                         : AdatParameters::GetIndex(p->OutExtendPulse(i), p->OutExtendDelay(i));
    auto* f = new ValueField(i + 1, kColumn[i], 1, 2, kWidthSteps, index, 1);
    AddField(f);
    f->FuncPtr(kSet[i]);
  }
}

void ADATPointsDialog::SetPoint(int point, int v) {
  AdatParameters* p = Params();
  if (kind == kInSampling) {
    p->value[AdatParameters::kInAlignA + point] = v;
  } else {
    int const mode =
        kind == kInWidth ? AdatParameters::kInExtendPulseA : AdatParameters::kOutExtendPulseA;
    int const amount =
        kind == kInWidth ? AdatParameters::kInExtendDelayA : AdatParameters::kOutExtendDelayA;
    AdatParameters::SetIndex(&p->value[mode + point], &p->value[amount + point], v);
  }
  UpdateParameters();
}

int ADATPointsDialog::ButtonPress(unsigned code) {
  if (code == Buttons::PLUS) code = Buttons::UP;
  if (code == Buttons::MINUS) code = Buttons::DOWN;
  return FieldDialog::ButtonPress(code);
}

int ADATPointsDialog::Accept() {
  if (NextPage(new ADATPointsDialog(kind, 1, PopLevels() + 1))) return Continue();
  return Complete();
}

char* ADATOutUserBitDialog::FormatString() {
  static char text[] = "SET USER BIT U2:\n&DISABLED &ENABLED";
  return text;
}

int ADATOutUserBitDialog::InitialValue() {
  return P()->AdatParams()->UserBitDisable() == 0 ? 1 : 0;
}

int ADATOutUserBitDialog::Accept() {
  int const bit = Value() == 0 ? 16 : 0;
  AdatParameters params = *P()->AdatParams();
  AdatParameters params48 = *P()->AdatParams48();
  params.value[AdatParameters::kUserBitDisable] = bit;
  params48.value[AdatParameters::kUserBitDisable] = bit;
  P()->AdatParams(&params);
  P()->AdatParams48(&params48);
  theController->SetAdatParameters(P()->AdatParams(), P()->AdatParams48());
  Dirty();
  return Complete();
}

char* ADATFactoryDefaultDialog::FormatString() {
  static char text[] = "RESET TO FACTORY\nDEFAULTS? &NO &YES";
  return text;
}

int ADATFactoryDefaultDialog::Accept() {
  if (Value() == 1) {
    {
      SyncOff off;
      AdatParameters params;
      params.FactoryDefaults();
      P()->AdatParams(&params);
      P()->AdatParams48(&params);
      theController->SetAdatParameters(P()->AdatParams(), P()->AdatParams48());
    }
    Dirty();
  }
  return Complete();
}

// ---- TDIF ---------------------------------------------------------------------

void TdifBankDialog::AddFields() {
  bool const first = bank == 0;
  if (rephase != 0) {
    AddField(new StaticField(0, 0, 0, first ? "1-24 INPUT" : "25-48 INPUT"));
    AddField(new StaticField(0, 0, 1, "MODE: xxxxxxxxxx"));
    int const flag = first ? P()->TdifRephaseFlag() : P()->TdifRephaseFlag48();
    choice = new ValueField(1, 6, 1, 10, "&NORMAL    &MACKIE D8B", flag != 0 ? 1 : 0, 1);
  } else {
    AddField(new StaticField(0, 0, 0, first ? "1-24 IN SAMPLE" : "25-48 IN SAMPLE"));
    AddField(new StaticField(0, 0, 1, "POINT:  xxx BIT"));
    int const point = first ? P()->TdifSamplePoint() : P()->TdifSamplePoint48();
    choice = new ValueField(1, 8, 1, 3, "&1/4&1/2&3/4", point == -1 ? 0 : point == 1 ? 2 : 1, 1);
  }
  AddField(choice);
}

int TdifBankDialog::Accept() {
  int* words = CardScratch();
  if (rephase != 0) {
    bool const linked =
        theMorvuLink != nullptr && (theMorvuLink->IsMaster() || theMorvuLink->IsSlave());
    if (choice->Value() == 1 && linked) return Message("USE NORMAL MODE ", "DURING MORVULINK", 0);
    words[5 + bank] = choice->Value();
  } else {
    words[3 + bank] = choice->Value() - 1;
  }
  if (bank == 0 && Installed(&Audio::InstalledTDIFChannels) == 48) {
    theDialogManager->PushDialog(new TdifBankDialog(rephase, 1, PopLevels() + 1));
    return Continue();
  }
  {
    SyncOff off;
    if (rephase != 0) {
      P()->TdifRephaseFlag(words[5]);
      P()->TdifRephaseFlag48(words[6]);
      // Group 0 is not offered while the flag is set.
      if (words[5] != 0 && P()->TdifTrackGroup() == 0) P()->TdifTrackGroup(1);
      if (words[6] != 0 && P()->TdifTrackGroup48() == 0) P()->TdifTrackGroup48(1);
    } else {
      P()->TdifSamplePoint(words[3]);
      P()->TdifSamplePoint48(words[4]);
    }
    theController->SetPrefs();
  }
  Dirty();
  return Complete();
}

void TdifInputSampleRateDialog::Initialize() {
  MessageDialog::Initialize();
  int emphasis = 0;
  unsigned long const rate =
      theSynchronizer != nullptr ? theSynchronizer->GetTDIFInSampleRate(&emphasis) : 0;
  Line1(RateLine(rate, "IN:    32 KHz", "IN:  44.1 KHz", "IN:    48 KHz", "IN: NO CONNECT"));
  Refresh();
}

void TdifInputEmphasisDialog::Initialize() {
  MessageDialog::Initialize();
  int emphasis = 0;
  if (theSynchronizer != nullptr) theSynchronizer->GetTDIFInSampleRate(&emphasis);
  Line1(emphasis != 0 ? "IN:    ON" : "IN:    OFF");
  Refresh();
}

namespace {

using Row = PrefsChoiceDialog::Row;

Row const kTdifOutputEmphasis{"TDIF EMPHASIS\nOUT:  &OFF  &ON",
                              [] {
                                int const v = P()->DigitalOutEmphasis();
                                return v == 0 || v == 1 ? 1 : 0;
                              },
                              [](int o) {
                                P()->DigitalOutEmphasis(o == 1 ? 0 : 2);
                                theController->SetPrefs();
                                Dirty();
                              }};

}  // namespace

MORVU_PREFS_CHOICE_BODY(TdifOutputEmphasisDialog, kTdifOutputEmphasis)

namespace {

CardTypeDialog::Kind const kTdifCard = {&Audio::InstalledTDIFChannels,
                                        {{8, "   8 TRACK"}, {24, "  24 TRACK"}, {48, "  48 TRACK"}},
                                        "  NONE    "};

}  // namespace

TdifCardTypeDialog::TdifCardTypeDialog(int popLevels)
    : CardTypeDialog("TDIF CARD TYPE:", kTdifCard, popLevels) {}

// ---- MADI ---------------------------------------------------------------------

void MADIInputStatusDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "STATUS CHANL: xx"));
  status = new StaticField(0, 0, 1, rate != 0 ? "SRATE: xxxxxxxxx" : "EMPH: xxxxxxxxxx");
  AddField(status);
  ::Song* song = theController->Song();
  int const channels = song != nullptr && song->SampleRate() > 48000 ? 24 : 48;
  int const first = std::clamp(P()->MADIInputStatusChannel() + 1, 1, channels);
  channel = new TrackSelectField(1, 14, 0, 2, channels, first, 0, 0);
  AddField(channel);
  channel->FuncPtr(static_cast<FieldCallback>(&MADIInputStatusDialog::ShowStatus));
}

void MADIInputStatusDialog::Initialize() {
  FieldDialog::Initialize();
  UpdateMask(4, 0);
  channel->SetValue(P()->MADIInputStatusChannel() + 1);
  ShowStatus();
}

void MADIInputStatusDialog::ShowStatus(int) {
  int const c = static_cast<int>(channel->Value()) - 1;
  // Written at once: the card reports the channel from now on.
  if (theSynchronizer != nullptr) theSynchronizer->SetMADIUserStatusChannel(c);
  P()->MADIInputStatusChannel(c);
  int emphasis = 0;
  unsigned long const r =
      theSynchronizer != nullptr ? theSynchronizer->GetMADIInSampleRate(&emphasis) : 0;
  if (rate != 0)
    status->Label(RateLine(r, "SRATE:    32 kHz", "SRATE:  44.1 kHz", "SRATE:    48 kHz",
                           "SRATE: xxxxxxxxx"));
  else
    status->Label(EmphasisLine(emphasis));
  Refresh();
}

char* MADIChoiceDialog::FormatString() {
  static char legacy[] = "MADI LEGACY 96K:\n    &OFF   &ON";
  static char interlace[] = "MADI INTERLACE:\n &OFF &1-24 &25-48 ";
  static char optical[] = "MADI I/O:\n &COAX   &OPTICAL ";
  return which == 0 ? legacy : which == 1 ? interlace : optical;
}

int MADIChoiceDialog::InitialValue() {
  if (which == 0) return P()->MADILegacy96kHzFlag() != 0 ? 1 : 0;
  if (which == 1) return std::clamp(P()->MADIInterlaceChannels(), 0, 2);
  return std::clamp(P()->MADIOpticalIO(), 0, 1);
}

int MADIChoiceDialog::Accept() {
  if (which == 0)
    P()->MADILegacy96kHzFlag(Value());
  else if (which == 1)
    P()->MADIInterlaceChannels(Value());
  else
    P()->MADIOpticalIO(Value());
  theController->SetPrefs();
  Dirty();
  return Complete();
}

// ---- MADI firmware ------------------------------------------------------------------

namespace {

constexpr int kMadiDevice = 6;

// "madi.bin.A.B.C": C is the version.
bool FirmwareName(char const* name, int* version) {
  unsigned a = 0, b = 0, c = 0;
  int used = 0;
  if (std::sscanf(name, "madi.bin.%u.%u.%u%n", &a, &b, &c, &used) != 3) return false;
  if (name[used] != '\0' || c > 99) return false;
  *version = static_cast<int>(c);
  return true;
}

}  // namespace

int MADIUpdateFirmwareDialog::FirmwareVersions(Firmware* out, int max) {
  std::string const folder = RTXSystem::ApplicationFolder() + "/drivers";
  BDirectory dir(folder.c_str());
  if (dir.InitCheck() != B_OK) return 0;
  int n = 0;
  BEntry entry;
  while (n < max && dir.GetNextEntry(&entry) == B_OK) {
    char name[B_FILE_NAME_LENGTH];
    int version = 0;
    if (entry.GetName(name) != B_OK || !FirmwareName(name, &version)) continue;
    std::snprintf(out[n].version, sizeof out[n].version, "%02d", version);
    std::snprintf(out[n].file, sizeof out[n].file, "%s", name);
    n++;
  }
  std::sort(out, out + n, [](Firmware const& x, Firmware const& y) {
    return std::atoi(x.version) < std::atoi(y.version);
  });
  return n;
}

MADIUpdateFirmwareDialog::~MADIUpdateFirmwareDialog() {
  delete[] options;
  delete[] list;
}

void MADIUpdateFirmwareDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "INSTALL FIRMWARE"));
  AddField(new StaticField(0, 0, 1, "VERSION: xxxxxxx"));
  version = new ValueField(1, 9, 1, 7, options, count - 1, 1);
  AddField(version);
}

void MADIUpdateFirmwareDialog::Initialize() {
  list = new Firmware[kMaxVersions];
  count = FirmwareVersions(list, kMaxVersions);
  if (count == 0) {
    Dialog::Initialize();
    Message("NO MADI FIRMWARE", "UPDATES FOUND", 1);
    return;
  }
  int const installed = theAudio != nullptr ? theAudio->ReadHardwareVersion(kMadiDevice) : 0;
  int current = 0;
  options = new char[static_cast<size_t>(count) * 10 + 1];
  options[0] = '\0';
  for (int i = 0; i < count; i++) {
    int const v = std::atoi(list[i].version);
    if (v > current) current = v;
    char option[16];
    std::snprintf(option, sizeof option, "&%-2.2s%s", list[i].version,
                  v == installed ? "-INST" : "     ");
    std::strcat(options, option);
  }
  FieldDialog::Initialize();
  Printf("MADIInstallFirmware: Installed version = %02d, current version = %02d\n", installed,
         current);
  RunMessageDialog("MADI FIRMWARE", installed >= current ? "IS CURRENT" : "IS NOT CURRENT");
}

int MADIUpdateFirmwareDialog::Accept() {
  if (count == 0) return Complete();
  Firmware const& chosen = list[std::clamp(version->Value(), 0, count - 1)];
  char question[20];
  std::snprintf(question, sizeof question, "VER %s?", chosen.version);
  if (Confirm("INSTALL FIRMWARE", question, 0, "NO", "YES") != 1) return Complete();
  if (Confirm("ARE YOU SURE?", 0, "NO", "YES") != 1) return Complete();
  int result = 0;
  {
    BlinkOpBlock busy(this, "   INSTALLING   ");
    Printf("MADIInstallFirmware: Installing Version %s\n", chosen.version);
    result = theAudio != nullptr ? theAudio->ProgramHardware(kMadiDevice, chosen.file) : 1;
  }
  if (result != 0) return Message("FIRMWARE INSTALL", "FAILED", 1);
  CursorOff();
  installing = 1;
  return Continue();
}

int MADIUpdateFirmwareDialog::Tick() {
  if (installing != 0 && theAudio != nullptr) {
    int const p = theAudio->ProgramHardwareStatus(kMadiDevice);
    if (p >= 0 && p <= 99) {
      if (blinkCount-- <= 0) {
        blinkCount = 5;
        blink = blink != 0 ? 0 : 1;
        char line[20];
        char const c = blink != 0 ? '+' : ' ';
        std::snprintf(line, sizeof line, "%c%3d%% COMPLETE %c", c, p, c);
        if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(0, 1, line, 1);
      }
    } else if (p < -1) {
      installing = 0;
      return Message("FIRMWARE INSTALL", "FAILED", 1);
    } else if (p == 100) {
      installing = 0;
      RunMessageDialog("FIRMWARE INSTALL", "SUCCESSFUL");
      return Message("REBOOT TO ENABLE", "FIRMWARE CHANGES", 1);
    }
  }
  return Dialog::Tick();
}

int MADIUpdateFirmwareDialog::Cancel() {
  if (installing != 0) return 0;  // the card is being programmed
  return Dialog::Cancel();
}
