// One mount per server host and user: the pairs mounted now, guarded by the process-wide lock.
#include "remfold/server/MountRoster.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "remfold/server/Global.h"

namespace {

// The vector is never deleted, so it stays usable while the process exits.
std::vector<std::pair<std::string, std::string>>& roster() {
  static auto* pairs = new std::vector<std::pair<std::string, std::string>>;
  return *pairs;
}

}  // namespace

// False means either that the pair is already mounted or that the lock could not be taken. Search
// and insertion share one hold of the lock, so two simultaneous mounts of a pair cannot both
// succeed.
bool RegisterREMFOLD(const char* host, const char* user) {
  BLocker* lock = Global::Instance()->Lock();
  if (!lock->Lock()) return false;
  auto& pairs = roster();
  std::pair<std::string, std::string> const key{host, user};
  bool const added = std::find(pairs.begin(), pairs.end(), key) == pairs.end();
  if (added) pairs.push_back(key);
  lock->Unlock();
  return added;
}

// A pair that is not in the roster is ignored.
void UnregisterREMFOLD(const char* host, const char* user) {
  BLocker* lock = Global::Instance()->Lock();
  if (!lock->Lock()) return;
  auto& pairs = roster();
  auto at =
      std::find(pairs.begin(), pairs.end(), std::make_pair(std::string(host), std::string(user)));
  if (at != pairs.end()) pairs.erase(at);
  lock->Unlock();
}
