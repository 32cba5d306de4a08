/*
 * Exercises a growable byte array: size and capacity bookkeeping, element access, insertion,
 * removal and reversal. Fill loads an array and Bytes reads it back as integers, so a failed
 * comparison prints numbers. ArrayProbe exposes the capacity and growth step where a test must
 * tell a new allocation from a mere change of size. The last test makes a run of bad calls with
 * stdout captured, then checks that the contents survived and counts the reports.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "CByteArray.h"
#include "RTXDebug.h"
#include "Utilities/tests/LogToStdout.h"

namespace {

struct ArrayProbe : CByteArray {
  int MaxSize() const { return m_nMaxSize; }
  int GrowBy() const { return m_nGrowBy; }
};

std::vector<int> Bytes(CByteArray& a) {
  std::vector<int> v;
  for (int i = 0; i < a.GetSize(); ++i) v.push_back(a.GetAt(i));
  return v;
}

void Fill(CByteArray& a, std::vector<int> const& v) {
  // The -1 leaves the growth step as it was; a value of 0 or more would replace it.
  a.SetSize(0, -1);
  for (int b : v) a.SetAtGrow(a.GetSize(), static_cast<unsigned char>(b));
}

TEST(CByteArray, StartsEmpty) {
  ArrayProbe a;
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.DataBuf(), nullptr);
  EXPECT_EQ(a.MaxSize(), 0);
  EXPECT_EQ(a.GrowBy(), 0);
}

TEST(CByteArray, GetAtOutsideTheArrayIsZero) {
  CByteArray a;
  EXPECT_EQ(a.GetAt(0), 0);
  Fill(a, {9, 8, 7});
  EXPECT_EQ(a.GetAt(-1), 0);
  EXPECT_EQ(a.GetAt(3), 0);
  EXPECT_EQ(a.GetAt(INT_MIN), 0);
  EXPECT_EQ(a.GetAt(2), 7);
}

TEST(CByteArray, SetSizeZeroFillsAndKeepsTheAllocationWhenShrinking) {
  ArrayProbe a;
  a.SetSize(5, -1);
  EXPECT_EQ(Bytes(a), std::vector<int>(5, 0));
  unsigned char* data = a.DataBuf();
  for (int i = 0; i < 5; ++i) a[i] = static_cast<unsigned char>(i + 1);

  // Shrinking to a nonzero size keeps capacity 5 and the same address. Growing back must therefore
  // clear indexes 3 and 4 itself, which held 4 and 5.
  a.SetSize(3, -1);
  EXPECT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a.MaxSize(), 5);
  EXPECT_EQ(a.DataBuf(), data);

  a.SetSize(5, -1);  // the bytes dropped before come back as zeroes
  EXPECT_EQ(Bytes(a), (std::vector<int>{1, 2, 3, 0, 0}));
  EXPECT_EQ(a.DataBuf(), data);

  a.SetSize(8, -1);
  EXPECT_EQ(Bytes(a), (std::vector<int>{1, 2, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(a.MaxSize(), 8);  // grow by 0: exactly the new size

  a.SetSize(0, -1);
  EXPECT_EQ(a.DataBuf(), nullptr);
  EXPECT_EQ(a.MaxSize(), 0);
}

TEST(CByteArray, GrowByReservesExtraRoom) {
  ArrayProbe a;
  a.SetSize(4, 10);
  EXPECT_EQ(a.GrowBy(), 10);
  EXPECT_EQ(a.MaxSize(), 4);  // the first allocation is exact
  // Five bytes do not fit in four, so capacity becomes 4 + 10 = 14. The resize to 14 then fits
  // exactly and must not move the buffer.
  a.SetSize(5, -1);
  EXPECT_EQ(a.MaxSize(), 14);
  unsigned char* data = a.DataBuf();
  a.SetSize(14, -1);
  EXPECT_EQ(a.DataBuf(), data);
  a.SetSize(40, -1);  // more than max + grow by: at least the new size
  EXPECT_EQ(a.MaxSize(), 40);
  EXPECT_EQ(Bytes(a), std::vector<int>(40, 0));
}

TEST(CByteArray, SetAtGrow) {
  CByteArray a;
  a.SetAtGrow(9, 7);
  std::vector<int> expect(10, 0);
  expect[9] = 7;
  EXPECT_EQ(Bytes(a), expect);
  a.SetAtGrow(2, 5);
  expect[2] = 5;
  EXPECT_EQ(Bytes(a), expect);
}

TEST(CByteArray, InsertAndRemove) {
  // An index past the end widens the array and zeroes the gap: two 9s at index 4 of {1, 2} give
  // six bytes, with zeroes at 2 and 3.
  struct Case {
    char const* what;
    std::vector<int> start;
    int index, value, count;
    std::vector<int> result;
  } const cases[] = {
      {"inside", {1, 2, 3}, 1, 9, 2, {1, 9, 9, 2, 3}},
      {"at the front", {1, 2, 3}, 0, 9, 1, {9, 1, 2, 3}},
      {"at the end", {1, 2, 3}, 3, 9, 2, {1, 2, 3, 9, 9}},
      {"past the end", {1, 2}, 4, 9, 2, {1, 2, 0, 0, 9, 9}},
      {"into empty", {}, 0, 4, 3, {4, 4, 4}},
  };
  for (Case const& c : cases) {
    CByteArray a;
    Fill(a, c.start);
    a.InsertAt(c.index, static_cast<unsigned char>(c.value), c.count);
    EXPECT_EQ(Bytes(a), c.result) << c.what;
  }

  CByteArray a;
  Fill(a, {1, 2, 3, 4, 5, 6});
  a.RemoveAt(1, 2);
  EXPECT_EQ(Bytes(a), (std::vector<int>{1, 4, 5, 6}));
  a.RemoveAt(3, 1);
  EXPECT_EQ(Bytes(a), (std::vector<int>{1, 4, 5}));
  a.RemoveAt(0, 0);
  a.RemoveAt(0, 3);
  EXPECT_EQ(a.GetSize(), 0);
}

TEST(CByteArray, InsertAnotherArray) {
  CByteArray a, b, empty;
  Fill(a, {1, 2, 3});
  Fill(b, {7, 8});
  a.InsertAt(1, &b);
  EXPECT_EQ(Bytes(a), (std::vector<int>{1, 7, 8, 2, 3}));
  // The size is 5 here, so index 7 leaves two zero bytes before 7 and 8, nine bytes in total.
  a.InsertAt(7, &b);
  EXPECT_EQ(Bytes(a), (std::vector<int>{1, 7, 8, 2, 3, 0, 0, 7, 8}));
  a.InsertAt(0, &empty);
  EXPECT_EQ(a.GetSize(), 9);

  CByteArray self;  // its bytes move as it grows: they are taken first
  Fill(self, {1, 2, 3});
  self.InsertAt(1, &self);
  EXPECT_EQ(Bytes(self), (std::vector<int>{1, 1, 2, 3, 2, 3}));
}

TEST(CByteArray, FreeExtraAndMakeReverse) {
  ArrayProbe a;
  a.SetSize(10, -1);
  a.SetSize(4, -1);
  for (int i = 0; i < 4; ++i) a[i] = static_cast<unsigned char>(i + 1);
  a.FreeExtra();
  EXPECT_EQ(a.MaxSize(), 4);
  EXPECT_EQ(Bytes(a), (std::vector<int>{1, 2, 3, 4}));

  a.MakeReverse(0, a.GetSize() - 1);
  EXPECT_EQ(Bytes(a), (std::vector<int>{4, 3, 2, 1}));
  // The second argument is the distance to the last byte, not its index: (1, 1) swaps indexes 1
  // and 2, and (3, 0) covers one byte and changes nothing.
  a.MakeReverse(1, 1);
  EXPECT_EQ(Bytes(a), (std::vector<int>{4, 2, 3, 1}));
  a.MakeReverse(3, 0);
  EXPECT_EQ(Bytes(a), (std::vector<int>{4, 2, 3, 1}));

  a.SetSize(0, -1);
  a.FreeExtra();
  EXPECT_EQ(a.DataBuf(), nullptr);
}

// Every out-of-range access is reported and refused; nothing outside the
// allocation is touched and the contents stay as they were.
TEST(CByteArray, OutOfRangeRequestsAreReportedAndRefused) {
  CByteArray a;
  Fill(a, {1, 2, 3});
  CByteArray* none = nullptr;

  LogToStdout const log;
  testing::internal::CaptureStdout();
  // A refused access still has to yield a reference, so this write must land outside the array's
  // own bytes.
  a.ElementAt(3) = 99;
  a[-1] = 99;
  a.SetSize(-1, -1);
  a.SetAtGrow(-1, 5);
  a.InsertAt(-1, 5, 1);
  a.InsertAt(0, 5, 0);
  a.InsertAt(0, none);
  a.InsertAt(INT_MAX, 5, 2);  // would pass the largest size
  a.RemoveAt(2, 2);
  a.RemoveAt(-1, 1);
  a.RemoveAt(0, -1);
  a.MakeReverse(1, 2);
  a.MakeReverse(-1, 1);
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(Bytes(a), (std::vector<int>{1, 2, 3}));
  size_t n = 0;
  for (size_t p = out.find("Assertion Failed: file CByteArray.cpp, line "); p != std::string::npos;
       p = out.find("Assertion Failed: file CByteArray.cpp", p + 1))
    ++n;
  // One report for each of the thirteen calls above; a call that is accepted silently or reported
  // twice changes the total.
  EXPECT_EQ(n, 13u);
}

}  // namespace
