// Portable disks and conversion: which audio the engine is asked to keep
// when a disk is made portable, and how conversion remaps, re-saves and
// repairs the projects.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/AudioFileEngine.h"
#include "model/Clipboard.h"
#include "model/FileMap.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace project_portable_test {
namespace {

using projecttest::kBias;

// Records what the engine's own make-portable and conversion steps are
// asked to do.
class PortableEngine : public projecttest::FileEngine {
 public:
  // The marks are copied during the call because the controller clears them once this step is
  // done; a test that looked at them later would find an empty set.
  int MakePortable() override {
    portableCalls++;
    keptAtPortable = marked;
    return portableResult;
  }
  // The pairs go into the caller's map, from old number to new, and the controller uses that map
  // to change the regions of the projects. They are added whatever result is returned.
  int ConvertAll(FileMap* map) override {
    convertCalls++;
    for (auto const& [from, to] : renames) map->Add(from, to);
    return convertResult;
  }
  int MapSharedFiles(FileMap*) override {
    sharedCalls++;
    sharedMarked = marked;
    return 0;
  }
  int sharedCalls = 0;
  std::set<unsigned long> sharedMarked;
  int portableCalls = 0;
  int portableResult = 0;
  std::set<unsigned long> keptAtPortable;
  int convertCalls = 0;
  int convertResult = 0;
  std::vector<std::pair<unsigned long, unsigned long>> renames;
};

class ProjectPortable : public projecttest::AudioProjectTest {
 protected:
  // The base set-up has to run first, since it makes the controller whose engine is replaced here.
  // The files pointer must follow the swap, or the fixture's file helpers would go on using the
  // engine that was replaced.
  void SetUp() override {
    AudioProjectTest::SetUp();
    portable = SwapEngine<PortableEngine>();
    files = portable;
    controller->Prefs()->SingleDiskConfigID(kId);
  }
  // The region starts at kBias, reads from the beginning of the file and lasts clusters * spc
  // samples. The list is new on each call and goes straight to a track or the clipboard; the
  // fixture keeps no pointer to it.
  RegionList* List(unsigned long id, long long clusters) {
    auto* l = new RegionList(10);
    l->AddTail(
        new Region(SampleNumber(kBias), FileID(id), SampleNumber(0), SampleNumber(clusters * spc)),
        1);
    return l;
  }
  // Project n defined and saved with one region of the file on track 0.
  void Saved(int n, unsigned long id) {
    Project* entry = controller->System()->Projects()->GetProject(n);
    entry->Name(("P" + std::to_string(n)).c_str());
    entry->Timestamp();
    controller->Prefs()->CurProject(n);
    ASSERT_EQ(controller->LoadProject(n, 1, nullptr, 0, 0), 0);
    projecttest::SetTrack(controller->Song(), 0, List(id, 1));
    ASSERT_EQ(controller->SaveProject(n, 1, 0), 0) << log->Text();
    ASSERT_EQ(controller->SaveSystem(0), 0);
  }
  // The project is read into the temporary song, so the current one stays as it is. A result of 0
  // stands for a failed load, a missing list or an empty one alike.
  unsigned long FileOf(int project) {
    if (controller->LoadProject(project, 0, nullptr, 0, 0) != 0) return 0;
    RegionList const* l = controller->TempSong()->RegionList(0);
    if (l == nullptr || l->IsEmpty()) return 0;
    RegionList::Position p = l->GetHeadPosition();
    return static_cast<unsigned long>(l->GetNext(p)->File());
  }
  PortableEngine* portable = nullptr;
};

TEST_F(ProjectPortable, OnlyTheAudioOfProjects1To99IsKept) {
  // Each project gets a file of its own, so the set of kept files tells which projects were
  // counted.
  for (unsigned long id : {0x41ul, 0x42ul, 0x43ul, 0x44ul}) MakeFile(id, 1);
  Saved(1, 0x41);
  Saved(99, 0x42);
  Saved(150, 0x43);  // beyond 99: its audio is set aside
  Saved(5, 0x44);
  // Both the main and the recovery copy are deleted, so there is nothing left to load project 5
  // from, while its entry stays in the list.
  for (char const* copy : {"::PROJECTS/PROJ05.BIN", "::RECOVERY/PROJ05.BIN"})
    ASSERT_TRUE(Tool("/usr/bin/mdel", {"-i", image, copy}).Succeeded());
  Mount(image);  // project 5's file is gone: it is skipped
  // The engine is handed the volume again because the image has just been mounted anew.
  portable->volume = Volume();
  portable->portableResult = 0;

  EXPECT_EQ(controller->DoMakePortable(nullptr), 0) << log->Text();
  EXPECT_EQ(portable->portableCalls, 1);
  EXPECT_EQ(portable->keptAtPortable, (std::set<unsigned long>{0x41, 0x42}));
  EXPECT_TRUE(portable->marked.empty());  // cleared again after
  EXPECT_TRUE(log->Has("Making portable ..."));
}

TEST_F(ProjectPortable, TheEnginesResultIsTheResult) {
  MakeFile(0x41, 1);
  Saved(1, 0x41);
  // A project beyond 99 is needed to reach the engine at all; with 99 as the highest number the
  // disk is left alone.
  Saved(100, 0x41);
  portable->portableResult = 12;
  EXPECT_EQ(controller->DoMakePortable(nullptr), 12);
}

TEST_F(ProjectPortable, DisksWith99ProjectsOrNoSuchVolumeAreLeftAlone) {
  MakeFile(0x41, 1);
  Saved(99, 0x41);
  // Both refusals return 0, the same as a success, so the call count and the log are what show
  // that nothing was done.
  EXPECT_EQ(controller->DoMakePortable(nullptr), 0);
  Saved(120, 0x41);
  // Project 120 now gives a reason to act, so the missing volume alone must stop the operation.
  controller->Prefs()->SingleDiskConfigID(7);  // no volume there
  EXPECT_EQ(controller->DoMakePortable(nullptr), 0);
  EXPECT_EQ(portable->portableCalls, 0);
  EXPECT_FALSE(log->Has("Making portable ..."));
}

TEST_F(ProjectPortable, AFailedMarkingSetsNothingAside) {
  MakeFile(0x41, 1);
  Saved(1, 0x99);  // a region on a file that is not there
  Saved(2, 0x41);
  Saved(100, 0x41);
  EXPECT_EQ(controller->DoMakePortable(nullptr), 23);
  // With project 1 unread the marks are incomplete. Going on to the engine could set aside audio
  // that a project still uses, so the error ends the operation first.
  EXPECT_EQ(portable->portableCalls, 0);
  EXPECT_TRUE(log->Has("Make portable: project 001 error 23"));
}

TEST_F(ProjectPortable, WithTheMaskClearConversionOnlyLogs) {
  // Bit 0x01 asks for the conversion and is not set in 0x02. The mask still ends at 0.
  controller->ConvertMask(0x02);
  EXPECT_EQ(controller->DoConvertAll(nullptr), 0);
  EXPECT_EQ(portable->convertCalls, 0);
  EXPECT_TRUE(log->Has("No system conversion required."));
  EXPECT_EQ(controller->ConvertMask(), 0);
}

TEST_F(ProjectPortable, ConversionRemapsRenamedFilesIntoEveryProject) {
  MakeFile(0x41, 1);
  MakeFile(0x142, 1);
  Saved(1, 0x41);
  Saved(2, 0x42);  // an old name that the engine renames
  controller->Prefs()->CurProject(1);
  // No file 0x42 exists, just 0x142. Project 2 can load its audio again once its region has been
  // changed by this pair, while project 1 has to keep 0x41.
  portable->renames = {{0x42, 0x142}};
  controller->ConvertMask(0x01);
  EXPECT_EQ(controller->DoConvertAll(nullptr), 0) << log->Text();
  EXPECT_EQ(portable->convertCalls, 1);
  EXPECT_EQ(controller->ConvertMask(), 0);
  EXPECT_EQ(FileOf(1), 0x41ul);
  EXPECT_EQ(FileOf(2), 0x142ul);
}

TEST_F(ProjectPortable, SharedFilesAreMarkedOnlyWhenAsked) {
  MakeFile(0x41, 1);
  MakeFile(0x42, 1);
  Saved(1, 0x41);
  Saved(2, 0x41);
  controller->ConvertMask(0x01);
  EXPECT_EQ(controller->DoConvertAll(nullptr), 0) << log->Text();
  EXPECT_EQ(portable->sharedCalls, 0);
  // 0x05 adds bit 0x04, the request for shared files, to the conversion bit. The mask is set again
  // because the first run cleared it.
  controller->ConvertMask(0x05);
  EXPECT_EQ(controller->DoConvertAll(nullptr), 0) << log->Text();
  EXPECT_EQ(portable->sharedCalls, 1);
  // Both projects use 0x41, so it is marked; 0x42 is on the disk but no project uses it.
  EXPECT_EQ(portable->sharedMarked, (std::set<unsigned long>{0x41}));
}

TEST_F(ProjectPortable, AProjectWithErrorsIsRepairedAfterTheClipboardIsEmptied) {
  MakeFile(0x41, 1);
  Saved(1, 0x41);
  Saved(2, 0x99);  // its file is missing: the check counts an error
  controller->Prefs()->CurProject(1);
  // Project 1 is loaded as the current song, so that the last checks can tell whether the repair
  // of project 2 put it back.
  ASSERT_EQ(controller->LoadProject(1, 1, nullptr, 0, 0), 0);
  Clipboard* clip = controller->System()->Clip();
  clip->List(0, List(0x41, 1));
  clip->Reset(SampleNumber(spc));
  // The clipboard must hold something before the conversion, or the length of 0 found afterwards
  // would prove nothing.
  ASSERT_NE(clip->Length().Sample(), 0);
  controller->ConvertMask(0x01);

  EXPECT_EQ(controller->DoConvertAll(nullptr), 0) << log->Text();
  EXPECT_EQ(clip->Length().Sample(), 0);
  EXPECT_EQ(FileOf(2), 0ul);  // the region on the missing file is gone
  EXPECT_EQ(FileOf(1), 0x41ul);
  // The current song is project 1 again, not the repaired project 2.
  RegionList const* l = controller->Song()->RegionList(0);
  ASSERT_NE(l, nullptr);
  ASSERT_FALSE(l->IsEmpty());
  RegionList::Position p = l->GetHeadPosition();
  EXPECT_EQ(static_cast<unsigned long>(l->GetNext(p)->File()), 0x41ul);
}

TEST_F(ProjectPortable, AFailedEngineConversionStopsButClearsTheMask) {
  MakeFile(0x41, 1);
  Saved(1, 0x41);
  portable->convertResult = 12;
  controller->ConvertMask(0x05);
  EXPECT_EQ(controller->DoConvertAll(nullptr), 12);
  // A failure clears the mask as well, so the same request is not still pending afterwards.
  EXPECT_EQ(controller->ConvertMask(), 0);
  EXPECT_FALSE(log->Has("Project 001 is fine."));  // no project was checked
}

}  // namespace

}  // namespace project_portable_test
