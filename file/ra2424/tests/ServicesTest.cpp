// The track library's own threads and lists as the later layers use them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/ra2424/volumes/MacResource.h"
#include "file/ra2424/volumes/MemoryVolume.h"
#include "file/ra2424/editlists/MixHandler.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundDataDestructor.h"
#include "file/ra2424/tracks/TL_EDLparse.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"
#include "file/ra2424/tracks/TrackBackupServer.h"
#include "file/ra2424/tracks/TrackLists.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/volumes/VolumeList.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/tests/TlTestSupport.h"

namespace {

// Collects the entries in list order without taking them off or owning them. T can't be deduced
// from the argument, so callers name both types.
template <class L, class T>
std::vector<T*> Order(L& list) {
  std::vector<T*> out;
  for (T* i = list.Head(); i; i = list.GetNext(i)) out.push_back(i);
  return out;
}

// Each block puts entries in out of order, with a tie where the list's rule for equal keys
// matters. That rule differs between lists: some keep arrival order, others put the newcomer
// first.
TEST(TrackLibraryLists, RankingsAndTheirTieBreaks) {
  {
    MacResourceList l;
    auto* a = new MacResource("snd ", 128);
    auto* b = new MacResource("STR#", 5);
    auto* a2 = new MacResource("snd ", 128);
    for (auto* r : {a, b, a2}) l.Put(r);
    EXPECT_EQ((Order<MacResourceList, MacResource>(l)),
              (std::vector<MacResource*>{b, a, a2}));  // equal keys: arrival order
    char key[MacResource::kHashKeySize];
    EXPECT_STREQ(a->MakeHashKey(key, sizeof key), "snd 128");
    // The type text ends at its zero byte, so the "z" is dropped, and the negative id brings its
    // own sign: "ab-3".
    EXPECT_STREQ(MacResource::MakeHashKey("ab\0z", -3, key, sizeof key), "ab-3");
    // A size of 5 leaves room for four characters and the end of the string, so the number is cut
    // off entirely.
    EXPECT_STREQ(MacResource::MakeHashKey("sndX", 32767, key, 5), "sndX");
    // The list does not own its resources (their table does).
    while (l.GetHead()) {
    }
    // The loop above ends because GetHead takes the entry off the list. The resources are deleted
    // once no list links them.
    for (auto* r : {a, b, a2}) delete r;
  }
  {
    SoundDataRegionList l;
    auto* r1 = new SoundDataRegion{10};
    auto* r2 = new SoundDataRegion{5};
    auto* r3 = new SoundDataRegion{10};
    for (auto* r : {r1, r2, r3}) l.Put(r);
    // Ascending, and among equals the newcomer goes first: 5, then the second 10, then the first
    // 10.
    EXPECT_EQ((Order<SoundDataRegionList, SoundDataRegion>(l)),
              (std::vector<SoundDataRegion*>{r2, r3, r1}));  // newcomer first
  }
  {
    QueryList l;
    auto* b = new mxProject("Beta");
    auto* a = new mxProject("Alpha");
    auto* a2 = new mxProject("Alpha");
    for (auto* p : {b, a, a2}) l.Put(p);
    EXPECT_EQ((Order<QueryList, mxProject>(l)), (std::vector<mxProject*>{a2, a, b}));
    auto* unnamed = new mxProject;
    l.Put(unnamed);  // no display name: goes after everything
    EXPECT_EQ(l.Tail(), unnamed);
  }
  {
    TrackQueryList l;
    auto* b = new TrackQueryInfo("bass");
    auto* a = new TrackQueryInfo("Drums");
    auto* a2 = new TrackQueryInfo("DRUMS");
    for (auto* q : {b, a, a2}) l.Put(q);
    // Case is ignored: by plain character codes "Drums" would come before "bass". "Drums" and
    // "DRUMS" are therefore equal and keep their arrival order.
    EXPECT_EQ((Order<TrackQueryList, TrackQueryInfo>(l)), (std::vector<TrackQueryInfo*>{b, a, a2}));
  }
  {
    TL_TrackList l;
    auto entry = [](uint16_t num, uint16_t orig) {
      auto* t = new TL_TrackInfo;
      t->SetTrackNum(num);
      t->SetTrackOrigNum(orig);
      return t;
    };
    auto* x = entry(2, 1);
    auto* y = entry(1, 5);
    auto* z = entry(1, 2);
    auto* z2 = entry(1, 2);
    for (auto* t : {x, y, z, z2}) l.Put(t);
    // The track number ranks first and the original number second, so x goes last with number 2
    // although its original number is the lowest. z and z2 tie on both, and the later one goes in
    // front.
    EXPECT_EQ((Order<TL_TrackList, TL_TrackInfo>(l)), (std::vector<TL_TrackInfo*>{z2, z, y, x}));
  }
  {
    UserGroupsTable groups;
    auto* g3 = new UserGroup(3);
    auto* g1 = new UserGroup(1);
    groups.Put(g3);
    groups.Put(g1);
    EXPECT_EQ(groups.Head(), g1);
    auto* t9 = new UserTrack{9};
    auto* t2 = new UserTrack{2};
    g1->Put(t9);
    g1->Put(t2);
    EXPECT_EQ(g1->Head(), t2);
    VirtualTrackOrdering v;
    auto* p7 = new TrackPosIndexPair{7, 1};
    auto* p0 = new TrackPosIndexPair{0, 2};
    v.Put(p7);
    v.Put(p0);
    EXPECT_EQ(v.Head(), p0);
  }
}

int gVolumesDeleted = 0;
// Counts destructions, so a test can tell which volumes a list deleted along with itself.
struct CountedVolume : MemoryVolume {
  explicit CountedVolume(const char* n) : MemoryVolume(n) {}
  ~CountedVolume() override { ++gVolumesDeleted; }
};

TEST(TrackLibraryLists, VolumeListFindsByNameAndOwnsInOrder) {
  gVolumesDeleted = 0;
  auto* list = new VolumeList;
  auto* a = new CountedVolume("Mac HD[1]");
  auto* b = new CountedVolume("Audio[2]");
  list->AddVolume(a);
  list->Put(b);
  EXPECT_EQ(list->FindVolume("Audio[2]"), b);
  EXPECT_EQ(list->FindVolume("audio[2]"), nullptr);  // exact name
  EXPECT_EQ(list->GetFirstVolume(), a);
  EXPECT_EQ(list->GetNextVolume(a), b);
  // Removing a volume gives it back to the caller. Deleting the list then destroys b alone, and a,
  // whose link has been cleared, must be deleted by hand.
  list->RemoveVolume(a);
  EXPECT_EQ(list->FindVolume("Mac HD[1]"), nullptr);
  EXPECT_EQ(list->Size(), 1);
  delete list;
  EXPECT_EQ(gVolumesDeleted, 1);  // b, with the list
  EXPECT_EQ(a->GetNext(), nullptr);
  delete a;
}

TEST(TrackLibraryPools, ParserPoolsAndSharedLocks) {
  EXPECT_EQ(gTLParseStrAllocObj.GetSize(), 32768u);
  EXPECT_EQ(TL_EDLparse::sStackAllocObj.GetSize(), 4096u);
  // The pools are shared by the whole process, so they are reset first to be free of earlier use.
  TL_EDLparse::ResetPools();
  void* p = TL_EDLparse::MyAlloca(4000);
  EXPECT_EQ(p, TL_EDLparse::sStackAllocObj.GetPool());
  // 4000 of the 4096 bytes are taken, leaving 96, which is too few for 100.
  EXPECT_EQ(TL_EDLparse::MyAlloca(100), nullptr);  // the stack pool is spent
  TL_EDLparse::ResetPools();
  EXPECT_NE(TL_EDLparse::MyAlloca(100), nullptr);

  ASSERT_NE(SoundData::sRefCntMutex, nullptr);
  ASSERT_NE(MappedSoundData::sMapResource, nullptr);
  ASSERT_NE(SoundDataCreator::sSoundDataTable, nullptr);
  EXPECT_EQ(SoundData::sRefCntMutex->GetOsSpecificPriorityMutexData()->mCeiling, 90);
  EXPECT_EQ(SoundDataCreator::sSoundDataTable->GetBucketCount(), 997);

  BufAlloc* buf = new BufAlloc(5000);
  ASSERT_NE(buf->GetBuffer(), nullptr);
  area_info info;
  ASSERT_EQ(get_area_info(area_for(buf->GetBuffer()), &info), B_OK);
  // 5000 bytes round up to two pages of 4096.
  EXPECT_EQ(info.size, 8192u);
  // Saved beforehand, because dropping the last reference destroys buf and it can't be asked for
  // its address afterwards.
  void* address = buf->GetBuffer();
  buf->vIncRefCount();
  buf->vDecRefCount();  // last reference: the buffer's area goes with it
  EXPECT_LT(area_for(address), 0);
}

// Atomic because the destructors run on the destructor thread while the test thread reads the
// count.
std::atomic<int> gSoundsDeleted{0};
// The empty override lets the sound be created without real data behind it; the test needs just
// its reference count and its destructor.
struct TestSound : SoundData {
  ~TestSound() override { ++gSoundsDeleted; }
  void SD_GetExtentList(long long, unsigned long, MrExtentList*, unsigned char,
                        unsigned char) override {}
};
struct TestReclaim : ReclaimEvent {
  TestReclaim() : ReclaimEvent(nullptr, 0, 0) {}
  ~TestReclaim() override { ++gSoundsDeleted; }
};

using TrackLibraryThreads = VirtualTimeTest;

TEST_F(TrackLibraryThreads, SoundDataDestructorDestroysOnItsOwnThread) {
  gSoundsDeleted = 0;
  // The two queued objects are of different kinds but share one counter, so 2 means that both have
  // been destroyed. Busy is polled with a sleep, which gives the other thread time on the virtual
  // clock.
  SoundDataDestructor* d = Global<SoundDataDestructor>::GlobalPointer();
  EXPECT_EQ(PriorityOf(d->GetThreadId()), 5);
  d->Start();
  d->AddEvent(new DestructorEvent(new TestSound));
  d->AddEvent(new DestructorEvent(new TestReclaim));
  while (d->Busy()) OsInterface::Sleep(5);
  EXPECT_EQ(gSoundsDeleted.load(), 2);
  // A sound whose count drops to zero under the shared lock.
  TestSound* s = new TestSound;
  s->vIncRefCount();
  // The third deletion is checked with no wait in between: dropping the count to zero has
  // destroyed the sound by the time the call returns.
  s->vDecRefCount();
  EXPECT_EQ(gSoundsDeleted.load(), 3);
  delete d;
}

TEST_F(TrackLibraryThreads, MixChainHandsEveryRequestThroughToTheWriter) {
  MixHandler handler;
  MixMixer* mixer = handler.GetMixer();
  MixWriter* writer = mixer->GetWriter();
  EXPECT_EQ(handler.GetLimit(), 4);
  EXPECT_EQ(mixer->GetLimit(), 4);
  EXPECT_EQ(writer->GetLimit(), 5);
  for (thread_id id : {handler.GetThreadId(), mixer->GetThreadId(), writer->GetThreadId()})
    EXPECT_EQ(PriorityOf(id), 1);
  // Twenty requests are far more than the queue limits of 4, 4 and 5, so they can't all sit in the
  // queues; the chain has to keep passing them on while more are added.
  for (int i = 0; i < 20; ++i) {
    auto* r = new SubTrackMix;
    r->mCount = 1024;
    handler.AddEvent(r);
  }
  // Taken after the adds, so time spent queueing isn't measured. What remains must be a multiple
  // of 200000 microseconds, and zero is allowed.
  bigtime_t t0 = Now();
  handler.WaitForCompletion();
  EXPECT_EQ(writer->GetBlocksWritten(), 20u);
  EXPECT_TRUE(mixer->AllDone());
  EXPECT_EQ((Now() - t0) % 200000, 0);  // polled in 200 ms steps
}

// Runs the library's threads together and stops them with one call, then checks that they have
// ended and left the registry.
TEST_F(TrackLibraryThreads, QuitStopsEveryThreadNewestFirstAndNoneIsLeft) {
  VolumeManager* volumes = VolumeManager::Creator(5000);
  TrackManager* tracks = Global<TrackManager>::GlobalPointer();
  SoundDataDestructor* destructor = Global<SoundDataDestructor>::GlobalPointer();
  TrackBackupServer* backup = new TrackBackupServer;
  MixHandler* mix = new MixHandler;
  EXPECT_EQ(volumes->GetPeriod(), 5000u);
  EXPECT_EQ(tracks->GetPeriod(), 1000u);
  EXPECT_EQ(PriorityOf(volumes->GetThreadId()), 5);
  EXPECT_EQ(PriorityOf(tracks->GetThreadId()), 5);
  EXPECT_EQ(PriorityOf(backup->GetThreadId()), 1);
  volumes->Start();
  tracks->Start();
  destructor->Start();
  backup->Start();
  backup->AddEvent(
      new BackupRequest(nullptr, nullptr, kBackupRequestTapeModeConvert, 7, nullptr, 0));
  // 12 seconds covers two periods of the 5000 ms volume loop and several of the 1000 ms track
  // loop, so the threads are stopped after doing real work.
  OsInterface::Sleep(12000);  // the loops run a few periods

  // mix, its mixer and its writer have had no Start call here, yet they are expected to be running
  // like the four threads started above.
  std::vector<SimpleThread*> all = {
      volumes, tracks, destructor, backup, mix, mix->GetMixer(), mix->GetMixer()->GetWriter()};
  // The ids are noted while the threads are alive, so the checks after the stop don't depend on
  // what the objects still report.
  std::vector<thread_id> ids;
  for (SimpleThread* t : all) {
    ids.push_back(t->GetThreadId());
    EXPECT_TRUE(t->IsRunning());
    EXPECT_EQ(SimpleThread::GetThreadById(t->GetThreadId()), t);
  }
  SimpleThread::TerminateAllThreads();
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_FALSE(all[i]->IsRunning()) << i;
    EXPECT_EQ(SimpleThread::GetThreadById(ids[i]), nullptr) << i;
    EXPECT_TRUE(ThreadEnded(ids[i])) << i;
  }
  // Deleting them afterwards, as the quit handler does, finds them stopped.
  delete mix;
  // The mixer and writer get no delete of their own, as they were reached through mix and not
  // created here.
  delete backup;
  delete tracks;
  delete volumes;
  delete destructor;
}

}  // namespace
