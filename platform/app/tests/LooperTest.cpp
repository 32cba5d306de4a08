// Loopers, handlers, messengers and the application on the main thread.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Looper.h"
#include "platform/app/Messenger.h"
#include "platform/kernel/Clock.h"

namespace looper_test {

namespace {

// What the handlers saw, in order: "<handler>:<what>".
struct Journal {
  // Handlers add lines on the looper's thread while the test reads them on its own.
  std::mutex m;
  std::vector<std::string> lines;
  void Add(std::string line) {
    std::lock_guard<std::mutex> lock(m);
    lines.push_back(std::move(line));
  }
  // Returns a copy made under the lock, so the caller can compare it while handlers go on adding.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(m);
    return lines;
  }
};

// Writes lines such as "a:3". A call made without the looper's lock adds " unlocked", so a locking
// mistake fails the same comparison that checks the order.
class NoteHandler : public BHandler {
 public:
  NoteHandler(const char* name, Journal* journal) : BHandler(name), journal_(journal) {}
  void MessageReceived(BMessage* message) override {
    int32 n = -1;
    message->FindInt32("n", &n);
    journal_->Add(std::string(Name()) + ":" + std::to_string(n) +
                  (Looper() != nullptr && Looper()->IsLocked() ? "" : " unlocked"));
  }

 private:
  Journal* journal_;
};

// A looper deletes itself when it quits, so the destructor reports through a flag that belongs to
// the test and must outlive the looper.
class TestLooper : public BLooper {
 public:
  TestLooper(Journal* journal, bool* deleted, int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY)
      : BLooper("test looper", B_NORMAL_PRIORITY, capacity), journal_(journal), deleted_(deleted) {}
  ~TestLooper() override { *deleted_ = true; }
  void MessageReceived(BMessage* message) override {
    int32 n = -1;
    message->FindInt32("n", &n);
    // Compares the looper's own thread with the one running this call; a mismatch alters the line
    // and fails the comparison.
    journal_->Add("looper:" + std::to_string(n) +
                  (Thread() == find_thread(nullptr) ? "" : " wrong thread"));
  }
  bool QuitRequested() override {
    journal_->Add(allowQuit ? "quit yes" : "quit no");
    return allowQuit;
  }
  bool allowQuit = false;

 private:
  Journal* journal_;
  bool* deleted_;
};

// All these messages share the code 1; the number in "n" tells them apart in the journal.
BMessage Numbered(int32 n) {
  BMessage m(1);
  m.AddInt32("n", n);
  return m;
}

// Every platform thread (the looper's) has handled what it got and waits again.
void Settle() { ASSERT_TRUE(platform::Clock::Get().WaitIdle()); }

TEST(LooperTest, MessagesReachTheirHandlersInOrderOnTheLooperThreadUnderItsLock) {
  Journal journal;
  bool deleted = false;
  // On the heap and never deleted here, since Quit does that.
  auto* looper = new TestLooper(&journal, &deleted);
  NoteHandler a("a", &journal), b("b", &journal), stranger("stranger", &journal);
  ASSERT_EQ(looper->AddHandler(&a), B_OK);
  ASSERT_EQ(looper->AddHandler(&b), B_OK);
  // Posted before Run: queued, not lost.
  BMessage first = Numbered(1);
  ASSERT_EQ(looper->PostMessage(&first, &a), B_OK);
  ASSERT_GT(looper->Run(), 0);
  // A looper can be started only once.
  EXPECT_EQ(looper->Run(), B_BAD_VALUE);
  for (int32 i = 2; i <= 5; ++i) {
    BMessage m = Numbered(i);
    // Odd numbers go to a and even ones to b, so the journal shows both the right handler and one
    // common order across handlers.
    ASSERT_EQ(looper->PostMessage(&m, i % 2 ? &a : &b), B_OK);
  }
  BMessage own = Numbered(6);
  ASSERT_EQ(looper->PostMessage(&own), B_OK);
  BMessage foreign = Numbered(7);
  // The stranger was never added to this looper, so the post itself fails and 7 must not appear in
  // the journal.
  EXPECT_EQ(looper->PostMessage(&foreign, &stranger), B_MISMATCHED_VALUES);
  // The journal is complete only once the looper is idle again; reading it earlier would race with
  // the handlers.
  Settle();
  EXPECT_EQ(journal.Lines(),
            (std::vector<std::string>{"a:1", "b:2", "a:3", "b:4", "a:5", "looper:6"}));

  // A handler that leaves drops what was on its way to it.
  looper->Lock();
  BMessage late = Numbered(8);
  ASSERT_EQ(looper->PostMessage(&late, &b), B_OK);
  EXPECT_TRUE(looper->RemoveHandler(&b));
  looper->Unlock();
  Settle();
  // Still the six lines from before: 8 reached neither b nor the looper.
  EXPECT_EQ(journal.Lines().size(), 6u);

  looper->Lock();
  looper->Quit();  // gives up the caller's lock, handles nothing more, deletes itself
  // Checked with no wait in between: Quit returns only after the looper is gone.
  EXPECT_TRUE(deleted);
  // Handler a was still attached at Quit. The looper detaches it but does not delete it, as it
  // lives on this stack.
  EXPECT_EQ(a.Looper(), nullptr);
}

TEST(LooperTest, AQuitRequestAsksQuitRequestedAndARefusalKeepsTheLooperRunning) {
  Journal journal;
  bool deleted = false;
  auto* looper = new TestLooper(&journal, &deleted);
  ASSERT_GT(looper->Run(), 0);
  // Fetched while the looper exists; after the accepted quit there is no object left to ask.
  thread_id thread = looper->Thread();
  BMessenger messenger(looper);
  ASSERT_TRUE(messenger.IsValid());

  ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
  // Sent behind the refused request, so its arrival proves that the loop went on.
  BMessage after = Numbered(1);
  ASSERT_EQ(messenger.SendMessage(&after), B_OK);
  Settle();
  EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"quit no", "looper:1"}));
  EXPECT_FALSE(deleted);

  // The looper is idle after Settle, so nothing reads the flag while it changes.
  looper->allowQuit = true;
  ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
  status_t exitValue;
  // Deletion happens on the looper's thread, so the flag is read only after that thread has ended.
  ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);
  EXPECT_TRUE(deleted);
  // The messenger outlives its looper and says so.
  EXPECT_FALSE(messenger.IsValid());
  BMessage lost = Numbered(2);
  EXPECT_EQ(messenger.SendMessage(&lost), B_BAD_PORT_ID);
}

// A quit request that finds the port full (Ctrl-C while the looper is
// swamped) is not lost and does not wait: it comes after the message in hand.
TEST(LooperTest, AQuitRequestThatFindsThePortFullComesNext) {
  Journal journal;
  bool deleted = false;
  // Room for two messages, which the next two posts fill. The looper is not running yet, so
  // nothing drains the port before the quit request comes.
  auto* looper = new TestLooper(&journal, &deleted, 2);
  looper->allowQuit = true;
  BMessage one = Numbered(1), two = Numbered(2);
  ASSERT_EQ(looper->PostMessage(&one), B_OK);
  ASSERT_EQ(looper->PostMessage(&two), B_OK);
  looper->PostQuitRequest();
  thread_id thread = looper->Run();
  ASSERT_GT(thread, 0);
  status_t exitValue;
  ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);
  EXPECT_TRUE(deleted);
  // The quit overtakes message 2, which is dropped once the request is accepted.
  EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"looper:1", "quit yes"}));
}

TEST(LooperTest, MessengersAddressOneHandlerAndRefuseWhatTheyCannotCarry) {
  Journal journal;
  bool deleted = false;
  auto* looper = new TestLooper(&journal, &deleted);
  NoteHandler a("a", &journal), loose("loose", &journal);
  ASSERT_EQ(looper->AddHandler(&a), B_OK);
  ASSERT_GT(looper->Run(), 0);

  // Starts as an error, so the B_OK below must have been written by the constructor.
  status_t result = B_ERROR;
  BMessenger toA(&a, nullptr, &result);
  EXPECT_EQ(result, B_OK);
  BMessenger toLoose(&loose, nullptr, &result);
  EXPECT_EQ(result, B_BAD_HANDLER);
  auto* other = new BLooper("other");
  BMessenger wrongLooper(&a, other, &result);  // a is not in that looper
  EXPECT_EQ(result, B_BAD_HANDLER);
  other->Quit();  // never ran: deleted at once
  EXPECT_FALSE(BMessenger().IsValid());
  BMessage m = Numbered(3);
  // A messenger that never had a target answers B_NO_INIT, unlike one whose looper has gone, which
  // gives B_BAD_PORT_ID.
  EXPECT_EQ(BMessenger().SendMessage(&m), B_NO_INIT);
  EXPECT_EQ(toA.SendMessage(&m, &a), B_BAD_VALUE);  // no replies
  EXPECT_EQ(toA.SendMessage(nullptr), B_BAD_VALUE);

  ASSERT_EQ(toA.SendMessage(&m), B_OK);
  // Changed right after the send; the journal must still show 3.
  m.ReplaceInt32("n", 4);  // the messenger sent a copy
  Settle();
  EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"a:3"}));
  looper->Quit();
  EXPECT_TRUE(deleted);
}

// ---- the application ---------------------------------------------------------

class TestApp : public BApplication {
 public:
  TestApp(std::vector<std::string> args, Journal* journal)
      : BApplication("application/x-vnd.test", std::move(args)), journal_(journal) {}

  void ArgvReceived(int32 argc, char** argv) override {
    std::string line = "argv";
    for (int32 i = 0; i < argc; ++i) line += std::string(" ") + argv[i];
    journal_->Add(line);
  }
  void ReadyToRun() override {
    journal_->Add(std::string("ready") + (IsLocked() ? "" : " unlocked"));
    BMessage m = Numbered(1);
    PostMessage(&m);
    // The signal tests post only message 1, then signal; the others post 1 and 2 and rely on a
    // quit request already queued.
    if (signalToSend != 0) {
      // To the process, as a terminal's Ctrl-C or kill(1) sends it.
      kill(getpid(), signalToSend);
      return;
    }
    BMessage after = Numbered(2);
    PostMessage(&after);
  }
  void MessageReceived(BMessage* message) override {
    int32 n = -1;
    message->FindInt32("n", &n);
    journal_->Add("message " + std::to_string(n));
  }
  void AboutRequested() override { journal_->Add("about"); }
  bool QuitRequested() override {
    journal_->Add("quit requested");
    // With quitsNeeded at 2, the first request counts to 1 and is refused, and the second counts
    // to 2 and is accepted.
    return ++quitRequests >= quitsNeeded;
  }
  int signalToSend = 0;
  int quitRequests = 0;
  int quitsNeeded = 1;

 private:
  Journal* journal_;
};

TEST(ApplicationTest, ArgumentsComeBeforeReadyToRunAndTheLoopRunsOnTheCallingThread) {
  Journal journal;
  TestApp app({"Morvu24", "/GFXMODE0", "x y"}, &journal);
  EXPECT_EQ(be_app, &app);
  ASSERT_TRUE(be_app_messenger.IsValid());
  ASSERT_EQ(be_app_messenger.SendMessage(B_ABOUT_REQUESTED), B_OK);  // before Run: kept
  app.quitsNeeded = 2;
  ASSERT_EQ(app.PostMessage(B_QUIT_REQUESTED), B_OK);
  ASSERT_EQ(app.PostMessage(B_QUIT_REQUESTED), B_OK);
  // Run gives back the caller's own thread id, since the loop ran here and not on a new thread.
  EXPECT_EQ(app.Run(), find_thread(nullptr));
  // The accepted request ends the loop: what ReadyToRun posted after it is dropped.
  EXPECT_EQ(journal.Lines(),
            (std::vector<std::string>{"argv Morvu24 /GFXMODE0 x y", "ready", "about",
                                      "quit requested", "quit requested"}));
}

TEST(ApplicationTest, NoArgumentsNoArgvReceived) {
  Journal journal;
  // The program's name alone does not count as arguments, so "ready" comes first.
  TestApp app({"Morvu24"}, &journal);
  app.PostMessage(B_QUIT_REQUESTED);
  app.Run();
  ASSERT_FALSE(journal.Lines().empty());
  EXPECT_EQ(journal.Lines()[0], "ready");
}

// Ctrl-C and SIGTERM are quit requests, after which the process's own
// signal handling is as it was.
TEST(ApplicationTest, InterruptAndTerminateBecomeQuitRequests) {
  for (int sig : {SIGINT, SIGTERM}) {
    // Recorded before the application exists, to have the process's own handling to compare with.
    struct sigaction before {};
    sigaction(sig, nullptr, &before);
    Journal journal;
    TestApp app({"Morvu24"}, &journal);
    app.signalToSend = sig;
    app.Run();
    // Message 1 was posted before the signal was raised, so it is handled before the quit request.
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"ready", "message 1", "quit requested"}))
        << sig;
    struct sigaction after {};
    // The application object is still alive here, so the handler must be back by the end of Run,
    // not just after destruction.
    sigaction(sig, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << sig;
    sigset_t mask;
    // With a null new set this only reads the calling thread's mask; the signal must not have been
    // left blocked.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, sig), 0) << sig;
  }
}

TEST(ApplicationTest, TheProcessArgumentsAreItsCommandLine) {
  std::vector<std::string> args = platform::app::Application::ProcessArguments();
  ASSERT_FALSE(args.empty());
  // Only part of the name is compared, since the first word may carry a path that depends on how
  // the tests were started.
  EXPECT_NE(args[0].find("platform_app_tests"), std::string::npos) << args[0];
}

}  // namespace

}  // namespace looper_test
