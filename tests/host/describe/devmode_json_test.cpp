/*
 * Tests the JSON view of a working devmode record in both directions. DevModeToJson shows each
 * non-reserved field of kFields by name, and ApplyDevModeJson writes such an object back into a
 * zeroed buffer of kWorkingFormSize bytes. The first test requires that the shown object, once
 * dumped and parsed again, rebuilds the same bytes. The second test requires that bad objects fail
 * with an error whose message starts by naming the field.
 */
#include "host/describe/devmode_json.h"

#include <gtest/gtest.h>

#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/layout_defaults.h"

namespace {

using namespace kv::devmode;
using host::ApplyDevModeJson;
using host::DevModeToJson;
using nlohmann::json;

std::vector<BYTE> Defaulted() {
  DEVMODEW dm{};
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmDefaultSource = 15;
  std::vector<BYTE> rec(kWorkingFormSize);
  FillDefaults(rec.data(), {&dm, u"J\u00f6rg", 49});
  return rec;
}

TEST(DevModeJson, ShowsEveryFieldByNameAndAppliesBackToTheSameBytes) {
  std::vector<BYTE> rec = Defaulted();
  Record r(rec.data());
  // The trailing 2 picks the array element, read back as pageExceptions[2]. The name holds a
  // character above U+FFFF, so its UTF-16 surrogate pair has to survive the trip.
  r.SetText<"pageExceptions.name">(u"Cover \U0001F4C4", 2);
  r.Set<"pageExceptions.inUse">(1, 2);
  r.Set<"foldAdjust1">(-1.25f);
  r.SetText<"appExeName">("CAF\xC9.EXE");
  r.SetText<"formNamePrefix">(u"A4 Extra Transverse");

  const auto shown = DevModeToJson(rec.data());
  // Each field must be shown exactly when it is not Reserved, so a field added to the table but
  // not handled by DevModeToJson fails here.
  for (const Field& f : kFields)
    EXPECT_EQ(shown.contains(std::string(f.name)), f.type != FieldType::Reserved) << f.name;
  EXPECT_EQ(shown["watermarkName"], " [none]");
  EXPECT_EQ(shown["jobUserName"], "J\u00f6RG") << "upper case in the ASCII range only";
  EXPECT_EQ(shown["jobPin"], -1);
  EXPECT_EQ(shown["qualityOptions"].size(), 30u);
  EXPECT_EQ(shown["paperSelection"][1]["source"], 15);
  EXPECT_EQ(shown["pageExceptions"][2]["name"], "Cover \U0001F4C4");
  EXPECT_EQ(shown["appExeName"], "CAF\u00c9.EXE");
  EXPECT_EQ(shown["foldAdjust1"], -1.25);

  // The rebuilt buffer starts all zero, so equality also needs every byte the JSON leaves out, the
  // reserved ones, to be zero in rec.
  std::vector<BYTE> rebuilt(kWorkingFormSize, 0);
  std::string error;
  // Dumping and parsing again sends every value through text, so the integer types and the float
  // -1.25 must survive serialization.
  ASSERT_TRUE(ApplyDevModeJson(json::parse(shown.dump()), rebuilt.data(), &error)) << error;
  EXPECT_EQ(rebuilt, rec);
}

TEST(DevModeJson, BadValuesAreErrorsNamingTheField) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"watermarkAngel": 1})", "unknown field 'watermarkAngel'"},
      {R"({"watermarkAngle": "52"})", "field 'watermarkAngle': expected an integer"},
      {R"({"watermarkAngle": 2.5})", "field 'watermarkAngle': expected an integer"},
      {R"({"scalePercent": 40000})", "field 'scalePercent': expected an integer from -32768"},
      {R"({"watermarkId": -1})", "field 'watermarkId': expected an integer from 0 to 4294967295"},
      {R"({"pageScaleFactor": "x"})", "field 'pageScaleFactor': expected a number"},
      {R"({"pageScaleFactor": 1e300})", "field 'pageScaleFactor': number out of range"},
      {R"({"watermarkText": 7})", "field 'watermarkText': expected a string"},
      {R"({"formChoice": 1})", "field 'formChoice': expected an array of 3"},
      {R"({"formChoice": [1, 2, 3, 4]})", "field 'formChoice': array of 4 elements, at most 3"},
      {R"({"paperSelection": [{"source": 1}, {"tray": 2}]})",
       "field 'paperSelection[1].tray': unknown member"},
      {R"({"pageExceptions": [7]})", "field 'pageExceptions[0]': expected an object"},
      {R"({"appExeName": "\u0100.exe"})", "field 'appExeName': text must be Latin-1"},
      {R"({"appExeName": "sixteen-chars.ex"})", "field 'appExeName': text of 16 characters"},
      {R"({"padding62": 0})", "field 'padding62': padding cannot be set"},
      {R"([1])", "expected a JSON object"},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> rec(kWorkingFormSize, 0);
    std::string error;
    EXPECT_FALSE(ApplyDevModeJson(json::parse(c.json), rec.data(), &error)) << c.json;
    // rfind(prefix, 0) == 0 tests for a prefix, so a case may give only the start of its message,
    // as the scalePercent range does.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.json << " gave: " << error;
  }
  // Text exactly as long as the field allows is taken whole.
  std::vector<BYTE> rec(kWorkingFormSize, 0);
  std::string error;
  // Together with the 16-character case above, this sets the limit at 15 characters.
  ASSERT_TRUE(ApplyDevModeJson({{"appExeName", "fifteen-chars.e"}}, rec.data(), &error)) << error;
  EXPECT_EQ(ConstRecord(rec.data()).Text<"appExeName">(), "fifteen-chars.e");
}

}  // namespace
