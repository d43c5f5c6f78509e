// The bidi helper's key table, identifier texts and the decoding of the device's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "bidi/bidi_keys.h"
#include "bidi/bidi_results.h"
#include "bidi/bidi_settings_helper.h"
#include "common/tandor_exception.h"
#include "platform/text_codec.h"
#include "support/sim_fixture.h"

namespace {

using kv::bidi::BidiResult;

// Records made by Record are chained into list_, so TearDown frees all of them with one
// FreeResultList call before SimTest::TearDown runs.
class BidiValuesTest : public SimTest {
 protected:
  void TearDown() override {
    kv::bidi::FreeResultList(list_);
    SimTest::TearDown();
  }
  // Makes a result for the given key name with the fixed identifier text u"1.2" and pushes it on
  // the head of list_. The caller fills the returned record, but the list keeps ownership.
  BidiResult* Record(const char16_t* name) {
    BidiResult* r = kv::bidi::NewResult(kv::CTandorString(name), u"1.2");
    r->next = list_;
    list_ = r;
    return r;
  }
  // Reads the stored value as null-terminated UTF-16, so it means something only for records of
  // the text kind.
  static std::u16string Text(const BidiResult* r) {
    return std::u16string(reinterpret_cast<const char16_t*>(r->value));
  }
  // Runs f and returns the error code of any CTandorException it throws, or 0 when f returns
  // normally. Exceptions of any other type pass through to the test.
  static DWORD RaisedBy(const std::function<void()>& f) {
    try {
      f();
    } catch (const kv::CTandorException& e) {
      return e.Error();
    }
    return 0;
  }
  BidiResult* list_ = nullptr;
};

TEST_F(BidiValuesTest, IdentifierTextsOfTheKeysWithTheEnterpriseNumberSetting) {
  kv::CTandorBidiSettingsHelper helper;
  struct Case {
    const char16_t* name;
    const char16_t* oid;
  } cases[] = {
      {u"SERIAL_NUMBER", u"1.3.6.1.4.1.77.2.3.9.4.2.1.1.3.3.0"},
      {u"DEVICE_ID", u"1.3.6.1.4.1.77.2.3.9.1.1.7.0"},
      {u"prtConsoleLocalization", u"1.3.6.1.2.1.43.5.1.1.10.1"},
      {u"BrannockDVC", u"1.4.1.2.40"},
      {u"QRZLinTableVersion", u"1.1.2.109"},
      {u"SPECIALITY_TRAY", u"1.3.3.1.33"},
  };
  // Each key in the table must yield its full dotted identifier, which is read through the
  // returned pointer's get().
  for (const auto& c : cases) {
    const auto oid = helper.OidForName(c.name);
    ASSERT_NE(oid, nullptr);
    EXPECT_EQ(std::u16string(oid.get()), c.oid);
  }
  EXPECT_FALSE(helper.OidForName(u"serial_number"));  // exact comparison
  // An empty name does not just come back null as an unknown one does: it raises
  // ERROR_INVALID_DATA.
  EXPECT_EQ(RaisedBy([&] { helper.OidForName(u""); }), ERROR_INVALID_DATA);

  // The enterprise number is the machine's setting; a value no arc can hold keeps the default.
  struct Setting {
    DWORD value;
    const char16_t* oid;
  } settings[] = {{200, u"1.3.6.1.4.1.200.2.3.9.1.1.7.0"},
                  {0, u"1.3.6.1.4.1.77.2.3.9.1.1.7.0"},
                  {256, u"1.3.6.1.4.1.77.2.3.9.1.1.7.0"}};
  // Each pass rewrites the registry value and asks the same helper again. 200 replaces the 77 arc
  // seen in the first table, while 0 and 256 leave the identifier unchanged.
  for (const auto& s : settings) {
    sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, kv::bidi::kEnterpriseKey,
                                    kv::bidi::kEnterpriseValue, REG_DWORD,
                                    sim::DwordBytes(s.value));
    EXPECT_EQ(std::u16string(helper.OidForName(u"DEVICE_ID").get()), s.oid) << s.value;
  }
}

TEST_F(BidiValuesTest, FormatOidStopsOnceTheTextReaches252Characters) {
  const BYTE short_[] = {1, 3, 6, 1};
  EXPECT_EQ(std::u16string(kv::bidi::FormatOid(short_, 4).get()), u"1.3.6.1");
  // A zero count gives the empty text, not a null pointer.
  EXPECT_EQ(std::u16string(kv::bidi::FormatOid(short_, 0).get()), u"");
  // With 100 bytes of 255, every number is "255", so each number and its dot add 4 characters.
  // After the 64th number the text holds 255 characters, with no trailing dot, and the other 36
  // bytes are dropped.
  const std::vector<BYTE> many(100, 255);
  const std::u16string text = kv::bidi::FormatOid(many.data(), 100).get();
  // 63 numbers and their dots make 252 characters; the 64th number is the last.
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.substr(text.size() - 4), u".255");
  EXPECT_EQ(std::count(text.begin(), text.end(), u'.'), 63);
  // RecordsLeaked is read after this throwing call, so the call falls under the zero expectation
  // too.
  EXPECT_EQ(RaisedBy([] { kv::bidi::FormatOid(nullptr, 3); }), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(RecordsLeaked(), 0);
}

TEST_F(BidiValuesTest, WideByteLengthAndPrintableBytes) {
  // The count is the UTF-16 units plus the terminator, two bytes each: u"ABC" gives (3 + 1) * 2 =
  // 8, and u"" still takes 2 for its terminator.
  EXPECT_EQ(kv::bidi::WideByteLength(u""), 2);
  EXPECT_EQ(kv::bidi::WideByteLength(u"ABC"), 8);
  EXPECT_EQ(RaisedBy([] { kv::bidi::WideByteLength(nullptr); }), ERROR_INVALID_DATA);
  // WideByteLengthOf(n) gives (n + 1) * 2. 1073741822 yields 2147483646, but 1073741823 would need
  // 2147483648, past INT_MAX, so 0 comes back.
  EXPECT_EQ(kv::bidi::WideByteLengthOf(1073741822), 2147483646);
  EXPECT_EQ(kv::bidi::WideByteLengthOf(1073741823), 0);  // the byte count would not fit
  EXPECT_EQ(kv::bidi::WideByteLengthOf(INT_MAX), 0);
  // IsPrintable accepts one trailing zero byte but not a zero inside the text. It rejects tab and
  // 0x7f and treats an empty buffer as printable.
  struct Case {
    std::string bytes;
    bool printable;
  } cases[] = {{"ABC", true},
               {std::string("AB\0", 3), true},
               {std::string("A\0B", 3), false},
               {"A\tB", false},
               {"", true},
               {"\x7f", false}};
  for (const auto& c : cases)
    EXPECT_EQ(kv::bidi::IsPrintable(reinterpret_cast<const BYTE*>(c.bytes.data()), c.bytes.size()),
              c.printable);
}

TEST_F(BidiValuesTest, StoreValueByTypeCodeAndForm) {
  // Two leading bytes, then the UTF-16LE units of "ABC" and a terminator, ten bytes in all.
  const std::string utf16abc(
      "\x02\x4e"
      "A\0B\0C\0\0\0",
      10);
  // Text lengths are UTF-16 byte counts with the terminator, as from WideByteLength: "plain" gives
  // (5 + 1) * 2 = 12, and empty text gives 2. For SERIAL_NUMBER, bytes that fail IsPrintable are
  // kept raw at their own length. Type codes 1 and 8 at these sizes, and code 9, store nothing.
  // Code 2 with four bytes gives kind 4.
  struct Case {
    const char16_t* name;
    BYTE type;
    std::string bytes;
    uint8_t kind;
    int32_t length;
    std::u16string text;  // kind 1
  } cases[] = {
      {u"SERIAL_NUMBER", 4,
       "\x01\x15"
       "ABC",
       1, 8, u"ABC"},
      {u"SERIAL_NUMBER", 0,
       "\x01\x0b"
       "AB",
       1, 6, u"AB"},
      {u"SERIAL_NUMBER", 5,
       "\xfd\xe8"
       "XY",
       1, 6, u"XY"},
      {u"SERIAL_NUMBER", 4, utf16abc, 1, 8, u"ABC"},
      {u"SERIAL_NUMBER", 4, std::string("\x02\x4e", 2), 1, 2, u""},  // no unit
      {u"SERIAL_NUMBER", 4,
       std::string("\x02\x4e"
                   "A\0",
                   4),
       1, 2, u""},  // one unit
      {u"SERIAL_NUMBER", 4, "", 1, 2, u""},
      {u"SERIAL_NUMBER", 4, "Q", 1, 4, u"Q"},
      {u"SERIAL_NUMBER", 4, "plain", 1, 12, u"plain"},
      {u"SERIAL_NUMBER", 4, "\x01\x15\x01", 3, 3, u""},  // not printable: raw
      {u"SERIAL_NUMBER", 2, std::string("\x03\0\0\0", 4), 4, 4, u""},
      {u"SERIAL_NUMBER", 1, std::string("\x03\0", 2), 255, 0, u""},  // integer of 2 bytes: nothing
      {u"SERIAL_NUMBER", 8, std::string("\x03\0\0\0\0", 5), 255, 0, u""},
      {u"SERIAL_NUMBER", 9, "ABC", 255, 0, u""},  // unknown type code: nothing
      {u"DEVICE_ID", 4, "MFG:KV;", 3, 8, u""},
      {u"DEVICE_ID", 77, "\x01\x02", 3, 3, u""},
      {u"DEVICE_ID", 2, "", 3, 1, u""},
  };
  // Each case gets a fresh record from Record, so nothing stored by an earlier case can show up in
  // the next check.
  for (const auto& c : cases) {
    BidiResult* r = Record(c.name);
    kv::bidi::StoreValue(reinterpret_cast<const BYTE*>(c.bytes.data()),
                         static_cast<DWORD>(c.bytes.size()), c.type, r);
    SCOPED_TRACE(platform::Utf8(c.name) + " type " + std::to_string(c.type) + " bytes " +
                 std::to_string(c.bytes.size()));
    EXPECT_EQ(r->valueKind, c.kind);
    EXPECT_EQ(r->valueLength, c.length);
    if (c.kind == kv::bidi::kKindText) {
      EXPECT_EQ(Text(r), c.text);
    }
    if (c.kind == kv::bidi::kKindNone) {
      EXPECT_EQ(r->value, nullptr);
    }
    // For DEVICE_ID the stored bytes equal the input and are followed by a zero byte, whatever the
    // type code. That is why valueLength is the byte count plus one: "MFG:KV;" is 7 bytes and
    // stores length 8.
    if (c.kind == kv::bidi::kKindBytes && c.name == std::u16string(u"DEVICE_ID")) {
      ASSERT_NE(r->value, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->value), c.bytes.size()), c.bytes);
      EXPECT_EQ(r->value[c.bytes.size()], 0);
    }
  }
  // A zero-length value is not read, wherever it points.
  BidiResult* r = Record(u"DEVICE_ID");
  // A null pointer with zero length still gives the DEVICE_ID record length 1, only the added zero
  // byte. A null pointer with a nonzero length raises instead.
  kv::bidi::StoreValue(nullptr, 0, 4, r);
  EXPECT_EQ(r->valueLength, 1);
  EXPECT_EQ(RaisedBy([&] { kv::bidi::StoreValue(nullptr, 3, 4, r); }), ERROR_INVALID_PARAMETER);
}

TEST_F(BidiValuesTest, NamesResultsAndCopies) {
  kv::CTandorBidiSettingsHelper helper;
  // The helper holds at most 115 names. The 116th AddName raises ERROR_INVALID_PARAMETER, and an
  // index outside 0..114 gives an empty name rather than failing.
  for (int i = 0; i < 115; ++i)
    helper.AddName(kv::CTandorString(u"N" + platform::FromUtf8(std::to_string(i))));
  EXPECT_EQ(helper.NameCount(), 115);
  EXPECT_EQ(RaisedBy([&] { helper.AddName(u"one more"); }), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(helper.GetName(114).View(), u"N114");
  EXPECT_TRUE(helper.GetName(115).IsEmpty());
  EXPECT_TRUE(helper.GetName(-1).IsEmpty());
  // Adding the empty name clears the whole name list, so BuildResults then has nothing to build
  // and returns false.
  helper.AddName(u"");
  EXPECT_EQ(helper.NameCount(), 0);
  EXPECT_TRUE(helper.GetName(0).IsEmpty());
  EXPECT_FALSE(helper.BuildResults());

  helper.AddName(u"DEVICE_ID");
  helper.AddName(u"NotAKey");
  helper.AddName(u"SERIAL_NUMBER");
  // Results come out in the reverse order of the names. An unknown key still gets a record, but
  // with a null oidText, and a new record starts as kKindNone.
  ASSERT_TRUE(helper.BuildResults());
  const BidiResult* r = helper.GetResults();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name.View(), u"SERIAL_NUMBER");  // reverse order of the names
  EXPECT_EQ(r->valueKind, kv::bidi::kKindNone);
  ASSERT_NE(r->next, nullptr);
  EXPECT_EQ(r->next->name.View(), u"NotAKey");
  EXPECT_EQ(r->next->oidText, nullptr);
  const BYTE id[] = {'I', 'D'};
  // r->next->next is the DEVICE_ID record. Storing the two bytes "ID" gives length 3 with the
  // added zero.
  kv::bidi::StoreValue(id, 2, 4, r->next->next);

  kv::CTandorBidiSettingsHelper other;
  // The copy reverses the order again, so DEVICE_ID comes first. Its value is a separate buffer
  // from the source's, and it keeps the known key's identifier text.
  other.CopyResults(helper.GetResults());
  const BidiResult* c = other.GetResults();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->name.View(), u"DEVICE_ID");  // reversed again
  ASSERT_NE(c->value, nullptr);
  EXPECT_NE(c->value, r->next->next->value);
  EXPECT_EQ(c->valueLength, 3);
  EXPECT_EQ(std::u16string(c->oidText), u"1.3.6.1.4.1.77.2.3.9.1.1.7.0");
}

}  // namespace
