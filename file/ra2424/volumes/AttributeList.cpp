// Name/value texts: the attributes of a data set, a project or a track query.
#include "file/ra2424/volumes/AttributeList.h"
#include "file/ra2424/StringCopies.h"

#include <cstdlib>
#include <cstring>

namespace {
// Stores name/value pairs as private heap copies in a FIFO list and finds them by walking from the
// head with one strcmp test. A pair without a name, or a null name asked for, matches nothing.
bool SameName(const NameValuePair* p, const char* name) {
  return p->GetName() && name && std::strcmp(p->GetName(), name) == 0;
}
}  // namespace

NameValuePair::NameValuePair(const char* name, const char* value)
    : mName(CopyOrNull(name)), mValue(CopyOrNull(value)) {}

NameValuePair::~NameValuePair() {
  std::free(mName);
  std::free(mValue);
}

AttributeList::AttributeList(const AttributeList& other) : TwFIFOList<NameValuePair>() {
  for (TwNode<NameValuePair>* n = other.mHead; n; n = n->mNext)
    PutTail(new NameValuePair(n->mItem->GetName(), n->mItem->GetValue()));
}

void AttributeList::SetAttributeValue(const char* name, const char* value, unsigned char replace) {
  if (replace) {
    for (TwNode<NameValuePair>* n = mHead; n; n = n->mNext) {
      if (SameName(n->mItem, name)) {
        // The pair is fetched before Unlink and the loop is left right after the delete, so n is
        // not read again once its node is out.
        NameValuePair* old = n->mItem;
        Unlink(n);
        delete old;
        break;
      }
    }
  }
  PutTail(new NameValuePair(name, value));
}

const char* AttributeList::GetAttributeValue(const char* name) {
  for (TwNode<NameValuePair>* n = mHead; n; n = n->mNext)
    if (SameName(n->mItem, name)) return n->mItem->GetValue();
  // Null has two meanings here: no pair of that name, or a first pair stored without a value.
  return nullptr;
}
