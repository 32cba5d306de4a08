// The main screen's C + D chord plays the audio CD.
#include "app/MainDialogCD.h"

#include <cstdio>

#include "app/CDPlayer.h"

bool MainDialogCDAdapter::CheckMediaPresent() { return player->CheckMediaPresent() != 0; }

int MainDialogCDAdapter::PlayFrom(int track) { return player->PlayFrom(track); }

int MainDialogCDAdapter::Stop() { return player->Stop(); }

void MainDialogCDAdapter::GetLastError(char* text, int size) {
  if (text == nullptr || size <= 0) return;
  // The player fills only a buffer of its own size.
  char full[CD_Player::kErrorSize] = {};
  player->GetLastError(full, sizeof full);
  std::snprintf(text, static_cast<size_t>(size), "%s", full);
}

void MorvuApp_InstallMainDialogCD() {
  if (theCD_Player == nullptr || MAINDIAL_cdPlayer != nullptr) return;
  MAINDIAL_cdPlayer = new MainDialogCDAdapter(theCD_Player);
}

void MorvuApp_RemoveMainDialogCD() {
  delete MAINDIAL_cdPlayer;
  MAINDIAL_cdPlayer = nullptr;
}
