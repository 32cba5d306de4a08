// A Mac resource as the resource lists rank it: by its hash key, the first
// four characters of the type (fewer at a zero byte) and the decimal id.
#pragma once

#include <cstdint>

#include "file/ra2424/TwLists.h"

class MacResource {
 public:
  MacResource(const char type[4], int16_t id);
  virtual ~MacResource() {}
  const char* GetResourceType() const { return mType; }
  int16_t GetResourceID() const { return mID; }
  void SetResourceID(int16_t id) { mID = id; }

  // At most size - 1 characters; returns out.
  char* MakeHashKey(char* out, int size) const;
  static char* MakeHashKey(const char type[4], int16_t id, char* out, int size);

  enum { kHashKeySize = 24 };  // keys are at most 23 characters

 private:
  char mType[5];
  int16_t mID;
};

// Ascending hash keys; equal keys keep arrival order.
class MacResourceList : public TwRankedList<MacResource> {
 public:
  bool Rank(MacResource* existing, MacResource* newcomer) override;
};
