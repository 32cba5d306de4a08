// Groups of menu entries that are offered only in some states (expert mode, I/O debugging.
#include "dialog/frame/HiddenMenuItems.h"

#include "Drivers/audio/Audio.h"
#include "RTXDebug.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/MenuItem.h"
#include "dialog/frame/MenuList.h"

HiddenMenuItems* M_DebugItems = nullptr;
HiddenMenuItems* M_ExpertItems = nullptr;
HiddenMenuItems* M_EditItems = nullptr;
HiddenMenuItems* M_GamesItems = nullptr;
HiddenMenuItems* M_ClapperItems = nullptr;
HiddenMenuItems* M_InterfaceItems = nullptr;
HiddenMenuItems* M_FtpItems = nullptr;
HiddenMenuItems* M_CifsItems = nullptr;
HiddenMenuItems* M_AESItems = nullptr;
HiddenMenuItems* M_ADATItems = nullptr;
HiddenMenuItems* M_TDIFItems = nullptr;
HiddenMenuItems* M_MADIItems = nullptr;

HiddenMenuItems::HiddenMenuItems(int f, int cap)
    : flag(f), capacity(cap > 0 ? cap : 0), items(new MenuItem*[cap > 0 ? cap : 1]()) {}

HiddenMenuItems::~HiddenMenuItems() { delete[] items; }

void HiddenMenuItems::Add(MenuList* list, MenuItem* item) {
  if (items != nullptr && item != nullptr) {
    if (count < capacity)
      items[count++] = item;
    else
      Printf("TOO MANY HIDDEN ITEMS!");
  }
  if (list != nullptr && item != nullptr) list->AddItem(item);
  if (item != nullptr) item->ActiveFlag(flag);
}

void HiddenMenuItems::SetFlag(int f) {
  flag = f;
  for (int i = 0; i < count; i++) items[i]->ActiveFlag(f);
}

namespace {

int Shown(int channels) { return channels != 0 || MORVU_ioDebugFlag != 0 ? 1 : 0; }

}  // namespace

int MAINDIAL_AESShown() {
  return Shown(theAudio != nullptr ? theAudio->InstalledAESChannels() : 0);
}
int MAINDIAL_ADATShown() {
  return Shown(theAudio != nullptr ? theAudio->InstalledADATChannels() : 0);
}
int MAINDIAL_TDIFShown() {
  return Shown(theAudio != nullptr ? theAudio->InstalledTDIFChannels() : 0);
}
int MAINDIAL_MADIShown() {
  return Shown(theAudio != nullptr ? theAudio->InstalledMADIChannels() : 0);
}

void MAINDIAL_IoDebugFlag() {
  if (M_DebugItems != nullptr) M_DebugItems->SetFlag(MORVU_ioDebugFlag);
  if (M_AESItems == nullptr || M_ADATItems == nullptr || M_TDIFItems == nullptr ||
      M_MADIItems == nullptr)
    return;
  M_AESItems->SetFlag(MAINDIAL_AESShown());
  M_ADATItems->SetFlag(MAINDIAL_ADATShown());
  M_TDIFItems->SetFlag(MAINDIAL_TDIFShown());
  M_MADIItems->SetFlag(MAINDIAL_MADIShown());
}

void MAINDIAL_EnableEdits() {
  if (M_EditItems != nullptr) M_EditItems->SetFlag(MORVU_allowEditsFlag);
}
void MAINDIAL_ExpertFlag() {
  if (M_ExpertItems != nullptr) M_ExpertItems->SetFlag(MORVU_expertFlag);
}
void MAINDIAL_GamesFlag() {
  if (M_GamesItems != nullptr) M_GamesItems->SetFlag(MORVU_gamesFlag);
}
void MAINDIAL_ClapperFlag() {
  if (M_ClapperItems != nullptr) M_ClapperItems->SetFlag(MORVU_clapperFlag);
}
void MAINDIAL_InterfaceFlag(int flag) {
  if (M_InterfaceItems != nullptr) M_InterfaceItems->SetFlag(flag);
}
void MAINDIAL_FtpFlag(int flag) {
  if (M_FtpItems != nullptr) M_FtpItems->SetFlag(flag);
}
void MAINDIAL_CifsFlag(int flag) {
  if (M_CifsItems != nullptr) M_CifsItems->SetFlag(flag);
}
