// The HFS+ engine: free functions over plain records, each returning an int
// status (0 success, the named positive statuses below, or negative statuses
// particular to an operation). On-disk structures are big-endian and follow
// Apple's published layouts (partition map, HFS master directory block, HFS+
// volume header, B-trees, catalog and extents records). The engine holds no
// locks: its one caller serialises every call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// Engine statuses.
enum : int {
  // The positive statuses are shared across operations. The tree code adds negative ones that
  // callers must tell apart: -105 means the nearest record before the key was found, -106 that no
  // record sorts at or before it. Testing for nonzero alone loses that difference.
  cOutOfMemory = 1,
  cScsiReadError = 2,
  cScsiWriteError = 3,
  cNotHFSDisk = 4,
  cSectorSizeMismatch = 5,
  cBadPartitionTable = 6,
  cPartitionTooBig = 7,
  // BT_ReadHeader returns this when the header claims more levels than the fixed search stacks can
  // hold.
  cBTreeTooBig = 8,
  cErrorWritingExtentsFile = 9,
  cErrorWritingCatalogFile = 10,
  // Returned when a record's key length fits neither the record nor the tree's limit, and when a
  // key handed to BT_PutRecord is longer than the tree allows.
  cBadKey = 11,
  cInvalidValue = 12,
  cBadExtent = 13,
  cErrorWritingExtent = 14,
  cNoPartitionInfo = 15,
  cWrongVolType = 16,
  cCannotAllocSpace = 17,
  cReadTooBig = 18,
  // No free node is left, or the tree file cannot be given another extent.
  cBTreeFull = 19,
  cInvalidBTreeNode = 20,
  cDebugErrorCode = 999,
};

// A full catalog key is 4 bytes of parent ID, 2 of name length and 255 * 2 of name, which makes
// 516. The key's own 2-byte length field is not counted, so a stored key takes up to 518 bytes and
// key buffers are 520. SIZEOF_UNISTR is 2 + 510.
constexpr unsigned cMaxNameLength = 255, cMaxKeyLength = 516, SIZEOF_UNISTR = 512;

// Volume kinds.
// Kinds 0 to 3 as the track library knows them; 4 is an HFS+ volume in a
// partition of its own, without a wrapper (as the formatter writes it
// unwrapped).
enum : unsigned long {
  // BTreeMount refuses this kind and kVolHFS with cWrongVolType; the other three go on to have
  // their trees read.
  kVolUnknown = 0,
  kVolHFS = 1,
  kVolHPlus = 2,
  kVolHPlusWrapped = 3,
  kVolHPlusPartition = 4
};

// ---- names, byte order, sector I/O ------------------------------------------

struct UniStr {
  // Counts 16-bit units, not bytes. The array has no room for a terminator after 255 units, so the
  // length is what ends the name.
  uint16_t length;
  uint16_t unicode[cMaxNameLength];
};

// These take byte pointers so that the tree code can pick fields straight out of a raw node, such
// as the record count at node + 10, without laying a struct over big-endian bytes.
unsigned long Get32BitWord(unsigned char const* p);
unsigned short Get16BitWord(unsigned char const* p);
unsigned long long Get64BitWord(unsigned char const* p);
unsigned char GetByte(unsigned char const* p);
unsigned long GetDate(unsigned char const* p);
void GetString(unsigned char const* p, char* out);
void Put16BitWord(unsigned short v, unsigned char* p);
void Put32BitWord(unsigned long v, unsigned char* p);
void Put64BitWord(long long v, unsigned char* p);
void PutByte(unsigned char v, unsigned char* p);
void PutString(char const* s, unsigned char* p);
void GetLogicalSize(unsigned char const* p, unsigned long* high, unsigned long* low);
void PutLogicalSize(unsigned long high, unsigned long low, unsigned char* p);
unsigned long long ReorderUint64(unsigned char const* p);
void ReorderUint32sInto64BitBuf(unsigned char* p, unsigned long const* high,
                                unsigned long const* low);
void ReorderUint64IntoBuf(unsigned char* p, unsigned char const* native);

UniStr ConvertToUnicode(char const* name);
char* ConvertToASCII(UniStr const* name, char* out, int size);
UniStr PhysicToUnicode(unsigned char const* p);
unsigned short GetLowerCase(unsigned short unit);
UniStr ConvertUniCodeToLowerCase(UniStr const* name);
int WildcardCompare(UniStr const* pattern, UniStr const* name);

struct HMNT_RECORD;

unsigned long GetSectorSize(unsigned char bus, unsigned char id, int* status);
int ReadAbsoluteSector(unsigned char bus, unsigned char id, unsigned long lba, unsigned long count,
                       unsigned char* buf, unsigned long* done);
int WriteAbsoluteSector(unsigned char bus, unsigned char id, unsigned long lba, unsigned long count,
                        unsigned char* buf, unsigned long* done);
// Sector numbers count 512-byte units whatever the allocation block size: with 4096-byte blocks,
// block 10 starts at sector 80. The node code passes null for done because it needs just the
// status.
int MacReadSector(HMNT_RECORD* m, unsigned long sector, unsigned long count, unsigned char* buf,
                  unsigned long* done);
int MacWriteSector(HMNT_RECORD* m, unsigned long sector, unsigned long count,
                   unsigned char const* buf, unsigned long* done);
int ReadAllocationBlock(HMNT_RECORD* m, unsigned long block, unsigned long count,
                        unsigned char* buf, unsigned long* done);
int WriteAllocationBlock(HMNT_RECORD* m, unsigned long block, unsigned long count,
                         unsigned char const* buf, unsigned long* done);

// ---- extents ----------------------------------------------------------------

struct LargeExtentDesc {
  // The run covers blocks startBlock to startBlock + blockCount - 1. In an array of eight, the
  // first entry with a count of 0 ends the list, and the tree code stops there.
  uint32_t startBlock;
  uint32_t blockCount;
};

// The eight extents may describe just the start of a fork. totalBlocks also counts what overflow
// records hold, so a sum of 900 in the array against 1000 in totalBlocks means that the last 100
// blocks are mapped in the extents tree.
struct UForkData {
  uint32_t logicalSizeHigh;
  uint32_t logicalSizeLow;
  uint32_t clumpSize;
  uint32_t totalBlocks;
  LargeExtentDesc extents[8];

  // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. High 1 and
  // low 0x200 give 0x100000200.
  unsigned long long LogicalSize() const {
    return (static_cast<unsigned long long>(logicalSizeHigh) << 32) | logicalSizeLow;
  }
  // Splits the size back into the two words; the second cast keeps the low 32 bits and drops the
  // rest.
  void LogicalSize(unsigned long long v) {
    logicalSizeHigh = static_cast<uint32_t>(v >> 32);
    logicalSizeLow = static_cast<uint32_t>(v);
  }
};

struct CachedExtentDesc {
  uint8_t flags;  // bit 0: recorded on disk
  uint32_t firstFileBlock;
  uint32_t startBlock;
  uint32_t blockCount;
  uint32_t lastFileBlock;
};

unsigned char* GetForkData(UForkData* fork, unsigned char* p, long count);
int PutForkData(unsigned char* p, int position, UForkData const* fork, long count);

// ---- catalog record ---------------------------------------------------------

enum : int16_t {
  // Values 1 to 4 are the record types that HFS+ stores on disk. The two slot values lie outside
  // that range, so they cannot be confused with a valid type read from a volume.
  kFolderRecord = 1,
  kFileRecord = 2,
  kFolderThread = 3,
  kFileThread = 4,
  kFreeSlot = 255,
  kNewSlot = 238,
};

// One flat struct serves all four record kinds, and type tells which group of fields counts. Check
// it before using a fork or a thread field.
struct CAT_RECORD {
  int16_t type;
  // folders and files
  int16_t flags;
  uint32_t valence;  // reserved for files
  uint32_t id;
  uint32_t createDate, contentModDate, attributeModDate, accessDate, backupDate;
  uint32_t ownerID, groupID, modeFlags, special;
  unsigned char userInfo[16];    // folder: window bounds...; file: type, creator, flags...
  unsigned char finderInfo[16];  // extended Finder information
  uint32_t textEncoding;
  uint32_t reserved2;
  UForkData dataFork;
  UForkData resourceFork;
  // threads
  int16_t threadReserved;
  // Together with threadName this forms the catalog key of the file or folder that the thread
  // stands for, so an ID alone leads to the full record in two lookups.
  uint32_t threadParent;
  UniStr threadName;
  // of the file interface
  int32_t status;
  int32_t openCount;
};

// ---- B-trees ----------------------------------------------------------------

struct FreeBtNode {
  // A run covers firstNode to firstNode + count - 1. Runs in the list do not overlap, and
  // allocation takes nodes from the front of the first one.
  uint32_t firstNode;
  // Not zero for a run in the list: BT_BitMapAllocNode erases a run as soon as it has handed out
  // its last node.
  uint32_t count;
};

// Runs of free nodes, ascending by first node.
using FreeBtNodeList = std::vector<FreeBtNode>;

// One group of eight extents of a tree file, with the range of file blocks it maps. Entry 0 of a
// tree's cache mirrors the fork data in the volume header; later entries are copies of overflow
// records.
struct BTExtentCacheEntry {
  uint32_t firstFileBlock;
  // The sum of the eight extent counts, so one comparison tells whether a file block lies in this
  // entry.
  uint32_t blockCount;
  // Bit 0 marks an entry used since the replacement hand last passed it, which spares it for one
  // more turn.
  uint16_t flags;
  LargeExtentDesc extents[8];
};

using KeyCompare = int (*)(unsigned char const* search, unsigned char const* record);
using IndexBuilder = int (*)(unsigned char* record, unsigned long child);

// Combines the fields of the on-disk header record with state that exists in memory alone. Changes
// to the fields and the node map reach the disk when BT_WriteHeader runs, so code that alters them
// must also set btreesDirty in the mount record.
struct BT_HEADER {
  // The largest data that a leaf record may carry after its key. The search uses it to judge
  // whether a leaf still has room; for the extents tree it is 64, eight extents of 8 bytes.
  uint16_t maxLeafDataLength;
  // Levels from root to leaf, with the leaf as level 1. An empty tree has depth 0 and root 0, and
  // BT_ReadHeader rejects one without the other.
  uint16_t depth;
  uint32_t root;
  uint32_t leafRecords;
  uint32_t firstLeaf, lastLeaf;
  // A power of two from 512 to 32768; node offsets and sector arithmetic depend on it.
  uint16_t nodeSize;
  // Leaves out the 2-byte length field in front of the key, so comparisons with KeyLength, which
  // includes it, add 2.
  uint16_t maxKeyLength;
  // The total includes the header node, map nodes and free nodes; node numbers run from 0 to
  // totalNodes - 1.
  uint32_t totalNodes, freeNodes;
  uint16_t reserved;
  uint32_t clumpSize;
  uint8_t treeType, keyCompareType;
  uint32_t attributes;
  // Bytes 56 to 119 of the header node. BT_WriteHeader does not store them: it patches the node it
  // has just read, which keeps what is on disk.
  unsigned char reservedArea[64];
  std::vector<unsigned char> nodeMap;  // the header's map record, then map nodes'
  uint32_t headerMapLength;            // bytes of the map that the header node holds
  // The forward link of the header node, or 0 when the header's own map record covers the tree.
  uint32_t firstMapNode;
  std::vector<uint32_t> mapNodes;  // the map nodes in chain order
  // Derived from nodeMap, so the two must change together; after a bulk change of the map,
  // BT_BuildFreeList makes the list anew.
  FreeBtNodeList freeList;
  // The fork's clump size in bytes, the least amount by which ExtendBTree tries to grow the tree
  // file.
  uint32_t treeClumpSize;
  KeyCompare compare;
  // Turns a key with a child node number into an index record and returns the length of the
  // result.
  IndexBuilder buildIndex;
  uint32_t overflowFileId;  // 4 catalog, 0 extents
  // Kept ascending by first file block, since lookups use a binary search. Entry 0 is never
  // replaced.
  BTExtentCacheEntry cache[8];
  int cacheInUse;
  // Where the last replacement put its entry; the next sweep for a victim starts after it.
  int hand;
};

// The path of one search. The array is indexed by level, leaf at 1, so it needs at least depth + 1
// elements, with element 0 unused.
struct SEARCH_STACK_ELEM {
  uint32_t node = 0;
  // One more than the position of the record taken, which is also where a new record belongs. A
  // key that follows record 2 (counted from 0) leaves 3; a key before the whole leaf leaves 0.
  uint16_t index = 0;
  // Set when another record of the largest expected size would not fit in the node.
  uint8_t full = 0;
};

// ---- bitmap -----------------------------------------------------------------

struct BMapCachedExtent {
  uint32_t firstFileBlock;
  uint32_t startBlock;
  uint32_t blockCount;
  uint32_t lastFileBlock;
  std::vector<unsigned char> bytes;
  uint8_t dirty;
};

struct FreeAllocNode {
  uint32_t firstBlock;
  uint32_t count;
};
using FreeAllocNodeList = std::vector<FreeAllocNode>;

// ---- the mount record -------------------------------------------------------

struct HFSMdbFields {
  uint16_t signature;
  uint32_t createDate, modifyDate;
  uint16_t attributes, filesInRoot, bitmapStart, allocPtr, numAllocBlocks;
  uint32_t allocBlockSize, clumpSize;
  // Counted in 512-byte sectors. With embedStart it locates a wrapped HFS+ volume: sector 24,
  // 4096-byte HFS blocks and an embedStart of 10 put it at byte 24 * 512 + 10 * 4096 = 53248.
  uint16_t firstAllocBlock;
  uint32_t nextCatalogID;
  uint16_t freeBlocks;
  // A Pascal string: a length byte, then up to 27 characters without a terminator.
  unsigned char volumeName[28];
  uint32_t backupDate;
  uint16_t sequence;
  uint32_t writeCount, extentsClump, catalogClump;
  uint16_t foldersInRoot;
  uint32_t fileCount, folderCount;
  unsigned char finderInfo[32];
  uint16_t embedSignature, embedStart, embedCount;
  uint32_t extentsSize;
  // Three extents as pairs of 16-bit start block and block count.
  uint16_t extentsExtents[6];
  uint32_t catalogSize;
  uint16_t catalogExtents[6];
};

struct HPlusVHFields {
  uint16_t signature, version;
  uint32_t attributes, lastMountedVersion, journalInfoBlock;
  uint32_t createDate, modifyDate, backupDate, checkedDate;
  uint32_t fileCount, folderCount;
  uint32_t blockSize, totalBlocks, freeBlocks, nextAllocation;
  uint32_t rsrcClumpSize, dataClumpSize, nextCatalogID, writeCount;
  uint32_t encodingsHigh, encodingsLow;
  unsigned char finderInfo[32];
};

// Indexes into the forks array of the mount record, in the order in which the HFS+ volume header
// stores the five forks.
enum { kAllocFork = 0, kExtentsFork = 1, kCatalogFork = 2, kAttributesFork = 3, kStartupFork = 4 };

struct Node;

struct HMNT_RECORD {
  unsigned char bus, id, partition;
  unsigned long kind;
  // headerDirty asks for the volume header to be written, for example after a tree file has grown.
  // btreesDirty asks for the two tree headers and their node maps.
  unsigned char headerDirty, changed, btreesDirty;
  std::vector<Node*> hash;  // 997 buckets once mounted
  unsigned long partitionStart;
  unsigned short sectorSize;
  unsigned long limitSectors;  // 512-byte sectors of the volume reachable on the device
  HFSMdbFields mdb;
  HPlusVHFields vh;
  UForkData forks[5];
  // GetBTExtentRecord takes this as the number of extent cache entries to fill, and uses 8 when it
  // is 0.
  unsigned short extentsPerRecord;
  // allocation bitmap
  std::vector<CachedExtentDesc> allocExtents;
  std::vector<BMapCachedExtent> regions;
  unsigned long cachedBlocks, cacheBudget;
  unsigned replaceIndex;
  FreeAllocNodeList freeRuns;
  bool mounted;
  // A catalog file in many pieces is mapped through the extents tree, so the extents header has to
  // be ready before the catalog is read.
  BT_HEADER catalog;
  BT_HEADER extents;
};

// ---- mount (engine start, detection, partition map, volume header) ----------

constexpr int kMountBuses = 1, kMountIds = 7, kMountParts = 5;
// One slot for each bus, ID and partition, 35 in all. The last index counts from 0, while
// MountRecord takes partitions from 1.
extern HMNT_RECORD hmountrec[kMountBuses][kMountIds][kMountParts];

int InitHPlus();
unsigned long DetectVolType(unsigned char bus, unsigned char id, int* status);
int GetPartInfo(unsigned char bus, unsigned char id, int* status);
int MountPart(unsigned char bus, unsigned char id, int partition, int* status);
int UnMountPart(HMNT_RECORD* m);
void InitMountrec(unsigned char bus, unsigned char id, unsigned short index);
int ReadVolInfo(unsigned long kind, HMNT_RECORD* m, unsigned char* buffer);
int WriteVolInfo(HMNT_RECORD* m);
// The mount record of a partition (from 1); null outside the table.
HMNT_RECORD* MountRecord(unsigned char bus, unsigned char id, int partition);

// ---- allocation bitmap ------------------------------------------------------

extern unsigned char ByteMaskArray[81];
void InitByteMaskArray();
// BT_BuildFreeList calls this and GetFree in turn: the position moves past set bits, then past
// clear ones, and the second call's result is the length of the free run.
unsigned long GetSet(unsigned char const* bits, unsigned long* position, unsigned long limit);
unsigned long GetFree(unsigned char const* bits, unsigned long* position, unsigned long limit);
int BMapMount(HMNT_RECORD* m);
int CacheBMap(HMNT_RECORD* m);
int BMapUnMount(HMNT_RECORD* m);
int DeAllocateBitMapCache(HMNT_RECORD* m);
int FlushBMapCacheToDisk(HMNT_RECORD* m);
int WriteVolBMap(HMNT_RECORD* m);
// ExtendBTree reads the result as the number of blocks granted, possibly fewer than asked; 0 means
// none and a negative value is a status.
long AllocContiguousSpace(HMNT_RECORD* m, unsigned long blocks, LargeExtentDesc* out);
int AllocSpace(HMNT_RECORD* m, unsigned long blocks, std::vector<LargeExtentDesc>* out,
               unsigned long* granted);
int FreeContiguousSpace(HMNT_RECORD* m, unsigned long first, unsigned long count);
int FreeSpaceOnBMap(HMNT_RECORD* m, LargeExtentDesc const* extents, long count);
int FreeForkSpace(HMNT_RECORD* m, unsigned char forkType, unsigned long fileId,
                  LargeExtentDesc const* extents, long count, int unused);
int SetBitsInBMap(HMNT_RECORD* m, unsigned long first, unsigned long count);
// The part of a change within one bitmap region; returns the blocks left
// for the next region (a failure leaves its status).
unsigned long SetContiguousBlocksInBMap(HMNT_RECORD* m, unsigned long first, unsigned long count,
                                        int* status);
unsigned long ClearContiguousBlocksInBMap(HMNT_RECORD* m, unsigned long first, unsigned long count,
                                          int* status);
// Frees the bytes of the first count regions.
void FreeBMapcache(std::vector<BMapCachedExtent>& regions, size_t count);
int ClearBitsInBMap(HMNT_RECORD* m, unsigned long first, unsigned long count);
unsigned long MapRegion(CachedExtentDesc const& extent, unsigned long fileBlock,
                        unsigned long window);
BMapCachedExtent* GetWhichExtent(HMNT_RECORD* m, unsigned long block, int* status);
BMapCachedExtent* SwapBMapExtent(HMNT_RECORD* m, unsigned long block, int* status);
// Blocks of bitmap a volume mounted from now on keeps in memory (0: the
// default).
constexpr unsigned long kDefaultBMapCacheBudget = 4096;
void SetBMapCacheBudget(unsigned long blocks);
// Whether a block is marked used in the bitmap (-1: outside it).
int BlockInUse(HMNT_RECORD* m, unsigned long block);

// ---- B-tree engine ----------------------------------------------------------

int BTreeMount(HMNT_RECORD* m);
int BTreeUnmount(HMNT_RECORD* m);
int BTreeFlush(HMNT_RECORD* m, int unused);
int BTreeFlushHeaders(HMNT_RECORD* m, int unused);
int BTreeSync(HMNT_RECORD* m);
int BT_ReadHeader(HMNT_RECORD* m, BT_HEADER* t);
int BT_WriteHeader(HMNT_RECORD* m, BT_HEADER* t);
int BT_ReadNode(HMNT_RECORD* m, BT_HEADER* t, unsigned long node, unsigned char* buf);
int BT_WriteNode(HMNT_RECORD* m, BT_HEADER* t, unsigned long node, unsigned char const* buf);
int NodeToAllocationBlock(HMNT_RECORD* m, BT_HEADER* t, unsigned long node, unsigned long* block);
int GetBTExtentRecord(HMNT_RECORD* m, BT_HEADER* t, unsigned long fileBlock,
                      LargeExtentDesc* extents, unsigned long* firstFileBlock);
// Returns 0 for an exact match, -105 with the nearest earlier record, or -106 when there is none.
// record points into the node buffer just past the key, while recordLength counts the key too.
// record, recordLength and foundKey may be null.
int BTreeSearch(HMNT_RECORD* m, BT_HEADER* t, unsigned char* node, unsigned char const* key,
                unsigned char** record, unsigned long* recordLength, SEARCH_STACK_ELEM* stack,
                unsigned char* foundKey);
// Inserts a record, or replaces one with an equal key if the length is unchanged; other lengths
// give -109.
int BT_PutRecord(HMNT_RECORD* m, BT_HEADER* t, unsigned char const* key,
                 unsigned char const* record, unsigned long length);
int BT_DelRecord(HMNT_RECORD* m, BT_HEADER* t, unsigned char const* key);
// Leaves the new node in buf without writing it: the caller fills in records and writes it, and
// also sets the forward link of the node before it.
int NewBTNode(HMNT_RECORD* m, BT_HEADER* t, unsigned char* buf, unsigned long* node,
              unsigned long fLink, unsigned long bLink, int kind, int height);
// buf must hold the node being freed, because its sibling links and kind are read from there.
int FreeBTNode(HMNT_RECORD* m, BT_HEADER* t, unsigned long node, unsigned char* buf, int height);
int ExtendBTree(HMNT_RECORD* m, BT_HEADER* t, unsigned long nodes, unsigned char* buf);
// Makes map nodes, from the new nodes from firstNew on, until the node map
// covers every node; buf holds a node.
int BitMapExtend(HMNT_RECORD* m, BT_HEADER* t, unsigned long firstNew, unsigned char* buf);
int BT_BuildFreeList(BT_HEADER* t);
int BT_BitMapAllocNode(BT_HEADER* t, unsigned long* node);
int BT_BitMapFreeNode(BT_HEADER* t, unsigned long node);
void SetBitInBtMap(BT_HEADER* t, unsigned long node);
void ClearBitInBtMap(BT_HEADER* t, unsigned long node);
// Record offsets are 2-byte values that grow down from the end of the node. With 4096-byte nodes,
// record 0 has its offset at byte 4094 and record 1 at 4092; the entry after the last record holds
// the start of the free space.
inline unsigned btnOffsetRec(unsigned nodeSize, unsigned index) { return nodeSize - 2 * index - 2; }
// A node's record count and offsets lie inside the node, in order; else
// cInvalidBTreeNode.
int CheckNodeLayout(BT_HEADER const* t, unsigned char const* node);
// Byte offset and length of record i of a checked node.
unsigned RecordOffset(BT_HEADER const* t, unsigned char const* node, unsigned i);
// Taken as the distance to the next offset, so it includes the key. For the last record the next
// offset is the start of the free space.
unsigned RecordLength(BT_HEADER const* t, unsigned char const* node, unsigned i);
// The larger of node size and block size: what a node buffer must hold.
unsigned long NodeBufferSize(HMNT_RECORD const* m, BT_HEADER const* t);

// ---- consistency check ------------------------------------------------------

struct CHECK_STACK_ELEM {
  uint32_t lastNode;
  uint32_t nextNode;
  uint32_t nodes;
  uint32_t records;
  unsigned short keyLength;
  unsigned char lastKey[520];
};

int CheckFsBTree(HMNT_RECORD* m, BT_HEADER* t, int isCatalog);
int CheckNode(HMNT_RECORD* m, BT_HEADER* t, unsigned long node, unsigned char* buf,
              unsigned long& fLink, unsigned long& bLink, int& kind, int& height,
              unsigned& records);

// ---- catalog, extents and keys ----------------------------------------------

void KeyBldCat(unsigned long parent, char const* name, unsigned char* key);
void KeyUnBldCat(unsigned char const* key, unsigned long* parent, char* name);
void KeyBldExt(unsigned long fileId, unsigned char forkType, unsigned long firstBlock,
               unsigned char* key);
void KeyUnBldExt(unsigned char const* key, unsigned long* fileId, unsigned char* forkType,
                 unsigned long* firstBlock);
int KeyCmpCat(unsigned char const* a, unsigned char const* b);
int KeyCmpExt(unsigned char const* a, unsigned char const* b);
// Fits IndexBuilder: IndexRecord passes a buffer that starts with a key and has 12 spare bytes,
// and cuts it to the length returned.
int KeyExpandCat(unsigned char* record, unsigned long child);
int KeyExpandExt(unsigned char* record, unsigned long child);
// Includes the 2-byte length field: an extents key, whose field says 10, gives 12.
unsigned KeyLength(unsigned char const* key);
int HFSKeyCmpCat(unsigned char const* a, unsigned char const* b);
int HFSKeyCmpExt(unsigned char const* a, unsigned char const* b);
int HFSKeyExpandCat(unsigned char* record, unsigned long child);
int HFSKeyExpandExt(unsigned char* record, unsigned long child);

int GetCatalogRecord(HMNT_RECORD* m, unsigned long parent, char const* name, CAT_RECORD* out,
                     unsigned long* foundParent, char* foundName);
int PutCatalogRecord(HMNT_RECORD* m, unsigned long parent, char const* name, CAT_RECORD* rec);
int DelCatalogRecord(HMNT_RECORD* m, unsigned long parent, char const* name);
int PhysicToCatalogRecord(HMNT_RECORD* m, unsigned char const* p, unsigned long length,
                          CAT_RECORD* out);
int CatalogRecordToPhysic(HMNT_RECORD* m, CAT_RECORD const* rec, unsigned char* out,
                          unsigned long* length);

// With -105 the record found may belong to another file or fork, or end before firstBlock. Compare
// foundId, foundData and the blocks covered before using the extents, as the tree code does.
int GetExtentRecord(HMNT_RECORD* m, unsigned long fileId, int dataFork, unsigned long firstBlock,
                    LargeExtentDesc* extents, unsigned long* foundId, int* foundData,
                    unsigned long* foundFirst);
int PutExtentRecord(HMNT_RECORD* m, unsigned long fileId, int dataFork, unsigned long firstBlock,
                    LargeExtentDesc const* extents);
int DelExtentRecord(HMNT_RECORD* m, unsigned long fileId, int dataFork, unsigned long firstBlock);
int GetExtents(HMNT_RECORD* m, unsigned long fileId, int resource, UForkData const* fork,
               unsigned long first, unsigned long count, std::vector<LargeExtentDesc>* out);
int GetUExtents(HMNT_RECORD* m, unsigned long fileId, int resource, UForkData const* fork,
                unsigned long first, unsigned long count, std::vector<LargeExtentDesc>* out);
// The number of extents, or a negative status (a positive one negated).
int CacheExtents(HMNT_RECORD* m, int resource, unsigned long fileId, UForkData const* fork,
                 std::vector<CachedExtentDesc>* out);

struct hpfile;
int GetCompleteExtentList(HMNT_RECORD* m, hpfile* f);
int WriteExtentList(hpfile* f);
int DeleteExtents(hpfile* f, long firstIndex);

// Open catalog records, the per-volume hash table, the directory cache.
constexpr int kOpenCatRecords = 6000;
constexpr int kHashBuckets = 997;
constexpr int kDirCacheEntries = 100;

// One link in a bucket chain of the mount record's hash table, tying a catalog key to a record in
// memory.
struct Node {
  Node* next;
  unsigned char key[520];
  CAT_RECORD* record;
};

int InitOpenCatRecTable();
void DeleteOpenCatRecTable();
CAT_RECORD* AllocOpenCatRec(HMNT_RECORD* m);
void DeAllocOpenCatRec(CAT_RECORD* rec);
void SetStatusOfMatchingOpenCatRecs(HMNT_RECORD* m, CAT_RECORD const* rec, int value);
CAT_RECORD* FindIdOnCatRecTable(HMNT_RECORD* m, CAT_RECORD const* rec);
unsigned Hash(unsigned char const* key);
Node* InsertNode(HMNT_RECORD* m, unsigned char const* key, CAT_RECORD* rec);
void DelNode(HMNT_RECORD* m, unsigned char const* key);
Node* FindNode(HMNT_RECORD* m, unsigned char const* key);
void DeleteHashTable(HMNT_RECORD* m);
CAT_RECORD* GetNode(HMNT_RECORD* m, unsigned long parent, char const* name);
void PutNode(HMNT_RECORD* m, unsigned long parent, char const* name, CAT_RECORD* rec);
void DeleteNode(HMNT_RECORD* m, unsigned long parent, char const* name);
void InitDirectoryCache();
void CacheDirectoryEntry(HMNT_RECORD* m, unsigned long parent, unsigned long folder,
                         char const* name, CAT_RECORD* rec);
int GetParentInfo(HMNT_RECORD* m, unsigned long folder, CAT_RECORD** rec, unsigned long* parent,
                  char* name);
// Forgets every cache entry of a volume (at unmount).
void ForgetDirectoryCache(HMNT_RECORD* m);

// Debug prints of one record of a node: an extents record to a stream, a
// catalog record to standard output. They return the node kind, or a status.
int DumpExtRecToFile(HMNT_RECORD* m, BT_HEADER* t, int kind, unsigned char const* node, int unused,
                     int index, FILE* stream);
int DumpRecord(HMNT_RECORD* m, BT_HEADER* t, unsigned char const* node, int unused, int index);

int getFolderId(HMNT_RECORD* m, unsigned long parent, char const* name, unsigned long* folder);
int getFolderParentId(HMNT_RECORD* m, char const* pattern, unsigned long* parent);
int getFileParentId(HMNT_RECORD* m, BT_HEADER* t, char const* pattern, unsigned long* parent);
int getFolderName(HMNT_RECORD* m, unsigned long folder, char* name, int size);

struct MacFileFound {
  // Room for 255 characters and a terminator; type likewise holds a four-character code and its
  // terminator.
  char name[256];
  unsigned long parent;
  char type[5];
};
int macFind(HMNT_RECORD* m, BT_HEADER* t, char const* pattern, std::vector<MacFileFound>* list,
            int unused);

// ---- files and folders ------------------------------------------------------

enum : unsigned { kModeRead = 0x01, kModeWrite = 0x02, kModeAppend = 0x04, kModeTruncate = 0x10 };

struct hpfile {
  HMNT_RECORD* mount;
  CAT_RECORD* file;
  CAT_RECORD* parent;
  unsigned long parentId;
  unsigned long parentParentId;
  char name[256];
  char parentName[256];
  std::vector<CachedExtentDesc> extents;
  unsigned mode;
  unsigned long long position;
  char valid;
  unsigned char extentsDirty;
  unsigned char fork;  // 0 data, nonzero resource

  // Returns a reference into the catalog record, so changes land there directly. The file pointer
  // must be set first.
  UForkData& Fork() const { return fork ? file->resourceFork : file->dataFork; }
};

struct catrecandname {
  CAT_RECORD record;
  char name[256];
};

int OpenFile(HMNT_RECORD* m, char const* path, int mode, unsigned long parentId, unsigned char fork,
             hpfile* f);
int CreateFile(HMNT_RECORD* m, char const* path, unsigned long parentId, int mode, hpfile* f);
int CloseFile(hpfile* f);
int CommitWrites(hpfile* f);
int CreateFolder(HMNT_RECORD* m, unsigned long parentId, char const* path, unsigned long* newId);
int DeleteFile(HMNT_RECORD* m, char const* path, unsigned long parentId);
int DeleteFolder(HMNT_RECORD* m, unsigned long parentId, unsigned long folderId, char const* path);
int Rename(HMNT_RECORD* m, char const* oldPath, char const* newPath);
int DirEntries(HMNT_RECORD* m, unsigned long folderId, std::vector<catrecandname>* out);
int FindFirstFile(char* name, HMNT_RECORD* m, unsigned long folderId);
unsigned long long GetPhysicalSize(hpfile* f);
int SetFinderInfo(hpfile* f, unsigned char const* typeCreator);
int SetFinderInfo2(hpfile* f, unsigned char const* extended);
int GetFinderInfo(hpfile* f, unsigned char* typeCreator, unsigned char* extended);
unsigned char* getVolName(HMNT_RECORD* m, int* status);
int mResolvePathName(HMNT_RECORD* m, char const* path, CAT_RECORD* start, CAT_RECORD* out,
                     unsigned long* parentId, char* name);

// ---- file data --------------------------------------------------------------

int ReadFile(hpfile* f, unsigned long count, unsigned char* buffer, unsigned long* done);
int WriteFile(hpfile* f, unsigned long count, unsigned char const* buffer, unsigned long* done);
int Seek(hpfile* f, unsigned long low, unsigned long high, int origin);
int TruncateFile(hpfile* f, unsigned long low, unsigned long high);
int mGrowFile(hpfile* f, unsigned long blocks);
int macReadBlocks(hpfile* f, unsigned long fileBlock, unsigned long count, unsigned char* buf,
                  unsigned long* done);
int macWriteBlocks(hpfile* f, unsigned long fileBlock, unsigned long count,
                   unsigned char const* buf, unsigned long* done);
void DeleteReadBuffer();
void mDeleteReadBuffer();

// The current time in seconds of the Mac epoch; never(): 0.
unsigned long now();
unsigned long never();
