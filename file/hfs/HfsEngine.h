// The HFS engine's own records and layers: the block cache and data helpers
// (b_, d_), volumes, the partition map and allocation (v_, m_), B*-trees and
// catalog records (bt_, n_, r_) and files (f_). Only the engine's sources
// include this; its users see hfs.h.
#pragma once

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "file/hfs/BigEndianFields.h"
#include "file/hfs/hfs.h"

// Tree nodes, cache blocks and file transfers share this unit. A file position splits by it: byte
// 1300 lies in block 2 at offset 276.
constexpr unsigned kHfsBlockSize = 512;

// ---- on-disk records, unpacked ---------------------------------------------

struct ExtDescriptor {
  uint16_t xdrStABN;
  uint16_t xdrNumABlks;
};
using ExtDataRec = ExtDescriptor[3];

struct MDB {
  uint16_t drSigWord;
  uint32_t drCrDate, drLsMod;
  uint16_t drAtrb, drNmFls, drVBMSt, drAllocPtr, drNmAlBlks;
  uint32_t drAlBlkSiz, drClpSiz;
  uint16_t drAlBlSt;
  // The next free catalog id. hfs_create takes the value, advances it and sets kVolUpdateMdb.
  uint32_t drNxtCNID;
  uint16_t drFreeBks;
  // 27 characters and the terminator; hfs_rename keeps to that limit when the root folder gets a
  // new name.
  char drVN[28];
  uint32_t drVolBkUp;
  uint16_t drVSeqNum;
  // Clump sizes are in bytes. f_alloc divides them by drAlBlkSiz and asks for at least one block.
  uint32_t drWrCnt, drXTClpSiz, drCTClpSiz;
  uint16_t drNmRtDirs;
  uint32_t drFilCnt, drDirCnt;
  uint32_t drFndrInfo[8];
  uint16_t drVCSize, drVBMCSize, drCtlCSize;
  uint32_t drXTFlSize;
  ExtDataRec drXTExtRec;
  uint32_t drCTFlSize;
  ExtDataRec drCTExtRec;
};

enum : uint16_t {
  kAtrbLocked = 0x0080,  // hardware lock, set in memory for read-only volumes
  kAtrbUnmounted = 0x0100,
  kAtrbBadBlocks = 0x0200,
};

struct FinderInfo {        // FInfo and DInfo share their first 16 bytes' shape loosely
  int16_t rect[4];         // directories: the window rectangle (top, left, bottom, right)
  uint32_t type, creator;  // files
  int16_t flags;
  int16_t v, h;   // location
  int16_t other;  // frView or fdFldr
};

// The type byte of a catalog record, which tells the member of CatDataRec that holds its fields.
// Both thread types use thd.
enum : int8_t { cdrDirRec = 1, cdrFilRec = 2, cdrThdRec = 3, cdrFThdRec = 4 };

// The three members are separate structs rather than a union, so reading the wrong one gives stale
// or unset fields. Check cdrType before touching dir, fil or thd.
struct CatDataRec {
  int8_t cdrType;
  int8_t cdrResrv2;
  struct {
    int16_t dirFlags;
    // The count of entries in the folder, moved by v_adjvalence; hfs_rmdir refuses a folder where
    // it isn't 0.
    uint16_t dirVal;
    uint32_t dirDirID, dirCrDat, dirMdDat, dirBkDat;
    FinderInfo dirUsrInfo;
    unsigned char dirFndrInfo[16];
    unsigned char dirResrv[16];
  } dir;
  struct {
    int8_t filFlags, filTyp;
    FinderInfo filUsrWds;
    uint32_t filFlNum;
    uint16_t filStBlk;
    // The logical length is the bytes in use, the physical length the bytes allocated. f_trunc
    // brings the second down to the first rounded up to whole allocation blocks.
    uint32_t filLgLen, filPyLen;
    uint16_t filRStBlk;
    uint32_t filRLgLen, filRPyLen, filCrDat, filMdDat, filBkDat;
    unsigned char filFndrInfo[16];
    // Zero leaves the choice to the volume's own clump size.
    uint16_t filClpSize;
    // The first three runs of each fork. Further runs live in the extents tree under an ExtKeyRec.
    ExtDataRec filExtRec, filRExtRec;
    uint32_t filResrv;
  } fil;
  struct {
    uint32_t thdResrv[2];
    uint32_t thdParID;
    char thdCName[32];
  } thd;
};

// Entries are keyed by parent id and name, so the entries of one folder stand side by side. A
// thread is keyed by the id it belongs to and an empty name, which puts a folder's thread ahead of
// its entries.
struct CatKeyRec {
  int8_t ckrKeyLen, ckrResrv1;
  uint32_t ckrParID;
  char ckrCName[32];
};

// xkrFABN is the number of fork blocks that come before this record's first run: if the catalog
// record covers 12 blocks, the first overflow record has key 12.
struct ExtKeyRec {
  int8_t xkrKeyLen;
  int8_t xkrFkType;  // 0 data, -1 (0xFF) resource
  uint32_t xkrFNum;
  uint16_t xkrFABN;
};

// ndFLink leads to the next node of the same level and is 0 at the last one; hfs_readdir follows
// it from leaf to leaf.
struct NodeDescriptor {
  uint32_t ndFLink, ndBLink;
  int8_t ndType, ndNHeight;
  uint16_t ndNRecs;
  int16_t ndResv2;
};

enum : int8_t { ndIndxNode = 0, ndHdrNode = 1, ndMapNode = 2, ndLeafNode = -1 };

struct BTHdrRec {
  uint16_t bthDepth;
  uint32_t bthRoot, bthNRecs, bthFNode, bthLNode;
  uint16_t bthNodeSize, bthKeyLen;
  uint32_t bthNNodes, bthFree;
  unsigned char bthResv[76];
};

// roff in node has one slot more than this, as the end of the last record needs an offset too.
constexpr int kMaxNodeRecords = 35;
constexpr int kCatalogKeyMax = 37;  // catalog index keys are padded to this
constexpr int kMaxRecordBytes = 512;

// ---- in-memory records --------------------------------------------------------

struct btree;

// An open fork with its own copy of the catalog record. Changes stay in that copy under kFileDirty
// until f_flush writes them. A parid of 0 marks the files of the trees, which have no catalog
// entry.
struct hfsfile {
  hfsvol* vol;
  uint32_t parid;
  char name[32];
  CatDataRec cat;
  // ext and fabn belong together and must change together: fabn is the fork block at which ext[0]
  // begins. Keeping the last record used spares a sequential reader the search from the front.
  ExtDataRec ext;  // the cached extent record
  uint16_t fabn;   // the fork-relative allocation block it starts at
  int fork;        // 0 data, 255 resource
  uint32_t pos;
  int flags;  // kFileDirty
  hfsfile* prev;
  hfsfile* next;
};

enum : int { kFileDirty = 0x01 };
enum : int { kForkData = 0x00, kForkRsrc = 0xFF };

// A tree node in memory, also used as a cursor: rnum is the index of the current record. A search
// fills it in, and v_putcatrec or v_putextrec then writes to the record it points at.
struct node {
  btree* bt;
  uint32_t nnum;
  NodeDescriptor nd;
  int rnum;
  uint16_t roff[kMaxNodeRecords + 1];
  unsigned char data[kHfsBlockSize];
};

using HfsKeyUnpack = void (*)(unsigned char const*, void*);
using HfsKeyCompare = int (*)(void const*, void const*);

// The tree is itself stored in a file, so it carries an hfsfile. The two function pointers let the
// same tree code serve catalog keys and extent keys.
struct btree {
  hfsfile f;
  node hdrnd;
  BTHdrRec hdr;
  unsigned char* map;
  unsigned mapsz;
  int flags;  // kTreeHeaderDirty
  HfsKeyUnpack keyunpack;
  HfsKeyCompare keycompare;
};

enum : int { kTreeHeaderDirty = 0x01 };

// A bucket sits in two lists at once, one through cnext and cprev and one through hnext and hprev.
// hprev is a pointer to a pointer, so it can address a hash slot as well as another bucket's
// hnext.
struct bucket {
  int flags;  // kBucketInUse, kBucketDirty
  unsigned count;
  unsigned long bnum;
  unsigned char* data;
  bucket* cnext;
  bucket* cprev;
  bucket* hnext;
  bucket** hprev;
};

enum : int { kBucketInUse = 0x01, kBucketDirty = 0x02 };
constexpr int kCacheSize = 128;
// With 128 buckets over 32 slots a full cache averages four buckets to a slot.
constexpr int kHashSize = 32;

struct bcache {
  hfsvol* vol;
  bucket* tail;
  bucket chain[kCacheSize];
  bucket* hash[kHashSize];
  unsigned char blocks[kCacheSize][kHfsBlockSize];
};

// An open listing in one of two modes: with dirid 0 it walks the mounted volumes through vptr,
// otherwise it walks catalog leaves through n. Once ended is set, further reads of a folder report
// no more entries.
struct _hfsdir_ {
  hfsvol* vol;
  uint32_t dirid;  // 0: the list of mounted volumes
  node n;
  hfsvol* vptr;  // the next volume to report
  bool ended;
  uint32_t hops;  // leaf links followed: a chain that loops ends
  _hfsdir_* prev;
  _hfsdir_* next;
};

// State bits fill the low byte and kVolOptions masks the byte above, so options and state fit in
// one int.
enum : int {
  kVolOpen = 0x01,
  kVolMounted = 0x02,
  kVolReadOnly = 0x04,
  kVolUsingCache = 0x08,
  kVolUpdateMdb = 0x10,
  kVolUpdateAltMdb = 0x20,
  kVolUpdateVbm = 0x40,
  kVolOptions = 0xFF00,
};

struct hfsvol {
  int flags;
  int pnum;
  unsigned long vstart;
  unsigned long vlen;
  // Blocks of 512 bytes per allocation block. With 4, file block 10 is block 2 inside the fork's
  // allocation block 2. f_doblock refuses 0 before dividing.
  unsigned lpa;
  bcache* cache;
  MDB mdb;
  unsigned char* vbm;
  uint16_t vbmsz;
  btree ext;
  btree cat;
  // The folder where relative paths start. It holds a folder id: 2 is the root, and 1 is the
  // parent of the root, which has no record of its own.
  uint32_t cwd;
  int refs;
  hfsfile* files;
  _hfsdir_* dirs;
  hfsvol* prev;
  hfsvol* next;
  int id;
};

// ---- engine globals ---------------------------------------------------------------

extern hfsvol* hfs_mounts;
// The volume used when a caller passes none.
extern hfsvol* curvol;

// Sets hfs_error and errno; -1.
int hfs_fail(int error, char const* message);

// ---- blocks and data (b_, d_) ---------------------------------------------------------

int b_init(hfsvol* vol);
int b_flush(hfsvol* vol);
int b_finish(hfsvol* vol);
int b_readpb(hfsvol* vol, unsigned long bnum, void* buffer, unsigned count);
int b_writepb(hfsvol* vol, unsigned long bnum, void const* buffer, unsigned count);
int b_readlb(hfsvol* vol, unsigned long bnum, unsigned char* buffer);
int b_writelb(hfsvol* vol, unsigned long bnum, unsigned char const* buffer);
// anum is an allocation block of the volume and index the 512-byte block inside it, from 0 to lpa
// - 1.
int b_readab(hfsvol* vol, unsigned int anum, unsigned int index, unsigned char* buffer);
int b_writeab(hfsvol* vol, unsigned int anum, unsigned int index, unsigned char const* buffer);
unsigned long b_size(hfsvol* vol);

inline int8_t d_getsb(unsigned char const* p) { return static_cast<int8_t>(p[0]); }
inline uint8_t d_getub(unsigned char const* p) { return p[0]; }
// The bytes 0x12 0x34 give 0x1234. Building the value from single bytes works for any alignment
// and host byte order.
inline uint16_t d_getuw(unsigned char const* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline int16_t d_getsw(unsigned char const* p) { return static_cast<int16_t>(d_getuw(p)); }
// The casts come before the shifts because a byte promotes to int, where a set top bit shifted by
// 24 would not fit.
inline uint32_t d_getul(unsigned char const* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline int32_t d_getsl(unsigned char const* p) { return static_cast<int32_t>(d_getul(p)); }
inline void d_putub(unsigned char* p, uint8_t v) { p[0] = v; }
inline void d_putsb(unsigned char* p, int8_t v) { p[0] = static_cast<unsigned char>(v); }
inline void d_putuw(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
inline void d_putsw(unsigned char* p, int16_t v) { d_putuw(p, static_cast<uint16_t>(v)); }
inline void d_putul(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
inline void d_putsl(unsigned char* p, int32_t v) { d_putul(p, static_cast<uint32_t>(v)); }

// The fetch and store helpers handle one value and move the caller's cursor past it, so the order
// of the calls is the layout on disk.
inline void d_fetchsb(unsigned char const** c, int8_t* v) { *v = d_getsb(*c), *c += 1; }
inline void d_fetchub(unsigned char const** c, uint8_t* v) { *v = d_getub(*c), *c += 1; }
inline void d_fetchsw(unsigned char const** c, int16_t* v) { *v = d_getsw(*c), *c += 2; }
inline void d_fetchuw(unsigned char const** c, uint16_t* v) { *v = d_getuw(*c), *c += 2; }
inline void d_fetchsl(unsigned char const** c, int32_t* v) { *v = d_getsl(*c), *c += 4; }
inline void d_fetchul(unsigned char const** c, uint32_t* v) { *v = d_getul(*c), *c += 4; }
inline void d_storesb(unsigned char** c, int8_t v) { d_putsb(*c, v), *c += 1; }
inline void d_storeub(unsigned char** c, uint8_t v) { d_putub(*c, v), *c += 1; }
inline void d_storesw(unsigned char** c, int16_t v) { d_putsw(*c, v), *c += 2; }
inline void d_storeuw(unsigned char** c, uint16_t v) { d_putuw(*c, v), *c += 2; }
inline void d_storesl(unsigned char** c, int32_t v) { d_putsl(*c, v), *c += 4; }
inline void d_storeul(unsigned char** c, uint32_t v) { d_putul(*c, v), *c += 4; }

void d_fetchstr(unsigned char const** c, char* text, unsigned width);
void d_storestr(unsigned char** c, char const* text, unsigned width);

// A record's fields walked in the disk's order (bigendian::Walk), names as
// Pascal strings of a fixed width.
struct HfsStore : bigendian::Writer {
  void Text(char const* v, unsigned width) { d_storestr(&p, v, width); }
};
struct HfsFetch : bigendian::Reader {
  void Text(char* v, unsigned width) { d_fetchstr(&p, v, width); }
};
template <class Io, class Extent>
void ExtentFields(Io& io, Extent* e) {
  for (int i = 0; i < 3; ++i) bigendian::Walk(io, e[i].xdrStABN, e[i].xdrNumABlks);
}
// Zero means that the two names count as the same, which can hold for different spellings.
int d_relstring(char const* a, char const* b);
uint32_t d_mtime(time_t t);
time_t d_ltime(uint32_t t);

// ---- volumes (v_, m_) --------------------------------------------------------------

int v_dirty(hfsvol* vol);
// The caller puts the wanted count into the descriptor and reads the granted run back from it.
int v_allocblocks(hfsvol* vol, ExtDescriptor* blocks);
int v_freeblocks(hfsvol* vol, ExtDescriptor const* blocks);
bool v_bitset(hfsvol const* vol, unsigned block);
int v_flush(hfsvol* vol);
int v_close(hfsvol* vol);
int v_getvol(hfsvol** vol);

// ---- B*-trees and records (bt_, n_, r_) ----------------------------------------------

void bt_init(btree* bt, hfsvol* vol, uint32_t fileId, char const* name);
int bt_getnode(node* np);
int bt_putnode(node* np);
int bt_readhdr(btree* bt);
int bt_writehdr(btree* bt);
// Called before a change that may insert records, so that a lack of space shows up while nothing
// has been altered.
int bt_space(btree* bt, unsigned records);
int bt_insert(btree* bt, unsigned char const* record, int length);
int bt_delete(btree* bt, unsigned char const* key);
int bt_search(btree* bt, unsigned char const* key, node* np);
int bt_initheader(btree* bt, uint16_t maxKeyLength);

void n_init(node* np, btree* bt, int8_t type, int8_t height);
int n_new(node* np);
int n_free(node* np);
// The bytes of the current record: pointer and length.
unsigned char* n_record(node* np, int index, int* length);
// The data of the current record (after its key), copied into a zeroed
// buffer of kMaxRecordBytes so a short record cannot be read past.
void n_recdata(node* np, int index, unsigned char* out);

void r_makecatkey(CatKeyRec* key, uint32_t parid, char const* name);
void r_makeextkey(ExtKeyRec* key, int fork, uint32_t fnum, uint16_t fabn);
void r_packcatkey(CatKeyRec const* key, unsigned char* out, int* length);
void r_unpackcatkey(unsigned char const* in, void* key);
void r_packextkey(ExtKeyRec const* key, unsigned char* out, int* length);
void r_unpackextkey(unsigned char const* in, void* key);
int r_comparecatkeys(void const* a, void const* b);
int r_compareextkeys(void const* a, void const* b);
void r_packcatdata(CatDataRec const* data, unsigned char* out, int* length);
void r_unpackcatdata(unsigned char const* in, CatDataRec* data);
void r_packextdata(ExtDescriptor const* data, unsigned char* out, int* length);
void r_unpackextdata(unsigned char const* in, ExtDescriptor* data);
void r_packcatrec(CatKeyRec const* key, CatDataRec const* data, unsigned char* out, int* length);
void r_packextrec(ExtKeyRec const* key, ExtDescriptor const* data, unsigned char* out, int* length);

// 1 when found, 0 when there is no such entry, -1 on error. The callers pass null for results they
// don't need.
int v_catsearch(hfsvol* vol, uint32_t parid, char const* name, CatDataRec* data, char* cname,
                node* np);
int v_extsearch(hfsfile* file, unsigned int fabn, ExtDescriptor* data, node* np);
int v_getthread(hfsvol* vol, uint32_t id, CatDataRec* thread, node* np, int type);
int v_putcatrec(CatDataRec const* data, node* np);
int v_putextrec(ExtDescriptor const* data, node* np);
int v_adjvalence(hfsvol* vol, uint32_t parid, bool isdir, int adj);
int v_mkdir(hfsvol* vol, uint32_t parid, char const* name);

// ---- files (f_) and paths ------------------------------------------------------------

int v_resolve(hfsvol** vol, char const* path, CatDataRec* data, uint32_t* parid, char* fname,
              node* np);
void f_init(hfsfile* file, hfsvol* vol, uint32_t cnid, char const* name);
void f_selectfork(hfsfile* file, int fork);
void f_getptrs(hfsfile* file, uint32_t** lglen, uint32_t** pylen, ExtDescriptor** extrec);
int f_doblock(hfsfile* file, unsigned long block, unsigned char* buffer, bool write);
int f_addextent(hfsfile* file, ExtDescriptor const* blocks);
long f_alloc(hfsfile* file);
int f_trunc(hfsfile* file);
int f_flush(hfsfile* file);

void r_unpackdirent(uint32_t parid, char const* name, CatDataRec const* data, hfsdirent* ent);
void r_packdirent(CatDataRec* data, hfsdirent const* ent);
