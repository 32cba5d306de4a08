// The song's locate points: one list sorted by position, then by ID, at
// most 108 points with the reserved marks. The rendering thread reads the
// list under the display's song semaphore, so the operations that change it
// hold that semaphore; it is recursive, so they nest.
#include <cstdlib>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "iface/Grafix.h"
#include "model/Song.h"

namespace {

// Keeps the locate points as an array of owned pointers whose first numPoints entries are in use.
// Adding or removing a point sorts the array again, and NearestIndex relies on that order to
// bisect by position. Lookups by ID scan the array instead, because IDs need not follow position.
// User points have IDs from 1 up and can be renumbered in list order, while the nine reserved
// marks have IDs -1 to -9 and keep them.
RTXSemaphore* SongSemaphore() { return theGrafix != nullptr ? theGrafix->SongSem() : nullptr; }

struct Reserved {
  char const* name;
  int width;
};
Reserved const M_reserved[9] = {
    {"IN", 2},   {"OUT", 3},  {"SYNC", 4},   {"ORIG TIME", 9}, {"STARTMARK", 9},
    {"LFOA", 4}, {"FFOA", 4}, {"REC-IN", 6}, {"REC-OUT", 7},
};

}  // namespace

// The song owns a stored point from here on, and RemovePoint deletes it; a refused point stays
// with the caller. With automatic renumbering on, the point may come out with another ID.
void Song::AddPoint(LocatePoint* point) {
  if (point == nullptr || numPoints >= kMaxPoints) {
    Printf("NULL POINT!");
    return;
  }
  RTXSemaphoreBlock lock(SongSemaphore(), 0);
  points[numPoints++] = point;
  SortPoints();
  if (MORVU_autoRenumberLocatesFlag) AutoRenumberAll();
}

void Song::SortPoints() {
  RTXSemaphoreBlock lock(SongSemaphore(), 0);
  if (numPoints > 0)
    std::qsort(points, static_cast<size_t>(numPoints), sizeof points[0], ComparePoint);
}

// The array holds pointers, so qsort passes pointers to pointers. Comparing instead of subtracting
// avoids cutting a 64-bit difference down to int, and the ID settles ties because qsort is not
// stable.
int Song::ComparePoint(void const* a, void const* b) {
  LocatePoint const* p = *static_cast<LocatePoint* const*>(a);
  LocatePoint const* q = *static_cast<LocatePoint* const*>(b);
  long long const x = p->SongOffset().Sample();
  long long const y = q->SongOffset().Sample();
  if (x != y) return x < y ? -1 : 1;
  if (p->ID() != q->ID()) return p->ID() < q->ID() ? -1 : 1;
  return 0;
}

LocatePoint* Song::Point(int id) const {
  int const index = PointIndex(id);
  return index >= 0 ? points[index] : nullptr;
}

int Song::PointIndex(int id) const {
  for (int i = 0; i < numPoints; i++)
    if (points[i] != nullptr && points[i]->ID() == id) return i;
  return -1;
}

LocatePoint* Song::Index2Point(int index) const {
  return index >= 0 && index < kMaxPoints ? points[index] : nullptr;
}

int Song::NumUserPoints() const {
  int n = 0;
  for (int id = 1; id <= kMaxPoints; id++)
    if (Point(id) != nullptr) n++;
  return n;
}

int Song::NextFreePoint() const {
  for (int id = 1; id <= kMaxPoints; id++)
    if (Point(id) == nullptr) return id;
  return 0;
}

// Gives -1 for an empty list or a position before the first point. With points at 100, 200 and
// 300, position 250 moves low to 2, then high to 1, and the result is index 1, the point at 200.
int Song::NearestIndex(SampleNumber position) const {
  long long const at = position.Sample();
  if (numPoints <= 0 || at < points[0]->SongOffset().Sample()) return -1;
  int high = numPoints - 1;
  if (at > points[high]->SongOffset().Sample()) return high;
  int low = 0;
  while (low <= high) {
    int const middle = (low + high) / 2;
    long long const m = points[middle]->SongOffset().Sample();
    if (m == at) return middle;
    if (at < m)
      high = middle - 1;
    else
      low = middle + 1;
  }
  // No exact match: high stands on the last point before the position.
  return high;
}

LocatePoint* Song::NearestPoint(SampleNumber position) const {
  int const index = NearestIndex(position);
  return index >= 0 ? points[index] : nullptr;
}

void Song::RenumberAll() {
  RTXSemaphoreBlock lock(SongSemaphore(), 0);
  SortPoints();
  AutoRenumberAll();
}

// Numbers follow list order, so the callers sort first; they also hold the semaphore.
void Song::AutoRenumberAll() {
  int next = 1;
  for (int i = 0; i < numPoints; i++)
    if (points[i] != nullptr && points[i]->ID() > 0) points[i]->ID(next++);
}

// With automatic renumbering on, the remaining IDs can shift: when 1 goes from 1, 2, 3 in position
// order, the former 2 answers to 1.
void Song::RemovePoint(int id) {
  RTXSemaphoreBlock lock(SongSemaphore(), 0);
  int const index = PointIndex(id);
  if (index >= 0) {
    delete points[index];
    for (int i = index; i < numPoints - 1; i++) points[i] = points[i + 1];
    points[numPoints - 1] = nullptr;
    numPoints--;
  }
  SortPoints();
  if (MORVU_autoRenumberLocatesFlag) AutoRenumberAll();
}

void Song::RemoveAllPoints() {
  RTXSemaphoreBlock lock(SongSemaphore(), 0);
  DeletePoints();
}

int Song::IsReservedName(int id) { return id >= -9 && id <= -1 ? 1 : 0; }

char const* Song::ReservedName(int id) {
  // ID -1 maps to entry 0, IN, and ID -9 to entry 8, REC-OUT.
  return IsReservedName(id) ? M_reserved[-id - 1].name : "";
}

int Song::ReservedNameWidth(int id) { return IsReservedName(id) ? M_reserved[-id - 1].width : 2; }
