// What the digital inputs carry and how: the input format (the two-channel interface or a card).
#include "dialog/settings/DigitalIODialogs.h"

#include <algorithm>
#include <cstdio>

#include "Drivers/audio/Audio.h"
#include "control/inc/Controller.h"
#include "dialog/frame/AudioFormatDialog.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "dialog/frame/Shorthands.h"
#include "dialog/settings/SettingsChanged.h"

namespace {

using settingsdialogs::Dirty;

enum InputOption { kMadi, kTdif, kAdat, kAesMulti, kSpdif, kAesEbu, kNone };

// The multichannel inputs: the option, the format's bits for it, the card
// it needs and what says the card is missing.
struct CardInput {
  int option;
  int bits;
  int (Audio::*installed)();
  char const* missing0;
  char const* missing1;
};

CardInput const kCardInputs[] = {
    {kMadi, 0x20, &Audio::InstalledMADIChannels, "NO MADI CARD", "INSTALLED"},
    {kTdif, 0x08, &Audio::InstalledTDIFChannels, "NO TDIF CARD", "INSTALLED"},
    {kAdat, 0x04, &Audio::InstalledADATChannels, "NO ADAT CARD", "INSTALLED"},
    {kAesMulti, 0x10, &Audio::InstalledAESChannels, "NO AES MULTI-CH", "CARD INSTALLED"},
};

}  // namespace

int* DigIOScratch() {
  static int words[8] = {};
  return words;
}

// ---- input format ------------------------------------------------------------------

void DigitalInputDialog::AddFields() {
  int const stored = P()->DigitalFormat();
  int first = (stored & ~1) == 0x02 ? ((stored & 1) != 0 ? kSpdif : kAesEbu) : kNone;
  for (CardInput const& card : kCardInputs)
    if ((stored & ~1) == card.bits) first = card.option;
  choice = AddChoice(
      "DIG IN FORMAT:", "&MADI&TDIF&ADAT&AES MULTI-CH&S/PDIF  2-CH&AES/EBU 2-CH&NONE", first);
}

int DigitalInputDialog::Accept() {
  int const stored = P()->DigitalFormat();
  int const spdif = stored & 1;
  int next = spdif;
  int const option = choice != nullptr ? choice->Value() : kNone;
  if (option == kSpdif) next = 0x03;
  if (option == kAesEbu) next = 0x02;
  for (CardInput const& card : kCardInputs) {
    if (card.option != option) continue;
    if (Installed(card.installed) == 0) return Message(card.missing0, card.missing1, 0);
    next = spdif | card.bits;
    // TDIF asks which tracks its group feeds.
    if (option == kTdif) {
      theDialogManager->PushDialog(new TdifTrackGroupDialog(1, 0, 0, 0));
      theDialogManager->ProcessDialog();
    }
  }
  theController->SetPrefs();
  if (next != stored) {
    BlinkOpBlock busy(this, nullptr);
    P()->DigitalFormat(next);
    theController->SetDigitalIO();
    Dirty();
  }
  return Complete();
}

// ---- TDIF track group ------------------------------------------------------------------

void TdifTrackGroupDialog::AddFields() {
  int const stored = bank == 0 ? P()->TdifTrackGroup() : P()->TdifTrackGroup48();
  int const rephase = bank == 0 ? P()->TdifRephaseFlag() : P()->TdifRephaseFlag48();
  bool const offer02R = allow02R != 0 && rephase == 0;
  int first = 0;
  if (stored >= 1 && stored <= 3)
    first = stored - 1;
  else if (stored == 0 && offer02R)
    first = 3;
  char const* groups = bank == 0 ? "&L/R IN 1-8  &L/R IN 9-16 &L/R IN 17-24"
                                 : "&L/R IN 25-32&L/R IN 33-40&L/R IN 41-48";
  if (offer02R)
    std::snprintf(optionText, sizeof optionText, "%s&L/R OUT(02R)", groups);
  else
    std::snprintf(optionText, sizeof optionText, "%s", groups);
  AddField(new StaticField(0, 0, 0, frameFlag != 0 ? "FRAME TO TDIF" : "SYNC TO TDIF"));
  AddField(new StaticField(0, 0, 1, "BNK:xxxxxxxxxxxx"));
  group = new ValueField(1, 4, 1, 12, optionText, first, 1);
  AddField(group);
}

int TdifTrackGroupDialog::Accept() {
  int* words = DigIOScratch();
  int const option = group != nullptr ? group->Value() : 0;
  int& word = words[bank != 0 ? 1 : 0];
  word = 1;
  if (option >= 0 && option <= 2)
    word = option + 1;
  else if (option == 3)
    word = 0;
  if (bank == 0 && Installed(&Audio::InstalledTDIFChannels) == 48) {
    theDialogManager->PushDialog(new TdifTrackGroupDialog(frameFlag, allow02R, 1, PopLevels() + 1));
    return Continue();
  }
  P()->TdifTrackGroup(words[0]);
  P()->TdifTrackGroup48(words[1]);
  Dirty();
  return Complete();
}

// ---- AES sync pair ---------------------------------------------------------------------

int AesMultiSyncChannelPairDialog::FirstPair() const {
  int const channels = std::min(Installed(&Audio::InstalledAESChannels), 24);
  int const stored = P()->AesMultiSyncChannelPair();
  return stored < 0 || 2 * (stored + 1) > channels ? 0 : stored;
}

void AesMultiSyncChannelPairDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "SYNC TO AES CHNL"));
  AddField(new StaticField(0, 0, 1, " PAIR: xx/xx    "));
  pair = new TrackPairSelectField(1, 7, 1, 5, std::min(Installed(&Audio::InstalledAESChannels), 24),
                                  FirstPair());
  AddField(pair);
}

void AesMultiSyncChannelPairDialog::Initialize() {
  FieldDialog::Initialize();
  UpdateMask(4, 0);
  if (pair != nullptr) pair->SetValue(FirstPair());
}

int AesMultiSyncChannelPairDialog::Accept() {
  P()->AesMultiSyncChannelPair(pair != nullptr ? static_cast<int>(pair->Value()) : 0);
  Dirty();
  return Complete();
}

// ---- wire mode -------------------------------------------------------------------------

namespace {
long SongRate() {
  ::Song* song = theController->Song();
  return song != nullptr ? song->SampleRate() : 48000;
}
}  // namespace

char* DigitalSDQDialog::FormatString() {
  static char low[] = "DIG I/O SDQ 48K:\n&SINGLE";
  static char mid[] = "DIG I/O SDQ 96K:\n&SINGLE &DUAL";
  static char high[] = "DIG I/O SDQ 192:\n&SINGLE &DUAL &QUAD";
  long const rate = SongRate();
  return rate <= 48000 ? low : rate <= 96000 ? mid : high;
}

int DigitalSDQDialog::InitialValue() {
  long const rate = SongRate();
  if (rate <= 48000) return 0;
  if (rate <= 96000) return P()->SDQFactor96k() == 2 ? 1 : 0;
  int const f = P()->SDQFactor192k();
  return f == 4 ? 2 : f == 2 ? 1 : 0;
}

int DigitalSDQDialog::Accept() {
  int const factor = Value() == 0 ? 1 : Value() == 1 ? 2 : 4;
  long const rate = SongRate();
  int f96 = P()->SDQFactor96k();
  int f192 = P()->SDQFactor192k();
  if (rate > 48000 && rate <= 96000) f96 = factor;
  if (rate > 96000) f192 = factor;
  {
    BlinkOpBlock busy(this, nullptr);
    theController->SetSDQFactor(f96, f192);
  }
  Dirty();
  return Complete();
}

// ---- two-channel output ------------------------------------------------------------------

char* DigitalOutputDialog::FormatString() {
  static char text[] = "DIG 2-CH OUTPUT:\n &AES/EBU &S/PDIF";
  return text;
}

int DigitalOutputDialog::InitialValue() { return (P()->DigitalFormat() & 1) != 0 ? 1 : 0; }

int DigitalOutputDialog::Accept() {
  int const stored = P()->DigitalFormat();
  int const next = (stored & ~1) | (Value() == 1 ? 1 : 0);
  if (next != stored && theController->SlaveSyncFlag() != 0 && (stored & 0x02) != 0) {
    BlinkOpBlock busy(this, nullptr);
    theController->SlaveSyncFlag(0);
  }
  P()->DigitalFormat(next);
  theController->SetDigitalIO();
  Dirty();
  return Complete();
}
