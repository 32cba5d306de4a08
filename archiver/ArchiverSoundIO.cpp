// How the sound-file library reaches the recorder's file buffers and small memory areas.
#include "archiver/ArchiverSoundIO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "RTXDebug.h"
#include "file/filelib/records/FileBuffer.h"

namespace archiver {

namespace {

// The library passes back the user pointer it was given at open as a bare void*, so a stream
// opened with this table must be given a BufferStream.
BufferStream* Stream(void* user) { return static_cast<BufferStream*>(user); }

sf_count_t StreamLength(void* user) {
  BufferStream* s = Stream(user);
  long long const size = s->buffer->FileSize();
  // A file still shorter than base counts as empty rather than as a negative length.
  return static_cast<sf_count_t>(size > s->base ? size - s->base : 0);
}
// Offsets are turned into positions from base before the check, so a seek can't land in the
// header. With base 512 and the buffer at 612, SEEK_CUR by -50 gives 50, seeks the buffer to 562
// and returns 50.
sf_count_t StreamSeek(sf_count_t offset, int whence, void* user) {
  BufferStream* s = Stream(user);
  sf_count_t at = offset;
  if (whence == SEEK_CUR) at += static_cast<sf_count_t>(s->buffer->CurPos()) - s->base;
  if (whence == SEEK_END) at += StreamLength(user);
  if (at < 0) return -1;
  s->buffer->Seek(static_cast<unsigned long>(at + s->base));
  return static_cast<sf_count_t>(s->buffer->CurPos()) - s->base;
}
sf_count_t StreamRead(void* data, sf_count_t count, void* user) {
  int got = 0;
  // A failed read returns 0 whatever got holds, which the library sees as no more data.
  if (Stream(user)->buffer->Read(data, static_cast<int>(count), &got) != 0) return 0;
  return got;
}
sf_count_t StreamWrite(void const* data, sf_count_t count, void* user) {
  int written = 0;
  Stream(user)->buffer->Write(data, static_cast<int>(count), &written);
  return written;
}
sf_count_t StreamTell(void* user) {
  BufferStream* s = Stream(user);
  return static_cast<sf_count_t>(s->buffer->CurPos()) - s->base;
}

EncoderArea* Area(void* user) { return static_cast<EncoderArea*>(user); }
sf_count_t AreaLength(void* user) { return Area(user)->position; }
sf_count_t AreaSeek(sf_count_t offset, int whence, void* user) {
  EncoderArea* a = Area(user);
  if (whence == SEEK_SET) a->position = offset;
  if (whence == SEEK_CUR) a->position += offset;
  return a->position;
}
sf_count_t AreaRead(void*, sf_count_t, void*) { return 0; }
// Appends at count, not at position, so a seek doesn't move where bytes land. What doesn't fit is
// dropped but still reported as written: with count at 32000, a write of 1000 stores 768, while
// position grows by 1000.
sf_count_t AreaWrite(void const* data, sf_count_t count, void* user) {
  EncoderArea* a = Area(user);
  sf_count_t const n =
      std::max<sf_count_t>(0, std::min<sf_count_t>(count, EncoderArea::kBytes - a->count));
  std::memcpy(a->bytes + a->count, data, static_cast<size_t>(n));
  a->count += n;
  a->position += count;
  return count;
}
sf_count_t AreaTell(void* user) { return Area(user)->position; }

SourceWindow* Window(void* user) { return static_cast<SourceWindow*>(user); }
sf_count_t WindowLength(void* user) { return Window(user)->total; }
// The stream only goes forward; the library's seeks at open find it at its
// start.
sf_count_t WindowSeek(sf_count_t, int, void* user) { return Window(user)->position; }
sf_count_t WindowRead(void* data, sf_count_t count, void* user) {
  SourceWindow* w = Window(user);
  int const n = static_cast<int>(std::min<sf_count_t>(count, w->Available()));
  std::memcpy(data, w->bytes + w->begin, static_cast<size_t>(n));
  w->begin += n;
  w->position += n;
  // Once drained, the window restarts at 0, so the next Put has the whole area without moving
  // bytes.
  if (w->begin == w->end) w->begin = w->end = 0;
  return n;
}
sf_count_t WindowWrite(void const*, sf_count_t, void*) { return 0; }
sf_count_t WindowTell(void* user) { return Window(user)->position; }

}  // namespace

// Unread bytes move to the front only when the new ones would pass the end. With begin 30000, end
// 32000 and n 1000, 2000 bytes move down and end becomes 3000. A result below n means the window
// is full and the caller still holds the rest.
int SourceWindow::Put(unsigned char const* data, int n) {
  if (begin > 0 && end + n > kBytes) {
    std::memmove(bytes, bytes + begin, static_cast<size_t>(end - begin));
    end -= begin;
    begin = 0;
  }
  int const take = std::min(n, kBytes - end);
  std::memcpy(bytes + end, data, static_cast<size_t>(take));
  end += take;
  return take;
}

// One table serves every stream, since the state lives in the user pointer. The order of entries
// is fixed by SF_VIRTUAL_IO.
SF_VIRTUAL_IO& BufferStreamIO() {
  static SF_VIRTUAL_IO io = {StreamLength, StreamSeek, StreamRead, StreamWrite, StreamTell};
  return io;
}
SF_VIRTUAL_IO& EncoderAreaIO() {
  static SF_VIRTUAL_IO io = {AreaLength, AreaSeek, AreaRead, AreaWrite, AreaTell};
  return io;
}
SF_VIRTUAL_IO& SourceWindowIO() {
  static SF_VIRTUAL_IO io = {WindowLength, WindowSeek, WindowRead, WindowWrite, WindowTell};
  return io;
}

int ConverterType(int mode) {
  // Any value other than 0 or 1, negative ones included, selects the best quality.
  return mode == 0 ? SRC_SINC_FASTEST : mode == 1 ? SRC_SINC_MEDIUM_QUALITY : SRC_SINC_BEST_QUALITY;
}

void LogConverter(double ratio, int type) {
  Printf("Resample Ratio     : %f", ratio);
  Printf("Converter     : %s", src_get_name(type));
  Printf("%s", src_get_description(type));
  // An invalid ratio is only logged; the caller gets no result to act on.
  if (src_is_valid_ratio(ratio) == 0) Printf("Error : Sample rate change out of valid range.");
}

}  // namespace archiver
