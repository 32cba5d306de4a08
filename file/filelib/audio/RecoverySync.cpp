// The crash-recovery files' deferred flushes: the scopes that gather
// them, and the sync once the lock is let go.
#include "file/filelib/audio/RecoverySync.h"

#include <atomic>
#include <utility>
#include <vector>

#include "platform/storage/File.h"

namespace {

struct Kept {
  std::unique_ptr<BFile> file;
  node_ref node;
  bool known;
};

struct Scope {
  int depth = 0;
  std::vector<Kept> kept;
};

thread_local Scope t_scope;
std::atomic<RecoverySyncs::SyncFunction> g_sync{nullptr};

void SyncNow(BFile& file) {
  if (RecoverySyncs::SyncFunction const sync = g_sync.load()) {
    sync(file);
    return;
  }
  // Nothing to tell on failure: the next second writes its dirty parts
  // again, and a later sync takes them along.
  (void)file.Sync();
}

}  // namespace

RecoverySyncs::RecoverySyncs() { ++t_scope.depth; }

RecoverySyncs::~RecoverySyncs() {
  if (--t_scope.depth > 0) return;
  std::vector<Kept> const kept = std::move(t_scope.kept);
  t_scope.kept.clear();
  for (Kept const& k : kept) SyncNow(*k.file);
}

void RecoverySyncs::Finish(std::unique_ptr<BFile> file) {
  if (file == nullptr) return;
  if (t_scope.depth == 0) {
    SyncNow(*file);
    return;
  }
  // One sync of a file takes every write of it along, through any handle:
  // a file written again within the scope (a second region of a track) is
  // closed at once.
  node_ref node;
  bool const known = file->GetNodeRef(&node) == B_OK;
  for (Kept const& k : t_scope.kept)
    if (known && k.known && k.node == node) return;
  t_scope.kept.push_back({std::move(file), node, known});
}

void RecoverySyncs::InstallSync(SyncFunction sync) { g_sync.store(sync); }
