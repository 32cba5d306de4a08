// The OpenTL scanner and parser. The scanner splits the text by longest
// match (the earlier rule on a tie); the parser is a recursive descent over
// the element syntax, one token of look-ahead, with the reader's actions.
// Strings that survive an element are copied by their receivers; token
// texts live in the string pool, released element by element.
#include "file/ra2424/tracks/TL_EDLparse.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "file/ra2424/editlists/GainList.h"
#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/FileType.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/tracks/TLFormat.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"

// Keep puts the text of each value here, the digits of numbers included. Space comes back when a
// mark is released, so nested marks must be released in the reverse of the order in which they
// were taken.
StringAllocator gTLParseStrAllocObj(32768);
StringAllocator TL_EDLparse::sStackAllocObj(4096);

namespace {

// kWord is a name that the keyword table does not know; the parser takes it as the start of a
// foreign element. kEnd fits no rule, so a text that runs out before its "#" ends in a parse
// error.
enum TokKind {
  kEnd,
  kKeyword,
  kWord,
  kReal,
  kInt,
  kString,
  kHash,
  kOpen,
  kClose,
  kLParen,
  kRParen
};

struct Token {
  TokKind kind = kEnd;
  // Set for kKeyword and kWord (negative for the latter). Other tokens leave the old index in
  // place, which is why IsKey tests the kind first.
  int keyword = -1;
  std::string text;  // reused, so scanning allocates nothing per token
};

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

// The input: a data set read in blocks at a running offset, or bytes in
// memory. Bytes are kept from the start of the current token on.
class Scanner {
 public:
  enum { kBlock = 16384 };
  // A non-null data set is the source and the bytes are then ignored. The bytes are not copied up
  // front, so they must stay valid as long as tokens are read.
  Scanner(mxDataSet* dataSet, const unsigned char* bytes, unsigned long size)
      : mDataSet(dataSet), mBytes(bytes), mSize(size) {}

  // Each turn of the loop either returns one token or moves mPos past bytes that form none.
  // Blanks, line ends and unknown characters disappear this way without an error.
  void Next(Token& t) {
    for (;;) {
      Discard();
      int c = At(0);
      if (c < 0) {
        t.kind = kEnd;
        return;
      }
      if (c == '/' && At(1) == '*' && SkipComment()) continue;
      if (IsLetter(static_cast<unsigned char>(c))) {
        size_t n = 1;
        while (At(n) >= 0 && IsWordChar(static_cast<unsigned char>(At(n)))) ++n;
        // "x" gives no token, while "x1" has n = 2 and becomes a word.
        if (n == 1) {  // a single letter is skipped
          ++mPos;
          continue;
        }
        Take(t, n);
        t.keyword = TLKeywordIndex(t.text.data(), n);
        t.kind = t.keyword >= 0 ? kKeyword : kWord;
        return;
      }
      // "-12" gives kInt; "-.5" and "3.25" give kReal. A point needs a digit after it: "12." gives
      // the integer 12, and the point is dropped on the next turn. There is no exponent, so "1e5"
      // scans as the integer 1 and the word e5.
      if (c == '-' || c == '.' || IsDigit(static_cast<unsigned char>(c))) {
        size_t p = c == '-' ? 1 : 0;
        size_t d = p;
        while (At(d) >= 0 && IsDigit(static_cast<unsigned char>(At(d)))) ++d;
        if (At(d) == '.' && At(d + 1) >= 0 && IsDigit(static_cast<unsigned char>(At(d + 1)))) {
          size_t f = d + 1;
          while (At(f) >= 0 && IsDigit(static_cast<unsigned char>(At(f)))) ++f;
          Take(t, f);
          t.kind = kReal;
          return;
        }
        if (d > p) {
          Take(t, d);
          t.kind = kInt;
          return;
        }
        ++mPos;
        continue;
      }
      if (c == '"') {
        // With no closing quote in the rest of the input, the opening quote alone is dropped and
        // the text behind it is scanned as ordinary tokens.
        if (ScanString(t)) return;
        ++mPos;
        continue;
      }
      switch (c) {
        case '#': t.kind = kHash; break;
        case '{': t.kind = kOpen; break;
        case '}': t.kind = kClose; break;
        case '(': t.kind = kLParen; break;
        case ')': t.kind = kRParen; break;
        default: ++mPos; continue;
      }
      t.text.assign(1, static_cast<char>(c));
      ++mPos;
      return;
    }
  }

 private:
  // The byte at mPos + i, or -1 at the end of the input.
  int At(size_t i) {
    // Refill may move the storage of mBuf, so callers keep offsets from mPos and no pointers
    // across a call. Bytes already reached through At may be indexed directly, as ScanString does.
    while (mPos + i >= mBuf.size())
      if (!Refill()) return -1;
    return static_cast<unsigned char>(mBuf[mPos + i]);
  }

  // Appends up to one block. A short read does not count as the end of the input; a read of zero
  // bytes does, and mAtEnd then stops further reads.
  bool Refill() {
    if (mAtEnd) return false;
    size_t const old = mBuf.size();
    size_t got = 0;
    if (mDataSet) {
      mBuf.resize(old + kBlock);
      got = mDataSet->vDataSetRead(mOffset, 1, kBlock, mBuf.data() + old);
      mOffset += static_cast<long long>(got);
      // Cuts the buffer back to the bytes really read, or At would hand out the zero bytes that
      // the first resize added.
      mBuf.resize(old + got);
    } else if (mOffset < static_cast<long long>(mSize)) {
      got = mSize - static_cast<size_t>(mOffset);
      if (got > kBlock) got = kBlock;
      mBuf.insert(mBuf.end(), mBytes + mOffset, mBytes + mOffset + got);
      mOffset += static_cast<long long>(got);
    }
    if (got == 0) mAtEnd = true;
    return got > 0;
  }

  // Drops what lies before the current token.
  void Discard() {
    // Waiting until more than a block lies behind mPos avoids moving the rest of the buffer for
    // every token. A token longer than a block stays whole, since nothing from mPos on is erased.
    if (mPos > kBlock) {
      mBuf.erase(mBuf.begin(), mBuf.begin() + static_cast<std::ptrdiff_t>(mPos));
      mPos = 0;
    }
  }

  void Take(Token& t, size_t n) {
    t.text.assign(mBuf.data() + mPos, n);
    mPos += n;
  }

  // "/*", no "*" at all, "*/"; false leaves the bytes to the other rules.
  bool SkipComment() {
    size_t i = 2;
    for (;;) {
      int c = At(i);
      // An unclosed comment has by now pulled the rest of the input into mBuf. mPos has not moved,
      // so scanning resumes at the slash.
      if (c < 0) return false;
      if (c == '*') {
        if (At(i + 1) != '/') return false;
        mPos += i + 2;
        return true;
      }
      ++i;
    }
  }

  // The longest match of a quote, bytes in which every quote follows a
  // backslash, and a closing quote. Its value drops each backslash and
  // keeps the byte after it; a backslash in the last place stays.
  bool ScanString(Token& t) {
    // Holds the last quote seen, 0 meaning none, since index 0 is the opening quote. A quote after
    // a backslash is noted but the search goes on; if the input ends first, that quote closes the
    // string after all.
    size_t close = 0;
    for (size_t i = 1;; ++i) {
      int c = At(i);
      if (c < 0) break;
      if (c == '"') {
        close = i;
        if (mBuf[mPos + i - 1] != '\\' || i == 1) break;
      }
    }
    if (close == 0) return false;
    t.text.clear();
    for (size_t i = 1; i < close; ++i) {
      char c = mBuf[mPos + i];
      // The text "a\"b" has its close at 5 and yields a"b. The text "ab\" at the end of the input
      // has its close at 4 and yields ab\, because the backslash has no byte left to escape.
      if (c == '\\' && i + 1 < close) {
        t.text += mBuf[mPos + i + 1];
        ++i;
      } else {
        t.text += c;
      }
    }
    t.kind = kString;
    mPos += close + 1;
    return true;
  }

  mxDataSet* mDataSet;
  const unsigned char* mBytes;
  size_t mSize;
  long long mOffset = 0;  // the running read offset
  bool mAtEnd = false;
  std::vector<char> mBuf;
  // An index into mBuf, not an offset in the input; Discard sets it back to 0.
  size_t mPos = 0;
};

// Nesting of blocks beyond this is refused: the parse stack's limit.
constexpr int kMaxDepth = 200;

// Each rule starts with its first token already in mTok and leaves the token after its last one
// there. Half-built tables, track entries and file references sit in raw pointer fields that the
// parser owns until a receiver takes them over; Error and the destructor free what is left.
class Parser {
 public:
  Parser(TimeLineEventListReader* reader, Scanner& scanner) : mReader(reader), mScan(scanner) {
    mScan.Next(mTok);
  }
  // A copy would delete the same half-built objects a second time.
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser() { Discard(); }

  // The first token decides the kind of text: the project name keyword starts a project file,
  // anything else a track file. Both need at least one element before the "#".
  void ParseFile() {
    if (IsKey(cTL_ProjectName)) {
      unsigned long const mark = Mark();
      mReader->SetProjectName(Text(cTL_ProjectName));
      Release(mark);
      size_t n = 0;
      while (!Is(kHash)) {
        ProjectElement();
        ++n;
      }
      if (n == 0) Error("parse error");
    } else {
      size_t n = 0;
      while (!Is(kHash)) {
        TrackElement();
        ++n;
      }
      if (n == 0) Error("parse error");
    }
    // The "#" ends the text; nothing after it is read.
  }

 private:
  // ---- tokens ----
  bool Is(TokKind k) const { return mTok.kind == k; }
  bool IsKey(int w) const { return mTok.kind == kKeyword && mTok.keyword == w; }
  void Advance() { mScan.Next(mTok); }
  void Expect(TokKind k) {
    if (!Is(k)) Error("parse error");
    Advance();
  }
  // Frees the half-built objects and throws; the Discard in the destructor then finds null
  // pointers. Depth and pool marks are not unwound, since the parser ends here and Run resets the
  // pools for the next parse.
  [[noreturn]] void Error(const char* message) {
    Discard();
    throw TLTextError(message);
  }
  void Discard() {
    delete sCurrFileRef;
    sCurrFileRef = nullptr;
    delete sTrackInfo;
    sTrackInfo = nullptr;
    delete sVTable;
    sVTable = nullptr;
    delete sUGTable;
    sUGTable = nullptr;
  }
  unsigned long Mark() const { return gTLParseStrAllocObj.strmark(); }
  void Release(unsigned long mark) { gTLParseStrAllocObj.strRelease(mark); }
  // The token's text, kept in the string pool until its element ends.
  const char* Keep() {
    char* s = gTLParseStrAllocObj.stralloc(mTok.text.size() + 1);
    // Null means that the texts kept since the last release no longer fit the pool. The parse
    // fails rather than cut a text.
    if (!s) Error("OpenTL element too long");
    std::memcpy(s, mTok.text.data(), mTok.text.size());
    s[mTok.text.size()] = '\0';
    return s;
  }
  // Reads a keyword and its value in parentheses, and checks the kind of the value's token. The
  // result lives in the pool, so it outlasts the tokens read after it, until the caller releases
  // its mark.
  const char* ValueOf(int keyword, TokKind kind) {
    if (!IsKey(keyword)) Error("parse error");
    Advance();
    Expect(kLParen);
    if (!Is(kind)) Error("parse error");
    // Must come before Advance, which overwrites mTok.text.
    const char* v = Keep();
    Advance();
    Expect(kRParen);
    return v;
  }
  const char* Text(int keyword) { return ValueOf(keyword, kString); }
  // Keeps the low 32 bits as a signed number: 4294967295 from my_atoi becomes -1, and a caller's
  // cast to uint32_t turns it back into 4294967295.
  long Int(int keyword) { return static_cast<int32_t>(my_atoi(ValueOf(keyword, kInt))); }
  long long Int64(int keyword) { return my_atoi(ValueOf(keyword, kInt)); }
  // The token must be a kReal, so a gain written as 1 is a parse error while 1.0 is accepted.
  float Real(int keyword) { return std::strtof(ValueOf(keyword, kReal), nullptr); }

  void Enter() {
    // Level 200 is accepted and level 201 refused. ForeignRest calls itself for nested blocks, so
    // this also bounds the call stack that a text can use.
    if (++mDepth > kMaxDepth) Error("parser stack overflow");
  }
  void Leave() { --mDepth; }

  // ---- foreign elements: a word, then a value or a block of inner items ----
  bool IsForeign() const { return Is(kWord); }
  // Inside a foreign block, keywords, numbers and strings may name an item as well as words, so an
  // unknown block can reuse known names. Each item needs its own value or block: { a1 (5) b1 { } }
  // passes, { 5 } does not.
  void ForeignRest() {
    if (Is(kLParen)) {
      Advance();
      if (!Is(kString) && !Is(kInt) && !Is(kReal)) Error("parse error");
      Advance();
      Expect(kRParen);
      return;
    }
    if (!Is(kOpen)) Error("parse error");
    Enter();
    Advance();
    while (Is(kKeyword) || Is(kWord) || Is(kInt) || Is(kReal) || Is(kString)) {
      Advance();
      ForeignRest();
    }
    Expect(kClose);
    Leave();
  }
  void Foreign() {
    Advance();  // the word
    ForeignRest();
  }
  // Counts the level that Close gives back. An Open left without its Close would let mDepth creep
  // up until Enter refuses a shallow text.
  void Open(int keyword) {
    if (!IsKey(keyword)) Error("parse error");
    Advance();
    Expect(kOpen);
    Enter();
  }
  void Close() {
    Expect(kClose);
    Leave();
  }

  // ---- project file ----
  void ProjectElement() {
    // Taken before any value is read and released once the reader has returned, so a long run of
    // elements needs pool space for just one at a time.
    unsigned long const mark = Mark();
    if (IsForeign()) {
      Foreign();
    } else if (Is(kKeyword)) {
      switch (mTok.keyword) {
        case cTL_SampleRate: mReader->SetSampleRate(Int(cTL_SampleRate)); break;
        case cTL_FrameRate: mReader->SetFrameRate(Int(cTL_FrameRate)); break;
        case cTL_SampleSize:
          // Int gives a signed long; the mask turns -1 into 4294967295, which SetSampleSize
          // refuses as being over 3.
          mReader->SetSampleSize(static_cast<unsigned long>(Int(cTL_SampleSize)) & 0xFFFFFFFFul);
          break;
        case cTL_PunchSequence:
          mReader->SetPunchSeq(static_cast<uint32_t>(Int(cTL_PunchSequence)));
          break;
        case cTL_TrackSequence:
          mReader->SetTrackSeq(static_cast<uint32_t>(Int(cTL_TrackSequence)));
          break;
        case cTL_TapeModeState:
          mReader->SetTapeModeState(static_cast<int>(Int(cTL_TapeModeState)));
          break;
        case cTL_SoundDataType:
          mReader->SetRecordType(TLSoundTypeFromText(Text(cTL_SoundDataType)));
          break;
        case cTL_VTrackTable: VTrackTable(); break;
        case cTL_UserGroupsTable: UserGroups(); break;
        case cTL_TrackList: TrackList(); break;
        case cTL_MarkerList: MarkerList(); break;
        // A known keyword that has no place here is an error, whereas an unknown word is skipped
        // together with its value or block.
        default: Error("parse error");
      }
    } else {
      Error("parse error");
    }
    Release(mark);
  }

  void VTrackTable() {
    delete sVTable;
    sVTable = new VirtualTracksTable;
    Open(cTL_VTrackTable);
    // The start index and the count must lead the block, in this order; foreign elements are
    // accepted after them.
    sVTable->SetStartTrackIndex(static_cast<uint16_t>(Int(cTL_VTrackStartInd)));
    sVTable->SetNumVirtualTracks(static_cast<uint32_t>(Int(cTL_NumVTrack)));
    while (!Is(kClose)) {
      if (IsForeign()) {
        Foreign();
        continue;
      }
      unsigned long const mark = Mark();
      Open(cTL_VGroupTable);
      sGroupNum = static_cast<uint16_t>(Int(cTL_VGroupNum));
      sVTable->SetCollapsedView(sGroupNum, static_cast<unsigned char>(Int(cTL_VCollapsedView)));
      // Counts foreign elements too, so a group that holds nothing else passes while an empty one
      // fails.
      size_t n = 0;
      while (!Is(kClose)) {
        if (IsForeign())
          Foreign();
        else
          sVTable->AddVTrackToEnd(sGroupNum, static_cast<uint16_t>(Int(cTL_TrackIndex)));
        ++n;
      }
      if (n == 0) Error("parse error");
      Close();
      Release(mark);
    }
    Close();
    VirtualTracksTable* table = sVTable;
    // Cleared before the reader takes the table, or a later Discard would delete it again.
    sVTable = nullptr;
    mReader->SetVirtualTrackTable(table);
  }

  void UserGroups() {
    delete sUGTable;
    sUGTable = new UserGroupsTable;
    Open(cTL_UserGroupsTable);
    while (!Is(kClose)) {
      if (IsForeign()) {
        Foreign();
        continue;
      }
      unsigned long const mark = Mark();
      Open(cTL_UserGroup);
      // Number and name must lead the group, in this order, because the tracks that follow are
      // added under that number. A group without tracks is accepted.
      sUGrpNum = static_cast<uint32_t>(Int(cTL_UserGroupNum));
      sUGTable->SetGroupName(sUGrpNum, Text(cTL_UserGroupName));
      while (!Is(kClose)) {
        if (IsForeign())
          Foreign();
        else
          sUGTable->AddTrackToGroup(static_cast<uint16_t>(Int(cTL_TrackIndex)), sUGrpNum);
      }
      Close();
      Release(mark);
    }
    Close();
    UserGroupsTable* table = sUGTable;
    sUGTable = nullptr;
    mReader->SetUserGroupsTable(table);
  }

  void TrackList() {
    Open(cTL_TrackList);
    size_t n = 0;
    // The body runs before the first test, so an empty list fails in Open. Foreign elements are
    // accepted inside a track entry but not between entries.
    do {
      unsigned long const mark = Mark();
      delete sTrackInfo;
      sTrackInfo = new TL_TrackInfo;
      Open(cTL_TrackFile);
      size_t items = 0;
      while (!Is(kClose)) {
        ++items;
        if (IsForeign()) {
          Foreign();
        } else if (IsKey(cTL_TrackName)) {
          sTrackName = Text(cTL_TrackName);
          sTrackInfo->SetTrackName(sTrackName);
        } else if (IsKey(cTL_TrackIndex)) {
          sTrackInfo->SetTrackNum(static_cast<uint16_t>(Int(cTL_TrackIndex)));
        } else if (IsKey(cTL_TrackOrigIndex)) {
          sTrackInfo->SetTrackOrigNum(static_cast<uint16_t>(Int(cTL_TrackOrigIndex)));
        } else if (IsKey(cTL_TrackFILEref)) {
          FileRefBlock(cTL_TrackFILEref);
          sTrackInfo->SetFileRef(sCurrFileRef);
          // The track entry owns the reference now; left here, it would be deleted by the next
          // FileRef. A block of foreign elements alone hands over null.
          sCurrFileRef = nullptr;
        } else {
          Error("parse error");
        }
      }
      if (items == 0) Error("parse error");
      Close();
      TL_TrackInfo* info = sTrackInfo;
      sTrackInfo = nullptr;
      mReader->AddTrackInfo(info);
      Release(mark);
      ++n;
    } while (!Is(kClose));
    if (n == 0) Error("parse error");
    Close();
  }

  // "TKDS" or "EVDS": one or more file references or foreign elements; the
  // last reference stays in sCurrFileRef.
  void FileRefBlock(int keyword) {
    Open(keyword);
    size_t n = 0;
    while (!Is(kClose)) {
      ++n;
      if (IsForeign())
        Foreign();
      else
        FileRef();
    }
    if (n == 0) Error("parse error");
    Close();
  }

  void FileRef() {
    delete sCurrFileRef;  // an earlier reference of the same block is dropped
    sCurrFileRef = new TL_FileRef;
    Open(cTL_FileRef);
    size_t n = 0;
    while (!Is(kClose)) {
      ++n;
      if (IsForeign()) {
        Foreign();
      } else if (IsKey(cTL_VolumeType)) {
        VolumeType type;
        // An unknown volume type fails the whole parse, and type is read after a successful
        // conversion only.
        if (!TLVolumeTypeFromText(Text(cTL_VolumeType), type)) Error("Unsupported Volume Type");
        sCurrFileRef->SetVolumeType(type);
      } else if (IsKey(cTL_VolumeName)) {
        sCurrFileRef->SetVolumeName(Text(cTL_VolumeName));
      } else if (IsKey(cTL_DataSetName)) {
        sCurrFileRef->SetDataSetName(Text(cTL_DataSetName));
      } else {
        Error("parse error");
      }
    }
    if (n == 0) Error("parse error");
    Close();
  }

  void MarkerList() {
    // An empty list is accepted, but each marker in it needs at least one item.
    Open(cTL_MarkerList);
    while (!Is(kClose)) {
      unsigned long const mark = Mark();
      // Reset for each marker, so that an item left out does not inherit the value of the marker
      // before. A name that stays empty reaches the reader as null.
      sMarkerNum = 0;
      sMarkerPoint = 0;
      sMarkerName[0] = '\0';
      Open(cTL_Marker);
      size_t n = 0;
      while (!Is(kClose)) {
        ++n;
        if (IsForeign()) {
          Foreign();
        } else if (IsKey(cTL_MarkerNumber)) {
          sMarkerNum = static_cast<uint32_t>(Int(cTL_MarkerNumber));
        } else if (IsKey(cTL_MarkerPoint)) {
          sMarkerPoint = Int64(cTL_MarkerPoint);
        } else if (IsKey(cTL_MarkerName)) {
          // Names beyond the 99 bytes of the buffer are cut.
          std::strncpy(sMarkerName, Text(cTL_MarkerName), sizeof sMarkerName - 1);
          sMarkerName[sizeof sMarkerName - 1] = '\0';
        } else {
          Error("parse error");
        }
      }
      if (n == 0) Error("parse error");
      Close();
      mReader->AddMarkerInfo(sMarkerNum, sMarkerPoint, sMarkerName[0] ? sMarkerName : nullptr);
      Release(mark);
    }
    Close();
  }

  // ---- track file ----
  void TrackElement() {
    unsigned long const mark = Mark();
    if (IsForeign()) {
      Foreign();
    } else if (IsKey(cTL_TrackName)) {
      sTrackName = Text(cTL_TrackName);
    } else if (IsKey(cTL_StartTime)) {
      mReader->SetStartTime(Int64(cTL_StartTime));
    } else if (IsKey(cTL_TrackLocked)) {
      mReader->SetTrackLocked(static_cast<unsigned char>(Int(cTL_TrackLocked)));
    } else if (IsKey(cTL_EditList)) {
      Open(cTL_EditList);
      while (!Is(kClose)) Event();
      Close();
    } else if (IsKey(cTL_GainList)) {
      Open(cTL_GainList);
      while (!Is(kClose)) {
        unsigned long const m = Mark();
        // The items of a gain event may come in either order, and one may be missing: position 0
        // and factor 1.0 then stand.
        sGainPt = 0;
        sGainVal = 1.0f;
        Open(cTL_GainEvent);
        size_t n = 0;
        for (; !Is(kClose); ++n) {
          // Whatever is not a point must be a level, or Real raises the error. Foreign elements
          // are therefore refused here, and in mute events for the same reason.
          if (IsKey(cTL_GainPoint))
            sGainPt = Int64(cTL_GainPoint);
          else
            sGainVal = Real(cTL_GainLevel);
        }
        if (n == 0) Error("parse error");
        Close();
        // The file gives a linear factor; the gain list holds fader positions.
        if (mReader->ShouldLoadEDL()) mReader->AddGainPt(sGainPt, GainList::GainToSlider(sGainVal));
        Release(m);
      }
      Close();
    } else if (IsKey(cTL_MuteList)) {
      Open(cTL_MuteList);
      while (!Is(kClose)) {
        unsigned long const m = Mark();
        sMutePt = 0;
        sMuteVal = 0;
        Open(cTL_MuteEvent);
        size_t n = 0;
        for (; !Is(kClose); ++n) {
          if (IsKey(cTL_MutePoint))
            sMutePt = Int64(cTL_MutePoint);
          else
            sMuteVal = static_cast<unsigned char>(Int(cTL_MuteLevel));
        }
        if (n == 0) Error("parse error");
        Close();
        // When the edit list is not wanted, the events are still read and checked but not stored.
        if (mReader->ShouldLoadEDL()) mReader->AddMutePt(sMutePt, sMuteVal);
        Release(m);
      }
      Close();
    } else {
      Error("parse error");
    }
    Release(mark);
  }

  // An event that leaves an item out gets these values in place of those of the event before. The
  // old file reference must go too, since EndEvent takes its presence as the sign that the event
  // has a source.
  void InitEventFields() {
    sEditName = "";
    sEditPt = 0;
    sEditLen = 0;
    sRampUpLen = sRampUpOff = sRampUpShape = 0;
    sRampDnLen = sRampDnOff = sRampDownShape = 0;
    sInitGain = sFinalGain = 1.0f;
    sMuted = 0;
    sOffset = 0;
    sSndType = 6;
    delete sCurrFileRef;
    sCurrFileRef = nullptr;
  }

  void Event() {
    unsigned long const mark = Mark();
    InitEventFields();
    Open(cTL_Event);
    size_t n = 0;
    for (; !Is(kClose); ++n) {
      if (IsForeign()) {
        Foreign();
        continue;
      }
      // The keyword index is stale after tokens other than words, so the kind is tested before the
      // switch uses it.
      if (!Is(kKeyword)) Error("parse error");
      switch (mTok.keyword) {
        case cTL_EditName: sEditName = Text(cTL_EditName); break;
        case cTL_EditPoint: sEditPt = Int64(cTL_EditPoint); break;
        case cTL_EditLength: sEditLen = static_cast<uint32_t>(Int64(cTL_EditLength)); break;
        case cTL_RampUpLength: sRampUpLen = static_cast<uint32_t>(Int(cTL_RampUpLength)); break;
        case cTL_RampUpOffset: sRampUpOff = static_cast<uint32_t>(Int(cTL_RampUpOffset)); break;
        case cTL_RampUpShape: sRampUpShape = static_cast<int32_t>(Int(cTL_RampUpShape)); break;
        case cTL_RampDownLength: sRampDnLen = static_cast<uint32_t>(Int(cTL_RampDownLength)); break;
        case cTL_RampDownOffset: sRampDnOff = static_cast<uint32_t>(Int(cTL_RampDownOffset)); break;
        case cTL_RampDownShape:
          sRampDownShape = static_cast<int32_t>(Int(cTL_RampDownShape));
          break;
        case cTL_InitialGain: sInitGain = Real(cTL_InitialGain); break;
        case cTL_FinalGain: sFinalGain = Real(cTL_FinalGain); break;
        case cTL_EventMuted: sMuted = static_cast<unsigned char>(Int(cTL_EventMuted)); break;
        case cTL_DataSetOffset: sOffset = Int64(cTL_DataSetOffset); break;
        case cTL_SoundDataType: sSndType = TLSoundTypeFromText(Text(cTL_SoundDataType)); break;
        case cTL_EventFILEref: FileRefBlock(cTL_EventFILEref); break;
        default: Error("parse error");
      }
    }
    if (n == 0) Error("parse error");
    Close();
    // Must come before Release, because sEditName points into the pool.
    EndEvent();
    Release(mark);
  }

  // Builds a clip from the collected fields. An event without a file reference is passed over
  // without a message. When a sound is missing its clip is left out, and the next clip's AddClip
  // fills the hole with silence up to its own edit point.
  void EndEvent() {
    if (!sCurrFileRef) return;
    TL_FileRef* ref = sCurrFileRef;
    // Ownership moves from the field to the guard, which deletes the reference on each return and
    // also when AddClip throws.
    sCurrFileRef = nullptr;
    struct Drop {
      TL_FileRef* r;
      ~Drop() { delete r; }
    } drop{ref};
    if (!mReader->ShouldLoadEDL()) return;
    SoundData* sound =
        mReader->FindSoundData(ref->GetVolumeName(), ref->GetDataSetName(), sSndType);
    if (!sound) {
      std::string text = "Missing Sound File ";
      text += ref->GetDataSetName() ? ref->GetDataSetName() : "";
      MrError::GlobalPointer()->Raise(kMrError2, text.c_str());
      return;
    }
    auto* e = new UserSoundEvent(sound, sOffset, sEditLen, sRampUpLen, sRampDnLen, sRampUpOff,
                                 sRampDnOff);
    e->SetInitGain(sInitGain);
    e->SetFinalGain(sFinalGain);
    e->SE_SetName(sEditName && *sEditName ? sEditName : nullptr);
    e->SetRampUpShape(sRampUpShape);
    e->SetRampDownShape(sRampDownShape);
    if (sMuted) e->SetMuted();
    // AddClip owns the event from here on, even when it refuses it, so it must not be used
    // afterwards.
    mReader->AddClip(sEditPt, e);
  }

  TimeLineEventListReader* mReader;
  Scanner& mScan;
  Token mTok;
  int mDepth = 0;

  TL_FileRef* sCurrFileRef = nullptr;
  TL_TrackInfo* sTrackInfo = nullptr;
  const char* sTrackName = nullptr;
  // Points into the string pool and is good until Event releases its mark.
  const char* sEditName = nullptr;
  long long sEditPt = 0;
  uint32_t sEditLen = 0;
  uint32_t sRampUpLen = 0, sRampUpOff = 0;
  int32_t sRampUpShape = 0;
  uint32_t sRampDnLen = 0, sRampDnOff = 0;
  int32_t sRampDownShape = 0;
  float sInitGain = 1.0f, sFinalGain = 1.0f;
  unsigned char sMuted = 0;
  long long sOffset = 0;
  SoundDataType sSndType = 6;
  long long sGainPt = 0;
  float sGainVal = 1.0f;
  long long sMutePt = 0;
  unsigned char sMuteVal = 0;
  uint32_t sMarkerNum = 0;
  long long sMarkerPoint = 0;
  char sMarkerName[100] = {0};
  VirtualTracksTable* sVTable = nullptr;
  uint16_t sGroupNum = 0;
  UserGroupsTable* sUGTable = nullptr;
  uint32_t sUGrpNum = 0;
};

// The pools are shared by every parse.
std::mutex& ParseLock() {
  static std::mutex m;
  return m;
}

// The lock comes before the reset, which would otherwise wipe texts that another parse still uses.
// It is not recursive, so no reader call made during a parse may start another one. Syntax errors
// leave as exceptions; the result is otherwise 0.
int Run(TimeLineEventListReader* reader, mxDataSet* dataSet, const unsigned char* bytes,
        unsigned long size) {
  std::lock_guard<std::mutex> hold(ParseLock());
  TL_EDLparse::ResetPools();
  Scanner scanner(dataSet, bytes, size);
  Parser parser(reader, scanner);
  parser.ParseFile();
  return 0;
}

}  // namespace

int TL_EDLparse(TimeLineEventListReader* reader) {
  return Run(reader, reader->GetParseInpFile(), nullptr, 0);
}

// With size 0 the first token is kEnd, so an empty text throws a parse error.
int TL_EDLparseBytes(TimeLineEventListReader* reader, const unsigned char* bytes,
                     unsigned long size) {
  return Run(reader, nullptr, bytes, size);
}
