// The disk choice every disk screen starts from, and the wizard that writes
// a new, empty file system on a drive: an audio volume in either layout, a
// backup volume or an export volume. The engine's disks are unmounted only
// inside the last step, so leaving the chain before it changes nothing.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/SelectionDialog.h"

class ValueField;

// "TITLE" and a one-character disk choice at column 12 (0 to 6, B for the
// host-connected optical drive when there is one). The choice made last in
// any of these screens is shown first.
class DiskDialog : public FieldDialog {
 public:
  DiskDialog(char const* title, int popLevels) : FieldDialog(popLevels, 0, 0), title(title) {}
  void AddFields() override;
  char* Selection() override;
  // The chosen volume id (B is id 8), remembered for the next screen.
  int SelectedVolumeID();
  // Back to disk 0, as after a start.
  static void ForgetLast();

 protected:
  // The volume id the choice shows now, without remembering it.
  int ShownVolumeID() const;

 private:
  ValueField* choice = nullptr;
  char const* title;
  char text[4] = {};
};

class InitDiskDialog : public DiskDialog {
 public:
  explicit InitDiskDialog(int popLevels) : DiskDialog("INIT DISK:", popLevels) {}
  int Tick() override;
  int Accept() override;

 private:
  // Only while the optical drive is busy: the markers around its status.
  int blinkFlag = 0;
  int blinkCountdown = 0;
};

// The kind of volume, stored through kind on ENTER; every key seen is
// noted in lastButton, so that the caller knows how the choice was left.
class InitVolumeTypeDialog : public FieldDialog {
 public:
  InitVolumeTypeDialog(int* kind, int* lastButton, int popLevels)
      : FieldDialog(popLevels, 0, 0), kind(kind), lastButton(lastButton) {}
  void AddFields() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  char* Selection() override;

 protected:
  virtual char const* Title() const { return "INIT VOLUME FOR:"; }
  virtual char const* Options() const;
  virtual int First() const { return 4; }
  virtual int KindOf(int index) const;

 private:
  ValueField* field = nullptr;
  int* kind;
  int* lastButton;
  char text[20] = {};
};

// The two audio layouts only.
class InitAudioVolumeTypeDialog : public InitVolumeTypeDialog {
 public:
  using InitVolumeTypeDialog::InitVolumeTypeDialog;

 protected:
  char const* Title() const override { return "INIT DISKS FOR: "; }
  char const* Options() const override;
  int First() const override { return 1; }
  int KindOf(int index) const override;
};

// "INIT FOR CLUSTER" / "SIZE:32 64 128KB", 128 first.
class InitClusterDialog : public SelectionDialog {
 public:
  InitClusterDialog(int volumeId, int engineMounted, int oldData, int kind, int popLevels)
      : SelectionDialog(popLevels, 0, 0),
        volumeId(volumeId),
        engineMounted(engineMounted),
        oldData(oldData),
        kind(kind) {}
  char* FormatString() override;
  int InitialValue() override { return 2; }
  int Accept() override;
  static int BytesOf(int option);

 private:
  int volumeId, engineMounted, oldData, kind;
};

// The same question, the size handed back instead of going on.
class InitClusterReturnDialog : public SelectionDialog {
 public:
  InitClusterReturnDialog(int* clusterBytes, int* lastButton, int popLevels)
      : SelectionDialog(popLevels, 0, 0), clusterBytes(clusterBytes), lastButton(lastButton) {}
  char* FormatString() override;
  int InitialValue() override { return 2; }
  int ButtonPress(unsigned code) override;
  int Accept() override;

 private:
  int* clusterBytes;
  int* lastButton;
};

// "INIT FOR WAVES?": the last step, which erases and writes the volume.
class InitConfirmDialog : public SelectionDialog {
 public:
  InitConfirmDialog(int volumeId, int engineMounted, int oldData, int kind, int clusterBytes,
                    int metaClusters, int popLevels)
      : SelectionDialog(popLevels, 0, 0),
        volumeId(volumeId),
        engineMounted(engineMounted),
        oldData(oldData),
        kind(kind),
        clusterBytes(clusterBytes),
        metaClusters(metaClusters) {}
  void Initialize() override;
  char* FormatString() override { return text; }
  int InitialValue() override { return 1; }
  int Accept() override;

 private:
  int volumeId, engineMounted, oldData, kind, clusterBytes, metaClusters;
  char text[40] = {};
};

// The memory below which no waveform files are made (64 MiB); a test may
// put its own probe in place of the machine's.
void InitDisk_MemoryProbe(unsigned long (*probe)());
// The installed memory as that probe tells it.
unsigned long InitDisk_Memory();
