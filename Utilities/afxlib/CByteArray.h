// Growable array of bytes (waveform clipboard data). Owns its bytes.
#pragma once

class CByteArray {
 public:
  CByteArray();
  ~CByteArray();
  CByteArray(CByteArray const&) = delete;
  CByteArray& operator=(CByteArray const&) = delete;

  int GetSize() const { return m_nSize; }
  unsigned char* DataBuf() { return m_pData; }

  // New size (not negative); growBy -1 keeps the current grow-by value.
  void SetSize(int newSize, int growBy = -1);
  void FreeExtra();

  // 0 outside 0 .. size - 1.
  unsigned char GetAt(int index) const;
  unsigned char& ElementAt(int index);
  unsigned char& operator[](int index) { return ElementAt(index); }
  void SetAtGrow(int index, unsigned char value);

  void InsertAt(int index, unsigned char value, int count = 1);
  void InsertAt(int startIndex, CByteArray* newArray);
  void RemoveAt(int index, int count = 1);

  // Reverses the bytes first .. first + distance, both included.
  void MakeReverse(int first, int distance);

 protected:
  // Resizes; false (nothing changed) when the size was refused or memory ran out.
  bool Resize(int newSize);

  unsigned char* m_pData;
  int m_nSize;
  int m_nMaxSize;
  int m_nGrowBy;
  unsigned char m_refused;  // what a refused reference points at
};
