// The crash-recovery files are written under the file system's lock and
// flushed to the device after it is let go: the flush (an fsync, hundreds
// of milliseconds on a loaded host) would otherwise keep every other task
// waiting for the lock. A thread that writes them within a RecoverySyncs
// scope hands each written file in, and the outermost scope, ended once the
// lock is released, syncs and closes them in the order written. A kill
// finds the same bytes either way (they are the host's once written); the
// sync only makes them outlive a power loss, and the crash-recovery task
// still has each second's files synced before it writes the next second's.
#pragma once

#include <memory>

class BFile;

class RecoverySyncs {
 public:
  RecoverySyncs();
  ~RecoverySyncs();
  RecoverySyncs(RecoverySyncs const&) = delete;
  RecoverySyncs& operator=(RecoverySyncs const&) = delete;

  // A recovery file its writer is done with: synced and closed now, or,
  // within a scope of this thread, at the scope's end.
  static void Finish(std::unique_ptr<BFile> file);

  // Flushes one file to the device: the host's sync unless one is
  // installed (a test's slow device); null puts the host's back.
  using SyncFunction = void (*)(BFile& file);
  static void InstallSync(SyncFunction sync);
};
