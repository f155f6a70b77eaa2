/*
 * Tests the engine's wave reader and writer. Helpers build RIFF/WAVE images byte by byte in
 * little-endian order, with optional lying size fields. The tests read those images from memory,
 * files or linked resources, or write new files. Then they check the record's fields and the chunk
 * layout of what was written. Writing runs WaveCreateInfo, WaveCreateFile, WaveWrite, then
 * WaveCloseFile; reading runs WaveReadInfo, WaveOpenFile, WaveSeek and WaveRead, then
 * WaveCloseFile. RecordGuard frees every record through WaveFreeInfo when its scope ends,
 * including after a failed ASSERT.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/MMPCMSup.h"
#include "engine/MMRIFF.h"
#include "engine/MMWaveIO.h"
#include "platform/kernel/Resources.h"
#include "support/PcmFormat.h"
#include "support/TempDir.h"

// Made by resgen from tests/resources/fixture.
const plat::ResourceTable& FixtureResourceTable();

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the lowest byte first, so 0x12345678 becomes 78 56 34 12, the order RIFF sizes and fields
// use.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Copies exactly four characters and no terminator, so ids shorter than four must carry their own
// spaces, as "fmt " does.
void PutId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// A chunk with its header; size_field overrides the size written (for lies).
Bytes Chunk(const char* id, const Bytes& body, int64_t size_field = -1, bool pad = true) {
  Bytes b;
  PutId(b, id);
  // A negative size_field means the real body size; the written size never counts the pad byte.
  Put32(b, size_field >= 0 ? static_cast<uint32_t>(size_field) : static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  // RIFF bodies are word aligned: a 41-byte body gets size 41 but takes 8 + 41 + 1 = 50 bytes in
  // the image.
  if (pad && (body.size() & 1)) b.push_back(0);
  return b;
}

// Joins the parts in the order given, so chunk order in an image is the order of the list.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// The form type sits inside the RIFF body, so the default size is 4 plus the body: a 24-byte fmt
// chunk and a 16-byte data chunk give 44, in a 52-byte image.
Bytes Riff(const Bytes& body, int64_t size_field = -1, const char* form = "WAVE") {
  Bytes inner;
  PutId(inner, form);
  inner.insert(inner.end(), body.begin(), body.end());
  return Chunk("RIFF", inner, size_field);
}

// Writes the format fields in their on-disk order. A negative cb_size omits cbSize, giving a
// 16-byte chunk. Otherwise the chunk is 18 bytes plus extra, e.g. 20 for IMA with cbSize 2 and two
// extra bytes.
Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avg, uint16_t align, uint16_t bits,
          int cb_size = -1, const Bytes& extra = {}) {
  Bytes b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, avg);
  Put16(b, align);
  Put16(b, bits);
  if (cb_size >= 0) Put16(b, static_cast<uint16_t>(cb_size));
  b.insert(b.end(), extra.begin(), extra.end());
  return Chunk("fmt ", b);
}

// Frames of 2 channels × 2 bytes = 4 bytes, so the byte rate is 44100 × 4 = 176400.
Bytes PcmFmt16() { return Fmt(1, 2, 44100, 176400, 4, 16); }  // 16-byte PCM chunk

// A repeatable pattern that wraps modulo 256; different seeds give buffers that can be told apart
// after a read or overwrite.
Bytes Samples(size_t n, uint8_t seed = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
  return b;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Adds one zero byte, so TextZ("Sweep") is 6 bytes and TextZ("Band") is 5, an odd size that Chunk
// pads.
Bytes TextZ(const std::string& s) {
  Bytes b = Text(s);
  b.push_back(0);
  return b;
}

// A LIST body starts with its list type "INFO", followed by the sub-chunks as given.
Bytes InfoList(const Bytes& sub_chunks) {
  Bytes body;
  PutId(body, "INFO");
  body.insert(body.end(), sub_chunks.begin(), sub_chunks.end());
  return Chunk("LIST", body);
}

// The body is the 32-bit clipboard format and then the data: CF_TEXT with "Test tone" and its zero
// gives a 14-byte chunk.
Bytes Disp(uint32_t format, const Bytes& data) {
  Bytes body;
  Put32(body, format);
  body.insert(body.end(), data.begin(), data.end());
  return Chunk("DISP", body);
}

// A packed 2x2 8-bit DIB with two colours; image_size overrides biSizeImage.
Bytes SmallDib(uint32_t image_size = 8) {
  // A 40-byte BITMAPINFOHEADER, then two 4-byte palette entries (biClrUsed 2), then two rows of
  // two 8-bit pixels each padded to 4 bytes. That makes 40 + 8 + 8 = 56 bytes.
  Bytes b;
  Put32(b, 40);
  Put32(b, 2);
  Put32(b, 2);
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 0);
  // image_size goes into biSizeImage; a value such as 1000 claims far more pixel bytes than the 8
  // that follow.
  Put32(b, image_size);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 2);  // biClrUsed
  Put32(b, 0);
  Put32(b, 0x000000FF);
  Put32(b, 0x0000FF00);
  const uint8_t rows[8] = {0, 1, 0, 0, 1, 0, 0, 0};
  b.insert(b.end(), rows, rows + 8);
  return b;
}

Bytes ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& name, const Bytes& b) {
  // The default output mode truncates, so each call replaces the whole file.
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The chunk ids of a file's RIFF body, in order, with their sizes.
std::vector<std::pair<std::string, uint32_t>> Layout(const Bytes& file) {
  std::vector<std::pair<std::string, uint32_t>> out;
  // Skips the 12-byte RIFF header (id, size, form type) and walks only the top-level chunks.
  size_t pos = 12;
  // Stops when fewer than 8 bytes remain, so a cut-off header is not listed.
  while (pos + 8 <= file.size()) {
    uint32_t size = 0;
    std::memcpy(&size, &file[pos + 4], 4);
    out.emplace_back(std::string(reinterpret_cast<const char*>(&file[pos]), 4), size);
    // Steps over header, body and pad byte: a 41-byte chunk moves pos by 50. The loop trusts each
    // written size, so a size past the end simply ends the walk.
    pos += 8 + size + (size & 1);
  }
  return out;
}

// Owns the record that the engine functions set through their reference argument, and frees it
// when the guard leaves scope. It never frees a record left null by a failed call.
struct RecordGuard {
  engine::TWaveIORec* rec = nullptr;
  ~RecordGuard() {
    if (rec != nullptr) engine::WaveFreeInfo(rec);
  }
};

// Reads an image and returns the code; the record (if any) goes to guard.
int32_t ReadImage(const Bytes& image, RecordGuard& guard) {
  // On failure the record is expected to stay null; several tests assert exactly that through the
  // guard.
  return engine::WaveReadInfoFromMemory(guard.rec, image.data(), image.size());
}

using testsupport::Pcm;

// WaveCreateInfo gets only &f, yet writes a 20-byte fmt chunk (18 + cbSize 2). samples_per_block
// is placed directly after f to supply those two bytes. For mono IMA blocks of 256 bytes that is
// (256 − 4) × 2 + 1 = 505.
struct ImaFormat {
  plat::WAVEFORMATEX f{};
  uint16_t samples_per_block = 505;
};

ImaFormat ImaWaveFormat() {
  ImaFormat c;
  c.f.wFormatTag = plat::WAVE_FORMAT_IMA_ADPCM;
  c.f.nChannels = 1;
  c.f.nSamplesPerSec = 22050;
  c.f.nAvgBytesPerSec = 11155;
  c.f.nBlockAlign = 256;
  c.f.wBitsPerSample = 4;
  c.f.cbSize = 2;
  return c;
}

// gtest builds a new fixture for each test, so each test gets its own TempDir and its file names
// cannot collide.
class MMWaveFile : public ::testing::Test {
 protected:
  testsupport::TempDir temp_;
};

TEST_F(MMWaveFile, PcmFileWrittenAndReadBack) {
  const std::string name = temp_.File("pcm.wav");
  const plat::WAVEFORMATEX format = Pcm(16, 2, 44100);
  RecordGuard w;
  ASSERT_EQ(engine::WaveCreateInfo(w.rec, &format), engine::WIOERR_NOERROR);
  ASSERT_EQ(engine::WaveCreateFile(w.rec, name.c_str()), engine::WIOERR_NOERROR);
  // 4002 bytes at 4 bytes per frame is 1000.5 frames.
  const Bytes data = Samples(4002);  // 1000 frames and a stray half frame
  // The data goes in two calls to show that writes append and each returns its own byte count.
  EXPECT_EQ(engine::WaveWrite(w.rec, data.data(), 3000), 3000);
  EXPECT_EQ(engine::WaveWrite(w.rec, data.data() + 3000, 1002), 1002);
  EXPECT_EQ(w.rec->dwLength, 1001);  // the half frame rounds up (MulDivRound)
  ASSERT_EQ(engine::WaveCloseFile(w.rec), engine::WIOERR_NOERROR);
  // Closing clears the handle, which later checks use to tell an open record from a closed one.
  EXPECT_EQ(w.rec->hmmio, nullptr);

  const Bytes file = ReadFile(name);
  // Data of 4002 bytes is even, so no pad byte follows it. The partial frame is kept on disk even
  // though readers drop it.
  EXPECT_EQ(Layout(file), (std::vector<std::pair<std::string, uint32_t>>{{"fmt ", 16}, {"data", 4002}}));
  // 12 + (8 + 16) + 8 + 4002 = 4046 bytes, the size the record reports after close.
  EXPECT_EQ(w.rec->dwFileSize, static_cast<int64_t>(file.size()));

  RecordGuard r;
  ASSERT_EQ(engine::WaveReadInfo(r.rec, name.c_str(), engine::MakeFOURCC('W', 'A', 'V', 'E'), 0),
            engine::WIOERR_NOERROR);
  EXPECT_EQ(r.rec->hmmio, nullptr);  // reading the header leaves nothing open
  // Compares the whole structure, cbSize included, so the reader must rebuild the format exactly
  // as Pcm made it.
  EXPECT_EQ(std::memcmp(&r.rec->wfx, &format, sizeof(format)), 0);
  EXPECT_EQ(r.rec->dwDataBytes, 4000);  // whole blocks only
  EXPECT_EQ(r.rec->dwLength, 1000);
  // 12 bytes of RIFF header, 24 of fmt chunk and 8 of data header put the samples at byte 44.
  EXPECT_EQ(r.rec->dwDataOffset, 44);
  EXPECT_TRUE(engine::IsWaveFile(name.c_str(), 0));

  ASSERT_EQ(engine::WaveOpenFile(r.rec), engine::WIOERR_NOERROR);
  // Frame 990 of 1000 leaves 10 frames × 4 bytes = 40 bytes.
  ASSERT_EQ(engine::WaveSeek(r.rec, 990), engine::WIOERR_NOERROR);
  EXPECT_EQ(r.rec->dwPosition, 990);
  EXPECT_EQ(r.rec->dwBytesLeft, 40);
  Bytes buf(100);
  EXPECT_EQ(engine::WaveRead(r.rec, buf.data(), 100), 40);  // what is left
  // Frame 990 starts at byte 990 × 4 = 3960 of the written samples.
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 40), Bytes(data.begin() + 3960, data.begin() + 4000));
  EXPECT_EQ(r.rec->dwBytesLeft, 0);
  EXPECT_EQ(r.rec->dwPosition, 1000);
  // At the end of the region a read reports −1, not 0.
  EXPECT_EQ(engine::WaveRead(r.rec, buf.data(), 100), -1);

  // Beyond the region: the last sample.
  ASSERT_EQ(engine::WaveSeek(r.rec, 5000), engine::WIOERR_NOERROR);
  // The clamp lands on frame 999, so exactly one 4-byte frame remains to read.
  EXPECT_EQ(r.rec->dwPosition, 999);
  EXPECT_EQ(engine::WaveRead(r.rec, buf.data(), 4), 4);
  EXPECT_EQ(engine::WaveCloseFile(r.rec), engine::WIOERR_NOERROR);
  // Closed: a seek only sets the position.
  EXPECT_EQ(engine::WaveSeek(r.rec, 10), engine::WIOERR_NOERROR);
  EXPECT_EQ(r.rec->dwPosition, 10);
  // Without an open source a read fails even though the position moved.
  EXPECT_EQ(engine::WaveRead(r.rec, buf.data(), 4), -1);
  // A negative position is refused even on a closed record.
  EXPECT_EQ(engine::WaveSeek(r.rec, -1), engine::WIOERR_FILEERROR);
}

TEST_F(MMWaveFile, AdpcmFileCarriesFactInfoAndDisp) {
  // The metadata comes from a file read in; the new file carries it.
  const Bytes dib = SmallDib();
  // Besides known tags, the source holds an unknown INFO tag and a DISP entry of clipboard format
  // 2, to see what the writer keeps.
  const Bytes source = Riff(Cat({PcmFmt16(), Chunk("data", Samples(8)),
                                 InfoList(Cat({Chunk("INAM", TextZ("Sweep")), Chunk("ICMT", TextZ("odd")),
                                               Chunk("IXYZ", TextZ("unknown tag"))})),
                                 Disp(engine::CF_TEXT, TextZ("Test tone")), Disp(engine::CF_DIB, dib),
                                 Disp(2, Bytes{1, 2, 3, 4})}));
  RecordGuard src;
  ASSERT_EQ(ReadImage(source, src), engine::WIOERR_NOERROR);
  EXPECT_EQ(engine::RIFFInfoValue(src.rec->lpInfo, "INAM"), "Sweep");
  EXPECT_EQ(engine::RIFFInfoValue(src.rec->lpInfo, "ICMT"), "odd");

  const std::string name = temp_.File("ima.wav");
  const ImaFormat ima = ImaWaveFormat();
  RecordGuard w;
  ASSERT_EQ(engine::WaveCreateInfo(w.rec, &ima.f), engine::WIOERR_NOERROR);
  // Swapping instead of copying leaves each list with one owning record, so each guard frees its
  // own lists once.
  std::swap(w.rec->lpInfo, src.rec->lpInfo);
  std::swap(w.rec->lpDisp, src.rec->lpDisp);
  ASSERT_EQ(engine::WaveCreateFile(w.rec, name.c_str()), engine::WIOERR_NOERROR);
  // Three whole 256-byte IMA blocks; the write accepts all 768 bytes.
  const Bytes blocks = Samples(256 * 3);
  EXPECT_EQ(engine::WaveWrite(w.rec, blocks.data(), static_cast<int32_t>(blocks.size())), 768);
  ASSERT_EQ(engine::WaveCloseFile(w.rec), engine::WIOERR_NOERROR);

  const Bytes file = ReadFile(name);
  const auto layout = Layout(file);
  // The written order is fmt, data, fact, two DISP chunks, then LIST.
  ASSERT_EQ(layout.size(), 6u);
  EXPECT_EQ(layout[0], (std::pair<std::string, uint32_t>{"fmt ", 20}));
  EXPECT_EQ(layout[1], (std::pair<std::string, uint32_t>{"data", 768}));
  EXPECT_EQ(layout[2], (std::pair<std::string, uint32_t>{"fact", 4}));
  EXPECT_EQ(layout[3].first, "DISP");
  EXPECT_EQ(layout[4], (std::pair<std::string, uint32_t>{"DISP", 4 + static_cast<uint32_t>(dib.size())}));
  EXPECT_EQ(layout[5].first, "LIST");  // the unknown clipboard format is dropped
  uint32_t fact = 0;
  // The fact body starts after 12 bytes of RIFF header, 8 + 20 of fmt chunk, 8 + 768 of data chunk
  // and the 8-byte fact header, at byte 824.
  std::memcpy(&fact, &file[12 + 8 + 20 + 8 + 768 + 8], 4);
  EXPECT_EQ(fact, static_cast<uint32_t>(w.rec->dwLength));

  RecordGuard r;
  ASSERT_EQ(engine::WaveReadInfo(r.rec, name.c_str(), engine::MakeFOURCC('W', 'A', 'V', 'E'), 0),
            engine::WIOERR_NOERROR);
  EXPECT_EQ(r.rec->wfx.wFormatTag, plat::WAVE_FORMAT_IMA_ADPCM);
  EXPECT_EQ(r.rec->wfx.cbSize, 2);
  EXPECT_EQ(r.rec->dwDataBytes, 768);
  EXPECT_EQ(engine::RIFFInfoValue(r.rec->lpInfo, "INAM"), "Sweep");
  EXPECT_EQ(engine::RIFFInfoValue(r.rec->lpInfo, "ICMT"), "odd");
  // DISP entries come back in the order they were written, text first.
  const engine::TRIFFDispEntry* text = r.rec->lpDisp->First;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->ClipboardFormat, engine::CF_TEXT);
  EXPECT_STREQ(static_cast<const char*>(text->Data), "Test tone");
  const engine::TRIFFDispEntry* bitmap = text->Next;
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->ClipboardFormat, engine::CF_DIB);
  ASSERT_EQ(bitmap->DataSize, dib.size());
  EXPECT_EQ(std::memcmp(bitmap->Data, dib.data(), dib.size()), 0);
  EXPECT_EQ(bitmap->Next, nullptr);
}

TEST_F(MMWaveFile, RewritingAnOpenedFileKeepsItsMetadata) {
  const std::string name = temp_.File("re.wav");
  // 40 bytes of 16-bit stereo is 10 frames, which the next check confirms.
  WriteFile(name, Riff(Cat({PcmFmt16(), Chunk("data", Samples(40)), InfoList(Chunk("INAM", TextZ("Take 1"))),
                            Disp(engine::CF_TEXT, TextZ("note"))})));
  RecordGuard r;
  ASSERT_EQ(engine::WaveReadInfo(r.rec, name.c_str(), engine::MakeFOURCC('W', 'A', 'V', 'E'), 0),
            engine::WIOERR_NOERROR);
  EXPECT_EQ(r.rec->dwLength, 10);
  ASSERT_EQ(engine::WaveOpenFile(r.rec), engine::WIOERR_NOERROR);
  ASSERT_EQ(engine::WaveSeek(r.rec, 10), engine::WIOERR_NOERROR);  // clamps to the last sample
  EXPECT_EQ(r.rec->dwPosition, 9);
  const Bytes more = Samples(20, 3);
  // Writing starts at the position, so frame 9 is overwritten and four frames are added: 9 + 5 =
  // 14 frames.
  EXPECT_EQ(engine::WaveWrite(r.rec, more.data(), 20), 20);  // frames 9..13
  EXPECT_EQ(r.rec->dwLength, 14);
  ASSERT_EQ(engine::WaveCloseFile(r.rec), engine::WIOERR_NOERROR);

  RecordGuard again;
  ASSERT_EQ(engine::WaveReadInfo(again.rec, name.c_str(), engine::MakeFOURCC('W', 'A', 'V', 'E'), 0),
            engine::WIOERR_NOERROR);
  // 14 frames × 4 bytes = 56, and the INFO and DISP metadata of the first file survive the
  // rewrite.
  EXPECT_EQ(again.rec->dwDataBytes, 56);
  EXPECT_EQ(engine::RIFFInfoValue(again.rec->lpInfo, "INAM"), "Take 1");
  ASSERT_NE(again.rec->lpDisp->First, nullptr);
  EXPECT_STREQ(static_cast<const char*>(again.rec->lpDisp->First->Data), "note");
}

TEST_F(MMWaveFile, SeekingBackBeforeCloseLosesNoData) {
  const std::string name = temp_.File("seek.wav");
  // 8-bit mono has 1-byte frames, so bytes and frames count alike here.
  const plat::WAVEFORMATEX format = Pcm(8, 1, 8000);
  RecordGuard w;
  ASSERT_EQ(engine::WaveCreateInfo(w.rec, &format), engine::WIOERR_NOERROR);
  ASSERT_EQ(engine::WaveCreateFile(w.rec, name.c_str()), engine::WIOERR_NOERROR);
  const Bytes data = Samples(100);
  ASSERT_EQ(engine::WaveWrite(w.rec, data.data(), 100), 100);
  // Moving back to frame 10 before closing must not shrink the recorded length to the position.
  ASSERT_EQ(engine::WaveSeek(w.rec, 10), engine::WIOERR_NOERROR);
  ASSERT_EQ(engine::WaveCloseFile(w.rec), engine::WIOERR_NOERROR);
  RecordGuard r;
  ASSERT_EQ(engine::WaveReadInfo(r.rec, name.c_str(), engine::MakeFOURCC('W', 'A', 'V', 'E'), 0),
            engine::WIOERR_NOERROR);
  EXPECT_EQ(r.rec->dwLength, 100);
}

TEST_F(MMWaveFile, WritesStopAtTheSizeLimitAndTheFileStillCloses) {
  const std::string name = temp_.File("limit.wav");
  const plat::WAVEFORMATEX format = Pcm(16, 2, 44100);
  RecordGuard w;
  ASSERT_EQ(engine::WaveCreateInfo(w.rec, &format), engine::WIOERR_NOERROR);
  ASSERT_EQ(engine::WaveCreateFile(w.rec, name.c_str()), engine::WIOERR_NOERROR);
  const Bytes data = Samples(16);
  ASSERT_EQ(engine::WaveWrite(w.rec, data.data(), 16), 16);
  // As if 2 GiB of data stood before: the next buffer would pass the limit.
  const int64_t offset = w.rec->dwDataOffset;
  // Pretends the data starts just below kWaveDataLimit. The 16 bytes already written plus 16 new
  // make 32, past the 20 that remain, so the write returns 0 rather than −1.
  w.rec->dwDataOffset = engine::kWaveDataLimit - 20;
  EXPECT_EQ(engine::WaveWrite(w.rec, data.data(), 16), 0);
  // 31 bytes of room is one byte short of 32, so this write is refused too.
  w.rec->dwDataOffset = engine::kWaveDataLimit - 31;
  EXPECT_EQ(engine::WaveWrite(w.rec, data.data(), 16), 0);  // 16 written + 16 new would pass it
  // The real offset must be back before closing, or the header would be patched at the fake
  // position.
  w.rec->dwDataOffset = offset;
  EXPECT_EQ(w.rec->dwDataBytes, 16);
  ASSERT_EQ(engine::WaveCloseFile(w.rec), engine::WIOERR_NOERROR);
  // Only the first 16 bytes reached the file; refused writes leave nothing behind.
  EXPECT_EQ(Layout(ReadFile(name)),
            (std::vector<std::pair<std::string, uint32_t>>{{"fmt ", 16}, {"data", 16}}));
}

TEST_F(MMWaveFile, CreateRefusesMissingArgumentsAndLeavesFilesAlone) {
  const std::string name = temp_.File("keep.wav");
  // Existing content lets the test see that failed creates never open or truncate the file.
  WriteFile(name, Text("precious"));
  engine::TWaveIORec* none = nullptr;
  EXPECT_EQ(engine::WaveCreateFile(none, name.c_str()), engine::WIOERR_BADPARAM);
  const plat::WAVEFORMATEX format = Pcm(16, 1, 8000);
  RecordGuard w;
  ASSERT_EQ(engine::WaveCreateInfo(w.rec, &format), engine::WIOERR_NOERROR);
  EXPECT_EQ(engine::WaveCreateFile(w.rec, nullptr), engine::WIOERR_BADPARAM);
  EXPECT_EQ(ReadFile(name), Text("precious"));
  EXPECT_EQ(engine::WaveCreateInfo(none, nullptr), engine::WIOERR_BADPARAM);
  plat::WAVEFORMATEX bad = format;
  bad.nBlockAlign = 0;
  // A format with block align 0 is refused before any record is made, so none stays null.
  EXPECT_EQ(engine::WaveCreateInfo(none, &bad), engine::WIOERR_FORMAT);
  EXPECT_EQ(none, nullptr);
  // A path inside a folder that does not exist fails at open, not at parameter checks.
  EXPECT_EQ(engine::WaveCreateFile(w.rec, temp_.File("no/such/folder/x.wav").c_str()),
            engine::WIOERR_FILEERROR);
  EXPECT_EQ(engine::WaveFreeInfo(none), engine::WIOERR_BADPARAM);
  EXPECT_EQ(engine::WaveWrite(nullptr, "x", 1), -1);
  EXPECT_EQ(engine::WaveWrite(w.rec, "x", 1), -1);  // closed
  // Closing a null record reports success, unlike the other calls, which reject null.
  EXPECT_EQ(engine::WaveCloseFile(nullptr), engine::WIOERR_NOERROR);
}

TEST_F(MMWaveFile, SourcesOtherThanFiles) {
  const Bytes image = Riff(Cat({PcmFmt16(), Chunk("data", Samples(16))}));
  RecordGuard m;
  ASSERT_EQ(ReadImage(image, m), engine::WIOERR_NOERROR);
  ASSERT_EQ(engine::WaveOpenFile(m.rec), engine::WIOERR_NOERROR);
  EXPECT_EQ(engine::WaveSetIOBuffer(m.rec, 4096), engine::WIOERR_NOERROR);  // nothing to do for memory
  Bytes buf(16);
  EXPECT_EQ(engine::WaveRead(m.rec, buf.data(), 16), 16);
  EXPECT_EQ(buf, Samples(16));

  RecordGuard none;
  // A null buffer or an empty one is refused as a file error and makes no record.
  EXPECT_EQ(engine::WaveReadInfoFromMemory(none.rec, nullptr, 10), engine::WIOERR_FILEERROR);
  EXPECT_EQ(engine::WaveReadInfoFromMemory(none.rec, image.data(), 0), engine::WIOERR_FILEERROR);

  // Plain read-only file access.
  const std::string name = temp_.File("plain.wav");
  WriteFile(name, image);
  RecordGuard p;
  ASSERT_EQ(engine::WaveReadInfo(p.rec, name.c_str(), engine::MakeFOURCC('W', 'A', 'V', 'E'),
                                 engine::RIFF_PLAINFILE),
            engine::WIOERR_NOERROR);
  ASSERT_EQ(engine::WaveOpenFile(p.rec), engine::WIOERR_NOERROR);
  // Frame 2 of four 4-byte frames leaves 8 bytes.
  ASSERT_EQ(engine::WaveSeek(p.rec, 2), engine::WIOERR_NOERROR);
  EXPECT_EQ(engine::WaveRead(p.rec, buf.data(), 16), 8);
  // The image is 60 bytes (12 + 24 + 8 + 16), with samples from byte 44, so frame 2 starts at byte
  // 52.
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 8), Bytes(image.begin() + 44 + 8, image.end()));
  // A plain file is opened for reading only, so writes fail.
  EXPECT_EQ(engine::WaveWrite(p.rec, buf.data(), 4), -1);
  EXPECT_EQ(engine::WaveCloseFile(p.rec), engine::WIOERR_NOERROR);

  // Metadata only.
  RecordGuard info;
  // The image has no fmt and no data chunk; only RIFF_INFO_ONLY lets it be read.
  WriteFile(name, Riff(Cat({InfoList(Chunk("INAM", TextZ("x"))), Chunk("junk", Samples(3))})));
  ASSERT_EQ(engine::WaveReadInfo(info.rec, name.c_str(), engine::MakeFOURCC('W', 'A', 'V', 'E'),
                                 engine::RIFF_INFO_ONLY),
            engine::WIOERR_NOERROR);
  // The format stays zeroed when only metadata is read.
  EXPECT_EQ(info.rec->wfx.nSamplesPerSec, 0u);
  EXPECT_EQ(engine::RIFFInfoValue(info.rec->lpInfo, "INAM"), "x");
  EXPECT_TRUE(engine::WaveFileExists(name.c_str()));
  EXPECT_TRUE(engine::WaveDeleteFile(name.c_str()));
  EXPECT_FALSE(engine::WaveFileExists(name.c_str()));
}

// A data chunk's own size ends its samples: neither its pad byte nor a
// trailing chunk is read as sound. Files whose data size was never written
// (0, or past the end) still give all their samples.
TEST_F(MMWaveFile, DataRegionIsTheDataChunksOwnSize) {
  // 8-bit mono, so each byte is one frame and byte counts equal sample counts.
  const Bytes fmt = Fmt(1, 1, 8000, 8000, 1, 8);
  // A LIST chunk claiming more than the file holds.
  const Bytes truncated = Chunk("LIST", Cat({Text("INFO"), Samples(30, 99)}), 200);
  const struct {
    const char* what;
    Bytes image;
    Bytes samples;
  } cases[] = {
      {"a pad byte after odd-sized data", Riff(Cat({fmt, Chunk("data", Samples(41))})), Samples(41)},
      {"a pad byte, then a chunk",
       Riff(Cat({fmt, Chunk("data", Samples(41)), InfoList(Chunk("INAM", TextZ("x")))})), Samples(41)},
      {"a trailing truncated chunk", Riff(Cat({fmt, Chunk("data", Samples(40)), truncated})), Samples(40)},
      {"data size 0, recovered", Riff(Cat({fmt, Chunk("data", Samples(40), 0)})), Samples(40)},
      {"data size past the end, recovered", Riff(Cat({fmt, Chunk("data", Samples(40), 100000)})),
       Samples(40)},
  };
  const std::string name = temp_.File("region.wav");
  for (const auto& c : cases) {
    WriteFile(name, c.image);
    // Each case is read through both normal and plain-file access; both must find the same region.
    for (uint32_t flags : {0u, engine::RIFF_PLAINFILE}) {
      SCOPED_TRACE(testing::Message() << c.what << (flags != 0 ? ", plain file" : ""));
      RecordGuard r;
      ASSERT_EQ(engine::WaveReadInfo(r.rec, name.c_str(), engine::MakeFOURCC('W', 'A', 'V', 'E'), flags),
                engine::WIOERR_NOERROR);
      EXPECT_EQ(r.rec->dwDataBytes, static_cast<int64_t>(c.samples.size()));
      ASSERT_EQ(engine::WaveOpenFile(r.rec), engine::WIOERR_NOERROR);
      Bytes buf(100);
      const int32_t got = engine::WaveRead(r.rec, buf.data(), static_cast<int32_t>(buf.size()));
      ASSERT_GE(got, 0);
      EXPECT_EQ(Bytes(buf.begin(), buf.begin() + got), c.samples);
      // After the whole region has been read, a further read reports −1.
      EXPECT_EQ(engine::WaveRead(r.rec, buf.data(), 1), -1);
      EXPECT_EQ(engine::WaveCloseFile(r.rec), engine::WIOERR_NOERROR);
    }
  }
}

// The fixture's Beep.wav, linked into this program: 10 samples, 8-bit mono at 8 kHz.
TEST(MMWaveResource, OpensAWaveLinkedIntoTheProgram) {
  // Registered under a null module and removed by the local struct's destructor, so a failed
  // ASSERT still unregisters the table.
  const plat::ResourceTable& table = FixtureResourceTable();
  plat::RegisterResourceTable(nullptr, table);
  struct Unregister {
    const plat::ResourceTable& table;
    ~Unregister() { plat::UnregisterResourceTable(nullptr, table); }
  } unregister{table};
  const plat::FOURCC wave = engine::MakeFOURCC('W', 'A', 'V', 'E');

  const void* data = nullptr;
  size_t size = 0;
  ASSERT_TRUE(engine::FindProgramResource("beep", "WAVE", &data, &size));
  // 54 bytes: the 44-byte header and 10 one-byte samples.
  ASSERT_EQ(size, 54u);
  const auto* bytes = static_cast<const uint8_t*>(data);
  const Bytes samples(bytes + 44, bytes + size);

  RecordGuard r;
  // The same resource is found as "beep", "Beep" and "BEEP", so the name lookup ignores case.
  ASSERT_EQ(engine::WaveReadInfo(r.rec, "Beep", wave, engine::RIFF_RESOURCE), engine::WIOERR_NOERROR);
  EXPECT_EQ(r.rec->wfx.nSamplesPerSec, 8000u);
  EXPECT_EQ(r.rec->wfx.wBitsPerSample, 8);
  EXPECT_EQ(r.rec->dwLength, 10);
  ASSERT_EQ(engine::WaveOpenFile(r.rec), engine::WIOERR_NOERROR);
  Bytes buf(32);
  ASSERT_EQ(engine::WaveRead(r.rec, buf.data(), 32), 10);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 10), samples);
  // Seeking to frame 6 of 10 leaves 4 one-byte samples.
  ASSERT_EQ(engine::WaveSeek(r.rec, 6), engine::WIOERR_NOERROR);
  ASSERT_EQ(engine::WaveRead(r.rec, buf.data(), 32), 4);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 4), Bytes(samples.begin() + 6, samples.end()));
  EXPECT_EQ(engine::WaveWrite(r.rec, buf.data(), 4), -1);  // the program's resources are read-only
  EXPECT_EQ(engine::WaveCloseFile(r.rec), engine::WIOERR_NOERROR);
  EXPECT_TRUE(engine::IsWaveFile("BEEP", engine::RIFF_RESOURCE));

  // Missing names, and resources of another type, do not open.
  for (const char* name : {"SWEEP", "#1", "TFRMTEST"}) {
    RecordGuard none;
    EXPECT_EQ(engine::WaveReadInfo(none.rec, name, wave, engine::RIFF_RESOURCE), engine::WIOERR_FILEERROR)
        << name;
    // A failed lookup creates no record.
    EXPECT_EQ(none.rec, nullptr);
  }
  EXPECT_FALSE(engine::FindProgramResource("TFRMTEST", "WAVE", &data, &size));
  // A failed search also clears both outputs, not just the return value.
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(MMWaveLayout, SizesComeFromTheLayout) {
  const Bytes fmt = PcmFmt16();
  const struct {
    const char* what;
    Bytes image;
    int64_t data_bytes;
    int64_t length;
  } cases[] = {
      {"data size 0", Riff(Cat({fmt, Chunk("data", Samples(40), 0)})), 40, 10},
      {"data size too large", Riff(Cat({fmt, Chunk("data", Samples(40), 1000000)})), 40, 10},
      {"data ends at the next header", Riff(Cat({fmt, Chunk("data", Samples(42)), Chunk("junk", {1, 2})})),
       40, 10},
      {"RIFF longer than the file", Riff(Cat({fmt, Chunk("data", Samples(40))}), 100000), 40, 10},
      {"fact disagrees", Riff(Cat({fmt, Chunk("fact", Bytes{99, 0, 0, 0}), Chunk("data", Samples(40))})), 40,
       10},
      {"a partial frame at the end", Riff(Cat({fmt, Chunk("data", Samples(42))})), 40, 10},
      {"wrong PCM byte rate", Riff(Cat({Fmt(1, 2, 44100, 1, 4, 16), Chunk("data", Samples(40))})), 40, 10},
      {"second data ends the scan", Riff(Cat({fmt, Chunk("data", Samples(8)), Chunk("data", Samples(80))})),
       8, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordGuard r;
    ASSERT_EQ(ReadImage(c.image, r), engine::WIOERR_NOERROR);
    EXPECT_EQ(r.rec->dwDataBytes, c.data_bytes);
    EXPECT_EQ(r.rec->dwLength, c.length);
    // Whatever the header said, PCM block align, byte rate and cbSize come back recomputed from
    // channels and bits.
    EXPECT_EQ(r.rec->wfx.nBlockAlign, 4);
    EXPECT_EQ(r.rec->wfx.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(r.rec->wfx.cbSize, 0);
  }
}

// PCM samples sit in containers of block align / channels bytes. The record
// describes the container; samples low-justified in a wider one (arecord's
// 24 bits in 4 bytes) come out moved to its top, whatever the reads' sizes.
TEST(MMWaveLayout, PcmSamplesAreTakenFromTheirContainers) {
  Bytes extensible_extra;
  Put16(extensible_extra, 20);  // valid bits
  Put32(extensible_extra, 3);
  Put16(extensible_extra, 1);  // PCM
  extensible_extra.insert(extensible_extra.end(),
                          {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
  const Bytes data = Samples(48, 1);
  // Builds the expected output. In every container of `container` bytes, the lowest `low` bytes
  // become zero and the rest take the bytes `low` earlier. So b0 b1 b2 b3 with low 1 becomes 00 b0
  // b1 b2, moving a low 24-bit sample to the top.
  auto lifted = [&](int container, int low) {
    Bytes out = data;
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<int>(i % container) < low ? 0 : data[i - low];
    return out;
  };
  const struct {
    const char* what;
    Bytes fmt;
    int bits, align;
    Bytes samples;
  } cases[] = {
      {"24 in 4, stereo (arecord)", Fmt(1, 2, 8000, 1, 8, 24), 32, 8, lifted(4, 1)},
      {"24 in 4, mono", Fmt(1, 1, 8000, 1, 4, 24), 32, 4, lifted(4, 1)},
      {"16 in 4", Fmt(1, 2, 8000, 1, 8, 16), 32, 8, lifted(4, 2)},
      {"20 in 3, left-justified", Fmt(1, 2, 8000, 1, 6, 20), 24, 6, data},
      {"12 in 2, left-justified", Fmt(1, 1, 8000, 1, 2, 12), 16, 2, data},
      {"extensible 20 valid in 4", Fmt(0xFFFE, 2, 8000, 1, 8, 32, 22, extensible_extra), 32, 8, data},
      {"plain 24", Fmt(1, 2, 8000, 1, 6, 24), 24, 6, data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes image = Riff(Cat({c.fmt, Chunk("data", data)}));
    RecordGuard r;
    ASSERT_EQ(ReadImage(image, r), engine::WIOERR_NOERROR);
    EXPECT_EQ(r.rec->wfx.wBitsPerSample, c.bits);
    EXPECT_EQ(r.rec->wfx.nBlockAlign, c.align);
    // The header's byte rate of 1 is replaced by rate × block align.
    EXPECT_EQ(r.rec->wfx.nAvgBytesPerSec, 8000u * c.align);
    EXPECT_EQ(r.rec->dwLength, static_cast<int64_t>(data.size()) / c.align);
    // Pieces that split containers anywhere, then from a seek.
    for (int piece : {48, 1, 3, 5, 7}) {
      SCOPED_TRACE(piece);
      ASSERT_EQ(engine::WaveOpenFile(r.rec), engine::WIOERR_NOERROR);
      ASSERT_EQ(engine::WaveSeek(r.rec, 0), engine::WIOERR_NOERROR);
      Bytes got;
      Bytes buf(static_cast<size_t>(piece));
      for (int32_t n; (n = engine::WaveRead(r.rec, buf.data(), piece)) > 0;)
        got.insert(got.end(), buf.begin(), buf.begin() + n);
      EXPECT_EQ(got, c.samples);
      ASSERT_EQ(engine::WaveSeek(r.rec, 2), engine::WIOERR_NOERROR);
      ASSERT_EQ(engine::WaveRead(r.rec, buf.data(), 1), 1);
      // After a seek to frame 2, the first byte read is the converted byte at offset 2 × block
      // align.
      EXPECT_EQ(buf[0], c.samples[2 * static_cast<size_t>(c.align)]);
      // The return code is not checked; the next pass reopens the record.
      engine::WaveCloseFile(r.rec);
    }
  }
  // Containers no layout fits: an odd split, wider than 4 bytes, narrower
  // than the samples, unsigned bytes in a wider one.
  for (const Bytes& fmt : {Fmt(1, 2, 8000, 1, 3, 16), Fmt(1, 1, 8000, 1, 8, 16), Fmt(1, 2, 8000, 1, 4, 24),
                           Fmt(1, 1, 8000, 1, 2, 8), Fmt(1, 1, 8000, 1, 4, 20)}) {
    RecordGuard r;
    EXPECT_EQ(ReadImage(Riff(Cat({fmt, Chunk("data", data)})), r), engine::WIOERR_CONTAINER);
    EXPECT_EQ(r.rec, nullptr);
  }
}

// Block-coded formats count whole blocks of block align bytes and their
// samples per block; the header's byte rate says nothing (ffmpeg writes
// 16000 into every ADPCM header it makes). The "fact" count ends the sound
// inside the last block. Formats of whole frames take their byte rate and a
// missing block align from the frame.
TEST(MMWaveLayout, LengthsAndSeeksComeFromTheBlocks) {
  Bytes ima_extra;
  // For stereo IMA blocks of 1024 bytes, (1024 − 8) × 8 / 8 + 1 = 1017 samples per block, so ten
  // blocks make 10170 frames.
  Put16(ima_extra, 1017);
  Bytes ms_extra;
  for (int v : {2036, 7, 256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232})
    Put16(ms_extra, static_cast<uint16_t>(v));
  // Builds a fact chunk holding one 32-bit frame count.
  auto fact = [](uint32_t frames) {
    Bytes b;
    Put32(b, frames);
    return Chunk("fact", b);
  };
  const Bytes blocks = Samples(10 * 1024, 3);
  const struct {
    const char* what;
    Bytes image;
    int64_t length;
    uint32_t byte_rate;
    uint16_t align;
  } cases[] = {
      {"IMA stereo 44.1 kHz, as ffmpeg writes it",
       Riff(Cat({Fmt(0x11, 2, 44100, 16000, 1024, 4, 2, ima_extra), fact(10170),
                 InfoList(Chunk("ISFT", TextZ("Lavf59.27.100"))), Chunk("data", blocks)})),
       10170, 44404, 1024},
      {"MS ADPCM mono 8 kHz, as ffmpeg writes it",
       Riff(Cat({Fmt(2, 1, 8000, 16000, 1024, 4, 32, ms_extra), fact(20360), Chunk("data", blocks)})), 20360,
       4024, 1024},
      {"IMA mono without samples per block: from the block's layout",
       Riff(Cat({Fmt(0x11, 1, 22050, 0, 256, 4, 0), Chunk("data", Samples(4 * 256))})), 4 * 505, 11178, 256},
      {"IMA whose fact count ends inside the last block",
       Riff(Cat({Fmt(0x11, 1, 22050, 16000, 256, 4, 0), fact(1800), Chunk("data", Samples(4 * 256))})), 1800,
       11178, 256},
      {"IMA whose fact count disagrees with the blocks",
       Riff(Cat({Fmt(0x11, 1, 22050, 16000, 256, 4, 0), fact(99), Chunk("data", Samples(4 * 256))})), 2020,
       11178, 256},
      {"PCM of block align 0", Riff(Cat({Fmt(1, 2, 44100, 176400, 0, 16), Chunk("data", Samples(40))})), 10,
       176400, 4},
      {"float with a wrong byte rate", Riff(Cat({Fmt(3, 2, 48000, 1, 8, 32), Chunk("data", Samples(80))})),
       10, 384000, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordGuard r;
    ASSERT_EQ(ReadImage(c.image, r), engine::WIOERR_NOERROR);
    EXPECT_EQ(r.rec->dwLength, c.length);
    EXPECT_EQ(r.rec->wfx.nAvgBytesPerSec, c.byte_rate);
    EXPECT_EQ(r.rec->wfx.nBlockAlign, c.align);
  }

  // Seeks land on the block that holds the frame, its first frame the position.
  RecordGuard r;
  ASSERT_EQ(ReadImage(cases[0].image, r), engine::WIOERR_NOERROR);
  ASSERT_EQ(engine::WaveOpenFile(r.rec), engine::WIOERR_NOERROR);
  // 1016 is the last frame of block 0, 1017 the first of block 1, and 10169 the last frame of the
  // file.
  for (int64_t frame : {0, 1016, 1017, 5000, 10169}) {
    SCOPED_TRACE(frame);
    const int64_t block = frame / 1017;
    ASSERT_EQ(engine::WaveSeek(r.rec, frame), engine::WIOERR_NOERROR);
    EXPECT_EQ(r.rec->dwPosition, block * 1017);
    // Bytes left count from the start of the block, not from the frame asked for.
    EXPECT_EQ(r.rec->dwBytesLeft, (10 - block) * 1024);
    Bytes buf(1024);
    ASSERT_EQ(engine::WaveRead(r.rec, buf.data(), 1024), 1024);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), blocks.begin() + block * 1024));
    // Reading one block moves the position 1017 frames, held at the length 10170 after the last
    // block.
    EXPECT_EQ(r.rec->dwPosition, std::min<int64_t>((block + 1) * 1017, 10170));
  }
  engine::WaveCloseFile(r.rec);
}

// An IMA ADPCM file without a "fact" chunk, cut inside its first block,
// holds no frames: never a negative count, never a region past the image,
// whatever lies in the bytes it has of its data (here a second header).
TEST(MMWaveLayout, AFileCutInsideItsFirstBlockHoldsNoFrames) {
  Bytes image = {0x52, 0x49, 0x46, 0x46, 0x34, 0x02, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45,  // RIFF, 564, WAVE
                 0x66, 0x6D, 0x74, 0x20, 0x14, 0x00, 0x00, 0x00,                          // fmt, 20 bytes
                 0x11, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x93, 0x2B, 0x00, 0x00,  // IMA, mono, 22050
                 0x00, 0x01, 0x04, 0x00, 0x02, 0x00, 0xF9, 0x01,   // blocks of 256, 505
                 0x64, 0x61, 0x74, 0x61, 0x00, 0x02, 0x00, 0x00};  // data, 512 bytes
  // Zero bytes fill the space up to offset 0x54 = 84, so the appended bytes land inside the data
  // region.
  image.resize(0x54, 0);
  const Bytes second = {0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74, 0x20, 0x14, 0x00, 0x00,
                        0x00, 0x11, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x93, 0x2B,
                        0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x02, 0x00, 0xF9, 0x01, 0x66,
                        0x61, 0x63, 0x74, 0x04, 0x00, 0x00, 0x00, 0xF2, 0x03, 0x00, 0x00};
  image.insert(image.end(), second.begin(), second.end());
  // The data chunk starts at 48 and claims 512 bytes, but only 292 − 48 = 244 remain, less than
  // one 256-byte block.
  image.resize(292, 0);
  {
    RecordGuard r;
    ASSERT_EQ(ReadImage(image, r), engine::WIOERR_NOERROR);
    EXPECT_EQ(r.rec->dwDataOffset, 48);
    EXPECT_EQ(r.rec->dwDataBytes, 0);
    EXPECT_EQ(r.rec->dwLength, 0);
    EXPECT_EQ(r.rec->dwLastSample, 0);
    ASSERT_EQ(engine::WaveOpenFile(r.rec), engine::WIOERR_NOERROR);
    Bytes buf(256);
    // With no whole block, the first read already reports the end.
    EXPECT_EQ(engine::WaveRead(r.rec, buf.data(), 256), -1);
    engine::WaveCloseFile(r.rec);
  }
  // Cut at every byte of its two blocks, it holds the whole blocks left.
  const Bytes whole =
      Riff(Cat({Fmt(0x11, 1, 22050, 11155, 256, 4, 2, {0xF9, 0x01}), Chunk("data", Samples(512))}));
  // n runs from the end of the headers (12 + 28 + 8 = 48) to the full 560-byte image, cutting at
  // every byte of both blocks.
  for (size_t n = 48; n <= whole.size(); ++n) {
    SCOPED_TRACE(n);
    RecordGuard r;
    ASSERT_EQ(ReadImage(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)), r),
              engine::WIOERR_NOERROR);
    // Only whole blocks count: n = 303 leaves 255 bytes and 0 frames; n = 304 leaves 256 bytes and
    // 505 frames.
    EXPECT_EQ(r.rec->dwLength, static_cast<int64_t>(n - 48) / 256 * 505);
    EXPECT_LE(r.rec->dwDataOffset + r.rec->dwDataBytes, static_cast<int64_t>(n));
  }
}

// A data chunk of size 0 with a chunk right behind it holds nothing, in a
// file whose sizes were written; where they were not (a recording cut
// short), the samples run to the end.
TEST(MMWaveLayout, AnEmptyDataChunkBeforeOtherChunksHoldsNoSamples) {
  const Bytes fmt = PcmFmt16();
  // 3 + 337 = 340 body bytes make a 348-byte chunk, a multiple of 4, so all of it counts as frames
  // when the data runs to the end.
  const Bytes id3 = Chunk("id3 ", Cat({Text("ID3"), Samples(337)}));
  const struct {
    const char* what;
    Bytes image;
    int64_t data_bytes;
  } cases[] = {
      {"then an id3 chunk", Riff(Cat({fmt, Chunk("data", {}), id3})), 0},
      {"then a LIST chunk", Riff(Cat({fmt, Chunk("data", {}), InfoList(Chunk("INAM", TextZ("x")))})), 0},
      {"at the end", Riff(Cat({fmt, Chunk("data", {})})), 0},
      {"RIFF size 0: samples to the end", Riff(Cat({fmt, Chunk("data", {}), id3}), 0),
       static_cast<int64_t>(id3.size()) / 4 * 4},
      {"RIFF size past the end: samples to the end", Riff(Cat({fmt, Chunk("data", {}), id3}), 0xFFFFFFFF),
       static_cast<int64_t>(id3.size()) / 4 * 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordGuard r;
    ASSERT_EQ(ReadImage(c.image, r), engine::WIOERR_NOERROR);
    EXPECT_EQ(r.rec->dwDataBytes, c.data_bytes);
    EXPECT_EQ(r.rec->dwLength, c.data_bytes / 4);
  }
}

TEST(MMWaveLayout, InfoValuesStayInsideTheirChunk) {
  RecordGuard r;
  const Bytes image = Riff(
      Cat({PcmFmt16(), Chunk("data", Samples(4)),
           InfoList(Cat({Chunk("INAM", TextZ("odd")),
                         Chunk("IART", TextZ("Band")),      // odd length: a pad byte follows
                         Chunk("ICMT", Text("no zero")),    // no terminator
                         Chunk("INAM", TextZ("later"))})),  // a repeat wins
           InfoList(Chunk("ISFT", TextZ("Tool"))),
           // A value running past its chunk is kept to the chunk.
           InfoList(Cat({Chunk("ICOP", TextZ("x")), Bytes{'I', 'E', 'N', 'G', 200, 0, 0, 0, 'a', 'b'}}))}));
  ASSERT_EQ(ReadImage(image, r), engine::WIOERR_NOERROR);
  const engine::TRIFFInfoList* info = r.rec->lpInfo;
  // A repeated tag replaces the earlier value, even inside the same list.
  EXPECT_EQ(engine::RIFFInfoValue(info, "INAM"), "later");
  EXPECT_EQ(engine::RIFFInfoValue(info, "IART"), "Band");
  EXPECT_EQ(engine::RIFFInfoValue(info, "ICMT"), "no zero");
  EXPECT_EQ(engine::RIFFInfoValue(info, "ISFT"), "Tool");  // an earlier chunk's values survive a later chunk
  EXPECT_EQ(engine::RIFFInfoValue(info, "ICOP"), "x");
  // IENG claims 200 bytes but only "ab" remain in its LIST chunk, so the value stops at the
  // chunk's end.
  EXPECT_EQ(engine::RIFFInfoValue(info, "IENG"), "ab");
  // An absent tag gives an empty string, not a failure.
  EXPECT_EQ(engine::RIFFInfoValue(info, "IKEY"), "");
}

TEST(MMWaveLayout, SecondFmtEndsTheScanBeforeLaterInfo) {
  RecordGuard r;
  const Bytes image = Riff(Cat({PcmFmt16(), Chunk("data", Samples(4)), Fmt(1, 1, 8000, 8000, 1, 8),
                                InfoList(Chunk("INAM", TextZ("unseen")))}));
  ASSERT_EQ(ReadImage(image, r), engine::WIOERR_NOERROR);
  // The first fmt chunk (stereo) is the one kept; the second only ends the scan, hiding the LIST
  // after it.
  EXPECT_EQ(r.rec->wfx.nChannels, 2);
  EXPECT_EQ(engine::RIFFInfoValue(r.rec->lpInfo, "INAM"), "");
}

TEST(MMWaveLayout, MalformedImagesAreRefusedCleanly) {
  const Bytes data = Chunk("data", Samples(8));
  const Bytes good = Riff(Cat({PcmFmt16(), data}));
  auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
  const struct {
    const char* what;
    Bytes image;
    int32_t code;
  } cases[] = {
      {"a few bytes", Bytes{'R', 'I', 'F'}, engine::WIOERR_FILEERROR},
      {"header only", cut(good, 8), engine::WIOERR_FILEERROR},
      {"not RIFF", Cat({Text("RIFX"), Bytes(good.begin() + 4, good.end())}), engine::WIOERR_FILEERROR},
      {"other form type", Riff(Cat({PcmFmt16(), data}), -1, "AVI "), engine::WIOERR_FILEERROR},
      {"RIFF size below the form type", Riff(Cat({PcmFmt16(), data}), 2), engine::WIOERR_FILEERROR},
      {"no fmt", Riff(data), engine::WIOERR_FORMAT},
      {"fmt shorter than a format", Riff(Cat({Chunk("fmt ", Samples(10)), data})), engine::WIOERR_FORMAT},
      {"cut inside fmt", cut(good, 12 + 8 + 10), engine::WIOERR_FORMAT},
      {"cbSize past the chunk", Riff(Cat({Fmt(0x11, 1, 22050, 11155, 256, 4, 0xFFFF), data})),
       engine::WIOERR_FORMAT},
      {"cbSize 2 in an 18-byte chunk", Riff(Cat({Fmt(0x11, 1, 22050, 11155, 256, 4, 2), data})),
       engine::WIOERR_FORMAT},
      {"block align 0", Riff(Cat({Fmt(0x11, 1, 22050, 11155, 0, 4, 0), data})), engine::WIOERR_FORMAT},
      {"PCM of 0 bits", Riff(Cat({Fmt(1, 2, 44100, 176400, 4, 0), data})), engine::WIOERR_FORMAT},
      {"rate 0", Riff(Cat({Fmt(0x11, 1, 0, 11155, 256, 4, 0), data})), engine::WIOERR_FORMAT},
      {"byte rate 0, no blocks to count", Riff(Cat({Fmt(0x55, 1, 22050, 0, 1, 0, 0), data})),
       engine::WIOERR_FORMAT},
      {"PCM block align 0 and no bits", Riff(Cat({Fmt(1, 2, 44100, 176400, 0, 0), data})),
       engine::WIOERR_FORMAT},
      {"fmt and no data", Riff(PcmFmt16()), engine::WIOERR_FILEERROR},
      {"huge chunk before data", Riff(Cat({PcmFmt16(), Chunk("junk", Samples(4), 0xFFFFFFF0), data})),
       engine::WIOERR_FILEERROR},
      {"INFO cut by the file",
       cut(Riff(Cat({PcmFmt16(), InfoList(Chunk("INAM", TextZ("abcdefgh"))), data})), 12 + 24 + 14),
       engine::WIOERR_FILEERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordGuard r;
    EXPECT_EQ(ReadImage(c.image, r), c.code);
    // No failing image leaves a record behind.
    EXPECT_EQ(r.rec, nullptr);
  }
}

TEST(MMWaveConvert, ExactByteRateStaysExactBeyond32Bits) {
  RecordGuard r;
  ImaFormat ima = ImaWaveFormat();
  ASSERT_EQ(engine::WaveCreateInfo(r.rec, &ima.f), engine::WIOERR_NOERROR);
  // The exact rate replaces the header's rate in the conversions below.
  r.rec->ExactBytesPerSec = 11155.5;
  // 3e9 bytes * 22050 leaves 32 bits far behind.
  EXPECT_EQ(engine::WaveIOBytesToSamples(r.rec, 3'000'000'000LL), 5'929'810'407LL);
  // 11155 × 22050 / 11155.5 rounds down, giving 22049 and not 22050.
  EXPECT_EQ(engine::WaveIOBytesToSamples(r.rec, 11155), 22049);  // 22049.01
  // 22050 samples = 11155.5 bytes, rounded to even (11156), then up to a block.
  EXPECT_EQ(engine::WaveIOSamplesToBytes(r.rec, 22050), 11264);
  r.rec->ExactBytesPerSec = 0;
  // With no exact rate the result matches the header's 11155: 3e9 × 22050 / 11155 ≈
  // 5,930,076,199.9, cut to 5,930,076,199.
  EXPECT_EQ(engine::WaveIOBytesToSamples(r.rec, 3'000'000'000LL), 5'930'076'199LL);
  // 505 samples are exactly one IMA block, so the byte count is the block align of 256.
  EXPECT_EQ(engine::WaveIOSamplesToBytes(r.rec, 505), 256);
}

TEST(MMRIFFLists, DispBitmapsThatOverrunTheirBlockAreNotWritten) {
  // 56 bytes: the 40-byte header, 2 × 4 palette bytes and 8 pixel bytes.
  EXPECT_EQ(engine::PackedDIBSize(SmallDib().data(), static_cast<uint32_t>(SmallDib().size())), 56);
  const Bytes liar = SmallDib(1000);
  // A biSizeImage of 1000 runs past the 56-byte block, and a 20-byte block cannot even hold the
  // header, so both give −1.
  EXPECT_EQ(engine::PackedDIBSize(liar.data(), static_cast<uint32_t>(liar.size())), -1);
  EXPECT_EQ(engine::PackedDIBSize(liar.data(), 20), -1);

  testsupport::TempDir temp;
  const std::string name = temp.File("disp.wav");
  const Bytes source = Riff(Cat({PcmFmt16(), Chunk("data", Samples(4)), Disp(engine::CF_DIB, liar),
                                 Disp(engine::CF_TEXT, Text("unterminated"))}));
  RecordGuard src;
  ASSERT_EQ(ReadImage(source, src), engine::WIOERR_NOERROR);
  const plat::WAVEFORMATEX format = Pcm(16, 2, 44100);
  RecordGuard w;
  ASSERT_EQ(engine::WaveCreateInfo(w.rec, &format), engine::WIOERR_NOERROR);
  std::swap(w.rec->lpDisp, src.rec->lpDisp);
  ASSERT_EQ(engine::WaveCreateFile(w.rec, name.c_str()), engine::WIOERR_NOERROR);
  ASSERT_EQ(engine::WaveCloseFile(w.rec), engine::WIOERR_NOERROR);
  const auto layout = Layout(ReadFile(name));
  // The overrunning DIB is not written, leaving fmt, data and one DISP chunk.
  ASSERT_EQ(layout.size(), 3u);
  // The 12 characters of "unterminated" plus the added zero make 13 bytes after the 4-byte format.
  EXPECT_EQ(layout[2], (std::pair<std::string, uint32_t>{"DISP", 4 + 13}));  // the text gained its zero
}

TEST(MMRIFFLists, BadParametersAndFourCC) {
  EXPECT_EQ(engine::MakeFOURCC('R', 'I', 'F', 'F'), plat::FOURCC_RIFF);
  EXPECT_EQ(engine::WriteRIFFInfoChunk(nullptr, nullptr), engine::RIFF_BADPARAM);
  EXPECT_EQ(engine::WriteRIFFDispChunks(nullptr, nullptr), engine::RIFF_BADPARAM);
  engine::TRIFFInfoList* info = nullptr;
  EXPECT_EQ(engine::FreeRIFFInfoList(info), engine::RIFF_BADPARAM);
  ASSERT_EQ(engine::CreateRIFFInfoList(info), engine::RIFF_NOERROR);
  int entries = 0;
  // A new list holds one entry per known tag, linked in tag-index order from 0.
  for (auto* e = info->First; e != nullptr; e = e->Next) EXPECT_EQ(e->TagIndex, entries++);
  EXPECT_EQ(entries, engine::RIFFInfoTagCount);
  // Index 22 is the last tag and index 23 holds a null tag that ends the table.
  EXPECT_STREQ(engine::RIFFInfoTags[22].Tag, "ITCH");
  EXPECT_EQ(engine::RIFFInfoTags[23].Tag, nullptr);
  EXPECT_EQ(engine::FreeRIFFInfoList(info), engine::RIFF_NOERROR);
  // Freeing through the reference also nulls the caller's pointer.
  EXPECT_EQ(info, nullptr);
  engine::TRIFFDispList* disp = nullptr;
  EXPECT_EQ(engine::FreeRIFFDispList(disp, true), engine::RIFF_BADPARAM);
}

}  // namespace
