// The track library's threads: SimpleThread (one platform thread, created suspended, named "TL.
#include "file/ra2424/OsThread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RTXDebug.h"
#include "platform/kernel/Files.h"

namespace {
int32 gThreadCounter = 0;  // names "TL id %X"
}

// ---- BeOSThread -----------------------------------------------------------------

BeOSThread::BeOSThread(SimpleThread* thread, unsigned long) : mThread(-1), mSimpleThread(thread) {
  char name[B_OS_NAME_LENGTH];
  int32 n = atomic_add(&gThreadCounter, 1);
  std::snprintf(name, sizeof name, "TL id %X", static_cast<unsigned>(n));
  mThread = spawn_thread(Entry, name, B_NORMAL_PRIORITY, this);
}

BeOSThread::~BeOSThread() {
  if (mThread >= 0) kill_thread(mThread);
}

status_t BeOSThread::Entry(void* data) {
  SimpleThread* t = static_cast<BeOSThread*>(data)->mSimpleThread;
  t->mStarted = true;
  t->Loop();
  AssertFailedLine("SimpleThread should never exit Loop: call ExitThread", __FILE__, __LINE__, 0);
  t->Tell(t->mAlive, false);
  return 0;
}

int BeOSThread::Resume() {
  if (mThread < 0) return 1;
  return resume_thread(mThread) == B_OK ? 0 : 1;
}

int BeOSThread::Suspend() {
  if (mThread < 0) return 1;
  return suspend_thread(mThread) == B_OK ? 0 : 1;
}

void BeOSThread::SetPriority(SimpleThreadPriority priority) {
  if (mThread < 0) return;
  set_thread_priority(mThread, MapToBeOSPriority(priority));
}

void BeOSThread::ExitThread(unsigned long code) {
  if (mThread < 0) return;
  exit_thread(static_cast<status_t>(code));
}

// ---- OsInterface ----------------------------------------------------------------

OSThread* OsInterface::CreateThread(SimpleThread* thread, unsigned long stackSize) {
  return new BeOSThread(thread, stackSize);
}

thread_id OsInterface::GetCurrThreadId() { return find_thread(nullptr); }

void OsInterface::Sleep(unsigned long ms) { snooze(static_cast<bigtime_t>(ms) * 1000); }

void OsInterface::Bail() { std::exit(0); }

char* OsInterface::GetTemporaryFileName() {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/tlXXXXXX";
  std::string const buf = platform::files::MakeTempFile(pattern);
  if (buf.empty()) return nullptr;
  char* name = new char[buf.size() + 1];
  std::memcpy(name, buf.c_str(), buf.size() + 1);
  return name;
}

// ---- SimpleThread ---------------------------------------------------------------

// The registry and its lock live until the program ends (never destroyed, so
// no thread can outlive them).
TwFIFOList<SimpleThread>& SimpleThread::ThreadList() {
  static TwFIFOList<SimpleThread>* list = new TwFIFOList<SimpleThread>;
  return *list;
}

CMutex& SimpleThread::ThreadResource() {
  static CMutex* lock = new CMutex;
  return *lock;
}

SimpleThread::SimpleThread(SimpleThreadPriority priority, unsigned long stackSize)
    : mOsThread(nullptr), mAlive(true), mDieRequest(false), mStarted(false) {
  CMutex& lock = ThreadResource();
  mOsThread = OsInterface::CreateThread(this, stackSize);
  SetPriority(priority);
  lock.obtain(TL_WAIT_FOREVER);
  ThreadList().PutTail(this);
  lock.release();
}

SimpleThread::~SimpleThread() {
  if (mAlive) SimpleThread::Terminate();
  CMutex& lock = ThreadResource();
  lock.obtain(TL_WAIT_FOREVER);
  ThreadList().Remove(this);
  lock.release();
  delete mOsThread;
}

thread_id SimpleThread::GetThreadId() { return mOsThread->GetThreadId(); }

void SimpleThread::Tell(std::atomic<bool>& flag, bool value) {
  flag = value;
  if (mWordWanted) mStateEvent.set();
}

// Until the flag holds the value, woken by the thread's word and looking
// again every 5 ms (a flag changed without one is seen all the same).
bool SimpleThread::WaitForWord(std::atomic<bool> const& flag, bool value) {
  if (flag == value) return true;
  if (mStateEvent.wait(5) == 2) OsInterface::Sleep(5);  // another waiter, or no event
  return flag == value;
}

// Polled, not woken: the thread says it started just before its first
// virtual call, so a Start that returned at that word could let its caller
// destroy the object under that call.
void SimpleThread::Start() {
  if (mOsThread->Resume() != 0) return;
  while (!mStarted) OsInterface::Sleep(5);
}

int SimpleThread::Suspend() {
  if (!mAlive || !mStarted) return 1;
  return mOsThread->Suspend();
}

int SimpleThread::Resume() {
  if (!mAlive || !mStarted) return 1;
  return mOsThread->Resume();
}

bool SimpleThread::IsRunning() { return mAlive; }

void SimpleThread::Terminate() {
  mDieRequest = true;
  if (!mStarted) return;
  // The platform thread is resumed each time round: it may be suspended.
  // The settle below outlasts the thread's word.
  mWordWanted = true;
  while (IsRunning()) {
    mOsThread->Resume();
    WaitForWord(mAlive, false);
  }
  OsInterface::Sleep(200);
}

void SimpleThread::CheckRequestToDie() {
  if (!mDieRequest) return;
  Tell(mAlive, false);
  ExitThread(0);
}

void SimpleThread::ExitThread(unsigned long code) {
  Tell(mAlive, false);
  mOsThread->ExitThread(code);
}

void SimpleThread::SetPriority(SimpleThreadPriority priority) { mOsThread->SetPriority(priority); }

SimpleThread* SimpleThread::GetThreadById(unsigned long id) {
  CMutex& lock = ThreadResource();
  lock.obtain(TL_WAIT_FOREVER);
  TwFIFOList<SimpleThread>& list = ThreadList();
  SimpleThread* found = nullptr;
  for (SimpleThread* t = list.Head(); t; t = list.GetNext(t))
    if (static_cast<unsigned long>(t->GetThreadId()) == id) {
      found = t;
      break;
    }
  lock.release();
  return found;
}

void SimpleThread::TerminateAllThreads() {
  CMutex& lock = ThreadResource();
  lock.obtain(TL_WAIT_FOREVER);
  TwFIFOList<SimpleThread>& list = ThreadList();
  while (list.Size() > 0) {
    SimpleThread* t = list.Tail();
    list.Remove(t);
    t->Terminate();
  }
  lock.release();
}

// ---- SleepyLoop -----------------------------------------------------------------

SleepyLoop::SleepyLoop(unsigned long periodMs, SimpleThreadPriority priority)
    : SimpleThread(priority, 16384), mPeriod(static_cast<uint32>(periodMs)) {}

// Stopped here, while the wake event still exists.
SleepyLoop::~SleepyLoop() {
  if (mAlive) SleepyLoop::Terminate();
}

void SleepyLoop::Loop() {
  for (;;) {
    // A wake comes only with a stop; an event that failed sleeps blindly.
    if (mWake.wait(mPeriod) == 2) OsInterface::Sleep(mPeriod);
    CheckRequestToDie();
    DoLoopStuff();
  }
}

void SleepyLoop::Terminate() {
  // The request first: a loop woken before it would sleep a whole period again.
  mDieRequest = true;
  if (mStarted) mWake.set();
  SimpleThread::Terminate();
}
