// The HFS catalog and extents keys and records: making, packing, unpacking and comparing them.
#include <cstring>

#include "file/hfs/HfsEngine.h"

// ---- keys and records -------------------------------------------------------------

void r_makecatkey(CatKeyRec* key, uint32_t parid, char const* name) {
  // Name bytes past 31 are dropped, which keeps the copy and its terminator inside the key's name
  // field.
  size_t len = std::strlen(name);
  if (len > 31) len = 31;
  key->ckrResrv1 = 0;
  key->ckrParID = parid;
  std::memcpy(key->ckrCName, name, len);
  key->ckrCName[len] = 0;
  // The length counts what follows the length byte: one reserved byte, four of parent ID, one of
  // name length, then the name. Setting bit 0 makes it odd, so that length byte and key together
  // take an even number of bytes. "abc" gives 9 and packs to 10 bytes; "ab" gives 8, raised to 9,
  // and packs to the same 10 with one pad byte.
  key->ckrKeyLen = static_cast<int8_t>((6 + len) | 1);
}

void r_makeextkey(ExtKeyRec* key, int fork, uint32_t fnum, uint16_t fabn) {
  // Seven bytes follow the length byte: fork type 1, file number 4, first block 2.
  key->xkrKeyLen = 7;
  key->xkrFkType = static_cast<int8_t>(fork);
  key->xkrFNum = fnum;
  key->xkrFABN = fabn;
}

void r_packcatkey(CatKeyRec const* key, unsigned char* out, int* length) {
  int const keyLen = static_cast<unsigned char>(key->ckrKeyLen);
  // Clearing the key's full length first leaves the pad byte zero when the name is one byte
  // shorter than its room.
  std::memset(out, 0, static_cast<size_t>(keyLen) + 1);
  out[0] = static_cast<unsigned char>(keyLen);
  out[1] = static_cast<unsigned char>(key->ckrResrv1);
  d_putul(out + 2, key->ckrParID);
  size_t len = std::strlen(key->ckrCName);
  if (len > 31) len = 31;
  // A key length set too small for the name cuts the name, so nothing is written past the bytes
  // just cleared.
  if (static_cast<int>(len) > keyLen - 6) len = keyLen > 6 ? static_cast<size_t>(keyLen - 6) : 0;
  out[6] = static_cast<unsigned char>(len);
  std::memcpy(out + 7, key->ckrCName, len);
  if (length != nullptr) *length = keyLen + 1;
}

// The input holds at least 38 readable bytes (a key copy); a name longer than
// the key or than 31 characters is cut there.
void r_unpackcatkey(unsigned char const* in, void* out) {
  auto* key = static_cast<CatKeyRec*>(out);
  key->ckrKeyLen = static_cast<int8_t>(in[0]);
  key->ckrResrv1 = static_cast<int8_t>(in[1]);
  key->ckrParID = d_getul(in + 2);
  int len = in[6];
  // A key length under 6 makes this negative; the next line then takes 0, as a negative length
  // would turn into a huge size_t in memcpy.
  int const room = static_cast<int>(in[0]) - 6;
  if (len > room) len = room < 0 ? 0 : room;
  if (len > 31) len = 31;
  std::memcpy(key->ckrCName, in + 7, static_cast<size_t>(len));
  key->ckrCName[len] = 0;
}

void r_packextkey(ExtKeyRec const* key, unsigned char* out, int* length) {
  out[0] = 7;
  out[1] = static_cast<unsigned char>(key->xkrFkType);
  d_putul(out + 2, key->xkrFNum);
  d_putuw(out + 6, key->xkrFABN);
  if (length != nullptr) *length = 8;
}

void r_unpackextkey(unsigned char const* in, void* out) {
  auto* key = static_cast<ExtKeyRec*>(out);
  key->xkrKeyLen = static_cast<int8_t>(in[0]);
  key->xkrFkType = static_cast<int8_t>(in[1]);
  key->xkrFNum = d_getul(in + 2);
  key->xkrFABN = d_getuw(in + 6);
}

int r_comparecatkeys(void const* a, void const* b) {
  auto const* x = static_cast<CatKeyRec const*>(a);
  auto const* y = static_cast<CatKeyRec const*>(b);
  // Sorting by parent first keeps the entries of one folder next to each other in the tree; the
  // name decides only within a folder.
  if (x->ckrParID != y->ckrParID) return x->ckrParID < y->ckrParID ? -1 : 1;
  return d_relstring(x->ckrCName, y->ckrCName);
}

int r_compareextkeys(void const* a, void const* b) {
  auto const* x = static_cast<ExtKeyRec const*>(a);
  auto const* y = static_cast<ExtKeyRec const*>(b);
  if (x->xkrFNum != y->xkrFNum) return x->xkrFNum < y->xkrFNum ? -1 : 1;
  // The fork type is compared unsigned: a stored 0xFF would be -1 as a signed byte and sort before
  // 0.
  auto const fx = static_cast<unsigned char>(x->xkrFkType);
  auto const fy = static_cast<unsigned char>(y->xkrFkType);
  if (fx != fy) return fx < fy ? -1 : 1;
  if (x->xkrFABN != y->xkrFABN) return x->xkrFABN < y->xkrFABN ? -1 : 1;
  return 0;
}

namespace {

using bigendian::Walk;

// The type comes first: unpacking has it before it picks the fields.
template <class Io, class Data>
void CatDataFields(Io& io, Data& data) {
  Walk(io, data.cdrType, data.cdrResrv2);
  switch (data.cdrType) {
    case cdrDirRec: {
      auto& d = data.dir;
      auto& info = d.dirUsrInfo;
      Walk(io, d.dirFlags, d.dirVal, d.dirDirID, d.dirCrDat, d.dirMdDat, d.dirBkDat, info.rect,
           info.flags, info.v, info.h, info.other, d.dirFndrInfo, d.dirResrv);
      break;
    }
    case cdrFilRec: {
      auto& f = data.fil;
      auto& info = f.filUsrWds;
      Walk(io, f.filFlags, f.filTyp, info.type, info.creator, info.flags, info.v, info.h,
           info.other, f.filFlNum, f.filStBlk, f.filLgLen, f.filPyLen, f.filRStBlk, f.filRLgLen,
           f.filRPyLen, f.filCrDat, f.filMdDat, f.filBkDat, f.filFndrInfo, f.filClpSize);
      ExtentFields(io, f.filExtRec);
      ExtentFields(io, f.filRExtRec);
      io(f.filResrv);
      break;
    }
    // Folder and file threads have the same layout, so both go through the one thread member.
    case cdrThdRec:
    case cdrFThdRec: {
      auto& t = data.thd;
      Walk(io, t.thdResrv[0], t.thdResrv[1], t.thdParID);
      io.Text(t.thdCName, 32);
      break;
    }
    // An unknown type moves only the two leading fields; after unpacking, the rest of the record
    // stays zero.
    default: break;
  }
}

}  // namespace

void r_packcatdata(CatDataRec const* data, unsigned char* out, int* length) {
  // The fields advance the pointer in io, and the distance it has moved is the packed length.
  HfsStore io{{out}};
  CatDataFields(io, *data);
  if (length != nullptr) *length = static_cast<int>(io.p - out);
}

// The input holds kMaxRecordBytes readable bytes (a record copy).
void r_unpackcatdata(unsigned char const* in, CatDataRec* data) {
  std::memset(data, 0, sizeof *data);
  HfsFetch io{{in}};
  CatDataFields(io, *data);
}

void r_packextdata(ExtDescriptor const* data, unsigned char* out, int* length) {
  HfsStore io{{out}};
  ExtentFields(io, data);
  // Three extents of two 16-bit numbers make 12 bytes.
  if (length != nullptr) *length = 12;
}

void r_unpackextdata(unsigned char const* in, ExtDescriptor* data) {
  HfsFetch io{{in}};
  ExtentFields(io, data);
}

void r_packcatrec(CatKeyRec const* key, CatDataRec const* data, unsigned char* out, int* length) {
  int klen = 0, dlen = 0;
  r_packcatkey(key, out, &klen);
  // Record data has to start at an even offset: a 9-byte key puts it at 10, a 10-byte key also at
  // 10. Keys from r_makecatkey are even already.
  int const at = (klen + 1) & ~1;
  if (at > klen) out[klen] = 0;
  r_packcatdata(data, out + at, &dlen);
  *length = at + dlen;
}

void r_packextrec(ExtKeyRec const* key, ExtDescriptor const* data, unsigned char* out,
                  int* length) {
  // No padding is needed here: the key is 8 bytes and the extents 12, so a record is 20 bytes.
  int klen = 0, dlen = 0;
  r_packextkey(key, out, &klen);
  r_packextdata(data, out + klen, &dlen);
  *length = klen + dlen;
}
