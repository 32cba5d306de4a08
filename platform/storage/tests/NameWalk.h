// The names a roster or a folder walk gives, for the storage tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/storage/StorageDefs.h"

// next(&item) gives each item in turn until it fails; the names in order.
template <class Item, class Next>
std::vector<std::string> NamesOfWalk(Next next) {
  std::vector<std::string> names;
  Item item;
  while (next(&item) == B_OK) {
    char name[B_FILE_NAME_LENGTH];
    EXPECT_EQ(item.GetName(name), B_OK);
    names.push_back(name);
  }
  return names;
}
