/*
 * Tests CVXXmlParserCommon, which loads a helper XML file from the driver directory when it is
 * constructed and then answers questions about it: the items of a feature for a printer model,
 * switch data for a paper size, and lists that depend on the country. Fixture files are read from
 * the source tree and written into the simulated file system at kPath before each parser is built.
 * Ask wraps GetFeatureItems: it checks that a failed call resets both outputs, and it frees a
 * successful result through FreeFeatureItems. The tests also watch Record block counts, COM
 * initialisation counts and the locale back end.
 */
#include "settings/xml_helper_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "diagnostics/allocator.h"
#include "platform/process.h"
#include "settings/com_init.h"
#include "settings/environment.h"
#include "settings/model_key.h"
#include "support/backend_choice.h"
#include "support/sim_fixture.h"
#include "support/test_paths.h"

namespace {

std::string Fixture(const char* name) {
  // Read in binary mode, so the bytes reach the simulated file unchanged.
  std::ifstream in(SourcePath("/tests/fixtures/xml/") + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::u16string kPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KVHELPER.XML";

class XmlHelperConfigTest : public SimTest {
 protected:
  void Put(const char* fixture) { sim::machine().PutFile(kPath, Fixture(fixture)); }
};

using Items = std::vector<kv::FeatureItem>;

// Copies the items out and releases them through FreeFeatureItems.
std::optional<Items> Ask(const kv::CVXXmlParserCommon& config, std::u16string_view feature,
                         std::u16string_view model) {
  // Preset to a bogus non-null pointer and -1, so the failure checks prove GetFeatureItems wrote
  // null and 0.
  kv::FeatureItem* items = reinterpret_cast<kv::FeatureItem*>(1);
  int32_t count = -1;
  if (!config.GetFeatureItems(feature, model, &items, &count)) {
    EXPECT_EQ(items, nullptr);
    EXPECT_EQ(count, 0);
    return std::nullopt;
  }
  // Copied first because FreeFeatureItems releases the array.
  Items copy(items, items + count);
  kv::CVXXmlParserCommon::FreeFeatureItems(items, count);
  return copy;
}

TEST_F(XmlHelperConfigTest, ModelListedInCapitalsMatchesMixedCaseAndByModelKey) {
  Put("helper.xml");
  // A throwaway parser is built first, so the COM record it leaves on the thread is already
  // counted in before.
  kv::CVXXmlParserCommon{kPath};  // the thread's COM record lives on; count after it exists
  const long before = kv::LiveBlocks(kv::AllocKind::Record);
  {
    kv::CVXXmlParserCommon config(kPath);
    ASSERT_TRUE(config.IsLoaded());

    // Both the feature name and the model match regardless of case.
    auto byName = Ask(config, u"manualduplex", u"Kv-Laser 4250");
    ASSERT_TRUE(byName);
    ASSERT_EQ(byName->size(), 2u);
    const kv::FeatureItem& first = (*byName)[0];
    EXPECT_EQ(first.name, u"VXMapManualFeedToTray1");
    EXPECT_EQ(first.defaultValue, u"TRUE");
    ASSERT_EQ(first.optionCount, 2);
    EXPECT_EQ(first.optionNames[1], u"Off");
    EXPECT_EQ(first.optionValues[1], u"FALSE");
    const kv::FeatureItem& second = (*byName)[1];
    // Absent attributes and values come back as nullopt, not as empty strings.
    EXPECT_FALSE(second.name.has_value()) << "a missing attribute stays absent";
    ASSERT_EQ(second.optionCount, 1);
    EXPECT_FALSE(second.optionValues[0].has_value());

    // KV-LASER 5300 is listed only by its key.
    auto byKey = Ask(config, u"ManualDuplex", u"kv-laser 5300");
    ASSERT_TRUE(byKey);
    ASSERT_EQ(byKey->size(), 1u);
    EXPECT_EQ((*byKey)[0].name, u"VXManualDuplexPageOrder");

    EXPECT_FALSE(Ask(config, u"ManualDuplex", u"KV-LASER 9000"));
    EXPECT_FALSE(Ask(config, u"NoSuchFeature", u"KV-LASER 4200"));
    // An empty model finds nothing.
    EXPECT_FALSE(Ask(config, u"ManualDuplex", u""));
    // A group without fname elements gives no items.
    EXPECT_FALSE(Ask(config, u"VXManualDuplexDialogItems", u"KV-LASER 4250"));
  }
  // Once the items are freed and the parser is destroyed, every Record block it took is released.
  EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Record), before);
}

TEST_F(XmlHelperConfigTest, ModelKeyIsMd5OfSaltedAnsiNameAndDefaultIsItsOwnKey) {
  EXPECT_EQ(kv::ModelKey(u"KV-LASER 5300"), u"598DDA6B5EE5FA55C30C9106DD3C456A");
  // The default model name is its own key and is not hashed.
  EXPECT_EQ(kv::ModelKey(u"KV DEFAULT MODEL"), u"KV DEFAULT MODEL");
}

TEST_F(XmlHelperConfigTest, SwitchAnswersItsCaseOrCaseDefaultAndEmptyDataGivesNothing) {
  Put("helper.xml");
  kv::CVXXmlParserCommon config(kPath);
  ASSERT_TRUE(config.IsLoaded());
  EXPECT_EQ(config.GetSwitchData(u"8.50x11.00"), u"120_240 360 480");
  // The "x" between the dimensions matches in either case.
  EXPECT_EQ(config.GetSwitchData(u"8.50X11.00"), u"120_240 360 480");
  EXPECT_EQ(config.GetSwitchData(u"4.00x6.00"), u"60_60_90_90");
  EXPECT_EQ(config.GetSwitchData(u"8.27x11.69"), std::nullopt);
}

TEST_F(XmlHelperConfigTest, FeatureWithoutNameEndsTheSearch) {
  // The first feature has no name. Since F after it is not found, and the case_default of the
  // margins switch is not reached either, the search stops at that feature.
  sim::machine().PutFile(kPath, R"(<device><software><component><name>Tandor</name><helper>
    <features><feature><prn_grp models="A"><fname name="n"/></prn_grp></feature>
      <feature><name>F</name><prn_grp models="A"><fname name="n"/></prn_grp></feature>
      <feature><name>VX_Emulate_Margins</name><switch><name>Paper_Dimensions</name>
        <case_default><data>1_2_3_4</data></case_default></switch></feature></features>
    <macros><macro/></macros></helper></component></software></device>)");
  kv::CVXXmlParserCommon config(kPath);
  ASSERT_TRUE(config.IsLoaded());
  EXPECT_FALSE(Ask(config, u"F", u"A"));
  EXPECT_EQ(config.GetSwitchData(u"8.50x11.00"), std::nullopt);
}

TEST_F(XmlHelperConfigTest, PresetsFollowCountryAndGenericPresetKeepsNone) {
  // The machine's own locale is what this test sets up.
  const SimulatedFacility localeKept(sim::Facility::Locale);
  // Under the default English locale there are two presets and two events; colour options are
  // absent, so their list is null.
  Put("helper.xml");
  {
    kv::CVXXmlParserCommon config(kPath);
    ASSERT_NE(config.List(kv::HelperList::Presets), nullptr);
    EXPECT_EQ(config.List(kv::HelperList::Presets)->size(), 2u);  // English
    EXPECT_EQ(config.List(kv::HelperList::Events)->size(), 2u);
    EXPECT_EQ(config.List(kv::HelperList::ColorOptions), nullptr);
  }
  // A Japanese system locale gives country code 81 and the single Japanese preset.
  sim::machine().Locale().systemLocale = 0x0411;  // Japanese
  {
    kv::CVXXmlParserCommon config(kPath);
    EXPECT_EQ(config.CountryCode(), 81);
    ASSERT_NE(config.List(kv::HelperList::Presets), nullptr);
    EXPECT_EQ(config.List(kv::HelperList::Presets)->size(), 1u);  // Japanese
  }
  // On 5.1 the user's locale decides.
  sim::machine().SetVersion({.major = 5, .minor = 1});
  // The environment is reset so the new version is seen; the user's locale is unchanged, so the
  // country code is 1.
  kv::ResetEnvironmentForTesting();
  EXPECT_EQ(kv::CVXXmlParserCommon(kPath).CountryCode(), 1);

  // The generic preset in this file leaves Presets null even though the file loads.
  Put("with_preset.xml");
  kv::CVXXmlParserCommon config(kPath);
  ASSERT_TRUE(config.IsLoaded());
  EXPECT_EQ(config.List(kv::HelperList::Presets), nullptr);
}

TEST_F(XmlHelperConfigTest, BrokenFilesLeaveTheObjectNotLoadedAndEveryQuestionFails) {
  // Each broken input, including a file that is never written, leaves the parser unloaded with
  // every query failing.
  const char* fixtures[] = {"empty.xml",     "malformed.xml", "no_component.xml", "no_features.xml",
                            "no_macros.xml", "doctype.xml",   "missing-file.xml"};
  for (const char* name : fixtures) {
    // Reset clears the previous fixture, so the missing-file case really finds no file.
    sim::machine().Reset();
    if (std::string(name) != "missing-file.xml") Put(name);
    kv::CVXXmlParserCommon config(kPath);
    EXPECT_FALSE(config.IsLoaded()) << name;
    EXPECT_FALSE(Ask(config, u"F", u"A")) << name;
    EXPECT_EQ(config.GetSwitchData(u"8.50x11.00"), std::nullopt) << name;
    EXPECT_EQ(config.List(kv::HelperList::Macros), nullptr) << name;
  }
}

TEST_F(XmlHelperConfigTest, TextIsReadInTheSystemCodePage) {
  // 0xC4 is an A with diaeresis in CP1252; the models list must match it after conversion.
  sim::machine().PutFile(kPath,
                         "<device><software><component><name>Tandor</name><helper>"
                         "<features><feature><name>F</name><prn_grp models=\"\xC4RA\">"
                         "<fname name=\"n\"/></prn_grp></feature></features>"
                         "<macros><macro/></macros></helper></component></software>"
                         "</device>");
  kv::CVXXmlParserCommon config(kPath);
  ASSERT_TRUE(config.IsLoaded());
  EXPECT_TRUE(Ask(config, u"F", u"\u00e4ra"));
}

// Each parser adds one COM initialisation on its thread when built and removes it when destroyed,
// so the counts go 1, 2, then 0.
TEST_F(XmlHelperConfigTest, EachObjectInitialisesComAndUndoesItOnItsThread) {
  const DWORD self = GetCurrentThreadId();
  Put("helper.xml");
  {
    kv::CVXXmlParserCommon outer(kPath);
    EXPECT_EQ(sim::machine().Com().InitCount(self), 1);
    kv::CVXXmlParserCommon inner(kPath);
    EXPECT_EQ(sim::machine().Com().InitCount(self), 2);
  }
  EXPECT_EQ(sim::machine().Com().InitCount(self), 0);
}

}  // namespace
