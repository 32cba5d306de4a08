// The web server's loaded request modules and the roster that loads them
// from the module folder, follows that folder, and resolves each request to
// the module that bids highest for its resource.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/app/Handler.h"
#include "platform/storage/Node.h"
#include "web/RequestPB.h"

class HModule {
 public:
  HModule() = default;
  ~HModule();
  HModule(const HModule&) = delete;
  HModule& operator=(const HModule&) = delete;

  // 0, or -1: loaded already, not loadable, a required entry point missing
  // or init_module refused.
  status_t LoadModule(BPath* path);
  // The status of unloading, -1 when not loaded. Waits for the calls in
  // flight; none enters once it has begun.
  status_t UnloadModule();
  bool CanHandleResource(const char* mimeType, http_method method, int32* priority);
  int32 HandleRequest(RequestPB* pb);
  void GetNodeRef(node_ref* ref) const { *ref = nodeRef_; }
  const char* GetName() const { return name_.c_str(); }

 private:
  friend class HModuleRoster;
  // False when disabled; otherwise the call is counted in.
  bool Enter();
  void Leave();
  // The entry point, on a call already counted in.
  int32 CallHandleRequest(RequestPB* pb);

  std::string name_;
  node_ref nodeRef_;
  handle_request_func handleRequest_ = nullptr;
  can_handle_resource_func canHandle_ = nullptr;
  image_id image_ = -1;
  thread_id unloader_ = -1;
  // Calls count themselves in and out without the lock; the unloader waits
  // on it for the count to reach 0.
  std::mutex lock_;
  std::condition_variable idle_;
  std::atomic<int32> inFlight_{0};
  std::atomic<bool> enabled_{false};
};

class HModuleRoster : public BHandler {
 public:
  HModuleRoster();
  ~HModuleRoster() override;

  status_t LoadModules(BPath* folder);
  // 0 when a module was added.
  status_t LoadModule(BPath* path);
  status_t UnloadModule(node_ref* ref);
  status_t UnloadModule(const char* name);
  void UnloadAllModules();
  // -1 when watching already or the folder cannot be read. The roster must
  // be in a looper by then.
  status_t StartWatching(BPath* folder);
  void StopWatching();
  void MessageReceived(BMessage* message) override;

  // The module's status, or -1 when the server answered itself.
  static int32 HandleRequest(RequestPB* pb);
  // The loaded modules, in load order.
  static std::vector<HModule*> moduleList;
  static int32 CountModules();

 private:
  // Request threads read the list; folder changes write it.
  static std::shared_mutex listLock;
  node_ref folderRef_;
  std::string folder_;
  bool watching_ = false;
};

extern HModuleRoster* hmodule_roster;
