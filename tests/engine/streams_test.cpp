/*
 * Checks in-memory and file streams on little-endian integers, positions and errors. Each test
 * builds its own streams and shares no state with the others. A raw Read may come back short and
 * reports its count, while ReadU32LE and ReadU8 throw EPGStreamError when too few bytes are left.
 */
#include "engine/streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/exceptions.h"

namespace orv {
namespace {

TEST(StreamTest, MemoryStreamWritesReadsAndSeeks) {
  TMemoryStream s;
  s.WriteU32LE(0x04030201);
  s.WriteU16LE(0x0605);
  s.WriteU8(7);
  EXPECT_EQ(s.Size(), 7);
  EXPECT_EQ(s.Data()[0], 1);
  EXPECT_EQ(s.Data()[5], 6);
  s.SetPosition(0);
  // The stored bytes run from 1 to 7, so these reads straddle the writes: two bytes give 0x0201,
  // the next four 0x06050403.
  EXPECT_EQ(s.ReadU16LE(), 0x0201);
  EXPECT_EQ(s.ReadU32LE(), 0x06050403u);
  EXPECT_EQ(s.Remaining(), 1);
  EXPECT_EQ(s.Seek(-3, TSeekOrigin::soEnd), 4);
  EXPECT_EQ(s.Seek(-100, TSeekOrigin::soCurrent), 0);  // clamped at the start
  // Writing past the end grows the buffer.
  s.SetPosition(10);
  s.WriteU8(9);
  EXPECT_EQ(s.Size(), 11);
  // Bytes 7 to 9 were skipped, not written, and the gap must read as zero.
  EXPECT_EQ(s.Data()[8], 0);
}

TEST(StreamTest, ShortReadsAreReportedNotInvented) {
  const uint8_t bytes[] = {1, 2, 3};
  TReadOnlyMemoryStream s(bytes);
  uint8_t buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 3u);
  EXPECT_EQ(s.Read(buf, 8), 0u);
  s.SetPosition(1);
  try {
    s.ReadU32LE();
    // FAIL returns from the test, so a missing exception can't pass unnoticed.
    FAIL();
  } catch (const EPGStreamError& e) {
    EXPECT_STREQ(e.what(), "Unexpected end of file");
  }
  s.SetPosition(100);
  EXPECT_EQ(s.Read(buf, 1), 0u);
  EXPECT_THROW(s.WriteU8(1), EPGStreamError);
}

TEST(StreamTest, FileStreamRoundTripAndErrors) {
  // The process id keeps simultaneous runs out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orv_stream_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string name = (dir / "a.bin").string();
  {
    TFileStream f(name, TFileMode::fmCreate);
    f.WriteU32LE(0xDEADBEEF);
    f.Close();
  }
  {
    TFileStream f(name, TFileMode::fmOpenRead);
    EXPECT_EQ(f.Size(), 4);
    EXPECT_EQ(f.ReadU32LE(), 0xDEADBEEFu);
    EXPECT_THROW(f.ReadU8(), EPGStreamError);
    EXPECT_THROW(f.WriteU8(1), EPGStreamError);  // opened read-only
  }
  try {
    TFileStream f((dir / "missing" / "b.bin").string(), TFileMode::fmOpenRead);
    FAIL();
  } catch (const EPGStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("missing/b.bin"), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(dir);
}

TEST(StreamTest, FullDiskIsAnError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TFileStream f("/dev/full", TFileMode::fmOpenReadWrite);
  std::string big(1 << 16, 'x');
  // Close belongs inside the check because buffered bytes may reach the full device only then.
  EXPECT_THROW(
      {
        f.Write(big.data(), big.size());
        f.Close();
      },
      EPGStreamError);
}

}  // namespace
}  // namespace orv
