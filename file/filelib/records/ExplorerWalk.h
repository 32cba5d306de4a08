// Walks of an explorer's folder taken as one step. A recorder disk's
// explorer walks the disk's own cursor and file list, which every task that
// browses the disk shares (the file dialogs, the network link, the archiver,
// the disk scan's restore): such a walk holds the file system's lock from its
// first step to its last, so that another task's restore or move of the
// explorer comes before or after it, never in between. Host walks read their
// folders directly and take no lock.
#pragma once

#include <string>
#include <vector>

class MoDirExplorer;
class RTXSemaphore;

namespace explorerwalk {

// The lock a walk of the explorer holds; null for none.
RTXSemaphore* WalkLock(MoDirExplorer const* explorer);

// The names of the folder's entries of the kind, in the folder's order from
// the first; empty when there is none. Callers that act on each entry with
// another task's help (the archiver's marks, which wait for the controller)
// do so afterwards, outside the lock.
std::vector<std::string> Names(MoDirExplorer* explorer, int kind);

}  // namespace explorerwalk
