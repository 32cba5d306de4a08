// Reference counts: an object deletes itself when its count drops from 1 to 0.
#include "file/ra2424/RefCount.h"

void BaseProtectedRefCount::vIncRefCount() {
  mLock->obtain(TL_WAIT_FOREVER);
  ++mCount;
  mLock->release();
}

void BaseProtectedRefCount::vDecRefCount() {
  mLock->obtain(TL_WAIT_FOREVER);
  int32_t before = mCount--;
  mLock->release();
  if (before == 1) Destroy();
}
