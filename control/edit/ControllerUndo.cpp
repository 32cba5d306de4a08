// The undo ring, reclaim and the crossfade times: the edit engine does the
// work on the controller's song, records and transport.
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "control/inc/EditCommands.h"
#include "control/inc/EditUndo.h"
#include "control/inc/XfadeTimes.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/System.h"
#include "iface/SonyTransport.h"

// Joins the controller and the edit engine in both directions. Through this host the engine
// reaches the controller's song, system record and transport, while the Controller methods further
// down pass undo and edit calls to editUndo or to an EditCommands made for that one call. The
// commands take their host from editUndo, so undo and edits act through the same one. The
// crossfade and edit data methods work on the NPEData record of theSystem instead.
class ControllerEditHost : public EditHost {
 public:
  explicit ControllerEditHost(Controller* controller) : c(controller) {}

  ::Song* CurrentSong() override { return c->Song(); }
  ::System* SystemRecord() override { return c->System(); }
  SampleNumber CurSample() override { return c->CurSample(); }
  // Without preferences the project number reads as 0.
  int CurProject() override { return c->Prefs() != nullptr ? c->Prefs()->CurProject() : 0; }
  // A stop the 9-pin controller did not ask for would take the transport
  // from it.
  void StopForUndo() override {
    // The scope object lives until the method returns, so it covers the whole DoStop call. The
    // plain DoStop of this host opens no such scope.
    SonyMachCtrlScope const scope(true);
    c->DoStop();
  }
  void DoSetEditFlag(int flag) override { c->DoSetEditFlag(flag); }
  void ChangeTrack(int track) override { c->ChangeTrack(track); }
  void DownloadChanges(SampleNumber position) override { c->DownloadChanges(position); }
  void DoDirtyState(unsigned bits) override { c->DoDirtyState(bits); }
  int DoXfadeTime(int edit, int play, int punch, int donePunch) override {
    return c->DoXfadeTime(edit, play, punch, donePunch);
  }
  void DoSaveState(int flag) override { c->DoSaveState(flag); }
  int LoadProject(int project, int show, FileMap* map, int a, int b) override {
    return c->LoadProject(project, show, map, a, b);
  }
  void NewTempSong() override { c->NewTempSong(); }
  void DoStop() override { c->DoStop(); }
  int SampleRate() override { return c->SampleRate(); }
  // Only logical track 0 is asked, so the engine gets one figure and not one per track.
  int PhysicalTracksPerLogicalTrack() override { return c->PhysicalTracksPerLogicalTrack(0); }
  void Progress(LongOpBlock* block, char const* text) override {
    Controller::LongOpText(block, text);
  }

 private:
  Controller* c;
};

// The host comes from the heap and holds a bare pointer to the controller, which must outlive it.
EditHost* Controller::NewEditHost(Controller* controller) {
  return new ControllerEditHost(controller);
}

int Controller::InitUndo(int code) { return editUndo->InitUndo(code); }
void Controller::SaveUndo(int track) { editUndo->SaveUndo(track); }
int Controller::ResetUndo(::Song* song, int keep) { return editUndo->ResetUndo(song, keep); }
void Controller::SmartUndo(::Song* song, int level) { editUndo->SmartUndo(song, level); }
void Controller::SmartDelete(char const* what, FileMap* files) {
  editUndo->SmartDelete(what, files);
}
void Controller::OwnClipboard() { editUndo->OwnClipboard(); }

int Controller::DoResetUndo(int keep) { return editUndo->DoResetUndo(keep); }
int Controller::DoUndoEdit() { return editUndo->DoUndoEdit(); }
int Controller::DoRedoEdit() { return editUndo->DoRedoEdit(); }
int Controller::DoUndoNPE() { return editUndo->DoUndoNPE(); }

// The leading :: in the body picks the free function. Without it, name lookup would stop at this
// member.
void Controller::NPEXfadeTime(int edit, int play, int punch, int donePunch) {
  ::NPEXfadeTime(theSystem->NPE(), edit, play, punch, donePunch, SampleRate());
}

void Controller::NPEGetData(NPEData* out) const { *out = *theSystem->NPE(); }

void Controller::NPESetData(NPEData const* in) {
  NPEData* const system = theSystem->NPE();
  // The crossfade type is read before the record is overwritten and put back afterwards, so the
  // type in the caller's record has no effect: with 1 in force and 2 coming in, 1 stays.
  int const type = system->XfadeType();
  *system = *in;
  system->XfadeType(type);
  // The slaves edit their own share of the tracks: the link keeps it for the
  // edit it sends.
  ControllerLink& link = ControllerLink::Get();
  link.FromTracksMask(system->FromTracks());
  link.ToTracksMask(system->ToTracks());
}

int Controller::DoXfadeTime(int edit, int play, int punch, int donePunch) {
  return EditXfadeTimes(theSystem->NPE(), edit, play, punch, donePunch, SampleRate());
}

// The edit commands, on the controller task. The busy indicator belongs to
// the dialog that shows it.
namespace {
// The EditCommands object lasts for one call. Whatever must survive from one command to the next,
// as between DoNPESlideStart and DoNPESlide, has to live in the undo object, the host or the
// records.
EditCommands Edits(EditUndo* undo) { return EditCommands(undo->Host(), undo); }
}  // namespace

int Controller::DoPreEdit(int code) { return Edits(editUndo).DoPreEdit(code); }
int Controller::DoPostEdit() { return Edits(editUndo).PostEdit(); }
// Of these commands only DoNPELoop hands its LongOpBlock on; the others leave theirs unused.
int Controller::DoNPECopy(LongOpBlock*) { return Edits(editUndo).DoNPECopy(); }
int Controller::DoNPECut(LongOpBlock*) { return Edits(editUndo).DoNPECut(); }
int Controller::DoNPEPaste(LongOpBlock*) { return Edits(editUndo).DoNPEPaste(); }
int Controller::DoNPEMove(LongOpBlock*) { return Edits(editUndo).DoNPEMove(); }
int Controller::DoNPELoop(LongOpBlock* progress) { return Edits(editUndo).DoNPELoop(progress); }
int Controller::DoNPEErase(LongOpBlock*) { return Edits(editUndo).DoNPEErase(); }
int Controller::DoNPESlide(LongOpBlock*) { return Edits(editUndo).DoNPESlide(); }
int Controller::DoNPESlideStart(LongOpBlock*) { return Edits(editUndo).DoNPESlideStart(); }
int Controller::DoNPEInsert(LongOpBlock*) { return Edits(editUndo).DoNPEInsert(); }
int Controller::DoNPEReverse(LongOpBlock*) { return Edits(editUndo).DoNPEReverse(); }
int Controller::DoNPEGainChange(LongOpBlock*) { return Edits(editUndo).DoNPEGainChange(); }
