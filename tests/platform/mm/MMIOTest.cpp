/*
 * Exercises the RIFF chunk layer through files on disk and memory images. WriteSmallRiff builds a
 * WAVE form holding an odd-sized chunk, and ReadSmallRiff walks it back from a handle positioned
 * at the form's start, so the tests must seek to 0 or reopen between the two. The tests cover pad
 * bytes, matching a path by another case and backslashes, growable and fixed memory images,
 * truncated headers, direct access to the I/O buffer, and 64-bit seeks in a file larger than 2
 * GiB.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/mm/MMIO.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

// Writes RIFF WAVE { "fmt " (3 bytes, padded), "data" (4 bytes) }.
void WriteSmallRiff(HMMIO h) {
  MMCKINFO riff;
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  // MMIO_CREATERIFF writes a "RIFF" header with riff.fccType as the form type; cksize is left
  // unset because the ascend at the end fills it in.
  ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
  MMCKINFO fmt;
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  ASSERT_EQ(mmioCreateChunk(h, &fmt, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioWrite(h, "abc", 3), 3);
  // Ascending records the chunk's real size (3) in fmt.cksize and moves to the next even offset,
  // which is where the pad byte counted below comes from.
  ASSERT_EQ(mmioAscend(h, &fmt, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(fmt.cksize, 3u);
  MMCKINFO data;
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ASSERT_EQ(mmioCreateChunk(h, &data, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioWrite(h, "wxyz", 4), 4);
  ASSERT_EQ(mmioAscend(h, &data, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
  // "WAVE", the fmt header, 3 bytes and a pad byte, the data header and 4 bytes.
  EXPECT_EQ(riff.cksize, 4u + 8 + 4 + 8 + 4);
}

void ReadSmallRiff(HMMIO h) {
  MMCKINFO riff;
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  // MMIO_FINDRIFF looks for a RIFF chunk whose form type matches riff.fccType and leaves the
  // position just after that type.
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  MMCKINFO data;
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  // The search skips the odd-sized, padded "fmt " chunk.
  ASSERT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  EXPECT_EQ(data.cksize, 4u);
  char bytes[4];
  ASSERT_EQ(mmioRead(h, bytes, 4), 4);
  EXPECT_EQ(std::string(bytes, 4), "wxyz");
  // Ascending from "data" reaches the end of the form, so the search for "fact" below has nothing
  // left inside riff and must fail.
  ASSERT_EQ(mmioAscend(h, &data, 0), MMSYSERR_NOERROR);
  MMCKINFO missing;
  missing.ckid = mmioFOURCC('f', 'a', 'c', 't');
  EXPECT_EQ(mmioDescend(h, &missing, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
}

}  // namespace

TEST(Mmio, ChunksRoundTripThroughAFileWithPadding) {
  testsupport::TempDir dir;
  std::string name = dir.File("Test.WAV");
  HMMIO h = mmioOpenA(name.data(), nullptr, MMIO_CREATE | MMIO_READWRITE);
  ASSERT_NE(h, nullptr);
  WriteSmallRiff(h);
  EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  // Closing the same handle again reports an invalid handle, so the first close released it.
  EXPECT_EQ(mmioClose(h, 0), MMSYSERR_INVALHANDLE);

  // Backslashes and another letter case find the same file.
  std::string other = dir.path().string() + "\\test.wav";
  h = mmioOpenA(other.data(), nullptr, MMIO_READ);
  ASSERT_NE(h, nullptr);
  // The file is 36 bytes: 12 for the RIFF header and "WAVE", 12 for the fmt header, its 3 bytes
  // and the pad, and 12 for the data header and its 4 bytes.
  EXPECT_EQ(mmioSeek(h, 0, SEEK_END_), 12 + 12 + 12);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_SET_), 0);
  ReadSmallRiff(h);
  mmioClose(h, 0);
}

TEST(Mmio, MemoryImagesGrowOnlyWhenAllowed) {
  MMIOINFO info;
  info.fccIOProc = FOURCC_MEM;
  info.adwInfo[0] = 16;  // growable, owned by the layer
  HMMIO h = mmioOpenA(nullptr, &info, MMIO_CREATE | MMIO_READWRITE);
  ASSERT_NE(h, nullptr);
  WriteSmallRiff(h);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_SET_), 0);
  ReadSmallRiff(h);
  mmioClose(h, 0);

  // This six-byte buffer belongs to the caller and has no growth setting. A write that would go
  // past it returns -1 and leaves the bytes already there unchanged.
  std::vector<char> fixed(6);
  MMIOINFO fixed_info;
  fixed_info.fccIOProc = FOURCC_MEM;
  fixed_info.pchBuffer = fixed.data();
  fixed_info.cchBuffer = static_cast<LONG>(fixed.size());
  h = mmioOpenA(nullptr, &fixed_info, MMIO_READWRITE);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(mmioWrite(h, "123456", 6), 6);
  EXPECT_EQ(mmioWrite(h, "7", 1), -1);
  EXPECT_EQ(std::string(fixed.data(), 6), "123456");
  mmioClose(h, 0);
}

TEST(Mmio, TruncatedAndMissingFilesFailCleanly) {
  testsupport::TempDir dir;
  MMIOINFO info;
  std::string missing = dir.File("nothing.wav");
  EXPECT_EQ(mmioOpenA(missing.data(), &info, MMIO_READ), nullptr);
  // When the open fails, the reason is returned in the caller's MMIOINFO.
  EXPECT_EQ(info.wErrorRet, MMIOERR_FILENOTFOUND);
  EXPECT_EQ(mmioOpenA(missing.data(), nullptr, MMIO_EXIST), nullptr);

  // A RIFF header that claims more than the image holds.
  const char image[] = {'R', 'I', 'F', 'F', 100, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't'};
  MMIOINFO mem;
  mem.fccIOProc = FOURCC_MEM;
  mem.pchBuffer = const_cast<char*>(image);
  mem.cchBuffer = sizeof(image);
  HMMIO h = mmioOpenA(nullptr, &mem, MMIO_READ);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff;
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  // The RIFF descent succeeds even though its size of 100 is more than the 15-byte image holds.
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  MMCKINFO data;
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  // Only "dat" (3 bytes) is left, too few for an 8-byte chunk header, so the search reports not
  // found instead of reading past the image.
  EXPECT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
  mmioClose(h, 0);
}

TEST(Mmio, DirectBufferAccessReadsAndWrites) {
  testsupport::TempDir dir;
  std::string name = dir.File("direct.bin");
  MMIOINFO open_info;
  open_info.cchBuffer = 4;
  // With MMIO_ALLOCBUF the layer allocates a 4-byte I/O buffer, so the ten characters below need
  // at least two advances.
  HMMIO h = mmioOpenA(name.data(), &open_info, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
  ASSERT_NE(h, nullptr);
  MMIOINFO info;
  ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
  const std::string text = "0123456789";
  for (char c : text) {
    // When the window is full, the write advance flushes it and hands back a new window in info.
    if (info.pchNext == info.pchEndWrite) {
      ASSERT_EQ(mmioAdvance(h, &info, MMIO_WRITE), MMSYSERR_NOERROR);
    }
    *info.pchNext++ = c;
    // The dirty flag marks the buffer as holding bytes not yet written, so the advance and
    // mmioSetInfo write them out.
    info.dwFlags |= MMIO_DIRTY;
  }
  // Handing info back to the handle makes the caller's pchNext the handle's position, which is why
  // the seek reads 10.
  ASSERT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR_), 10);

  mmioSeek(h, 0, SEEK_SET_);
  ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
  std::string read;
  for (;;) {
    if (info.pchNext == info.pchEndRead) {
      ASSERT_EQ(mmioAdvance(h, &info, MMIO_READ), MMSYSERR_NOERROR);
      // If an advance at end of file brings no new bytes, pchNext still equals pchEndRead, and
      // that ends the loop.
      if (info.pchNext == info.pchEndRead) break;
    }
    read += *info.pchNext++;
  }
  EXPECT_EQ(read, text);
  mmioClose(h, 0);
}

// RIFF sizes are unsigned 32-bit: a sparse file of 3.5 GB, whose data chunk
// lies past 2 GiB, is walked, sought and read; positions past 4 GiB are not.
TEST(Mmio, ChunksPastTwoGigabytesAreReachedUpToFour) {
  testsupport::TempDir dir;
  const std::string name = dir.File("big.wav");
  // 3.5 GB is above 2^31 (2,147,483,648) and below 2^32 (4,294,967,296), so every size and offset
  // fits a DWORD but not a LONG.
  const int64_t junk = 3'000'000'000LL, size = 3'500'000'000LL;
  {
    HMMIO h = mmioOpenA(const_cast<char*>(name.c_str()), nullptr, MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff;
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    riff.cksize = static_cast<DWORD>(size - 8);
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    MMCKINFO pad;
    pad.ckid = mmioFOURCC('J', 'U', 'N', 'K');
    pad.cksize = static_cast<DWORD>(junk);
    ASSERT_EQ(mmioCreateChunk(h, &pad, 0), MMSYSERR_NOERROR);
    // The seek skips the junk body without writing it, landing at 12 + 8 + 3,000,000,000 =
    // 3,000,000,020.
    ASSERT_EQ(mmioSeek64(h, junk, SEEK_CUR_), 12 + 8 + junk);
    MMCKINFO data;
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // 3,500,000,000 - 3,000,000,028 = 499,999,972 bytes, so the form ends exactly at size.
    data.cksize = static_cast<DWORD>(size - (12 + 8 + junk + 8));
    ASSERT_EQ(mmioCreateChunk(h, &data, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioWrite(h, "wxyz", 4), 4);
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    // Only 3,000,000,032 bytes were reached, so truncate extends the file to the size the headers
    // declare.
    ASSERT_EQ(truncate(name.c_str(), size), 0);
  }
  HMMIO h = mmioOpenA(const_cast<char*>(name.c_str()), nullptr, MMIO_READ);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(mmioSeek64(h, 0, SEEK_END_), size);
  // A LONG cannot say where: refused, and the position stays.
  EXPECT_EQ(mmioSeek(h, 0, SEEK_END_), -1);
  EXPECT_EQ(mmioSeek64(h, 0, SEEK_CUR_), size);
  EXPECT_EQ(mmioSeek64(h, 0, SEEK_SET_), 0);
  MMCKINFO riff;
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  MMCKINFO data;
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ASSERT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  // The offset is 3,000,000,028, which a signed 32-bit value cannot hold.
  EXPECT_EQ(int64_t{data.dwDataOffset}, 12 + 8 + junk + 8);
  char bytes[4];
  ASSERT_EQ(mmioRead(h, bytes, 4), 4);
  EXPECT_EQ(std::string(bytes, 4), "wxyz");
  EXPECT_EQ(mmioSeek64(h, data.dwDataOffset + 1, SEEK_SET_), int64_t{data.dwDataOffset} + 1);
  ASSERT_EQ(mmioRead(h, bytes, 3), 3);
  EXPECT_EQ(std::string(bytes, 3), "xyz");
  // A target past kMmioMaxPosition is refused. The position stays at dwDataOffset + 4, where the
  // 3-byte read that began at +1 ended.
  EXPECT_EQ(mmioSeek64(h, kMmioMaxPosition + 1, SEEK_SET_), -1);
  EXPECT_EQ(mmioSeek64(h, 0, SEEK_CUR_), int64_t{data.dwDataOffset} + 4);
  mmioClose(h, 0);
}
