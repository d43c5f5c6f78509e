/*
 * Checks DevModeZLIB, which turns a working form into a 5096-byte stored form (a 12-byte header of
 * size, stored signature and version, then a zlib stream padded with zeros) and back, using zlib
 * directly to build and inspect streams independently of it. Decompress reports success through ok
 * and the inflated length through length. When the stream is exactly one working form, Decompress
 * notes where it lay through Source(), and Keep writes that same stream back under a fresh header.
 * StoreWorkingForm writes into a caller's section only on success, and LiveBlocks shows the holder
 * frees its Record allocations when destroyed.
 */
#include "devmode/devmode_zlib.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/devmode_request.h"
#include "devmode/layout_defaults.h"
#include "diagnostics/allocator.h"
#include "support/default_record.h"
#include "support/sim_fixture.h"

namespace {

using namespace kv::devmode;

// memcpy reads four bytes at any offset without an unaligned access.
std::uint32_t U32At(const BYTE* b, size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b + at, 4);
  return v;
}

// A stored form around any zlib stream, built without the holder.
std::vector<BYTE> StoredAround(const std::vector<BYTE>& payload) {
  // The section starts zeroed so everything after the stream is zero padding, as in forms the
  // holder writes.
  std::vector<BYTE> section(kv::kStoredSectionSize, 0);
  uLongf n = kStoredDataSize;
  EXPECT_EQ(compress2(section.data() + 12, &n, payload.data(), payload.size(), 6), Z_OK);
  // The header has the same three-DWORD layout the holder writes, so only the compression level
  // can differ.
  const DWORD header[3] = {5096, kStoredSignature, kCurrentVersion};
  std::memcpy(section.data(), header, 12);
  return section;
}

// A working form that deflate cannot shrink below the data area.
std::vector<BYTE> Incompressible() {
  // Seeded random bytes give deflate nothing to shrink, so the stream cannot fit the data area;
  // the header makes it otherwise look like a real working form.
  std::vector<BYTE> rec(kWorkingFormSize);
  std::mt19937 rng(7);
  for (BYTE& b : rec) b = static_cast<BYTE>(rng());
  const DWORD header[3] = {5096, kWorkingSignature, kCurrentVersion};
  std::memcpy(rec.data(), header, 12);
  return rec;
}

// The length of the zlib stream at the start of a stored form's data area.
size_t StreamLength(const std::vector<BYTE>& section) {
  std::vector<BYTE> out(kInflateScratchSize);
  uLongf outLength = out.size();
  // uncompress2 sets inLength to the number of source bytes it consumed, which is the stream's
  // length without any padding after it.
  uLong inLength = kStoredDataSize;
  EXPECT_EQ(uncompress2(out.data(), &outLength, section.data() + 12, &inLength), Z_OK);
  return inLength;
}

class DevModeZlibTest : public SimTest {};

TEST_F(DevModeZlibTest, DefaultRecordSurvivesCompressAndDecompress) {
  const std::vector<BYTE> working = DefaultWorkingRecord();
  DevModeZLIB holder;
  const BYTE* stored = holder.Compress(working.data(), working.size());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(U32At(stored, 0), 5096u);
  // The signature is compared as raw bytes in memory order.
  EXPECT_EQ(0, std::memcmp(stored + 4, "IUXV", 4));
  EXPECT_EQ(U32At(stored, 8), 0x00010022u);

  // An independent inflate of the data area gives the working form; the rest is zero padding.
  std::vector<BYTE> inflated(kWorkingFormSize + 100);
  uLongf outLength = inflated.size();
  uLong inLength = kStoredDataSize;
  // The full data area is offered as input, so inflation must end at the stream's own end.
  ASSERT_EQ(uncompress2(inflated.data(), &outLength, stored + 12, &inLength), Z_OK);
  ASSERT_EQ(outLength, kWorkingFormSize);
  EXPECT_EQ(0, std::memcmp(inflated.data(), working.data(), kWorkingFormSize));
  // Every byte from the stream's end to the end of the section must be zero.
  for (size_t at = 12 + inLength; at < kv::kStoredSectionSize; ++at) ASSERT_EQ(stored[at], 0);

  const std::vector<BYTE> section(stored, stored + kv::kStoredSectionSize);
  bool ok = false;
  size_t length = 0;
  const BYTE* back = holder.Decompress(section.data(), section.size(), &ok, &length);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(ok);
  EXPECT_EQ(length, kWorkingFormSize);
  EXPECT_EQ(0, std::memcmp(back, working.data(), kWorkingFormSize));
  // The decompressed form carries the working signature at offset 4, not the stored one.
  EXPECT_EQ(0, std::memcmp(back + 4, "DEXV", 4));
  EXPECT_EQ(U32At(back, 8), 0x00010022u);
}

// Every bad section, including one whose output would be one byte over kInflateScratchSize, must
// give nullptr, set ok to false, leave length at 77 and set ERROR_INVALID_DATA.
TEST_F(DevModeZlibTest, DamagedOrOverlongStreamsFail) {
  const std::vector<BYTE> working = DefaultWorkingRecord();
  DevModeZLIB holder;
  std::vector<BYTE> zeroed = StoredAround(working);
  std::memset(zeroed.data() + 12, 0, kStoredDataSize);
  std::vector<BYTE> flipped = StoredAround(working);
  // Offset 40 is inside the deflate data, past the two-byte zlib header at offset 12.
  flipped[40] ^= 0x55;
  const std::vector<BYTE> whole = StoredAround(working);
  const size_t streamEnd = 12 + StreamLength(whole);
  // The stream cut short: zero padding, or garbage, where its end was.
  std::vector<BYTE> truncated = whole;
  // Zeroing the last 20 bytes removes the stream's end, including its four-byte Adler-32 trailer.
  std::memset(truncated.data() + streamEnd - 20, 0, 20);
  std::vector<BYTE> truncatedGarbage = whole;
  for (size_t at = streamEnd - 20; at < truncatedGarbage.size(); ++at)
    truncatedGarbage[at] = static_cast<BYTE>(at * 31 + 7);
  std::vector<BYTE> badChecksum = whole;
  // The last byte of a zlib stream belongs to its Adler-32 checksum, so flipping one bit there
  // leaves the data intact but the check failing.
  badChecksum[streamEnd - 1] ^= 0x01;
  std::vector<BYTE> badHeader = whole;
  badHeader[12] = 0x79;  // not deflate with a 32 KiB window

  struct Case {
    const char* what;
    std::vector<BYTE> section;
  } cases[] = {
      {"zeroed data area", zeroed},
      {"damaged stream", flipped},
      {"truncated stream", truncated},
      {"truncated stream, garbage in the rest of the area", truncatedGarbage},
      {"wrong checksum", badChecksum},
      {"wrong stream header", badHeader},
      {"output past 20480 bytes", StoredAround(std::vector<BYTE>(kInflateScratchSize + 1, 0))},
      {"short section", std::vector<BYTE>(whole.begin(), whole.begin() + 5095)},
      {"unknown signature", std::vector<BYTE>(5096, 0x11)},
      {"no header", std::vector<BYTE>(8, 0)},
  };
  for (const Case& c : cases) {
    bool ok = true;
    size_t length = 77;
    SetLastError(kSentinel);
    EXPECT_EQ(holder.Decompress(c.section.data(), c.section.size(), &ok, &length), nullptr)
        << c.what;
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(length, 77u) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << c.what;
  }
  // Exactly 20480 bytes of output is still accepted.
  const auto longest = StoredAround(std::vector<BYTE>(kInflateScratchSize, 0));
  // Output of exactly kInflateScratchSize bytes is at the limit, not over it.
  bool ok = false;
  size_t length = 0;
  EXPECT_NE(holder.Decompress(longest.data(), longest.size(), &ok, &length), nullptr);
  EXPECT_EQ(length, kInflateScratchSize);
}

TEST_F(DevModeZlibTest, EveryStoredFormIsAPlainZlibStream) {
  // Records of different content: defaults, text fields filled, a third of the record noise.
  std::vector<BYTE> texts = DefaultWorkingRecord();
  // Bytes 2000 to 5999 are filled with letters, so text fields hold something other than defaults.
  for (size_t at = 2000; at < 6000; ++at) texts[at] = static_cast<BYTE>('A' + at % 26);
  std::vector<BYTE> noisy = DefaultWorkingRecord();
  std::mt19937 rng(11);
  // Noise over the first third still compresses enough to fit, unlike the fully random form built
  // by Incompressible.
  for (size_t at = 12; at < kWorkingFormSize / 3; ++at) noisy[at] = static_cast<BYTE>(rng());
  for (const auto& working : {DefaultWorkingRecord(), texts, noisy}) {
    DevModeZLIB holder;
    const BYTE* stored = holder.Compress(working.data(), working.size());
    ASSERT_NE(stored, nullptr);
    std::vector<BYTE> inflated(kWorkingFormSize);
    uLongf n = inflated.size();
    // Plain uncompress, given the full data area, must stop at the stream's end and ignore the
    // zero padding.
    ASSERT_EQ(uncompress(inflated.data(), &n, stored + 12, kStoredDataSize), Z_OK);
    ASSERT_EQ(n, kWorkingFormSize);
    EXPECT_EQ(inflated, working);
    const std::vector<BYTE> section(stored, stored + kv::kStoredSectionSize);
    for (size_t at = 12 + StreamLength(section); at < section.size(); ++at)
      ASSERT_EQ(section[at], 0) << at;
  }
}

TEST_F(DevModeZlibTest, BytesAfterAWholeStreamAreNotRead) {
  // As before: the stream ends where it says; what follows inside the area is not looked at.
  const std::vector<BYTE> working = DefaultWorkingRecord();
  std::vector<BYTE> section = StoredAround(working);
  // Filling everything after the stream with 0xA5 would break decompression if those bytes were
  // read.
  for (size_t at = 12 + StreamLength(section); at < section.size(); ++at) section[at] = 0xA5;
  DevModeZLIB holder;
  bool ok = false;
  size_t length = 0;
  const BYTE* back = holder.Decompress(section.data(), section.size(), &ok, &length);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(ok);
  EXPECT_EQ(length, kWorkingFormSize);
  EXPECT_EQ(0, std::memcmp(back + 12, working.data() + 12, kWorkingFormSize - 12));
}

// Source() is set only when the stream inflates to exactly one working form with the working
// signature; a longer, a shorter or a re-signed payload still decompresses but leaves
// Source().data null.
TEST_F(DevModeZlibTest, OnlyAStreamOfExactlyOneWorkingFormIsKeptForWritingBack) {
  std::vector<BYTE> tail = DefaultWorkingRecord();
  tail.resize(kWorkingFormSize + 40);
  std::vector<BYTE> shorter = DefaultWorkingRecord();
  shorter.resize(900);
  std::vector<BYTE> otherSignature = DefaultWorkingRecord();
  // XOR with 0x20 changes one signature byte, so the payload no longer carries the working
  // signature.
  otherSignature[4] ^= 0x20;
  const struct {
    const char* what;
    std::vector<BYTE> section;
    bool kept;
  } cases[] = {
      {"a working form", StoredAround(DefaultWorkingRecord()), true},
      {"a longer stream", StoredAround(tail), false},
      {"a shorter stream", StoredAround(shorter), false},
      {"another signature inside", StoredAround(otherSignature), false},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> section = c.section;
    const size_t streamLength = StreamLength(section);
    for (size_t at = 12 + streamLength; at < section.size(); ++at) section[at] = 0xA5;
    DevModeZLIB holder;
    bool ok = false;
    size_t length = 0;
    const BYTE* w = holder.Decompress(section.data(), section.size(), &ok, &length);
    ASSERT_TRUE(w && ok) << c.what;
    if (!c.kept) {
      EXPECT_EQ(holder.Source().data, nullptr) << c.what;
      continue;
    }
    // Source points into the caller's section just past the header and records the stream's exact
    // length, so that section must still be alive when Keep reads it.
    ASSERT_EQ(holder.Source().data, section.data() + 12) << c.what;
    ASSERT_EQ(holder.Source().size, streamLength) << c.what;

    // Written back: the same stream, a fresh header, and nothing of what followed it.
    DevModeZLIB writer;
    // A second holder writes the kept stream back, showing that Keep needs only the working form
    // and Source(), not the holder that decompressed.
    const BYTE* kept = writer.Keep(w, holder.Source());
    ASSERT_NE(kept, nullptr);
    std::vector<BYTE> expected(section.begin(), section.begin() + 12 + streamLength);
    expected.resize(kv::kStoredSectionSize, 0);
    EXPECT_EQ(std::vector<BYTE>(kept, kept + kv::kStoredSectionSize), expected) << c.what;
  }
  // A working form section has no stream to keep.
  DevModeZLIB holder;
  const std::vector<BYTE> working = DefaultWorkingRecord();
  // ok and length are passed as null here, and decompressing a working form section still
  // succeeds.
  ASSERT_NE(holder.Decompress(working.data(), kv::kStoredSectionSize, nullptr, nullptr), nullptr);
  EXPECT_EQ(holder.Source().data, nullptr);
}

// A stream longer than a working form is inflated in full, up to the 500th extra byte, and length
// reports the full size.
TEST_F(DevModeZlibTest, StreamLongerThanAWorkingFormKeepsItsTail) {
  std::vector<BYTE> payload(kWorkingFormSize + 500, 0);
  const DWORD header[3] = {5096, kWorkingSignature, kCurrentVersion};
  std::memcpy(payload.data(), header, 12);
  payload.back() = 0x77;
  const auto section = StoredAround(payload);
  DevModeZLIB holder;
  bool ok = false;
  size_t length = 0;
  const BYTE* w = holder.Decompress(section.data(), section.size(), &ok, &length);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(length, kWorkingFormSize + 500);
  EXPECT_EQ(w[kWorkingFormSize + 499], 0x77);
}

// length reports the 100 bytes inflated, yet the buffer returned is a full working form that is
// zero past them.
TEST_F(DevModeZlibTest, ShortStreamStillGivesAFullZeroFilledWorkingForm) {
  std::vector<BYTE> payload(100, 0x5A);
  const DWORD header[3] = {5096, kWorkingSignature, 0x00010020};
  std::memcpy(payload.data(), header, 12);
  const auto section = StoredAround(payload);
  DevModeZLIB holder;
  bool ok = false;
  size_t length = 0;
  const BYTE* w = holder.Decompress(section.data(), section.size(), &ok, &length);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(ok);
  EXPECT_EQ(length, 100u);
  EXPECT_EQ(U32At(w, 8), 0x00010020u);
  EXPECT_EQ(w[99], 0x5A);
  for (size_t at = 100; at < kWorkingFormSize; ++at) ASSERT_EQ(w[at], 0) << at;
}

TEST_F(DevModeZlibTest, WorkingFormSectionIsCopiedIntoAFullWorkingForm) {
  // The core holds only 5096 bytes of a working form it was handed.
  const std::vector<BYTE> working = DefaultWorkingRecord();
  const std::vector<BYTE> section(working.begin(), working.begin() + 5096);
  DevModeZLIB holder;
  bool ok = false;
  size_t length = 1234;
  const BYTE* w = holder.Decompress(section.data(), section.size(), &ok, &length);
  ASSERT_NE(w, nullptr);
  // The section is copied into the holder's own buffer, not handed back as is.
  EXPECT_NE(w, section.data());
  EXPECT_TRUE(ok);
  // For a working form section length is left as the caller set it, unlike for a stream.
  EXPECT_EQ(length, 1234u);
  EXPECT_EQ(0, std::memcmp(w, working.data(), 5096));
  for (size_t at = 5096; at < kWorkingFormSize; ++at) ASSERT_EQ(w[at], 0) << at;

  // Compressing it reads only those bytes, zero-extended.
  const BYTE* stored = holder.Compress(section.data(), section.size());
  ASSERT_NE(stored, nullptr);
  std::vector<BYTE> inflated(kWorkingFormSize);
  uLongf n = inflated.size();
  ASSERT_EQ(uncompress(inflated.data(), &n, stored + 12, kStoredDataSize), Z_OK);
  EXPECT_EQ(0, std::memcmp(inflated.data(), w, kWorkingFormSize));
}

// Compress gives nullptr and ERROR_INVALID_DATA when the stream will not fit the data area; a
// section that is already a stored form comes back as the same pointer, while 5096 zeros with no
// signature and a null input are refused.
TEST_F(DevModeZlibTest, CompressRefusesWhatDoesNotFitAndPassesStoredFormsThrough) {
  DevModeZLIB holder;
  const auto noise = Incompressible();
  SetLastError(kSentinel);
  EXPECT_EQ(holder.Compress(noise.data(), noise.size()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);

  const auto stored = StoredAround(DefaultWorkingRecord());
  EXPECT_EQ(holder.Compress(stored.data(), stored.size()), stored.data());
  const std::vector<BYTE> other(5096, 0);
  EXPECT_EQ(holder.Compress(other.data(), other.size()), nullptr);
  EXPECT_EQ(holder.Compress(nullptr, 0), nullptr);
}

TEST_F(DevModeZlibTest, FailedCompressionLeavesTheCoreSectionAlone) {
  std::vector<BYTE> section = StoredAround(DefaultWorkingRecord());
  const std::vector<BYTE> before = section;
  const auto noise = Incompressible();
  // A failed store must leave the caller's section byte for byte as it was.
  EXPECT_FALSE(StoreWorkingForm(noise.data(), noise.size(), section.data(), section.size()));
  EXPECT_EQ(section, before);

  std::vector<BYTE> working = DefaultWorkingRecord();
  Record(working.data()).Set<"watermarkAngle">(30);
  ASSERT_TRUE(StoreWorkingForm(working.data(), working.size(), section.data(), section.size()));
  DevModeZLIB holder;
  bool ok = false;
  size_t length = 0;
  const BYTE* back = holder.Decompress(section.data(), section.size(), &ok, &length);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ConstRecord(back).Get<"watermarkAngle">(), 30);
  // A section too small to take the stored form is refused.
  std::vector<BYTE> small(5095, 0xEE);
  // A target of 5095 bytes, one short of a stored form, is refused without being written.
  EXPECT_FALSE(StoreWorkingForm(working.data(), working.size(), small.data(), small.size()));
  EXPECT_EQ(small, std::vector<BYTE>(5095, 0xEE));
}

TEST_F(DevModeZlibTest, HolderReleasesItsBuffers) {
  // LiveBlocks counts live allocations of the Record kind, so the difference from this starting
  // count is what the holder still owns.
  const long before = kv::LiveBlocks(kv::AllocKind::Record);
  {
    DevModeZLIB holder;
    const auto working = DefaultWorkingRecord();
    ASSERT_NE(holder.NewWorkingForm(), nullptr);
    ASSERT_NE(holder.Compress(working.data(), working.size()), nullptr);
    // Running it again replaces (and frees) the first stored form.
    const BYTE* stored = holder.Compress(working.data(), working.size());
    ASSERT_NE(stored, nullptr);
    // Decompress reads from a copy, not from the holder's own stored buffer.
    const std::vector<BYTE> copy(stored, stored + 5096);
    bool ok = false;
    size_t length = 0;
    ASSERT_NE(holder.Decompress(copy.data(), copy.size(), &ok, &length), nullptr);
    // After these calls the holder owns two more Record blocks than at the start, and destroying
    // it brings the count back to where it began.
    EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Record), before + 2);
  }
  EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Record), before);
}

}  // namespace
