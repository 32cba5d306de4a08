// Copy-on-write strings and the string-table registry.

#include "ZString.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "RTXException.h"
#include "RTXMutex.h"

namespace {

// The shared empty representative: never counted, never freed, never written.
struct EmptyRep {
  ZString::ZStringData header;
  char text[1];
};
constinit EmptyRep M_emptyRep = {{-1, 0, 0}, {0}};
static_assert(offsetof(EmptyRep, text) == sizeof(ZString::ZStringData));

// Largest text a buffer can hold: the header's counts are 32-bit.
constexpr long kMaxBytes = INT32_MAX - 1;

std::atomic_ref<int32_t> Refs(ZString::ZStringData* d) {
  return std::atomic_ref<int32_t>(d->nRefs);
}
int32_t RefCount(ZString::ZStringData* d) { return Refs(d).load(std::memory_order_acquire); }

// Bytes of the character that starts with b. Stray continuation bytes count
// as one byte, so a walk never stalls on bad UTF-8.
inline long SeqLen(unsigned char b) {
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

// The next character's position; a sequence cut short by the end of the text
// stops at the end, never beyond.
inline long NextChar(char const* s, long pos, long len) {
  long const next = pos + SeqLen(static_cast<unsigned char>(s[pos]));
  return next < len ? next : len;
}

// Byte offset after `count` characters (the end when the text is shorter).
long CharOffset(char const* s, long len, long count) {
  long pos = 0;
  while (count-- > 0 && pos < len) pos = NextChar(s, pos, len);
  return pos;
}

// An upper bound of the formatted length, from the format and its arguments.
// Only a hint: the caller grows the buffer when the output turns out longer.
// The arguments are fetched with the types printf will fetch, so that a
// string argument is always the pointer it claims to be.
long EstimateFormat(char const* f, va_list args) {
  long total = 0;
  long const flen = static_cast<long>(std::strlen(f));
  long i = 0;
  while (i < flen) {
    if (f[i] != '%') {
      long const next = NextChar(f, i, flen);
      total += next - i;
      i = next;
      continue;
    }
    ++i;
    if (i >= flen) break;
    if (f[i] == '%') {
      ++total;
      ++i;
      continue;
    }
    long item = 0;
    for (; i < flen && std::strchr("-+0 #", f[i]); ++i)
      if (f[i] == '#') item += 2;
    long width = 0;
    if (i < flen && f[i] == '*') {
      int const w = va_arg(args, int);
      width = w < 0 ? -static_cast<long>(w) : w;
      ++i;
    } else {
      while (i < flen && f[i] >= '0' && f[i] <= '9' && width < 100000000)
        width = width * 10 + (f[i++] - '0');
      while (i < flen && f[i] >= '0' && f[i] <= '9') ++i;
    }
    long precision = -1;
    if (i < flen && f[i] == '.') {
      ++i;
      precision = 0;
      if (i < flen && f[i] == '*') {
        int const p = va_arg(args, int);
        precision = p < 0 ? -1 : p;  // a negative precision means none
        ++i;
      } else {
        while (i < flen && f[i] >= '0' && f[i] <= '9' && precision < 100000000)
          precision = precision * 10 + (f[i++] - '0');
        while (i < flen && f[i] >= '0' && f[i] <= '9') ++i;
      }
    }
    // One size prefix; the doubled and C99 forms are taken as one prefix too.
    char size = 0;
    if (i < flen && std::strchr("hlLqjztFN", f[i])) {
      size = f[i++];
      if ((size == 'h' || size == 'l') && i < flen && f[i] == size) {
        size = size == 'h' ? 'H' : 'q';
        ++i;
      }
    }
    if (i >= flen) break;
    char const conv = f[i++];
    long const wp = width + (precision > 0 ? precision : 0);
    switch (conv) {
      case 'c':
      case 's': {
        long n = 4;
        if (conv == 'c') {
          (void)va_arg(args, int);
        } else if (size == 'l') {
          (void)va_arg(args, wchar_t const*);  // wide text: the growth step sizes it
          n = 1;
        } else {
          char const* text = va_arg(args, char const*);
          if (!text)
            n = 6;  // "(null)"
          else
            n = static_cast<long>(precision >= 0 ? strnlen(text, static_cast<size_t>(precision))
                                                 : std::strlen(text));
          if (n < 1) n = 1;
        }
        if (precision >= 0 && n > precision) n = precision;
        if (n < width) n = width;
        item += n;
        break;
      }
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        switch (size) {
          case 'l': (void)va_arg(args, long); break;
          case 'q':
          case 'L': (void)va_arg(args, long long); break;
          case 'j': (void)va_arg(args, intmax_t); break;
          case 'z': (void)va_arg(args, size_t); break;
          case 't': (void)va_arg(args, ptrdiff_t); break;
          default: (void)va_arg(args, int); break;
        }
        item += wp > 32 ? wp : 32;
        break;
      case 'p':
        (void)va_arg(args, void*);
        item += wp > 32 ? wp : 32;
        break;
      case 'e':
      case 'f':
      case 'g':
      case 'E':
      case 'G':
      case 'F':
      case 'a':
      case 'A':
        if (size == 'L')
          (void)va_arg(args, long double);
        else
          (void)va_arg(args, double);
        item += wp > 128 ? wp : 128;
        break;
      case 'n': (void)va_arg(args, void*); break;
      default: break;
    }
    total += item;
    if (total > kMaxBytes) return kMaxBytes;
  }
  return total;
}

// The registry of string tables. Function-local so that a table can be
// registered from any static initialiser.
RTXMutex& ListLocker() {
  static RTXMutex m(false);  // recursive
  return m;
}
CDList<ResourceStruct>& ResourceList() {
  static CDList<ResourceStruct> list;
  return list;
}
uint32_t M_idCounter = 0;

}  // namespace

ZString::ZStringData* const pEmptyStringData = &M_emptyRep.header;
char const* const pEmptyString = M_emptyRep.text;

// ---- buffers -----------------------------------------------------------------

bool ZString::IsRep() const { return m_pchData == pEmptyString; }

void ZString::Init() { m_pchData = const_cast<char*>(pEmptyString); }

void ZString::AllocBuffer(long bytes) {
  if (bytes <= 0) {
    Init();
    return;
  }
  if (bytes > kMaxBytes) throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
  auto* d =
      static_cast<ZStringData*>(std::malloc(sizeof(ZStringData) + static_cast<size_t>(bytes) + 1));
  if (!d) throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
  d->nRefs = 1;
  d->nDataLength = static_cast<int32_t>(bytes);
  d->nAllocLength = static_cast<int32_t>(bytes + 1);
  d->data()[0] = 0;
  d->data()[bytes] = 0;
  m_pchData = d->data();
}

void ZString::Release(ZStringData* d) {
  if (d == &M_emptyRep.header || RefCount(d) < 0) return;
  if (Refs(d).fetch_sub(1, std::memory_order_acq_rel) == 1) std::free(d);
}

void ZString::Release() {
  Release(GetData());
  Init();
}

void ZString::CountLength() {
  ZStringData* d = GetData();
  if (RefCount(d) < 0) return;
  int32_t n = 0;
  for (unsigned char const* p = reinterpret_cast<unsigned char const*>(m_pchData); *p; ++p)
    if (*p < 0x80 || *p > 0xBF) ++n;
  d->nDataLength = n;
}

void ZString::AllocCopy(ZString& dest, long count, long index, long extra) const {
  long const total = count + extra;
  if (total <= 0) {
    dest.Init();
    return;
  }
  dest.AllocBuffer(total);
  std::memcpy(dest.m_pchData, m_pchData + index, static_cast<size_t>(count));
  dest.m_pchData[count] = 0;
  dest.CountLength();
}

void ZString::ConcatCopy(char const* a, long aBytes, char const* b, long bBytes) {
  long const total = aBytes + bBytes;
  if (total <= 0) return;
  AllocBuffer(total);
  if (aBytes > 0) std::memcpy(m_pchData, a, static_cast<size_t>(aBytes));
  if (bBytes > 0) std::memcpy(m_pchData + aBytes, b, static_cast<size_t>(bBytes));
  m_pchData[total] = 0;
  CountLength();
}

void ZString::AssignCopy(char const* text) {
  long const n = static_cast<long>(std::strlen(text));
  ZStringData* d = GetData();
  if (RefCount(d) > 1 || d->nAllocLength <= n) {
    // The new buffer is filled before the old one goes, so text may lie in it.
    AllocBuffer(n);
    if (n > 0) std::memcpy(m_pchData, text, static_cast<size_t>(n));
    Release(d);
  } else {
    std::memmove(m_pchData, text, static_cast<size_t>(n));
    m_pchData[n] = 0;
  }
  CountLength();
}

void ZString::ConcatInPlace(char const* text) {
  if (!text || !*text) return;
  long const added = static_cast<long>(std::strlen(text));
  long const len = GetByteLength();
  ZStringData* d = GetData();
  if (RefCount(d) <= 1 && len + added < d->nAllocLength) {
    std::memmove(m_pchData + len, text, static_cast<size_t>(added));
    m_pchData[len + added] = 0;
  } else {
    if (len + added > kMaxBytes) throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
    ConcatCopy(m_pchData, len, text, added);
    Release(d);
  }
  CountLength();
}

void ZString::CopyBeforeWrite() {
  ZStringData* d = GetData();
  if (RefCount(d) <= 1) return;
  long const n = GetByteLength();
  AllocBuffer(n);
  if (n > 0) std::memcpy(m_pchData, d->data(), static_cast<size_t>(n));
  Release(d);
  CountLength();
}

// ---- construction --------------------------------------------------------------

ZString::ZString() { Init(); }

ZString::ZString(char const* text) {
  Init();
  if (text && *text) {
    long const n = static_cast<long>(std::strlen(text));
    AllocBuffer(n);
    std::memcpy(m_pchData, text, static_cast<size_t>(n));
    CountLength();
  }
}

ZString::ZString(ZString const& other) {
  ZStringData* d = other.GetData();
  if (RefCount(d) < 0) {
    Init();
  } else {
    Refs(d).fetch_add(1, std::memory_order_relaxed);
    m_pchData = other.m_pchData;
  }
}

ZString& ZString::operator=(ZString const& other) {
  if (m_pchData == other.m_pchData) return *this;
  ZStringData* d = other.GetData();
  if (RefCount(d) < 0) {
    AssignCopy(other.m_pchData);
  } else {
    Refs(d).fetch_add(1, std::memory_order_relaxed);
    Release();
    m_pchData = other.m_pchData;
  }
  return *this;
}

ZString& ZString::operator=(char const* text) {
  if (!text)
    Release();
  else
    AssignCopy(text);
  return *this;
}

ZString::~ZString() { Release(GetData()); }

// ---- reading -------------------------------------------------------------------

long ZString::GetByteLength() const { return static_cast<long>(std::strlen(m_pchData)); }

char ZString::GetAt(long index) const {
  long const limit = GetData()->nAllocLength > 0 ? GetData()->nAllocLength : 1;
  if (index < 0 || index >= limit) return 0;
  return m_pchData[index];
}

char* ZString::GetString(long* byteLength) const {
  long const n = GetByteLength();
  char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
  if (!copy) throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
  std::memcpy(copy, m_pchData, static_cast<size_t>(n) + 1);
  if (byteLength) *byteLength = n;
  return copy;
}

void ZString::FreeBuffer(char* buffer) const { std::free(buffer); }

// ---- comparing -----------------------------------------------------------------

bool operator==(ZString const& a, char const* b) {
  return std::strcmp(a.StringData(), b ? b : "") == 0;
}
bool operator==(char const* a, ZString const& b) { return b == a; }
bool operator==(ZString const& a, ZString const& b) { return a == b.StringData(); }
bool operator!=(ZString const& a, char const* b) { return !(a == b); }
bool operator!=(char const* a, ZString const& b) { return !(b == a); }
bool operator!=(ZString const& a, ZString const& b) { return !(a == b.StringData()); }

int ZString::CompareNoCase(char const* other, unsigned long count) const {
  if (!other) other = "";
  return count == 0 ? strcasecmp(m_pchData, other) : strncasecmp(m_pchData, other, count);
}

// ---- substrings ----------------------------------------------------------------

ZString ZString::Left(long count) const {
  long const len = GetByteLength();
  if (count < 0) count = 0;
  if (count > len) count = len;
  ZString r;
  AllocCopy(r, count, 0, 0);
  return r;
}

ZString ZString::Mid(long first, long count) const {
  long const len = GetByteLength();
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  ZString r;
  if (first > len) return r;
  if (count > len - first) count = len - first;
  AllocCopy(r, count, first, 0);
  return r;
}

ZString ZString::Mid(long first) const {
  long const len = GetByteLength();
  return Mid(first, first < 0 ? len : len - first);
}

ZString ZString::Right(long count) const {
  long const len = GetByteLength();
  if (count < 0) count = 0;
  if (count > len) count = len;
  ZString r;
  AllocCopy(r, count, len - count, 0);
  return r;
}

// ---- searching -----------------------------------------------------------------

long ZString::Find(char ch, long after) const {
  long const len = GetByteLength();
  if (after >= len) return -1;
  long pos = after < -1 ? 0 : after + 1;
  while (pos < len) {
    if (m_pchData[pos] == ch) return pos;
    pos = NextChar(m_pchData, pos, len);
  }
  return -1;
}

long ZString::Find(char const* pattern, long after) const {
  if (!pattern || !*pattern) return -1;
  long const len = GetByteLength();
  long const plen = static_cast<long>(std::strlen(pattern));
  if (after >= len) return -1;
  long pos = after < -1 ? 0 : after + 1;
  while (pos + plen <= len) {
    if (std::memcmp(m_pchData + pos, pattern, static_cast<size_t>(plen)) == 0) return pos;
    pos = NextChar(m_pchData, pos, len);
  }
  return -1;
}

long ZString::ReverseFind(char ch) const {
  // Going backwards, continuation bytes and 4-byte lead bytes are stepped over.
  for (long pos = GetByteLength() - 1; pos >= 0; --pos) {
    unsigned char const b = static_cast<unsigned char>(m_pchData[pos]);
    if ((b < 0x80 || (b >= 0xC0 && b <= 0xEF)) && m_pchData[pos] == ch) return pos;
  }
  return -1;
}

ZString ZString::StringReplace(char const* find, char const* replace) const {
  if (!find || !*find) return *this;
  if (!replace) replace = "";
  long const flen = static_cast<long>(std::strlen(find));
  long const rlen = static_cast<long>(std::strlen(replace));
  long const len = GetByteLength();

  // Size the result once, then fill it.
  long hits = 0;
  for (long pos = Find(find, -1); pos >= 0; pos = Find(find, pos + flen - 1)) ++hits;
  if (hits == 0) return *this;
  long const total = len + hits * (rlen - flen);
  if (rlen > flen && hits > (kMaxBytes - len) / (rlen - flen))
    throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);

  ZString r;
  r.AllocBuffer(total);
  char* out = r.m_pchData;
  long prev = 0;
  for (long pos = Find(find, -1); pos >= 0; pos = Find(find, pos + flen - 1)) {
    std::memcpy(out, m_pchData + prev, static_cast<size_t>(pos - prev));
    out += pos - prev;
    std::memcpy(out, replace, static_cast<size_t>(rlen));
    out += rlen;
    prev = pos + flen;
  }
  std::memcpy(out, m_pchData + prev, static_cast<size_t>(len - prev));
  out += len - prev;
  *out = 0;
  r.CountLength();
  return r;
}

// ---- concatenating -------------------------------------------------------------

ZString operator+(ZString const& a, ZString const& b) {
  ZString r;
  r.ConcatCopy(a.m_pchData, a.GetByteLength(), b.m_pchData, b.GetByteLength());
  return r;
}

ZString operator+(ZString const& a, char const* b) {
  if (!b) b = "";
  ZString r;
  r.ConcatCopy(a.m_pchData, a.GetByteLength(), b, static_cast<long>(std::strlen(b)));
  return r;
}

ZString operator+(char const* a, ZString const& b) {
  if (!a) a = "";
  ZString r;
  r.ConcatCopy(a, static_cast<long>(std::strlen(a)), b.m_pchData, b.GetByteLength());
  return r;
}

ZString& ZString::operator+=(char const* text) {
  ConcatInPlace(text);
  return *this;
}

ZString& ZString::operator+=(ZString const& text) {
  ConcatInPlace(text.m_pchData);
  return *this;
}

// ---- changing ------------------------------------------------------------------

namespace {

// Maps the byte at each character start; a character's later bytes stay.
void MapChars(char* data, long len, int (*map)(int)) {
  for (long pos = 0; pos < len; pos = NextChar(data, pos, len))
    data[pos] = static_cast<char>(map(static_cast<unsigned char>(data[pos])));
}

}  // namespace

void ZString::MakeUpper() {
  CopyBeforeWrite();
  if (IsRep()) return;
  MapChars(m_pchData, GetByteLength(), [](int c) { return std::toupper(c); });
}

void ZString::MakeLower() {
  CopyBeforeWrite();
  if (IsRep()) return;
  MapChars(m_pchData, GetByteLength(), [](int c) { return std::tolower(c); });
}

void ZString::TrimRight() {
  CopyBeforeWrite();
  if (IsRep()) return;
  long const len = GetByteLength();
  long run = -1;
  for (long pos = 0; pos < len; pos = NextChar(m_pchData, pos, len)) {
    if (std::isspace(static_cast<unsigned char>(m_pchData[pos]))) {
      if (run < 0) run = pos;
    } else {
      run = -1;
    }
  }
  if (run >= 0) m_pchData[run] = 0;
  CountLength();
}

void ZString::TrimLeft() {
  CopyBeforeWrite();
  if (IsRep()) return;
  long const len = GetByteLength();
  long pos = 0;
  while (pos < len && std::isspace(static_cast<unsigned char>(m_pchData[pos])))
    pos = NextChar(m_pchData, pos, len);
  if (pos > 0) std::memmove(m_pchData, m_pchData + pos, static_cast<size_t>(len - pos) + 1);
  CountLength();
}

void ZString::MakeEmpty() { Release(); }

void ZString::SetString(char const* text) {
  if (!text || !*text) {
    Release();
    return;
  }
  long const n = static_cast<long>(std::strlen(text));
  ZStringData* old = GetData();
  AllocBuffer(n);  // its length field holds the byte count
  std::memcpy(m_pchData, text, static_cast<size_t>(n));
  Release(old);
}

void ZString::FreeExtra() {
  ZStringData* old = GetData();
  if (RefCount(old) < 0) return;
  long const n = GetByteLength();
  AllocBuffer(n);
  if (n > 0) std::memcpy(m_pchData, old->data(), static_cast<size_t>(n));
  Release(old);
  CountLength();
}

// ---- direct buffer access ------------------------------------------------------

char* ZString::GetBuffer(long minBytes) {
  if (minBytes < 0) minBytes = 0;
  ZStringData* old = GetData();
  if (RefCount(old) > 1 || old->nAllocLength <= minBytes) {
    long const size = minBytes > old->nAllocLength ? minBytes : old->nAllocLength;
    int32_t const oldLength = old->nDataLength;
    long const bytes = GetByteLength();
    AllocBuffer(size);
    if (!IsRep()) {
      std::memcpy(m_pchData, old->data(), static_cast<size_t>(bytes) + 1);
      GetData()->nDataLength = oldLength;
    }
    Release(old);
  }
  return m_pchData;
}

char* ZString::GetBufferSetLength(long bytes) {
  if (bytes < 0) bytes = 0;
  GetBuffer(bytes);
  if (!IsRep()) {
    GetData()->nDataLength = static_cast<int32_t>(bytes);
    m_pchData[bytes] = 0;
  }
  return m_pchData;
}

void ZString::ReleaseBuffer(long bytes) {
  CopyBeforeWrite();
  if (IsRep()) return;
  ZStringData* d = GetData();
  long const last = d->nAllocLength - 1;  // the terminator's last possible place
  if (bytes < 0) {
    // The end is searched for only inside the buffer.
    m_pchData[strnlen(m_pchData, static_cast<size_t>(last))] = 0;
    CountLength();
  } else {
    if (bytes > last) bytes = last;
    m_pchData[bytes] = 0;
    d->nDataLength = static_cast<int32_t>(bytes);
  }
}

// ---- formatting ----------------------------------------------------------------

namespace {

// Ends a started argument list however the formatting leaves (it may throw).
struct ArgsEnd {
  va_list& args;
  ~ArgsEnd() { va_end(args); }
};

}  // namespace

void ZString::FormatIt(char const* format, va_list args) {
  va_list probe;
  va_copy(probe, args);
  long const estimate = EstimateFormat(format, probe);
  va_end(probe);

  // The output goes into a buffer of its own: an argument may be this very
  // string's text, which must stay intact until printing is done.
  ZString out;
  out.AllocBuffer(estimate);
  long room = out.IsRep() ? 0 : out.GetData()->nAllocLength;
  va_list pass;
  va_copy(pass, args);
  int n =
      std::vsnprintf(room > 0 ? out.m_pchData : nullptr, static_cast<size_t>(room), format, pass);
  va_end(pass);
  if (n >= room) {
    out.Release();
    out.AllocBuffer(n);
    room = out.IsRep() ? 0 : out.GetData()->nAllocLength;
    va_copy(pass, args);
    n = std::vsnprintf(room > 0 ? out.m_pchData : nullptr, static_cast<size_t>(room), format, pass);
    va_end(pass);
  }
  if (n < 0) {
    out.Release();
  } else if (!out.IsRep()) {
    out.ReleaseBuffer(-1);
  }
  ZStringData* old = GetData();
  m_pchData = out.m_pchData;
  out.Init();
  Release(old);
}

void ZString::Format(char const* format, ...) {
  if (!format) {
    Release();
    return;
  }
  va_list args;
  va_start(args, format);
  ArgsEnd const end{args};
  FormatIt(format, args);
}

void ZString::Format(unsigned long table, long key, ...) {
  ZString format;
  if (format.LoadString(table, key) != 0) return;
  va_list args;
  va_start(args, key);
  ArgsEnd const end{args};
  FormatIt(format, args);
}

ZString ZString::MakeNumber() const {
  long const c = GetLength();
  if (c <= 3) return *this;
  long const len = GetByteLength();
  auto at = [&](long chars) { return CharOffset(m_pchData, len, chars); };
  long cut = c % 3 == 0 ? 3 : c % 3;
  ZString r = Left(at(cut));
  r += ",";
  while (c - cut >= 4) {
    r += Mid(at(cut), at(cut + 3) - at(cut));
    r += ",";
    cut += 3;
  }
  r += Mid(at(cut));
  return r;
}

// ---- string tables -------------------------------------------------------------

unsigned long AddStringResource(ZStringResource* table) {
  int32_t entries = 0;
  // A null text ends a table as well as the -1 key, so no lookup can copy from null.
  while (table && !(table[entries].key == -1 || table[entries].text == nullptr)) ++entries;
  RTXMutex& lock = ListLocker();
  if (lock.Lock(RTXMutex::kForever) != 0) return 0xFFFFFFFFUL;  // names no table
  ResourceStruct* node = new (std::nothrow) ResourceStruct;
  uint32_t id = 0xFFFFFFFFU;
  if (node) {
    id = M_idCounter++;
    node->id = id;
    node->entries = entries;
    node->table = table;
    ResourceList().addToTail(node);
  }
  lock.Unlock();
  if (!node) throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
  return id;
}

int RemoveStringResource(unsigned long id) {
  RTXMutex& lock = ListLocker();
  int const status = lock.Lock(RTXMutex::kForever);
  if (status != 0) return status;
  CDList<ResourceStruct>& list = ResourceList();
  for (ResourceStruct* n = list.peekHead(); n; n = list.next(n)) {
    if (n->id == id) {
      delete list.remove(n);
      break;
    }
  }
  lock.Unlock();
  return 0;
}

int ZString::LoadString(unsigned long table, long key) {
  RTXMutex& lock = ListLocker();
  int const status = lock.Lock(RTXMutex::kForever);
  if (status != 0) return status;
  bool found = false;
  try {
    CDList<ResourceStruct>& list = ResourceList();
    ResourceStruct* res = list.peekHead();
    while (res && res->id != table) res = list.next(res);
    if (res && res->entries > 0) {
      ZStringResource const* t = res->table;
      long low = 0;
      long high = res->entries - 1;
      // Binary search; it ends when the range is used up, so a key that falls
      // between two entries is reported missing rather than searched forever.
      while (low <= high) {
        long const mid = low + (high - low) / 2;
        if (t[mid].key == key) {
          long const n = static_cast<long>(std::strlen(t[mid].text));
          std::memcpy(GetBuffer(n + 1), t[mid].text, static_cast<size_t>(n) + 1);
          ReleaseBuffer(-1);
          found = true;
          break;
        }
        if (low == high) break;
        if (t[mid].key < key) {
          low = mid + 1;
        } else {
          if (mid == 0) break;
          high = mid - 1;
        }
      }
    }
  } catch (...) {
    lock.Unlock();
    throw;
  }
  lock.Unlock();
  if (!found) throw RTXResourceException(RTX_ERR_OUT_OF_RESOURCES);
  return 0;
}
