// The main screen's C + D chord plays the audio CD: the dialog library
// cannot reach the application's CD player, so the start-up installs this
// adapter over it as the main screen's player.
#pragma once

#include "dialog/frame/MainDialog.h"

class CD_Player;

class MainDialogCDAdapter : public MainDialogCDPlayer {
 public:
  // Not owned; the player outlives the adapter.
  explicit MainDialogCDAdapter(CD_Player* player) : player(player) {}
  // A disc, or a blocking status (which the chord then waits out).
  bool CheckMediaPresent() override;
  int PlayFrom(int track) override;
  int Stop() override;
  // The player's last error (cleared), cut to the size given.
  void GetLastError(char* text, int size) override;

 private:
  CD_Player* player;
};

// Makes the adapter over theCD_Player and installs it as MAINDIAL_cdPlayer;
// without a player nothing is installed.
void MorvuApp_InstallMainDialogCD();
// Uninstalls and deletes it; before the player goes.
void MorvuApp_RemoveMainDialogCD();
