/*
 * Holds the ATAPI settings and passes record mirroring to the board driver, answering false or 0
 * without a loaded board.
 */
#include "Drivers/Storage.h"

#include "Drivers/t31lib/T31.h"

int Storage::atapiDriver = -1;
bool Storage::useATAPI_MMC2 = false;

bool Storage::CanMirrorDisks() const {
  return theJR37 != nullptr && cardCount > 0 && theJR37->CanMirrorDisks();
}

int Storage::SetRecordMirror(int source, int dest) {
  if (theJR37 == nullptr || cardCount <= 0) return 0;
  return theJR37->SetRecordMirror(source, dest);
}
