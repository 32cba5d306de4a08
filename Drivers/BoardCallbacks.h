// The engine's five callbacks for what the boards report: a pass done, more
// play lists wanted, more free clusters wanted, a cluster recorded, an error.
// There is one set: the engine installs it once at its hardware start, and
// the path that hears a report calls its callback once (the board driver
// while it drains the board's messages, the host play-list path when it
// moves the clusters itself). The devices' InstallCallbackFunctions all
// install this same set.
#pragma once

class Playlist;

struct BoardCallbacks {
  using DoneFn = void (*)(unsigned char code);
  using MoreListsFn = void (*)(unsigned char track, unsigned char forward);
  using MoreClustersFn = void (*)(unsigned char group);
  using RecordedFn = void (*)(unsigned char track, Playlist* entry);
  using ErrorFn = void (*)(unsigned char code);

  DoneFn done = nullptr;
  MoreListsFn moreLists = nullptr;
  MoreClustersFn moreClusters = nullptr;
  RecordedFn recorded = nullptr;
  ErrorFn error = nullptr;

  // Replaces the set; all null uninstalls it.
  static void Install(BoardCallbacks const& callbacks);
  static BoardCallbacks const& Installed();

  // Each calls its callback when one is installed.
  static void Done(unsigned char code);
  static void MoreLists(unsigned char track, unsigned char forward);
  static void MoreClusters(unsigned char group);
  static void Recorded(unsigned char track, Playlist* entry);
  static void Error(unsigned char code);
};
