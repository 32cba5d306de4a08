// A file name template as a test compares it: its field separator, then
// type, length and text of every component, the extension first.
#pragma once

#include <string>
#include <vector>

#include "CDList.h"
#include "file/filelib/records/CComponentData.h"
#include "file/filelib/records/FileNameTemplate.h"

namespace testsupport {

inline std::vector<std::string> Describe(FileNameTemplate const& t) {
  auto one = [](CComponentData const* c) {
    return std::to_string(c->ComponentType()) + "/" + std::to_string(c->ComponentLength()) + "/" +
           (c->ComponentText() != nullptr ? c->ComponentText() : "<null>");
  };
  std::vector<std::string> v{std::string("sep:") + t.FieldSeparator(), one(t.Extension())};
  CDListIterator<CComponentData> it(t.ComponentList());
  for (CComponentData* c = it.node(); c != nullptr; c = ++it) v.push_back(one(c));
  return v;
}

}  // namespace testsupport
