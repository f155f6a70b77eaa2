// The bitmap list: its stored form in both shapes (sizes, pieces, round
// trips, the encode hooks), damaged streams refused with the list left empty,
// change notices once per outermost update, and a form that carries a list.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "controls/MMBmpLst.h"
#include "controls/MMLZBlock.h"
#include "engine/MMObsrv.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/FormWriter.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Streams.h"

namespace controls {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ImageOf;
using testing::PatternBitmap;

// Copies 4 bytes at an offset into an int32, so the offset need not be aligned. b must hold at
// least at + 4 bytes.
int32_t Int32At(const Bytes& b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, &b[at], 4);
  return v;
}

// Overwrites 4 existing bytes. Callers resize first when writing past the end, as CompressedEntry
// does.
void PutInt32(Bytes& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }

// Copies the whole stream after WriteData, so tests see exactly the bytes a save would store.
Bytes Written(TMMBitmapList& list) {
  vcl::TMemoryStream stream;
  list.WriteData(stream);
  return {stream.Memory(), stream.Memory() + stream.Size()};
}

// Empty input leaves a zero-length stream, which the cut-at-0 case needs. Rewinding to 0 lets
// ReadData start at the magic.
void ReadInto(TMMBitmapList& list, const Bytes& bytes) {
  vcl::TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  list.ReadData(stream);
}

// Counts what a list tells its handlers and one observer.
struct Listener {
  // Captures this, so the Listener must outlive the list's events. The observer checks that each
  // notice carries the list itself as its data.
  explicit Listener(TMMBitmapList& list) {
    list.OnChanging = [this](vcl::TObject*) { ++changing; };
    list.OnChange = [this](vcl::TObject*) { ++changed; };
    observer.OnNotify = [this, &list](engine::TMMObserver*, void* data) {
      ++notices;
      EXPECT_EQ(data, &list);
    };
    list.AddObserver(&observer);
  }
  void Reset() { changing = changed = notices = 0; }
  int changing = 0, changed = 0, notices = 0;
  // The observer is a member, so it lives exactly as long as the counts it feeds.
  engine::TMMObserver observer;
};

// Three bitmaps of different sizes, as DIBs so they save as they are.
void Fill(TMMBitmapList& list) {
  list.SetHandleType(vcl::bmDIB);
  list.Add(PatternBitmap(132, 36, 1).get());
  list.Add(PatternBitmap(7, 5, 2).get());
  // 200 x 60 is the entry that spans two compressed chunks in the tests below.
  list.Add(PatternBitmap(200, 60, 3).get());
}
// A first chunk that stays stored: the longest block a reader must take.
void AddNoise(TMMBitmapList& list) { list.Add(testing::NoiseBitmap(110, 100, 8).get()); }

// ---- stored form -------------------------------------------------------------

TEST(MMBmpLstTest, PlainEntriesHoldTheBitmapImageWithItsLength) {
  TMMBitmapList list(nullptr);
  list.SetHandleType(vcl::bmDIB);
  list.Add(PatternBitmap(132, 36, 1).get());
  const Bytes stored = Written(list);
  // The layout is a 4-byte magic, a 4-byte count and, for each entry, a 4-byte length L followed
  // by the BMP image. Here 14310 = 54 + 132 x 36 x 3, and rows of 396 bytes need no padding.
  ASSERT_EQ(stored.size(), 12u + 14310u);
  EXPECT_EQ(std::string(stored.begin(), stored.begin() + 4), "MBML");
  EXPECT_EQ(Int32At(stored, 4), 1);
  EXPECT_EQ(Int32At(stored, 8), 14310);  // 54 bytes of headers + 132 x 36 x 3
  EXPECT_EQ(std::string(stored.begin() + 12, stored.begin() + 14), "BM");
}

TEST(MMBmpLstTest, CompressedEntriesAreChunksOfAtMostOnePieceEach) {
  struct Case {
    int width, height;
    std::vector<size_t> pieces;  // image bytes each chunk decodes to
  } cases[] = {{132, 36, {14310}}, {200, 60, {kLZChunkSize, 54 + 36000 - kLZChunkSize}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    TMMBitmapList list(nullptr);
    list.SetHandleType(vcl::bmDIB);
    list.SetCompressed(true);
    auto source = PatternBitmap(c.width, c.height, 4);
    list.Add(source.get());
    const Bytes stored = Written(list);
    EXPECT_EQ(std::string(stored.begin(), stored.begin() + 4), "MBMC");
    EXPECT_EQ(Int32At(stored, 4), 1);
    // T at offset 8 counts the entry's chunk lengths and chunk bytes. With a single entry, that is
    // everything after the 12-byte header.
    const int32_t total = Int32At(stored, 8);
    EXPECT_EQ(static_cast<size_t>(total), stored.size() - 12);
    size_t at = 12;
    Bytes image;
    // Each chunk is a 4-byte length C followed by C coded bytes. Each chunk decodes on its own
    // call, appending to image, and together they must rebuild the source image exactly.
    for (size_t piece : c.pieces) {
      const auto length = static_cast<size_t>(Int32At(stored, at));
      const size_t before = image.size();
      ASSERT_TRUE(LZDecompressBlock(&stored[at + 4], length, image));
      EXPECT_EQ(image.size() - before, piece);
      at += 4 + length;
    }
    EXPECT_EQ(at, stored.size());
    EXPECT_EQ(image, ImageOf(*source));
    // The same image codes to the same chunks.
    EXPECT_EQ(Written(list), stored);
  }
  // Noise does not compress, so its first chunk is kept stored. Its length is kLZMaxBlockSize, and
  // its first byte, at 16, is 0x80, the same leading byte StoredBlock writes.
  TMMBitmapList noise(nullptr);
  noise.SetHandleType(vcl::bmDIB);
  noise.SetCompressed(true);
  AddNoise(noise);
  const Bytes stored = Written(noise);
  EXPECT_EQ(static_cast<size_t>(Int32At(stored, 12)), kLZMaxBlockSize);
  EXPECT_EQ(stored[16], 0x80);
}

TEST(MMBmpLstTest, BothFormsReadBackTheSameBitmapsInOrder) {
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "MBMC" : "MBML");
    TMMBitmapList source(nullptr);
    Fill(source);
    AddNoise(source);
    source.SetCompressed(compressed);
    TMMBitmapList copy(nullptr);
    copy.SetHandleType(vcl::bmDIB);
    copy.Add(PatternBitmap(3, 3, 9).get());  // replaced by the read
    // The Listener is attached after the pre-filled entry, so only the read is counted. The read
    // gives one changing, one notice and one changed in all, not one per bitmap.
    Listener listener(copy);
    ReadInto(copy, Written(source));
    EXPECT_EQ(listener.changing, 1);
    EXPECT_EQ(listener.notices, 1);
    EXPECT_EQ(listener.changed, 1);
    ASSERT_EQ(copy.Count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ImageOf(*copy.GetBitmap(i)), ImageOf(*source.GetBitmap(i)));
  }
}

TEST(MMBmpLstTest, EncodeAndDecodeHooksSeeEveryChunkInPlace) {
  TMMBitmapList source(nullptr);
  Fill(source);
  source.SetCompressed(true);
  const Bytes clear = Written(source);
  int encoded = 0;
  // The hook rewrites each chunk in place without changing its length. Its 4 calls are one chunk
  // for each small image plus two for the 200 x 60 image. XOR with 0x55 is undone by the same XOR
  // on reading.
  source.OnEncode = [&](vcl::TObject*, uint8_t* buffer, uint32_t length) {
    ++encoded;
    for (uint32_t i = 0; i < length; ++i) buffer[i] ^= 0x55;
  };
  const Bytes scrambled = Written(source);
  EXPECT_EQ(encoded, 4);  // the 200 x 60 image takes two chunks
  ASSERT_EQ(scrambled.size(), clear.size());
  EXPECT_NE(scrambled, clear);

  TMMBitmapList copy(nullptr);
  copy.SetHandleType(vcl::bmDIB);
  // Without an OnDecode hook, the scrambled chunks do not decode, so the read throws and the list
  // ends empty.
  EXPECT_THROW(ReadInto(copy, scrambled), vcl::Exception);
  EXPECT_EQ(copy.Count(), 0);
  int loaded = 0;
  copy.OnDecode = [](vcl::TObject*, uint8_t* buffer, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) buffer[i] ^= 0x55;
  };
  // OnBmpLoaded fires once per entry, in order, with a bitmap that is already in the list at that
  // index.
  copy.OnBmpLoaded = [&](vcl::TObject* sender, vcl::TBitmap* bmp) {
    EXPECT_EQ(sender, &copy);
    EXPECT_EQ(bmp, copy.GetBitmap(loaded));
    ++loaded;
  };
  ReadInto(copy, scrambled);
  EXPECT_EQ(loaded, 3);
  ASSERT_EQ(copy.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ImageOf(*copy.GetBitmap(i)), ImageOf(*source.GetBitmap(i)));
}

TEST(MMBmpLstTest, AnEmptyStreamListReadsEmpty) {
  TMMBitmapList list(nullptr);
  Fill(list);
  // Eight bytes, a magic and a count of 0, read as an empty list and replace the three entries
  // from Fill.
  ReadInto(list, {'M', 'B', 'M', 'C', 0, 0, 0, 0});
  EXPECT_EQ(list.Count(), 0);
}

// ---- damaged streams -----------------------------------------------------------

struct Damage {
  const char* name;
  bool compressed;
  std::function<void(Bytes&)> apply;
};

TEST(MMBmpLstTest, DamagedStreamsAreRefusedAndLeaveTheListEmpty) {
  // One small entry: at 8 its length (T or L), at 12 the first C.
  const Damage cases[] = {
      {"wrong magic", false, [](Bytes& b) { b[3] = 'X'; }},
      {"negative count", false, [](Bytes& b) { PutInt32(b, 4, -1); }},
      {"count beyond the bytes there", false, [](Bytes& b) { PutInt32(b, 4, 1 << 30); }},
      {"L = -1", false, [](Bytes& b) { PutInt32(b, 8, -1); }},
      {"L past the end", false, [](Bytes& b) { PutInt32(b, 8, Int32At(b, 8) + 1); }},
      {"T negative", true, [](Bytes& b) { PutInt32(b, 8, -8); }},
      {"T past the end", true, [](Bytes& b) { PutInt32(b, 8, Int32At(b, 8) + 1); }},
      {"T ends inside a chunk length", true,
       [](Bytes& b) {
         // T grows by 2 and 4 zero bytes follow, so T ends 2 bytes into what would be the next
         // chunk's 4-byte length.
         PutInt32(b, 8, Int32At(b, 8) + 2);
         b.resize(b.size() + 4);
       }},
      {"C = -4", true, [](Bytes& b) { PutInt32(b, 12, -4); }},
      {"C longer than any block", true,
       [](Bytes& b) {
         // A single chunk one byte longer than kLZMaxBlockSize, with T set to cover it and its
         // length, so only the block-size limit can refuse it.
         const auto big = static_cast<int32_t>(kLZMaxBlockSize + 1);
         PutInt32(b, 8, big + 4);
         PutInt32(b, 12, big);
         b.resize(16 + kLZMaxBlockSize + 1, 0x80);
         b[16] = 0x80;
       }},
      {"C past T", true, [](Bytes& b) { PutInt32(b, 12, Int32At(b, 8) - 3); }},
      {"copy before the start of its chunk", true,
       [](Bytes& b) {
         // The entry is cut back to its 16 bytes of headers and replaced by one 5-byte chunk, with
         // T = 4 + 5 covering its length and its bytes.
         const Bytes block = {0x40, 0x80, 0x00, 0x00, 0x31};
         b.resize(16);
         PutInt32(b, 8, 4 + 5);
         PutInt32(b, 12, 5);
         b.insert(b.end(), block.begin(), block.end());
       }},
      {"a run longer than a piece", true,
       [](Bytes& b) {
         // As above, but with one 7-byte chunk, and T = 4 + 7.
         const Bytes block = {0x40, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0x00};
         b.resize(16);
         PutInt32(b, 8, 4 + 7);
         PutInt32(b, 12, 7);
         b.insert(b.end(), block.begin(), block.end());
       }},
  };
  // Each damaged stream is read into a list pre-filled with three bitmaps. Although the read
  // fails, the list must end empty, with no open update, and with exactly one notice and one
  // changing.
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    TMMBitmapList source(nullptr);
    source.SetCompressed(c.compressed);
    source.Add(PatternBitmap(4, 2, 5).get());
    Bytes bytes = Written(source);
    c.apply(bytes);
    TMMBitmapList list(nullptr);
    Fill(list);
    Listener listener(list);
    EXPECT_THROW(ReadInto(list, bytes), vcl::EStreamError);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.UpdateCount(), 0);
    EXPECT_EQ(listener.notices, 1);
    EXPECT_EQ(listener.changing, 1);
  }
  // The message is checked separately for a bad magic and a zero count.
  try {
    TMMBitmapList list(nullptr);
    ReadInto(list, {'M', 'B', 'M', 'X', 0, 0, 0, 0});
    ADD_FAILURE() << "no error";
  } catch (const vcl::EStreamError& e) {
    EXPECT_EQ(e.Message(), "Invalid BitmapList stream");
  }
}

// One compressed entry made of these blocks, each with its length.
Bytes CompressedEntry(const std::vector<Bytes>& blocks) {
  // Starts with a count of 1 and a zero T, which is patched once all blocks are in, to the bytes
  // after the 12-byte header.
  Bytes b = {'M', 'B', 'M', 'C', 1, 0, 0, 0, 0, 0, 0, 0};
  for (const Bytes& block : blocks) {
    const size_t at = b.size();
    b.resize(at + 4);
    PutInt32(b, at, static_cast<int32_t>(block.size()));
    b.insert(b.end(), block.begin(), block.end());
  }
  PutInt32(b, 8, static_cast<int32_t>(b.size() - 12));
  return b;
}

// A stored block of image bytes [from, to).
Bytes StoredBlock(const Bytes& image, size_t from, size_t to) {
  // The block is 1 + (to - from) bytes long: the 0x80 byte and then the image bytes copied
  // unchanged.
  Bytes block = {0x80};
  block.insert(block.end(), image.begin() + static_cast<long>(from), image.begin() + static_cast<long>(to));
  return block;
}

// 35 bytes that decode to 32760: eight runs of 4095.
Bytes RunsBlock() {
  Bytes block = {0x40, 0xFF, 0x00};
  // 3 + 8 x 4 = 35 bytes.
  for (int i = 0; i < 8; ++i) block.insert(block.end(), {0x00, 0x0F, 0xEF, 0x77});
  return block;
}

TEST(MMBmpLstTest, AnImageDecodesNoFurtherThanTheLengthItDeclares) {
  const Bytes image = ImageOf(*PatternBitmap(4, 2, 5));
  // The image, then 2000 blocks of runs: 70 KB that would unpack to 65 MB.
  std::vector<Bytes> blocks = {StoredBlock(image, 0, image.size())};
  blocks.insert(blocks.end(), 2000, RunsBlock());
  TMMBitmapList list(nullptr);
  int decoded = 0;
  // The hook only counts the blocks the reader actually decodes.
  list.OnDecode = [&](vcl::TObject*, uint8_t*, uint32_t) { ++decoded; };
  EXPECT_THROW(ReadInto(list, CompressedEntry(blocks)), vcl::EStreamError);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(decoded, 2);  // the reading ends at the first block past the image
}

// An entry whose file header declares far more than its own header's width,
// height and bit count can take, or whose image is larger than any list holds:
// 250 KB of runs that would unpack to over 200 MB. Decoding ends with the
// first block, which holds the headers.
TEST(MMBmpLstTest, AnEntryDecodesNoFurtherThanItsImageCanBe) {
  const Bytes image = ImageOf(*PatternBitmap(4, 2, 5));  // 24 bits, 54 bytes of headers
  // Patches standard BMP header fields: the file length at 2, the width at 18, the height at 22
  // and the bit count at 28.
  auto with = [&](uint32_t length, int32_t width, int32_t height, uint16_t bits) {
    Bytes b = image;
    std::memcpy(&b[2], &length, 4);
    std::memcpy(&b[18], &width, 4);
    std::memcpy(&b[22], &height, 4);
    std::memcpy(&b[28], &bits, 2);
    return b;
  };
  // own is 54 + 2 rows x (4 x 3) bytes = 78.
  const uint32_t own = static_cast<uint32_t>(image.size());
  // 8192 x 6400 x 4 = 209,715,200 image bytes. In the loading case, the file length is 80, and a
  // second block supplies the two bytes beyond the 78 that are present.
  struct Case {
    const char* name;
    Bytes image;
    bool loads;
  } cases[] = {
      {"4 x 2 declaring 200 MB", with(200u << 20, 4, 2, 24), false},
      {"4 x 2 declaring 64 KiB more than it can take", with(own + 65536 + 1024 + 200, 4, 2, 24), false},
      {"8192 x 6400 at 32 bits, 200 MB", with(54 + 8192u * 6400 * 4, 8192, 6400, 32), false},
      {"a side of 40,000 pixels", with(own, 40000, 2, 1), false},
      {"a bottom-up height of 40,000 pixels", with(own, 4, -40000, 1), false},
      {"4 x 2 with two bytes of padding after it", with(own + 2, 4, 2, 24), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> blocks = {StoredBlock(c.image, 0, c.image.size())};
    if (c.loads) blocks.push_back({0x80, 0x00, 0x00});
    // The failing cases add 7000 run blocks, 7000 x 35 = 245,000 coded bytes. The loading case
    // adds none.
    blocks.insert(blocks.end(), c.loads ? 0 : 7000, RunsBlock());
    TMMBitmapList list(nullptr);
    list.SetHandleType(vcl::bmDIB);
    int decoded = 0;
    list.OnDecode = [&](vcl::TObject*, uint8_t*, uint32_t) { ++decoded; };
    if (c.loads) {
      ReadInto(list, CompressedEntry(blocks));
      ASSERT_EQ(list.Count(), 1);
      EXPECT_EQ(ImageOf(*list.GetBitmap(0)), image);
    } else {
      EXPECT_THROW(ReadInto(list, CompressedEntry(blocks)), vcl::EStreamError);
      EXPECT_EQ(list.Count(), 0);
      // One decode call means the header check in the first block refused the entry before any run
      // block was decoded.
      EXPECT_EQ(decoded, 1);
    }
  }
}

TEST(MMBmpLstTest, DecodedImagesMustBeTheLengthTheirHeaderGives) {
  const Bytes image = ImageOf(*PatternBitmap(4, 2, 5));
  // Only the file-length field at offset 2 changes; the image bytes stay as they are.
  auto declaring = [&](uint32_t length) {
    Bytes b = image;
    std::memcpy(&b[2], &length, 4);
    return std::vector<Bytes>{StoredBlock(b, 0, b.size())};
  };
  Bytes not_bmp = image;
  not_bmp[0] = 'X';
  const std::vector<Bytes> whole = {StoredBlock(image, 0, image.size())};
  // Splitting the header across blocks and adding an empty trailing block still load. Any byte
  // beyond the declared length fails, and so does a length below the 54 header bytes, a length of
  // 0x7FFFFFFF, or a first byte other than 'B'.
  struct Case {
    const char* name;
    std::vector<Bytes> blocks;
    bool loads;
  } cases[] = {
      {"the header split over two blocks",
       {StoredBlock(image, 0, 5), StoredBlock(image, 5, image.size())},
       true},
      {"an empty block after the image", {whole[0], {0x80}}, true},
      {"one byte past the image", {whole[0], {0x80, 0x00}}, false},
      {"a run past the image", {whole[0], RunsBlock()}, false},
      {"longer than it declares", declaring(static_cast<uint32_t>(image.size() - 1)), false},
      {"a length shorter than any bitmap", declaring(20), false},
      {"a length longer than any bitmap", declaring(0x7FFFFFFF), false},
      {"no BMP file", {StoredBlock(not_bmp, 0, not_bmp.size())}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMMBitmapList list(nullptr);
    list.SetHandleType(vcl::bmDIB);
    if (c.loads) {
      ReadInto(list, CompressedEntry(c.blocks));
      ASSERT_EQ(list.Count(), 1);
      EXPECT_EQ(ImageOf(*list.GetBitmap(0)), image);
    } else {
      EXPECT_THROW(ReadInto(list, CompressedEntry(c.blocks)), vcl::EStreamError);
      EXPECT_EQ(list.Count(), 0);
      EXPECT_EQ(list.UpdateCount(), 0);
    }
  }
}

// Every prefix, from 0 bytes up to one short of the whole, must throw. With two entries, some cuts
// fall between entries.
TEST(MMBmpLstTest, EveryCutOfAStoredListIsRefused) {
  for (bool compressed : {false, true}) {
    TMMBitmapList source(nullptr);
    source.SetCompressed(compressed);
    source.Add(PatternBitmap(4, 2, 5).get());
    source.Add(PatternBitmap(3, 3, 6).get());
    const Bytes whole = Written(source);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      SCOPED_TRACE(std::string(compressed ? "MBMC" : "MBML") + " cut at " + std::to_string(cut));
      TMMBitmapList list(nullptr);
      EXPECT_THROW(ReadInto(list, Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))),
                   vcl::EStreamError);
      EXPECT_EQ(list.Count(), 0);
      EXPECT_EQ(list.UpdateCount(), 0);
    }
  }
}

// ---- change notices --------------------------------------------------------------

struct Operation {
  const char* name;
  std::function<void(TMMBitmapList&)> run;
  // Entries left after run, starting from the three that Fill adds.
  int count_after;
  int changing = 1;  // a listed bitmap tells only of its change
};

TEST(MMBmpLstTest, EachChangeSendsOnePairOutsideAnUpdate) {
  auto other = std::make_unique<TMMBitmapList>(nullptr);
  other->Add(PatternBitmap(2, 2, 1).get());
  // Stored once. Assign copies from other and ReadData reads these bytes, and both leave one
  // entry.
  const Bytes stored = Written(*other);
  const Operation cases[] = {
      {"Add", [](TMMBitmapList& l) { l.Add(PatternBitmap(2, 2, 7).get()); }, 4},
      {"Insert", [](TMMBitmapList& l) { l.Insert(1, PatternBitmap(2, 2, 7).get()); }, 4},
      {"Delete", [](TMMBitmapList& l) { l.Delete(0); }, 2},
      {"Move", [](TMMBitmapList& l) { l.Move(0, 2); }, 3},
      {"Clear", [](TMMBitmapList& l) { l.Clear(); }, 0},
      {"Assign", [&](TMMBitmapList& l) { l.Assign(other.get()); }, 1},
      {"Assign nil", [](TMMBitmapList& l) { l.Assign(nullptr); }, 0},
      {"ReadData", [&](TMMBitmapList& l) { ReadInto(l, stored); }, 1},
      {"drawing into a listed bitmap", [](TMMBitmapList& l) { l.GetBitmap(1)->Canvas()->SetPixels(0, 0, 0); },
       3, 0},
      {"nested updates around several changes",
       [](TMMBitmapList& l) {
         l.BeginUpdate();
         l.BeginUpdate();
         l.Delete(0);
         l.EndUpdate();
         l.Add(PatternBitmap(2, 2, 7).get());
         l.EndUpdate();
       },
       3},
      {"a handler that changes the list again",
       [](TMMBitmapList& l) {
         // Keeps the Listener's handler so the replacement still counts. The Add inside it
         // triggers no second OnChange or notice, so changed stays 1 and the count is 3 - 1 + 1.
         vcl::TNotifyEvent counting = l.OnChange;
         l.OnChange = [&l, counting](vcl::TObject* sender) {
           counting(sender);
           l.Add(PatternBitmap(1, 1, 1).get());
         };
         l.Delete(0);
       },
       3},
  };
  // Whatever the operation, including nested updates (3 - 1 + 1 = 3) and a drawn pixel, there is
  // one notice and one changed, and no update is left open.
  for (const Operation& c : cases) {
    SCOPED_TRACE(c.name);
    TMMBitmapList list(nullptr);
    Fill(list);
    Listener listener(list);
    c.run(list);
    EXPECT_EQ(list.Count(), c.count_after);
    EXPECT_EQ(listener.changing, c.changing);
    EXPECT_EQ(listener.notices, 1);
    EXPECT_EQ(listener.changed, 1);
    EXPECT_EQ(list.UpdateCount(), 0);
  }
}

TEST(MMBmpLstTest, AssignCopiesBitmapsAndCompressedButNotHandleTypeOrEvents) {
  TMMBitmapList source(nullptr);
  Fill(source);
  source.SetCompressed(true);
  TMMBitmapList copy(nullptr);
  // The copy keeps its own handle type, and the copied bitmaps take that type rather than the
  // source's.
  copy.SetHandleType(vcl::bmDDB);
  copy.Assign(&source);
  EXPECT_TRUE(copy.Compressed());
  EXPECT_EQ(copy.HandleType(), vcl::bmDDB);
  ASSERT_EQ(copy.Count(), 3);
  // Assign makes separate bitmap objects rather than sharing the source's.
  EXPECT_NE(copy.GetBitmap(0), source.GetBitmap(0));
  EXPECT_EQ(copy.GetBitmap(0)->HandleType(), vcl::bmDDB);
  EXPECT_EQ(copy.GetBitmap(2)->Width(), 200);
  // Indices out of range at either end throw EListError, and assigning something that is not a
  // list throws.
  EXPECT_THROW(copy.GetBitmap(3), vcl::EListError);
  EXPECT_THROW(copy.GetBitmap(-1), vcl::EListError);
  vcl::TBitmap not_a_list;
  EXPECT_THROW(copy.Assign(&not_a_list), vcl::Exception);
}

TEST(MMBmpLstTest, DestroyingTheListSendsOneLastNoticeAndDetachesObservers) {
  auto list = std::make_unique<TMMBitmapList>(nullptr);
  Fill(*list);
  int fired = 0;
  list->OnChange = [&](vcl::TObject*) { ++fired; };
  engine::TMMObserver observer;
  int notices = 0;
  observer.OnNotify = [&](engine::TMMObserver*, void*) { ++notices; };
  list->AddObserver(&observer);
  // Destruction fires no OnChange, sends one notice, and detaches the observer, so its
  // Observable() is null afterwards.
  list.reset();
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(observer.Observable(), nullptr);
}

// ---- a form that carries a list ----------------------------------------------

class MMBmpLstFormTest : public testing::FormsTest {
 protected:
  // Registered once for the suite, so the reader can create a TMMBitmapList by class name.
  static void SetUpTestSuite() { vcl::RegisterClass(TMMBitmapList::StaticClass()); }
};

TEST_F(MMBmpLstFormTest, AFormWritesAndReadsItsListInBothForms) {
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "MBMC" : "MBML");
    auto form = std::make_unique<vcl::TForm>(nullptr);
    form->SetName("Main");
    auto* list = new TMMBitmapList(form.get());
    list->SetName("BitmapList1");
    list->SetCompressed(compressed);
    Fill(*list);
    const std::string text = vcl::WriteFormText(form.get());
    // The entries are written as a binary property, while Compressed appears only when true.
    EXPECT_NE(text.find("ListItems = {"), std::string::npos);
    EXPECT_EQ(text.find("Compressed = True") != std::string::npos, compressed);

    auto read = std::make_unique<vcl::TForm>(nullptr);
    vcl::ReadFormText(read.get(), text);
    auto* back = dynamic_cast<TMMBitmapList*>(read->FindComponent("BitmapList1"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Compressed(), compressed);
    EXPECT_EQ(back->HandleType(), vcl::bmDIB);
    ASSERT_EQ(back->Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ImageOf(*back->GetBitmap(i)), ImageOf(*list->GetBitmap(i)));
    // Writing the read form reproduces the text exactly, so a round trip neither loses nor adds
    // anything.
    EXPECT_EQ(vcl::WriteFormText(read.get()), text);
  }
  // An empty list writes no ListItems.
  vcl::TForm form(nullptr);
  // A list with no entries leaves ListItems out altogether.
  auto* empty = new TMMBitmapList(&form);
  empty->SetName("Empty");
  EXPECT_EQ(vcl::WriteFormText(&form).find("ListItems"), std::string::npos);
}

}  // namespace
}  // namespace controls
