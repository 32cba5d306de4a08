// The manager's job base classes: a job that holds the manager, and one that
// holds a file and its local copy. Internal to the manager.
#pragma once

#include "remfold/ftp/Serializer.h"
#include "remfold/server/FTPManager.h"

class ManagerJob : public NotificationJob {
 public:
  ManagerJob(FTPManager* manager, long priority)
      : NotificationJob(&manager->GetBarrier(), priority), fManager(manager) {}

 protected:
  BLocker* Lock() { return fManager->fLock; }
  FTPManager* fManager;
};

class TransferJob : public ManagerJob {
 public:
  TransferJob(FTPManager* manager, FTPFile* file, long priority, bool interruptible)
      : ManagerJob(manager, priority), fFile(file), fInterruptible(interruptible) {
    fFile->Link();
    Lock()->Lock();
    fFile->Register(&fManager->Cache());
    fCopy = fFile->fCachedFile;
    Lock()->Unlock();
  }
  ~TransferJob() override {
    Lock()->Lock();
    if (!fCancelled) fFile->Unregister(&fManager->Cache());
    Lock()->Unlock();
    fFile->Unlink();
  }
  bool TryCancel(bool completeOnCancel) {
    if (!fCancelled) {
      fAborted = true;
      fCancelled = true;
      fCompleteOnCancel = completeOnCancel;
    }
    return fCancelled;
  }
  void Abort() { fAborted = true; }

  FTPFile* fFile;
  CachedFile* fCopy = nullptr;
  bool fInterruptible;
  bool fAborted = false;
  bool fCancelled = false;
  bool fCompleteOnCancel = false;
};
