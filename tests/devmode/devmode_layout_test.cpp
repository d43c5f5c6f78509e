/*
 * Checks the devmode working-form layout table kFields and the typed Record accessors against raw
 * bytes at literal offsets. It verifies that the fields cover every byte exactly once, that
 * FillDefaults writes the expected values at those offsets and zeroes everything else, that
 * grayscale and metric defaults follow the colour and country facts, and that the setters reach
 * the right bytes and truncate text with a terminator. Reads go through memcpy or byte assembly,
 * so no check depends on the table being tested.
 */
#include "devmode/devmode_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "devmode/devmode_record.h"
#include "devmode/layout_defaults.h"

namespace {

using namespace kv::devmode;

// Raw reads at literal offsets, independent of the layout table.
std::uint32_t U32At(const std::vector<BYTE>& b, size_t at) {
  // memcpy avoids any alignment requirement and reads in host byte order.
  std::uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
std::int16_t I16At(const std::vector<BYTE>& b, size_t at) {
  std::int16_t v;
  std::memcpy(&v, &b[at], 2);
  return v;
}
std::u16string WideAt(const std::vector<BYTE>& b, size_t at, size_t units) {
  std::u16string s;
  for (size_t i = 0; i < units; ++i) {
    // Units are built from two bytes, low byte first; reading stops at the first zero unit or
    // after the given number of units.
    const char16_t c = static_cast<char16_t>(b[at + 2 * i] | b[at + 2 * i + 1] << 8);
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

DEVMODEW PortraitA4(SHORT color) {
  DEVMODEW dm{};
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmPaperLength = 2970;
  dm.dmPaperWidth = 2100;
  dm.dmDuplex = DMDUP_SIMPLEX;
  dm.dmDefaultSource = 15;
  dm.dmMediaType = 1;
  dm.dmColor = color;
  return dm;
}

std::vector<BYTE> Defaulted(const DEVMODEW& dm, int country = 49) {
  // The 0xAA fill makes any byte that FillDefaults leaves untouched show up as nonzero.
  std::vector<BYTE> rec(kWorkingFormSize, 0xAA);
  FillDefaults(rec.data(), {&dm, u"jdoe", country});
  return rec;
}

TEST(DevModeLayout, FieldsTileTheWorkingFormExactlyOnce) {
  std::vector<int> owners(kWorkingFormSize, 0);
  std::set<std::string_view> names;
  // Names must be unique. Record fields must have members that cover one element with no gaps or
  // overlaps, and every element must lie inside the working form.
  for (const Field& f : kFields) {
    EXPECT_TRUE(names.insert(f.name).second) << "duplicate " << f.name;
    if (f.type == FieldType::Record) {
      // Members tile one element without gaps or overlaps.
      std::vector<int> inside(ElementSize(f), 0);
      for (const Member& m : f.members)
        for (uint32_t b = 0; b < MemberSize(m); ++b) ++inside[m.offset + b];
      for (size_t b = 0; b < inside.size(); ++b) EXPECT_EQ(inside[b], 1) << f.name << " +" << b;
    }
    for (size_t i = 0; i < f.count; ++i) {
      const uint32_t at = ElementOffset(f, i), size = ElementSize(f);
      ASSERT_GT(size, 0u) << f.name;
      ASSERT_LE(at + size, kWorkingFormSize) << f.name << "[" << i << "]";
      // Alias fields overlap bytes that other fields own, so they are bounds-checked but not
      // counted.
      if (f.alias) continue;
      for (uint32_t b = 0; b < size; ++b) ++owners[at + b];
    }
  }
  // After counting, each byte must have exactly one owner.
  for (size_t b = 0; b < owners.size(); ++b) ASSERT_EQ(owners[b], 1) << "byte " << b;
}

TEST(DevModeLayout, DefaultedRecordReadsBackAtTheTabledOffsets) {
  const std::vector<BYTE> r = Defaulted(PortraitA4(DMCOLOR_MONOCHROME));
  // Header
  EXPECT_EQ(U32At(r, 0), 5096u);
  EXPECT_EQ(U32At(r, 4), 0x56584544u);
  // The same word is also checked as four bytes in memory order.
  EXPECT_EQ(0, std::memcmp(&r[4], "DEXV", 4));
  EXPECT_EQ(U32At(r, 8), 0x00010022u);
  // One field of each block
  EXPECT_EQ(U32At(r, 24), 1u);  // printProcessorKind
  EXPECT_EQ(I16At(r, 48), 1);   // orientation
  EXPECT_EQ(I16At(r, 52), 100);
  EXPECT_EQ(I16At(r, 108), 9);  // paperSize
  EXPECT_EQ(U32At(r, 116), 0xFFFFFFFFu);
  EXPECT_EQ(U32At(r, 128), 1u);
  EXPECT_EQ(U32At(r, 132), 6u);
  EXPECT_EQ(U32At(r, 184), 1u);  // grayscale
  EXPECT_EQ(U32At(r, 196), 1u);
  EXPECT_EQ(U32At(r, 240), 0xFFFFFFFEu);
  EXPECT_EQ(WideAt(r, 248, 256), u" [none]");
  EXPECT_EQ(WideAt(r, 760, 256), u" [none]");
  EXPECT_EQ(U32At(r, 1784), 52u);
  EXPECT_EQ(U32At(r, 1804), 0xC0C0C0u);
  EXPECT_EQ(U32At(r, 1816), 874u);
  EXPECT_EQ(U32At(r, 1836), 9u);
  float scale;
  std::memcpy(&scale, &r[1860], 4);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_EQ(U32At(r, 1896), 1u);  // pagesPerSheetIndex
  EXPECT_EQ(U32At(r, 1920), 1u);
  EXPECT_EQ(U32At(r, 1944), 0xFFFFFFFFu);  // jobPin
  // The user name is stored in upper case at 1948 and as given at 4768.
  EXPECT_EQ(WideAt(r, 1948, 257), u"JDOE");
  EXPECT_EQ(U32At(r, 3076), 1u);  // duplicateJobAppend
  EXPECT_EQ(U32At(r, 3104), 0xFFFFFFFFu);
  EXPECT_EQ(U32At(r, 3176), 2100u);
  EXPECT_EQ(U32At(r, 4740), 1u);  // metricUnits
  EXPECT_EQ(U32At(r, 4760), 15u);
  EXPECT_EQ(WideAt(r, 4768, 256), u"jdoe");
  EXPECT_EQ(U32At(r, 6192), 100u);
  EXPECT_EQ(U32At(r, 6196), 1u);
  EXPECT_EQ(U32At(r, 7484), 2u);
  EXPECT_EQ(U32At(r, 7488), 0xFFFFFFFFu);
  EXPECT_EQ(U32At(r, 7508), 1u);
  EXPECT_EQ(U32At(r, 7604), 1u);  // last enableFlags word
  EXPECT_EQ(U32At(r, 7672), 1u);
  // The scattered paperSelection pairs
  for (size_t at : {3108, 3120, 3144, 3152, 7608, 7616, 7624, 7632}) {
    EXPECT_EQ(U32At(r, at), 15u) << at;
    EXPECT_EQ(U32At(r, at + 4), 1u) << at;
  }
  // identifiers, tag1, tag2
  const std::uint32_t ids[16] = {0x43415049, 0x44575244, 0x54414753, 0x49504143,
                                 0x46ab3b1b, 0x45e83487, 0x38dfd481, 0x4b3b5113,
                                 0,          0,          0,          0,
                                 0xdd9a6900, 0x45f82685, 0x39ea2589, 0xc87810aa};
  // Sixteen words at 9752, the third four of them zero.
  for (size_t w = 0; w < 16; ++w) EXPECT_EQ(U32At(r, 9752 + 4 * w), ids[w]) << w;
  EXPECT_EQ(0, std::memcmp(&r[9816], "PPBH", 4));
  EXPECT_EQ(0, std::memcmp(&r[9820], "AERP", 4));
  EXPECT_EQ(U32At(r, 14000), 0u);
}

TEST(DevModeLayout, EveryByteNoFieldGivesAValueIsZero) {
  const std::vector<BYTE> r = Defaulted(PortraitA4(DMCOLOR_COLOR));
  for (const Field& f : kFields) {
    // Every Reserved field must be zero, although the record started out filled with 0xAA.
    if (f.type != FieldType::Reserved) continue;
    for (uint32_t b = 0; b < f.length; ++b) EXPECT_EQ(r[f.offset + b], 0) << f.name;
  }
  // Tails of defaulted strings are zero too.
  for (size_t at = 248 + 2 * 7; at < 760; ++at) ASSERT_EQ(r[at], 0) << at;
}

TEST(DevModeLayout, GrayscaleAndMetricDefaultsFollowTheirFacts) {
  struct {
    SHORT color;
    std::uint32_t grayscale;
  } colors[] = {{DMCOLOR_MONOCHROME, 1}, {DMCOLOR_COLOR, 0}, {0, 1}};
  for (const auto& c : colors)
    EXPECT_EQ(U32At(Defaulted(PortraitA4(c.color)), 184), c.grayscale) << c.color;

  struct {
    int country;
    std::uint32_t metric;
  } countries[] = {{0, 0},  {1, 0},  {2, 0},   {3, 1},   {44, 1},  {49, 1}, {50, 0},
                   {59, 0}, {60, 1}, {499, 1}, {500, 0}, {599, 0}, {600, 1}};
  for (const auto& c : countries)
    EXPECT_EQ(U32At(Defaulted(PortraitA4(1), c.country), 4740), c.metric) << c.country;
}

TEST(DevModeLayout, TypedAccessorsHitTheTabledBytes) {
  std::vector<BYTE> r(kWorkingFormSize, 0);
  Record rec(r.data());
  rec.Set<"watermarkAngle">(-45);
  rec.Set<"option9230">(-2);
  rec.Set<"foldAdjust2">(2.5f);
  for (size_t i = 0; i < 8; ++i) {
    rec.Set<"paperSelection.source">(static_cast<int32_t>(100 + i), i);
    rec.Set<"paperSelection.media">(static_cast<int32_t>(200 + i), i);
  }
  rec.Set<"pageExceptions.inUse">(1, 29);
  rec.SetText<"pageExceptions.name">(u"Cover", 29);
  rec.SetText<"appExeName">("WINWORD.EXE");

  // The negative angle is stored in two's complement at 1784.
  EXPECT_EQ(U32At(r, 1784), static_cast<std::uint32_t>(-45));
  EXPECT_EQ(I16At(r, 9230), -2);
  float f;
  std::memcpy(&f, &r[13476], 4);
  EXPECT_EQ(f, 2.5f);
  const size_t pairs[] = {3108, 3120, 3144, 3152, 7608, 7616, 7624, 7632};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(U32At(r, pairs[i]), 100 + i);
    EXPECT_EQ(U32At(r, pairs[i] + 4), 200 + i);
  }
  // documentSource and documentMedia read element 0 of the scattered pairs, holding 100 and 200.
  EXPECT_EQ(rec.Get<"documentSource">(), 100);
  EXPECT_EQ(rec.Get<"documentMedia">(), 200);
  // pageExceptions elements are 120 bytes apart: element 29 has its name at +0 and inUse at +108.
  EXPECT_EQ(U32At(r, 9868 + 29 * 120 + 108), 1u);
  EXPECT_EQ(WideAt(r, 9868 + 29 * 120, 50), u"Cover");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[7492])), "WINWORD.EXE");

  // An index past the array reads zero and writes nothing.
  const std::vector<BYTE> before = r;
  // Element 30 of pageExceptions and slot 8 of paperNames are past their arrays, so neither writes
  // and formChoice(3) reads 0.
  rec.Set<"pageExceptions.inUse">(7, 30);
  rec.SetText<"paperNames">(u"x", 8);
  EXPECT_EQ(r, before);
  EXPECT_EQ(ConstRecord(r.data()).Get<"formChoice">(3), 0);
}

TEST(DevModeLayout, TextSettersCutAndTerminate) {
  std::vector<BYTE> r(kWorkingFormSize, 0);
  Record rec(r.data());
  // Slot 3 is written first to show that a long text in slot 2 does not spill into the next slot.
  rec.SetText<"paperNames">(u"Next slot", 3);
  const std::u16string seventy(70, u'n');
  rec.SetText<"paperNames">(seventy, 2);
  // A slot is 128 bytes, or 64 units: 70 characters are cut to 63 so that the last unit is the
  // terminator.
  EXPECT_EQ(rec.Text<"paperNames">(2), seventy.substr(0, 63));
  EXPECT_EQ(r[3716 + 2 * 128 + 126], 0);  // the slot's last unit is its terminator
  EXPECT_EQ(r[3716 + 2 * 128 + 127], 0);
  EXPECT_EQ(WideAt(r, 3716 + 3 * 128, 64), u"Next slot");

  struct {
    size_t chars;
    size_t kept;
  } probes[] = {{33, 33}, {34, 34}, {35, 34}, {80, 34}};  // accountFields: wchar[35]
  for (const auto& p : probes) {
    rec.SetText<"accountFields">(std::u16string(p.chars, u'a'), 1);
    EXPECT_EQ(rec.Text<"accountFields">(1).size(), p.kept) << p.chars;
    EXPECT_EQ(WideAt(r, 5350, 35).size(), p.kept) << p.chars;
    EXPECT_EQ(I16At(r, 5420), 0) << "next field untouched, " << p.chars;
  }
  rec.SetText<"appExeName">("a-very-long-executable.exe");
  // appExeName keeps 15 narrow characters and a zero at 7492 + 15 = 7507.
  EXPECT_EQ(rec.Text<"appExeName">(), "a-very-long-exe");
  EXPECT_EQ(r[7507], 0);
  // Raw text fills all its units without a terminator of its own.
  rec.SetText<"formNamePrefix">(u"A4 Extra Transverse");
  // formNamePrefix keeps 16 units with no terminator of its own, and the word after it at 104
  // stays zero.
  EXPECT_EQ(rec.Text<"formNamePrefix">(), u"A4 Extra Transve");
  EXPECT_EQ(U32At(r, 104), 0u);
}

}  // namespace
