/*
 * Checks the parsers that read tray and media lists from raw registry bytes. ParseLegacyRecords
 * walks name, zero unit and 32-bit index records; ParseMultiSz and ParseIndices read the newer
 * separate name and index values; PairList zips them back into ListEntry pairs. The helpers build
 * every byte image by hand, low byte first.
 */
#include "devmode/upgrade_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kv::devmode;

std::vector<BYTE> Bytes(std::initializer_list<int> values) {
  std::vector<BYTE> out;
  for (int v : values) out.push_back(static_cast<BYTE>(v));
  return out;
}

// Little-endian UTF-16, low byte first, as the parsers read it.
std::vector<BYTE> Utf16(std::u16string_view s) {
  std::vector<BYTE> out;
  for (char16_t c : s) {
    out.push_back(static_cast<BYTE>(c));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  return out;
}

// A legacy record as earlier versions wrote it: name, 16-bit terminator, 32-bit index.
std::vector<BYTE> LegacyRecord(std::u16string_view name, std::uint32_t index) {
  std::vector<BYTE> out = Utf16(name);
  for (int i = 0; i < 2; ++i) out.push_back(0);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(index >> shift));
  return out;
}

std::vector<BYTE> Join(std::vector<std::vector<BYTE>> parts) {
  std::vector<BYTE> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(UpgradeLists, LegacyRecordNameTerminatorSkippedByteIndex) {
  // "Tray 1", the zero pair that ends it, one skipped byte, then 259.
  const auto data = Bytes({'T', 0, 'r', 0, 'a', 0, 'y', 0, ' ', 0, '1', 0, 0, 0, 3, 1, 0, 0});
  // The index bytes 3, 1, 0, 0 read little-endian give 3 + 1 * 256 = 259.
  const auto entries = ParseLegacyRecords(data, 1, kLegacyTrayNameChars);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], (ListEntry{259, u"Tray 1"}));
}

TEST(UpgradeLists, LegacyRecordsStayInsideTheValue) {
  const auto two = Join({LegacyRecord(u"Upper", 7), LegacyRecord(u"Lower", 8)});
  struct Case {
    const char* what;
    std::vector<BYTE> data;
    DWORD count;
    std::vector<ListEntry> expected;
  } cases[] = {
      {"count as given", two, 2, {{7, u"Upper"}, {8, u"Lower"}}},
      {"count smaller than the data", two, 1, {{7, u"Upper"}}},
      {"count larger than the data", two, 9, {{7, u"Upper"}, {8, u"Lower"}}},
      {"name without terminator", Utf16(u"Manual"), 1, {}},
      {"index cut short", std::vector<BYTE>(two.begin(), two.end() - 2), 2, {{7, u"Upper"}}},
      {"only a terminator", Bytes({0, 0}), 1, {}},
      {"empty value", {}, 3, {}},
      {"long name cut to 24",
       LegacyRecord(u"Large Capacity Feeder Tray 5", 1005),
       1,
       {{1005, u"Large Capacity Feeder Tr"}}},
  };
  // The count can stop parsing early but never extends it past the data. A missing terminator or
  // an index shorter than four bytes drops that record and all that follow. An overlong name keeps
  // its first 24 units, while the index after its full terminator is still read.
  for (const Case& c : cases)
    EXPECT_EQ(ParseLegacyRecords(c.data, c.count, kLegacyTrayNameChars), c.expected) << c.what;

  // The media limit works the same way: a 70-unit name keeps its first 64 units.
  const std::u16string seventy(70, u'm');
  const auto media = ParseLegacyRecords(LegacyRecord(seventy, 3), 1, kLegacyMediaNameChars);
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].name, seventy.substr(0, 64));
}

TEST(UpgradeLists, MultiStringsAndIndicesParseWithinBounds) {
  struct Case {
    const char* what;
    std::vector<BYTE> data;
    std::vector<std::u16string> names;
  } cases[] = {
      {"two names",
       Join({Utf16(u"Plain"), Bytes({0, 0}), Utf16(u"Glossy"), Bytes({0, 0, 0, 0})}),
       {u"Plain", u"Glossy"}},
      {"no final terminator",
       Join({Utf16(u"Plain"), Bytes({0, 0}), Utf16(u"Gl")}),
       {u"Plain", u"Gl"}},
      {"odd length", Join({Utf16(u"Plain"), Bytes({0, 0, 'X'})}), {u"Plain"}},
      {"empty name ends the list", Join({Utf16(u"A"), Bytes({0, 0, 0, 0}), Utf16(u"B")}), {u"A"}},
      {"empty", {}, {}},
  };
  // Names end at each zero unit and the list ends at the first empty name; a last name with no
  // terminator is still kept, and an odd trailing byte that cannot form a unit is ignored.
  for (const Case& c : cases) EXPECT_EQ(ParseMultiSz(c.data), c.names) << c.what;

  // Four bytes per index, little-endian: 1,0,0,0 is 1 and 2,1,0,0 is 2 + 256 = 258; the lone
  // trailing 9 is too short to be an index and is dropped.
  EXPECT_EQ(ParseIndices(Bytes({1, 0, 0, 0, 2, 1, 0, 0, 9})), (std::vector<std::uint32_t>{1, 258}));
  const std::vector<ListEntry> entries = {{3, u"Tray 2"}, {260, u"Tray 3"}};
  EXPECT_EQ(ParseIndices(IndexBytes(entries)), (std::vector<std::uint32_t>{3, 260}));
  EXPECT_EQ(ParseMultiSz(NameBytes(entries)), (std::vector<std::u16string>{u"Tray 2", u"Tray 3"}));
  // Each name with its zero unit, plus one more zero unit closing the list: 6 + 1 + 6 + 1 + 1
  // units, 30 bytes.
  EXPECT_EQ(NameBytes(entries).size(), (6 + 1 + 6 + 1 + 1) * 2u);

  // Pairs last while count, indices and names all do.
  EXPECT_EQ(PairList(9, {3, 260}, {u"Tray 2", u"Tray 3", u"Tray 4"}), entries);
  EXPECT_EQ(PairList(1, {3, 260}, {u"Tray 2", u"Tray 3"}), (std::vector<ListEntry>{entries[0]}));
  EXPECT_EQ(PairList(2, {3}, {u"Tray 2", u"Tray 3"}), (std::vector<ListEntry>{entries[0]}));
}

}  // namespace
