// The engine's five callbacks for what the boards report: a pass done, more play lists wanted.
#include "Drivers/BoardCallbacks.h"

namespace {

// Starts with all five null, so a report that comes before Install does nothing.
BoardCallbacks M_installed;

}  // namespace

// The whole set is copied over, so a callback left null in the argument is uninstalled, not kept
// from the previous set.
void BoardCallbacks::Install(BoardCallbacks const& callbacks) { M_installed = callbacks; }

// Refers to the live set: a later Install shows through the reference.
BoardCallbacks const& BoardCallbacks::Installed() { return M_installed; }

void BoardCallbacks::Done(unsigned char code) {
  if (M_installed.done != nullptr) M_installed.done(code);
}

void BoardCallbacks::MoreLists(unsigned char track, unsigned char forward) {
  if (M_installed.moreLists != nullptr) M_installed.moreLists(track, forward);
}

void BoardCallbacks::MoreClusters(unsigned char group) {
  if (M_installed.moreClusters != nullptr) M_installed.moreClusters(group);
}

void BoardCallbacks::Recorded(unsigned char track, Playlist* entry) {
  if (M_installed.recorded != nullptr) M_installed.recorded(track, entry);
}

void BoardCallbacks::Error(unsigned char code) {
  if (M_installed.error != nullptr) M_installed.error(code);
}
