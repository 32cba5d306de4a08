// Name/value texts: the attributes of a data set, a project or a track query.
#pragma once

#include "file/ra2424/TwLists.h"

class NameValuePair {
 public:
  // Copies both texts; a missing text stays missing.
  NameValuePair(const char* name, const char* value);
  NameValuePair(const NameValuePair&) = delete;
  NameValuePair& operator=(const NameValuePair&) = delete;
  ~NameValuePair();
  const char* GetName() const { return mName; }
  const char* GetValue() const { return mValue; }

 private:
  char* mName;
  char* mValue;
};

// Ordered, owning; names compare case-sensitively and the first pair of a
// name counts.
class AttributeList : public TwFIFOList<NameValuePair> {
 public:
  AttributeList() {}
  // Every pair, in order, with own copies of both texts.
  AttributeList(const AttributeList& other);
  // With replace, the first pair of that name goes (only that one); the new
  // pair is appended.
  void SetAttributeValue(const char* name, const char* value, unsigned char replace);
  const char* GetAttributeValue(const char* name);
};
