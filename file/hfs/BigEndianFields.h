// A disk structure's fields walked in the order the disk holds them,
// big-endian and packed: one list of the fields serves reading (Reader) and
// writing (Writer), so the two cannot disagree.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace bigendian {

struct Reader {
  unsigned char const* p;
  template <class T>
  requires std::is_integral_v<T>
  void operator()(T& v) {
    std::make_unsigned_t<T> u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      u = static_cast<std::make_unsigned_t<T>>((u << 8) | p[i]);
    v = static_cast<T>(u);
    p += sizeof(T);
  }
  template <std::size_t N>
  void operator()(unsigned char (&v)[N]) {
    std::memcpy(v, p, N);
    p += N;
  }
  template <class T, std::size_t N>
  void operator()(T (&v)[N]) {
    for (T& x : v) (*this)(x);
  }
};

struct Writer {
  unsigned char* p;
  template <class T>
  requires std::is_integral_v<T>
  void operator()(T v) {
    auto u = static_cast<std::make_unsigned_t<T>>(v);
    for (std::size_t i = sizeof(T); i-- > 0;) {
      p[i] = static_cast<unsigned char>(u);
      u = static_cast<std::make_unsigned_t<T>>(u >> 8);
    }
    p += sizeof(T);
  }
  template <std::size_t N>
  void operator()(unsigned char const (&v)[N]) {
    std::memcpy(p, v, N);
    p += N;
  }
  template <class T, std::size_t N>
  void operator()(T const (&v)[N]) {
    for (T x : v) (*this)(x);
  }
};

// Each field in turn, through a Reader or a Writer.
template <class Io, class... Field>
void Walk(Io& io, Field&... fields) {
  (io(fields), ...);
}

}  // namespace bigendian
