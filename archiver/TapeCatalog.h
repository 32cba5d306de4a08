// The catalogue of the data sets on the medium in the archive drive, in
// medium order: each set with its number (from a tape the number of its
// data-set file, from a disk its place among the data-set folders) and the
// name of its folder. It owns its data sets.
#pragma once

#include <memory>
#include <string>
#include <vector>

class DataSet;
class Project;

class TapeCatalog {
 public:
  static constexpr int kMaxSets = 999;

  TapeCatalog();
  ~TapeCatalog();
  TapeCatalog(TapeCatalog const&) = delete;
  TapeCatalog& operator=(TapeCatalog const&) = delete;

  // Deletes every data set.
  void Reset();
  // Takes the set over; a null name gives "DSET%02d" with the number. The
  // new index, or -1 when the catalogue is full (the set is deleted).
  int AddSet(::DataSet* set, int number, char const* name);

  int SetCount() const { return static_cast<int>(sets.size()); }
  // Null, -1 and "" outside 0 to SetCount() - 1.
  ::DataSet* DataSet(int i) const;
  int SetNumber(int i) const;
  char const* SetDirName(int i) const;

  int SelectedCount() const;
  unsigned long SelectedBlockCount() const;
  // The selected sets' counts of the old groups that the track
  // configuration maps to the group; 0 as soon as a selected set is of the
  // old format or has no linear map.
  unsigned long SelectedGroupCount(int group) const;
  bool IsOldFormatSelected() const;
  int SelectedProjectCount() const;
  // The n-th project (from 1) across the selected sets; null when none.
  Project* SelectedProject(int n) const;

 private:
  struct Entry {
    std::unique_ptr<::DataSet> set;
    int number = 0;
    std::string name;
  };
  std::vector<Entry> sets;
};
