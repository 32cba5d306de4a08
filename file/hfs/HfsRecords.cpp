// The HFS catalog and extents keys and records: making, packing, unpacking and comparing them.
#include <cstring>

#include "file/hfs/HfsEngine.h"

// ---- keys and records -------------------------------------------------------------

void r_makecatkey(CatKeyRec* key, uint32_t parid, char const* name) {
  size_t len = std::strlen(name);
  if (len > 31) len = 31;
  key->ckrResrv1 = 0;
  key->ckrParID = parid;
  std::memcpy(key->ckrCName, name, len);
  key->ckrCName[len] = 0;
  key->ckrKeyLen = static_cast<int8_t>((6 + len) | 1);
}

void r_makeextkey(ExtKeyRec* key, int fork, uint32_t fnum, uint16_t fabn) {
  key->xkrKeyLen = 7;
  key->xkrFkType = static_cast<int8_t>(fork);
  key->xkrFNum = fnum;
  key->xkrFABN = fabn;
}

void r_packcatkey(CatKeyRec const* key, unsigned char* out, int* length) {
  int const keyLen = static_cast<unsigned char>(key->ckrKeyLen);
  std::memset(out, 0, static_cast<size_t>(keyLen) + 1);
  out[0] = static_cast<unsigned char>(keyLen);
  out[1] = static_cast<unsigned char>(key->ckrResrv1);
  d_putul(out + 2, key->ckrParID);
  size_t len = std::strlen(key->ckrCName);
  if (len > 31) len = 31;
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
  if (x->ckrParID != y->ckrParID) return x->ckrParID < y->ckrParID ? -1 : 1;
  return d_relstring(x->ckrCName, y->ckrCName);
}

int r_compareextkeys(void const* a, void const* b) {
  auto const* x = static_cast<ExtKeyRec const*>(a);
  auto const* y = static_cast<ExtKeyRec const*>(b);
  if (x->xkrFNum != y->xkrFNum) return x->xkrFNum < y->xkrFNum ? -1 : 1;
  auto const fx = static_cast<unsigned char>(x->xkrFkType);
  auto const fy = static_cast<unsigned char>(y->xkrFkType);
  if (fx != fy) return fx < fy ? -1 : 1;
  if (x->xkrFABN != y->xkrFABN) return x->xkrFABN < y->xkrFABN ? -1 : 1;
  return 0;
}

namespace {

void PackExtents(unsigned char** c, ExtDescriptor const* e) {
  for (int i = 0; i < 3; ++i) {
    d_storeuw(c, e[i].xdrStABN);
    d_storeuw(c, e[i].xdrNumABlks);
  }
}

void UnpackExtents(unsigned char const** c, ExtDescriptor* e) {
  for (int i = 0; i < 3; ++i) {
    d_fetchuw(c, &e[i].xdrStABN);
    d_fetchuw(c, &e[i].xdrNumABlks);
  }
}

}  // namespace

void r_packcatdata(CatDataRec const* data, unsigned char* out, int* length) {
  unsigned char* c = out;
  d_storesb(&c, data->cdrType);
  d_storesb(&c, data->cdrResrv2);
  switch (data->cdrType) {
    case cdrDirRec: {
      auto const& d = data->dir;
      d_storesw(&c, d.dirFlags);
      d_storeuw(&c, d.dirVal);
      d_storeul(&c, d.dirDirID);
      d_storeul(&c, d.dirCrDat);
      d_storeul(&c, d.dirMdDat);
      d_storeul(&c, d.dirBkDat);
      for (short r : d.dirUsrInfo.rect) d_storesw(&c, r);
      d_storesw(&c, d.dirUsrInfo.flags);
      d_storesw(&c, d.dirUsrInfo.v);
      d_storesw(&c, d.dirUsrInfo.h);
      d_storesw(&c, d.dirUsrInfo.other);
      std::memcpy(c, d.dirFndrInfo, 16), c += 16;
      std::memcpy(c, d.dirResrv, 16), c += 16;
      break;
    }
    case cdrFilRec: {
      auto const& f = data->fil;
      d_storesb(&c, f.filFlags);
      d_storesb(&c, f.filTyp);
      d_storeul(&c, f.filUsrWds.type);
      d_storeul(&c, f.filUsrWds.creator);
      d_storesw(&c, f.filUsrWds.flags);
      d_storesw(&c, f.filUsrWds.v);
      d_storesw(&c, f.filUsrWds.h);
      d_storesw(&c, f.filUsrWds.other);
      d_storeul(&c, f.filFlNum);
      d_storeuw(&c, f.filStBlk);
      d_storeul(&c, f.filLgLen);
      d_storeul(&c, f.filPyLen);
      d_storeuw(&c, f.filRStBlk);
      d_storeul(&c, f.filRLgLen);
      d_storeul(&c, f.filRPyLen);
      d_storeul(&c, f.filCrDat);
      d_storeul(&c, f.filMdDat);
      d_storeul(&c, f.filBkDat);
      std::memcpy(c, f.filFndrInfo, 16), c += 16;
      d_storeuw(&c, f.filClpSize);
      PackExtents(&c, f.filExtRec);
      PackExtents(&c, f.filRExtRec);
      d_storeul(&c, f.filResrv);
      break;
    }
    case cdrThdRec:
    case cdrFThdRec: {
      auto const& t = data->thd;
      d_storeul(&c, t.thdResrv[0]);
      d_storeul(&c, t.thdResrv[1]);
      d_storeul(&c, t.thdParID);
      d_storestr(&c, t.thdCName, 32);
      break;
    }
    default: break;
  }
  if (length != nullptr) *length = static_cast<int>(c - out);
}

// The input holds kMaxRecordBytes readable bytes (a record copy).
void r_unpackcatdata(unsigned char const* in, CatDataRec* data) {
  std::memset(data, 0, sizeof *data);
  unsigned char const* c = in;
  d_fetchsb(&c, &data->cdrType);
  d_fetchsb(&c, &data->cdrResrv2);
  switch (data->cdrType) {
    case cdrDirRec: {
      auto& d = data->dir;
      d_fetchsw(&c, &d.dirFlags);
      d_fetchuw(&c, &d.dirVal);
      d_fetchul(&c, &d.dirDirID);
      d_fetchul(&c, &d.dirCrDat);
      d_fetchul(&c, &d.dirMdDat);
      d_fetchul(&c, &d.dirBkDat);
      for (short& r : d.dirUsrInfo.rect) d_fetchsw(&c, &r);
      d_fetchsw(&c, &d.dirUsrInfo.flags);
      d_fetchsw(&c, &d.dirUsrInfo.v);
      d_fetchsw(&c, &d.dirUsrInfo.h);
      d_fetchsw(&c, &d.dirUsrInfo.other);
      std::memcpy(d.dirFndrInfo, c, 16), c += 16;
      std::memcpy(d.dirResrv, c, 16), c += 16;
      break;
    }
    case cdrFilRec: {
      auto& f = data->fil;
      d_fetchsb(&c, &f.filFlags);
      d_fetchsb(&c, &f.filTyp);
      d_fetchul(&c, &f.filUsrWds.type);
      d_fetchul(&c, &f.filUsrWds.creator);
      d_fetchsw(&c, &f.filUsrWds.flags);
      d_fetchsw(&c, &f.filUsrWds.v);
      d_fetchsw(&c, &f.filUsrWds.h);
      d_fetchsw(&c, &f.filUsrWds.other);
      d_fetchul(&c, &f.filFlNum);
      d_fetchuw(&c, &f.filStBlk);
      d_fetchul(&c, &f.filLgLen);
      d_fetchul(&c, &f.filPyLen);
      d_fetchuw(&c, &f.filRStBlk);
      d_fetchul(&c, &f.filRLgLen);
      d_fetchul(&c, &f.filRPyLen);
      d_fetchul(&c, &f.filCrDat);
      d_fetchul(&c, &f.filMdDat);
      d_fetchul(&c, &f.filBkDat);
      std::memcpy(f.filFndrInfo, c, 16), c += 16;
      d_fetchuw(&c, &f.filClpSize);
      UnpackExtents(&c, f.filExtRec);
      UnpackExtents(&c, f.filRExtRec);
      d_fetchul(&c, &f.filResrv);
      break;
    }
    case cdrThdRec:
    case cdrFThdRec: {
      auto& t = data->thd;
      d_fetchul(&c, &t.thdResrv[0]);
      d_fetchul(&c, &t.thdResrv[1]);
      d_fetchul(&c, &t.thdParID);
      d_fetchstr(&c, t.thdCName, 32);
      break;
    }
    default: break;
  }
}

void r_packextdata(ExtDescriptor const* data, unsigned char* out, int* length) {
  unsigned char* c = out;
  PackExtents(&c, data);
  if (length != nullptr) *length = 12;
}

void r_unpackextdata(unsigned char const* in, ExtDescriptor* data) {
  unsigned char const* c = in;
  UnpackExtents(&c, data);
}

void r_packcatrec(CatKeyRec const* key, CatDataRec const* data, unsigned char* out, int* length) {
  int klen = 0, dlen = 0;
  r_packcatkey(key, out, &klen);
  int const at = (klen + 1) & ~1;
  if (at > klen) out[klen] = 0;
  r_packcatdata(data, out + at, &dlen);
  *length = at + dlen;
}

void r_packextrec(ExtKeyRec const* key, ExtDescriptor const* data, unsigned char* out,
                  int* length) {
  int klen = 0, dlen = 0;
  r_packextkey(key, out, &klen);
  r_packextdata(data, out + klen, &dlen);
  *length = klen + dlen;
}
