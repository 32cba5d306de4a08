// Diagnostics of the recording engine's real-time error counters and of a
// project's play lists (region lengths, missing files, crossfades, missing
// disks), with their repair.
#pragma once

#include "control/inc/ProjectErrors.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/MenuItem.h"

class DefinedProjectIDField;
class ValueField;

// "REALTIME ERRORS:" and the eleven counters on the wheel; accepting offers
// to clear them.
class RealtimeErrorDialog : public FieldDialog {
 public:
  explicit RealtimeErrorDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int Accept() override;

 private:
  char options[256] = {};
};

// "CHECK PROJ:" over a defined project and its name; accepting checks it.
class CheckProjectDialog : public FieldDialog {
 public:
  explicit CheckProjectDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void Initialize() override;
  void AddFields() override;
  int Accept() override;
  char* Selection() override;
  void SetProjectID(int id);

 private:
  DefinedProjectIDField* project = nullptr;
};

// "PLAYLIST ERRORS:" of a project (0: the current one), counted when it
// opens, per track and kind; accepting repairs them.
class CheckPlaylistsDialog : public FieldDialog {
 public:
  CheckPlaylistsDialog(int projectId, int popLevels)
      : FieldDialog(popLevels, 0, 0), projectId(projectId) {}
  void Initialize() override;
  void AddFields() override;
  int Accept() override;
  void SetTrack(int track);
  void SetScope(int scope);
  ProjectErrors const& Errors() const { return errors; }
  int ProjectID() const { return projectId; }

  // The 8 columns shown for a count of a kind (0 total, 1 length, 2 file,
  // 3 crossfade, 4 disk) of the whole project (track 0) or track t.
  static void ScopeText(ProjectErrors const& errors, int track, int scope, char* out, int size);

 private:
  int projectId;
  ValueField* trackField = nullptr;
  ValueField* scopeField = nullptr;
  ProjectErrors errors;
};

class RealtimeErrorMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override { return new RealtimeErrorDialog(PopLevels()); }
};

class CheckProjectMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override { return new CheckProjectDialog(PopLevels()); }
};
