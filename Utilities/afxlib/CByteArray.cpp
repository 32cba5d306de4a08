// Growable array of bytes (waveform clipboard data).
#include "CByteArray.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "AfxCheck.h"

CByteArray::CByteArray()
    : m_pData(nullptr), m_nSize(0), m_nMaxSize(0), m_nGrowBy(0), m_refused(0) {}

CByteArray::~CByteArray() { delete[] m_pData; }

void CByteArray::SetSize(int newSize, int growBy) {
  if (growBy != -1) m_nGrowBy = growBy;
  Resize(newSize);
}

bool CByteArray::Resize(int newSize) {
  if (!AFX_CHECK(newSize >= 0)) return false;

  if (newSize == 0) {
    delete[] m_pData;
    m_pData = nullptr;
    m_nSize = m_nMaxSize = 0;
    return true;
  }

  if (m_pData == nullptr) {
    unsigned char* data = new (std::nothrow) unsigned char[newSize]();
    if (!AFX_CHECK(data != nullptr)) return false;
    m_pData = data;
    m_nMaxSize = newSize;
  } else if (newSize <= m_nMaxSize) {
    // Bytes left behind by an earlier shrink come back as zeroes.
    if (newSize > m_nSize) std::memset(m_pData + m_nSize, 0, newSize - m_nSize);
  } else {
    long long want = static_cast<long long>(m_nMaxSize) + m_nGrowBy;
    int newMax = static_cast<int>(std::clamp<long long>(want, newSize, INT_MAX));
    unsigned char* data = new (std::nothrow) unsigned char[newMax];
    if (!AFX_CHECK(data != nullptr)) return false;
    std::memcpy(data, m_pData, m_nSize);
    std::memset(data + m_nSize, 0, newSize - m_nSize);
    delete[] m_pData;
    m_pData = data;
    m_nMaxSize = newMax;
  }
  m_nSize = newSize;
  return true;
}

void CByteArray::FreeExtra() {
  if (m_nSize == m_nMaxSize) return;
  if (m_nSize == 0) {
    delete[] m_pData;
    m_pData = nullptr;
    m_nMaxSize = 0;
    return;
  }
  unsigned char* data = new (std::nothrow) unsigned char[m_nSize];
  if (!AFX_CHECK(data != nullptr)) return;  // keeps the larger allocation
  std::memcpy(data, m_pData, m_nSize);
  delete[] m_pData;
  m_pData = data;
  m_nMaxSize = m_nSize;
}

unsigned char CByteArray::GetAt(int index) const {
  if (index < 0 || index >= m_nSize) return 0;
  return m_pData[index];
}

unsigned char& CByteArray::ElementAt(int index) {
  if (!AFX_CHECK(index >= 0 && index < m_nSize)) {
    m_refused = 0;
    return m_refused;
  }
  return m_pData[index];
}

void CByteArray::SetAtGrow(int index, unsigned char value) {
  if (!AFX_CHECK(index >= 0 && index < INT_MAX)) return;
  if (index >= m_nSize && !Resize(index + 1)) return;
  m_pData[index] = value;
}

void CByteArray::InsertAt(int index, unsigned char value, int count) {
  if (!AFX_CHECK(index >= 0 && count > 0)) return;
  if (index >= m_nSize) {
    if (!AFX_CHECK(static_cast<long long>(index) + count <= INT_MAX)) return;
    if (!Resize(index + count)) return;
  } else {
    if (!AFX_CHECK(static_cast<long long>(m_nSize) + count <= INT_MAX)) return;
    int const oldSize = m_nSize;
    if (!Resize(oldSize + count)) return;
    std::memmove(m_pData + index + count, m_pData + index, oldSize - index);
  }
  std::memset(m_pData + index, value, count);
}

void CByteArray::InsertAt(int startIndex, CByteArray* newArray) {
  if (!AFX_CHECK(newArray != nullptr && startIndex >= 0)) return;
  int const n = newArray->m_nSize;
  if (n == 0) return;
  // Inserting an array into itself: take the bytes before they move.
  std::vector<unsigned char> own;
  if (newArray == this) own.assign(m_pData, m_pData + n);
  int const oldSize = m_nSize;
  InsertAt(startIndex, newArray->m_pData[0], n);
  if (m_nSize == oldSize) return;  // the insertion was refused
  unsigned char const* src = newArray == this ? own.data() : newArray->m_pData;
  std::memcpy(m_pData + startIndex, src, n);
}

void CByteArray::RemoveAt(int index, int count) {
  if (!AFX_CHECK(index >= 0 && count >= 0 && static_cast<long long>(index) + count <= m_nSize))
    return;
  int const after = m_nSize - (index + count);
  if (after > 0) std::memmove(m_pData + index, m_pData + index + count, after);
  m_nSize -= count;
}

void CByteArray::MakeReverse(int first, int distance) {
  if (!AFX_CHECK(first >= 0 && distance >= 0 && static_cast<long long>(first) + distance < m_nSize))
    return;
  std::reverse(m_pData + first, m_pData + first + distance + 1);
}
