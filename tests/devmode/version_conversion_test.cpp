/*
 * Tests the converter that CreateConverter builds for an old working-form record: size 5096 and a
 * VXED tag in a 12-byte header, plus one of eight versions. The converter's Convert moves each
 * field from its per-version old offset to its current one, writing onto a record already filled
 * by FillDefaults. The expected layout is restated here as literal offsets in kItems and the
 * page-exception tables, so a change to the conversion table shows up as a mismatch instead of
 * agreeing with itself. The tests cover moves, watermark ids, header checks, truncated inputs,
 * string termination and random bytes.
 */
#include "devmode/version_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/layout_defaults.h"
#include "diagnostics/allocator.h"

namespace {

using namespace kv::devmode;
using Bytes = std::vector<BYTE>;

// The eight accepted versions, oldest first; every per-version array below has one column per
// entry in this order.
constexpr std::array<DWORD, 8> kVersions = {0x10014, 0x10015, 0x10016, 0x10017,
                                            0x10018, 0x10019, 0x10020, 0x10021};

// Raw access at literal offsets, independent of the layout and conversion tables.
std::uint32_t U32At(const Bytes& b, size_t at) {
  // memcpy reads at any offset regardless of alignment.
  std::uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
void PutU32(Bytes& b, size_t at, std::uint32_t v) {
  std::memcpy(&b[at], &v, 4);
}
void PutWide(Bytes& b, size_t at, std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) std::memcpy(&b[at + 2 * i], &s[i], 2);
}
// Reads at most `units` units and stops at the first zero unit, so a full unterminated field comes
// back whole.
std::u16string WideAt(const Bytes& b, size_t at, size_t units) {
  std::u16string s;
  for (size_t i = 0; i < units; ++i) {
    char16_t c;
    std::memcpy(&c, &b[at + 2 * i], 2);
    if (!c) break;
    s.push_back(c);
  }
  return s;
}
// Looks for a zero unit at even byte offsets only, so a zero high byte of one unit next to a zero
// low byte of the next does not count.
bool TerminatedAt(const Bytes& b, size_t at, size_t units) {
  for (size_t i = 0; i < units; ++i)
    if (b[at + 2 * i] == 0 && b[at + 2 * i + 1] == 0) return true;
  return false;
}

// The same public settings go to FillDefaults and to Convert, so defaulted and converted records
// agree on everything the public part decides.
DEVMODEW Public() {
  DEVMODEW dm{};
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmDuplex = DMDUP_SIMPLEX;
  dm.dmDefaultSource = 15;
  dm.dmMediaType = 1;
  dm.dmColor = DMCOLOR_MONOCHROME;
  return dm;
}

Bytes Defaults() {
  const DEVMODEW dm = Public();
  // Pre-filling with 0xAA gives every byte FillDefaults leaves unwritten the same value in each
  // call, so whole-record comparisons with Defaults() stay exact.
  Bytes rec(kWorkingFormSize, 0xAA);
  FillDefaults(rec.data(), {&dm, u"jdoe", 49});
  return rec;
}

// An old working form: header, zeros elsewhere.
Bytes OldRecord(DWORD version, size_t size = kWorkingFormSize) {
  Bytes rec(size, 0);
  // The header is size 5096 at 0, the tag at 4 and the version at 8; CreateConverter refuses other
  // sizes and tags.
  PutU32(rec, 0, 5096);
  PutU32(rec, 4, 0x56584544);  // 'VXED'
  PutU32(rec, 8, version);
  return rec;
}

struct Converted {
  bool ok = false;
  DWORD version = 0;
  Bytes out;
};

// Converts exactly `size` bytes of `old` (copied to a buffer of that size, so that a read past
// the input is a sanitizer error) onto a defaulted record.
Converted Convert(const Bytes& old, size_t size) {
  const Bytes input(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(size));
  // out starts as a defaulted record, so a refused input returns ok false with defaults, and bytes
  // that Convert skips stay default.
  Converted c{false, 0, Defaults()};
  IConvertOEMDevMode* conv = CreateConverter(input.data(), input.size());
  if (!conv) return c;
  const DEVMODEW dm = Public();
  c.version = conv->GetVersion();
  c.ok = conv->Convert(input.data(), input.size(), &dm, c.out.data());
  kv::DeleteObject(conv);
  return c;
}
Converted Convert(const Bytes& old) {
  return Convert(old, old.size());
}

// The conversion table, typed out again: current offset, bytes (or UTF-16 units for text) and
// the old offset per version (-1: not moved), with bytes moved where versions differ.
struct Item {
  const char* name;
  size_t to;
  size_t length;
  bool text;
  std::array<int, 8> from;
  std::array<int, 8> moved = {};  // 0: `length`
};
// Spreads six offsets over the eight versions, with the second and third versions sharing b and
// the fourth and fifth sharing c; Cols(1, 2, 3, 4, 5, 6) is {1, 2, 2, 3, 3, 4, 5, 6}.
constexpr std::array<int, 8> Cols(int a, int b, int c, int d, int e, int f) {
  return {a, b, b, c, c, d, e, f};
}
constexpr std::array<int, 8> All(int at) {
  return Cols(at, at, at, at, at, at);
}
// Old offsets inside the watermark block, which starts at 240 in the first three versions, 244 in
// the next three and 248 in the last two; d is the field's distance from the block start.
constexpr std::array<int, 8> Wm(int d) {
  return Cols(240 + d, 240 + d, 244 + d, 244 + d, 248 + d, 248 + d);
}

// The current form puts a 4-byte watermarkId at 1816, after angle..Color2 ends, so the later
// watermark fields sit 1572 bytes past the name instead of 1568. A -1 column gives the field no
// old offset, so it keeps its default. A moved length below `length`, as for qualityOptions before
// the last two versions, leaves the rest of the current field at its default.
const Item kItems[] = {
    {"words 12..16", 12, 8, false, All(12)},
    {"words 24..44", 24, 24, false, All(24)},
    {"formChoice", 116, 12, false, All(116)},
    {"public mirror", 48, 68, false, All(48)},
    {"duplex", 50, 2, false, All(50)},
    {"qualityOptions", 128, 120, false, All(128), Cols(112, 112, 116, 116, 120, 120)},
    {"watermarkName", 248, 256, true, Wm(0)},
    {"watermarkText", 760, 256, true, Wm(512)},
    {"watermarkFontName", 1272, 256, true, Wm(1024)},
    {"watermarkAngle..Color2", 1784, 32, false, Wm(1536)},
    {"watermarkSpare..Option3", 1820, 48, false, Wm(1568)},
    {"watermarkUseUserName", 1868, 4, false, {-1, -1, -1, 1860, 1860, 1860, 1864, 1864}},
    {"layout", 1872, 60, false, Cols(1856, 1856, 1864, 1864, 1868, 1868)},
    {"job storage", 1932, 1176, false, Cols(1916, 1916, 1924, 1924, 1928, 1928),
     Cols(1160, 1160, 1160, 1160, 1160, 1176)},
    {"paper", 3108, 1644, false, Cols(3076, 3076, 3084, 3084, 3088, 3104)},
    {"separator and accounting", 4752, 880, false, Cols(4720, 4720, 4728, 4728, 4732, 4748)},
    {"user interface", 5632, 568, false, Cols(5600, 5600, 5608, 5608, 5612, 5628)},
    {"appDescription", 6200, 32, true, Cols(6168, 6168, 6176, 6176, 6180, 6196)},
    {"uiText1", 6264, 32, true, Cols(6232, 6232, 6240, 6240, 6244, 6260)},
    {"uiText2", 6328, 32, true, Cols(6296, 6296, 6304, 6304, 6308, 6324)},
    {"uiText3", 6392, 80, true, Cols(6360, 6360, 6368, 6368, 6372, 6388)},
    {"uiText4", 6552, 80, true, Cols(6520, 6520, 6528, 6528, 6532, 6548)},
    {"uiText5", 7224, 82, true, Cols(7192, 7192, 7200, 7200, 7204, 7220)},
    {"manualDuplexSteps", 7388, 96, false, Cols(7356, 7356, 7364, 7364, 7368, 7384)},
    {"trueTypeMode", 7484, 4, false, Cols(7452, 7452, 7460, 7460, 7464, 7480)},
    {"option7488", 7488, 4, false, Cols(7456, 7456, 7464, 7464, 7468, 7484)},
    {"appExeName", 7492, 16, false, Cols(7460, 7460, 7468, 7468, 7472, 7488)},
    {"enableFlags", 7508, 100, false, Cols(7476, 7476, 7484, 7484, 7488, 7504)},
    {"pairs 4..7", 7608, 48, false, Cols(7576, 7576, 7584, 7584, 7588, 7604)},
    {"appFlags", 7664, 4, false, Cols(7632, 7632, 7640, 7640, 7644, 7660)},
    {"resolutionLimitMode", 7668, 4, false, Cols(7636, 7636, 7644, 7644, 7648, 7664)},
    {"rawSpoolingAllowed", 7672, 4, false, Cols(7640, 7640, 7648, 7648, 7652, 7668)},
    {"appName", 7676, 260, true, Cols(7644, 7644, 7652, 7652, 7656, 7672)},
    {"accountingUserName", 8198, 256, true, {8164, 8166, 8166, 8174, 8174, 8174, 8178, 8194}},
    {"accountingDomainName", 8710, 256, true, {8676, 8678, 8678, 8686, 8686, 8686, 8690, 8706}},
    {"option9224", 9224, 4, false, {9188, 9192, 9192, 9200, 9200, 9200, 9204, 9220}},
    {"option9230", 9230, 2, false, {9194, 9198, 9198, 9206, 9206, 9206, 9210, 9226}},
    {"option9232", 9232, 4, false, {9196, 9200, 9200, 9208, 9208, 9208, 9212, 9228}},
    {"option9236", 9236, 4, false, {9200, 9204, 9204, 9212, 9212, 9212, 9216, 9232}},
    {"paperText2", 9240, 256, true, {9204, 9208, 9208, 9216, 9216, 9216, 9220, 9236}},
    {"identifiers", 9752, 64, false, {9716, 9720, 9720, 9728, 9728, 9728, 9732, 9748}},
    {"tags", 9816, 16, false, {9780, 9784, 9784, 9792, 9792, 9792, 9796, 9812}},
    {"imageShift", 9832, 36, false, {9796, 9800, 9800, 9808, 9808, 9808, 9812, 9828}},
    {"fold", 13468, 12, false, {13312, 13316, 13316, 13324, 13324, 13444, 13448, 13464}},
    {"option13480", 13480, 4, false, {13324, 13328, 13328, 13336, 13336, 13456, 13460, 13476}},
    {"pjlLocationName", 13484, 256, true, {13328, 13332, 13332, 13340, 13340, 13460, 13464, 13480}},
    {"forcePlainProcessor", 13996, 4, false, {-1, 13844, 13844, 13852, 13852, 13972, 13976, 13992}},
    {"altSettingQuery", 14000, 4, false, {-1, -1, 13844, 13852, 13852, 13972, 13976, 13992}},
};

// Old page exceptions: offset and entry size per version.
constexpr std::array<int, 8> kPageExceptionsFrom = {9832, 9836, 9836, 9844, 9844, 9844, 9848, 9864};
// Current entries are 120 bytes apart from 9868, so 116-byte old entries carry one word less.
constexpr std::array<int, 8> kPageExceptionEntry = {116, 116, 116, 116, 116, 120, 120, 120};

// Every item gets distinct content at its old offset and must arrive at its new one; every
// byte of the output that no item reaches keeps its default.
TEST(VersionConversion, EveryItemMovesFromItsOldOffsetToItsNewOne) {
  const Bytes defaults = Defaults();
  for (size_t v = 0; v < kVersions.size(); ++v) {
    SCOPED_TRACE(testing::Message() << std::hex << kVersions[v]);
    Bytes old = OldRecord(kVersions[v]);
    // Offset 20 falls between the items at 12..20 and 24..48, so the final sweep requires it to
    // keep its default despite the 0x5555 placed here.
    PutU32(old, 20, 0x5555);  // pdlType is never moved
    for (size_t k = 0; k < std::size(kItems); ++k) {
      const Item& it = kItems[k];
      if (it.from[v] < 0) continue;
      if (it.text) {
        // Each text is a tag naming the item and the version, such as itemAv0 for the first item
        // in the oldest version.
        PutWide(old, it.from[v],
                u"item" + std::u16string(1, u'A' + k) + u"v" + std::u16string(1, u'0' + v));
        continue;
      }
      // Units alternate between a distinct value and zero, so text fields inside byte blocks
      // stay terminated.
      const size_t n = it.moved[v] ? it.moved[v] : it.length;
      for (size_t u = 0; u < n / 2; ++u) {
        // Even units hold k * 512 + u / 2 + 1, distinct across items because u / 2 stays below 512
        // for every block; item 3, unit 4 holds 1539.
        const std::uint16_t value = u % 2 ? 0 : static_cast<std::uint16_t>(k * 512 + u / 2 + 1);
        std::memcpy(&old[it.from[v] + 2 * u], &value, 2);
      }
    }
    const int pe = kPageExceptionsFrom[v], entry = kPageExceptionEntry[v];
    // Every word of all 30 entries differs: 1 + 32 * i + w, with at most 30 words per entry.
    for (int i = 0; i < 30; ++i)
      for (int w = 0; w < entry / 4; ++w) PutU32(old, pe + entry * i + 4 * w, 1 + i * 32 + w);

    const Converted c = Convert(old);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.version, kVersions[v]);
    // Marks the output bytes that some item or entry accounts for; every other byte must equal
    // Defaults().
    std::vector<bool> reached(kWorkingFormSize, false);
    for (const Item& it : kItems) {
      if (it.from[v] < 0) continue;
      SCOPED_TRACE(it.name);
      if (it.text) {
        EXPECT_EQ(WideAt(c.out, it.to, it.length), WideAt(old, it.from[v], it.length));
        EXPECT_FALSE(WideAt(c.out, it.to, it.length).empty());
        // The whole text field counts as reached although only the part up to the terminator is
        // compared.
        for (size_t b = 0; b < 2 * it.length; ++b) reached[it.to + b] = true;
      } else {
        const size_t n = it.moved[v] ? it.moved[v] : it.length;
        EXPECT_EQ(0, std::memcmp(&c.out[it.to], &old[it.from[v]], n));
        for (size_t b = 0; b < n; ++b) reached[it.to + b] = true;
      }
    }
    for (int i = 0; i < 30; ++i) {
      // Old entries of 116 or 120 bytes land on the current 120-byte stride; only the old entry's
      // length is compared.
      EXPECT_EQ(0, std::memcmp(&c.out[9868 + 120 * i], &old[pe + entry * i], entry)) << i;
      for (int b = 0; b < entry; ++b) reached[9868 + 120 * i + b] = true;
    }
    EXPECT_EQ(U32At(c.out, 1816), 0u);  // watermarkId: the name is no built-in one
    for (size_t b = 0; b < 4; ++b) reached[1816 + b] = true;
    for (size_t b = 0; b < kWorkingFormSize; ++b)
      if (!reached[b]) {
        ASSERT_EQ(c.out[b], defaults[b]) << "byte " << b << " left its default";
      }
  }
}

// Version 0x10014 keeps the watermark name at 240 and the angle and size 1536 and 1540 bytes
// later. Only an exact match of a known name, case and spaces included, gives a non-zero id, and
// an empty name gives 0.
TEST(VersionConversion, WatermarkIdComesFromTheExactOldName) {
  const struct {
    std::u16string_view name;
    std::uint32_t id;
  } cases[] = {{u"Draft", 878},        {u" [none]", 874},  {u" [Username]", 7060},
               {u"Confidential", 879}, {u"SAMPLE", 880},   {u"draft", 0},
               {u"Draft ", 0},         {u"Top secret", 0}, {u"", 0}};
  for (const auto& tc : cases) {
    Bytes old = OldRecord(0x10014);
    PutWide(old, 240, tc.name);
    PutU32(old, 240 + 1536, 33);   // angle
    PutU32(old, 240 + 1540, 120);  // size
    const Converted c = Convert(old);
    ASSERT_TRUE(c.ok);
    const ConstRecord rec(c.out.data());
    EXPECT_EQ(rec.Get<"watermarkId">(), tc.id) << std::string(tc.name.begin(), tc.name.end());
    EXPECT_EQ(rec.Get<"watermarkAngle">(), 33);
    EXPECT_EQ(rec.Get<"watermarkSize">(), 120);
  }
}

// Version 0x10018 has 116-byte entries at 9844 holding a name, media at +100, source at +104,
// inUse at +108 and one more word at +112.
TEST(VersionConversion, ShortPageExceptionEntriesGetAZeroFifthValue) {
  Bytes old = OldRecord(0x10018);
  for (int i = 0; i < 30; ++i) {
    const size_t at = 9844 + 116 * i;
    PutWide(old, at, u"page" + std::u16string(1, u'a' + i));
    PutU32(old, at + 100, 100 + i);  // media
    PutU32(old, at + 104, 200 + i);  // source
    PutU32(old, at + 108, 1);        // inUse
    PutU32(old, at + 112, 300 + i);
  }
  PutU32(old, 9844 + 116 * 30, 0xDEAD);  // the word after the last old entry
  const Converted c = Convert(old);
  ASSERT_TRUE(c.ok);
  const ConstRecord rec(c.out.data());
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(rec.Text<"pageExceptions.name">(i), u"page" + std::u16string(1, u'a' + i));
    EXPECT_EQ(rec.Get<"pageExceptions.media">(i), 100 + i);
    EXPECT_EQ(rec.Get<"pageExceptions.source">(i), 200 + i);
    EXPECT_EQ(rec.Get<"pageExceptions.inUse">(i), 1u);
    EXPECT_EQ(rec.Get<"pageExceptions.extra1">(i), 300u + i);
    // extra2 is zero for every entry although the bytes after each old entry are non-zero, so the
    // fifth word is never taken from the input.
    EXPECT_EQ(rec.Get<"pageExceptions.extra2">(i), 0u) << i;
  }
}

TEST(VersionConversion, JobStorageTailWordsOnlyFromTheNewestOldVersion) {
  for (const DWORD version : {0x10020u, 0x10021u}) {
    Bytes old = OldRecord(version);
    // In both versions the old job storage block starts at 1928 and the current one at 1932, so
    // old 3088 maps to current 3092.
    const size_t tail = 1928 + 1160;  // where 3092 lies in both layouts
    for (size_t w = 0; w < 4; ++w) PutU32(old, tail + 4 * w, 41 + w);
    PutU32(old, 1928 + (3088 - 1932), 1);  // remoteConnection, moved by both
    const Converted c = Convert(old);
    ASSERT_TRUE(c.ok);
    const ConstRecord rec(c.out.data());
    EXPECT_EQ(rec.Get<"remoteConnection">(), 1u);
    // 0x10021 copies 1176 bytes of the block, reaching these four words. 0x10020 copies 1160, and
    // its old 3088 starts the paper block, which moves to 3108, so the words keep the defaults 0,
    // 0, 0 and -1.
    if (version == 0x10021) {
      EXPECT_EQ(rec.Get<"secureJobOption">(), 41u);
      EXPECT_EQ(rec.Get<"secureJobMode">(), 42u);
      EXPECT_EQ(rec.Get<"jobStorageOption4">(), 43u);
      EXPECT_EQ(rec.Get<"jobStorageOption5">(), 44);
    } else {
      EXPECT_EQ(rec.Get<"secureJobOption">(), 0u);
      EXPECT_EQ(rec.Get<"secureJobMode">(), 0u);
      EXPECT_EQ(rec.Get<"jobStorageOption4">(), 0u);
      EXPECT_EQ(rec.Get<"jobStorageOption5">(), -1);
    }
  }
}

// A converter needs size 5096, the VXED tag, a version from 0x10014 to 0x10021 and at least the 12
// header bytes.
TEST(VersionConversion, OnlyTheEightOldVersionsInWorkingFormGetAConverter) {
  for (const DWORD version : kVersions) {
    const Bytes rec = OldRecord(version);
    IConvertOEMDevMode* conv = CreateConverter(rec.data(), rec.size());
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(conv->GetVersion(), version);
    kv::DeleteObject(conv);
  }
  const Bytes v13 = OldRecord(0x10013), v22 = OldRecord(0x10022);
  EXPECT_EQ(CreateConverter(v13.data(), v13.size()), nullptr);
  EXPECT_EQ(CreateConverter(v22.data(), v22.size()), nullptr);
  Bytes size5000 = OldRecord(0x10014);
  PutU32(size5000, 0, 5000);
  EXPECT_EQ(CreateConverter(size5000.data(), size5000.size()), nullptr);
  Bytes stored = OldRecord(0x10014);
  PutU32(stored, 4, 0x56585549);  // 'VXUI': not decompressed
  EXPECT_EQ(CreateConverter(stored.data(), stored.size()), nullptr);
  const Bytes v14 = OldRecord(0x10014);
  EXPECT_EQ(CreateConverter(v14.data(), 11), nullptr);
  EXPECT_EQ(CreateConverter(nullptr, 0), nullptr);
}

// Each Convert call is checked again against what the converter was made for. It needs the same
// version, size 5096, at least a header, and non-null public and output records. An output whose
// version word is 0x10021 is refused, while the Defaults() record is accepted.
TEST(VersionConversion, ConvertRefusesMismatchedRecords) {
  const Bytes v14 = OldRecord(0x10014);
  IConvertOEMDevMode* conv = CreateConverter(v14.data(), v14.size());
  ASSERT_NE(conv, nullptr);
  const DEVMODEW dm = Public();
  Bytes out = Defaults();
  const Bytes v15 = OldRecord(0x10015);
  EXPECT_FALSE(conv->Convert(v15.data(), v15.size(), &dm, out.data()));
  Bytes badSize = v14;
  PutU32(badSize, 0, 5000);
  EXPECT_FALSE(conv->Convert(badSize.data(), badSize.size(), &dm, out.data()));
  EXPECT_FALSE(conv->Convert(v14.data(), v14.size(), nullptr, out.data()));
  EXPECT_FALSE(conv->Convert(v14.data(), v14.size(), &dm, nullptr));
  EXPECT_FALSE(conv->Convert(v14.data(), 8, &dm, out.data()));
  Bytes oldOut = Defaults();
  PutU32(oldOut, 8, 0x10021);
  EXPECT_FALSE(conv->Convert(v14.data(), v14.size(), &dm, oldOut.data()));
  EXPECT_TRUE(conv->Convert(v14.data(), v14.size(), &dm, out.data()));
  kv::DeleteObject(conv);
}

// A truncated input: what lies inside it moves, a block that reaches past its end keeps the
// default, and nothing past the end is read (the input buffer is exactly that long).
TEST(VersionConversion, BlocksBeyondATruncatedInputKeepTheirDefaults) {
  Bytes old = OldRecord(0x10021);
  PutU32(old, 3104, 77);             // documentSource: paper block ends at 4748
  PutU32(old, 4748, 1);              // separatorPage: block 4748..5627
  PutWide(old, 248, u"Draft");       // watermark name inside
  PutWide(old, 13480, u"Building");  // pjlLocationName beyond
  // The input ends at 4848: the paper block, old 3104..4748, fits, but the separator block, old
  // 4748..5628, does not, so it and everything after it keep the defaults.
  const size_t size = 4748 + 100;
  const Converted c = Convert(old, size);
  ASSERT_TRUE(c.ok);
  const ConstRecord rec(c.out.data());
  const Bytes defaults = Defaults();
  EXPECT_EQ(rec.Get<"documentSource">(), 77);
  EXPECT_EQ(rec.Get<"watermarkId">(), 878u);
  EXPECT_EQ(rec.Get<"separatorPage">(), 0u);
  EXPECT_EQ(0, std::memcmp(&c.out[4752], &defaults[4752], kWorkingFormSize - 4752));

  // Only the header: every block keeps its default, the name included.
  const Converted header = Convert(old, 12);
  ASSERT_TRUE(header.ok);
  EXPECT_EQ(header.out, defaults);
}

// Unterminated strings are cut to their field minus one and terminated; the neighbouring
// fields are untouched.
TEST(VersionConversion, UnterminatedStringsAreCutAndTerminated) {
  Bytes old = OldRecord(0x10021);
  // 256 units fill watermarkName with no zero unit, so the converter must cut and terminate it;
  // watermarkId then stays 0 because the cut name matches no known one.
  PutWide(old, 248, std::u16string(256, u'N'));        // watermarkName, moved by units
  PutWide(old, 248 + 512, u"Keep");                    // watermarkText follows it
  // jobUserName is text inside the job storage byte block, at old 1944 and current 1948, 257 units
  // long.
  PutWide(old, 1928 + 16, std::u16string(257, u'U'));  // jobUserName inside a byte block
  std::memset(&old[7488], 'x', 16);                    // appExeName, char[16]
  PutWide(old, 7672, std::u16string(260, u'P'));       // appName
  // The first 256 units fill the field up to old 13992; the rest spill into the next word, of
  // which the 13994-byte input holds only two bytes.
  PutWide(old, 13480, std::u16string(262, u'L'));      // pjlLocationName, then 4 more bytes
  const Converted c = Convert(old, 13994);             // pjlLocationName ends at 13992
  ASSERT_TRUE(c.ok);
  const ConstRecord rec(c.out.data());
  EXPECT_EQ(rec.Text<"watermarkName">(), std::u16string(255, u'N'));
  EXPECT_EQ(rec.Text<"watermarkText">(), u"Keep");
  EXPECT_EQ(rec.Get<"watermarkId">(), 0u);
  EXPECT_EQ(rec.Text<"jobUserName">(), std::u16string(256, u'U'));
  EXPECT_EQ(rec.Text<"appExeName">(), std::string(15, 'x'));
  EXPECT_EQ(rec.Text<"appName">(), std::u16string(259, u'P'));
  EXPECT_EQ(rec.Text<"pjlLocationName">(), std::u16string(255, u'L'));
  EXPECT_EQ(rec.Get<"forcePlainProcessor">(), 0u);  // its old word straddles the end
}

// Every wide text field of the working form, by literal offset and units.
bool AllTextTerminated(const Bytes& r) {
  const std::pair<size_t, size_t> fields[] = {
      {248, 256},  {760, 256},  {1272, 256}, {1948, 257}, {2462, 257}, {3192, 256}, {4768, 256},
      {5636, 256}, {6200, 32},  {6264, 32},  {6328, 32},  {6392, 80},  {6552, 80},  {7224, 82},
      {7676, 260}, {8198, 256}, {8710, 256}, {9240, 256}, {13484, 256}};
  for (const auto& [at, units] : fields)
    if (!TerminatedAt(r, at, units)) return false;
  // Eight 64-unit names at 3716 with a 128-byte stride, five 35-unit names at 5280 with a 70-byte
  // stride, and the 30 page exception names at 9868 on the 120-byte entry stride.
  for (size_t i = 0; i < 8; ++i)
    if (!TerminatedAt(r, 3716 + 128 * i, 64)) return false;
  for (size_t i = 0; i < 5; ++i)
    if (!TerminatedAt(r, 5280 + 70 * i, 35)) return false;
  for (size_t i = 0; i < 30; ++i)
    if (!TerminatedAt(r, 9868 + 120 * i, 50)) return false;
  // appExeName at 7492 is 16 narrow chars, so a single zero byte terminates it.
  return std::memchr(&r[7492], 0, 16) != nullptr;
}

TEST(VersionConversion, RandomRecordsNeverCrashAndLeaveTextTerminated) {
  // A fixed seed makes every run draw the same 200 inputs.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 200; ++round) {
    // Sizes run from empty to 64 bytes past the working form.
    const size_t size = std::uniform_int_distribution<size_t>(0, kWorkingFormSize + 64)(rng);
    Bytes input(size);
    // Up to 30 percent of the bytes are zero, so random strings are sometimes terminated and
    // sometimes not.
    const int zeroPercent = std::uniform_int_distribution<int>(0, 30)(rng);
    for (BYTE& b : input)
      b = std::uniform_int_distribution<int>(0, 99)(rng) < zeroPercent
              ? 0
              : static_cast<BYTE>(std::uniform_int_distribution<int>(1, 255)(rng));
    // Seven rounds in eight get a valid header. The rest, and inputs under 12 bytes, keep random
    // header bytes and only have to return without crashing.
    if (size >= 12 && round % 8 != 0) {
      PutU32(input, 0, 5096);
      PutU32(input, 4, 0x56584544);
      PutU32(input, 8, kVersions[round % kVersions.size()]);
    }
    const Converted c = Convert(input, size);
    if (size >= 12 && round % 8 != 0) {
      ASSERT_TRUE(c.ok) << "round " << round;
      EXPECT_TRUE(AllTextTerminated(c.out)) << "round " << round;
      // The converted output carries 0x10022 at offset 8, whatever the input version.
      EXPECT_EQ(U32At(c.out, 8), 0x10022u);
    }
  }
}

}  // namespace
