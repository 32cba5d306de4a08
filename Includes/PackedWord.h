// A 32-bit identifier made of bit fields, stored and compared as the whole
// word. Self is the identifier built on it, so assignment returns that type.
#pragma once

#include <cstdint>

template <class Self>
class PackedWord {
 public:
  constexpr PackedWord() : m_id(0) {}
  constexpr PackedWord(unsigned long id) : m_id(static_cast<uint32_t>(id)) {}
  constexpr Self& operator=(unsigned long id) {
    m_id = static_cast<uint32_t>(id);
    return static_cast<Self&>(*this);
  }
  constexpr operator unsigned long() const { return m_id; }

  constexpr unsigned long ID() const { return m_id; }
  constexpr void ID(unsigned long id) { m_id = static_cast<uint32_t>(id); }

 protected:
  constexpr unsigned long Get(int shift, uint32_t mask) const { return (m_id >> shift) & mask; }
  // Keeps the other fields; only the argument's low bits that fit are stored.
  constexpr void Set(int shift, uint32_t mask, unsigned long value) {
    m_id = (m_id & ~(mask << shift)) | ((static_cast<uint32_t>(value) & mask) << shift);
  }

 private:
  uint32_t m_id;
};
