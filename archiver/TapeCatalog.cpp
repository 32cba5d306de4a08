// The catalogue of the data sets on the medium in the archive drive, in medium order.
#include "archiver/TapeCatalog.h"

#include <cstdio>

#include "RTXDebug.h"
#include "model/DataSet.h"

TapeCatalog::TapeCatalog() { sets.reserve(16); }

TapeCatalog::~TapeCatalog() { Reset(); }

void TapeCatalog::Reset() { sets.clear(); }

int TapeCatalog::AddSet(::DataSet* set, int number, char const* name) {
  // Ownership is taken before the capacity check, so the early return frees the set too and the
  // caller's pointer is dead after -1.
  std::unique_ptr<::DataSet> owned(set);
  if (SetCount() >= kMaxSets) {
    Printf("Catalog IS FULL!");
    return -1;
  }
  Entry entry;
  entry.set = std::move(owned);
  entry.number = number;
  if (name != nullptr) {
    // Only null selects the generated name; an empty string is stored as it is.
    entry.name = std::string(name).substr(0, 255);
  } else {
    char text[16];
    // Two digits are a minimum: 7 gives DSET07, 123 gives DSET123. The longest int still fits the
    // 16 bytes with its terminator.
    std::snprintf(text, sizeof text, "DSET%02d", number);
    entry.name = text;
  }
  sets.push_back(std::move(entry));
  return SetCount() - 1;
}

::DataSet* TapeCatalog::DataSet(int i) const {
  return i >= 0 && i < SetCount() ? sets[static_cast<size_t>(i)].set.get() : nullptr;
}

int TapeCatalog::SetNumber(int i) const {
  return i >= 0 && i < SetCount() ? sets[static_cast<size_t>(i)].number : -1;
}

char const* TapeCatalog::SetDirName(int i) const {
  // The text belongs to the entry, so keep the pointer no longer than the next AddSet, which may
  // move the entries, or Reset.
  return i >= 0 && i < SetCount() ? sets[static_cast<size_t>(i)].name.c_str() : "";
}

int TapeCatalog::SelectedCount() const {
  int n = 0;
  for (auto const& e : sets) n += e.set->SelectedFlag() != 0 ? 1 : 0;
  return n;
}

unsigned long TapeCatalog::SelectedBlockCount() const {
  unsigned long n = 0;
  for (auto const& e : sets)
    if (e.set->SelectedFlag() != 0) n += e.set->BlockCount();
  return n;
}

unsigned long TapeCatalog::SelectedGroupCount(int group) const {
  unsigned long n = 0;
  for (auto const& e : sets) {
    if (e.set->SelectedFlag() == 0) continue;
    // This drops what earlier sets added, so 0 can also mean that the groups cannot be mapped.
    if (e.set->IsOldFormat() || e.set->Config()->LinearMapFlag() == 0) return 0;
    // Several old groups may map to the same new one; their counts add up.
    for (int j = 0; j < ::DataSet::kGroups; j++)
      if (e.set->Config()->NewGroup(j) == group) n += e.set->GroupCount(j);
  }
  return n;
}

bool TapeCatalog::IsOldFormatSelected() const {
  for (auto const& e : sets)
    if (e.set->SelectedFlag() != 0 && e.set->IsOldFormat()) return true;
  return false;
}

int TapeCatalog::SelectedProjectCount() const {
  int n = 0;
  for (auto const& e : sets)
    if (e.set->SelectedFlag() != 0) n += e.set->Projects()->DefinedProjects();
  return n;
}

Project* TapeCatalog::SelectedProject(int n) const {
  for (auto const& e : sets) {
    if (e.set->SelectedFlag() == 0) continue;
    int const defined = e.set->Projects()->DefinedProjects();
    if (n <= defined) return n >= 1 ? e.set->Projects()->GetProject(n) : nullptr;
    // Makes n relative to the next selected set: with 2 and 3 defined projects, n = 4 reaches the
    // second set as 2.
    n -= defined;
  }
  return nullptr;
}
