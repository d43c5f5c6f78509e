/*
 * Tests how CVXCommon finds the driver's string module from a printer handle and reads strings
 * from it. The fixture puts a fake KVSTRS01.DLL among the dependent files, with strings 3 and 40
 * in German and English and a 300-character English string 41. Because the chosen resource
 * language is kept across objects, it is cleared before and after each test. The tests cover
 * language fallback, cutting to kResourceStringChars, missing ids, renaming the module through the
 * component list, and unloading with the object.
 */
#include <gtest/gtest.h>

#include "queue_fixture.h"
#include "settings/vx_common.h"
#include "support/backend_choice.h"

namespace {

using kv::CVXCommon;

class ResourceStringsTest : public QueueTest {
 protected:
  void SetUp() override {
    QueueTest::SetUp();
    CVXCommon::ForgetResourceLanguage();
    module_ = dir_ + u"\\KVSTRS01.DLL";
    sim::machine().PutFile(module_, "MZ");
    auto& res = sim::machine().Resources();
    for (UINT id : {3u, 40u}) {
      // id % 10 keeps the last digit, so id 3 gives "Deutsch 3" and id 40 gives "English 0"; every
      // such string is 9 characters, which the expected lengths rely on.
      res.AddString(module_, 0x0407, id, u"Deutsch " + std::u16string(1, u'0' + id % 10));
      res.AddString(module_, 0x0409, id, u"English " + std::u16string(1, u'0' + id % 10));
    }
    // String 41 exists only in English, and its 300 characters exceed the buffer, so it exercises
    // cutting.
    res.AddString(module_, 0x0409, 41, std::u16string(300, u'w'));
  }
  void TearDown() override {
    CVXCommon::ForgetResourceLanguage();
    QueueTest::TearDown();
  }
  std::u16string module_;
};

TEST_F(ResourceStringsTest, LanguageFallsBackToTheSamePrimaryLanguageThenEnglish) {
  // The machine's own locale is what this test sets up.
  const SimulatedFacility localeKept(sim::Facility::Locale);
  // 0x0C07 shares primary language 0x07 (low ten bits) with 0x0407, so it gets German. 0x0809
  // shares 0x09 with 0x0409. 0x0411 has no strings of its own language, so it falls back to
  // English.
  struct Case {
    LANGID ui;
    std::u16string expected;
  } cases[] = {{0x0C07, u"Deutsch 0"},
               {0x0407, u"Deutsch 0"},
               {0x0411, u"English 0"},
               {0x0809, u"English 0"}};
  for (const auto& c : cases) {
    // Cleared for every case; otherwise the first case's kept language would answer all the
    // others.
    CVXCommon::ForgetResourceLanguage();
    sim::machine().Locale().uiLanguage = c.ui;
    CVXCommon common;
    ASSERT_TRUE(common.LoadStringModule(printer_));
    WCHAR buffer[kv::kResourceStringChars];
    EXPECT_EQ(CVXCommon::LoadResourceString(common.StringModule(), 40, buffer), 9);
    EXPECT_EQ(std::u16string(buffer), c.expected) << c.ui;
    // The choice is kept: later lookups go straight to it.
    EXPECT_EQ(CVXCommon::LoadResourceString(common.StringModule(), 3, buffer), 9);
    EXPECT_EQ(buffer[0], c.expected[0]);
  }
}

TEST_F(ResourceStringsTest, CutToTheBufferAndMissingStrings) {
  CVXCommon common;
  ASSERT_TRUE(common.LoadStringModule(printer_));
  WCHAR buffer[kv::kResourceStringChars];
  // The return is the stored length, 300, while the copy is cut to 255 characters plus the
  // terminator.
  EXPECT_EQ(CVXCommon::LoadResourceString(common.StringModule(), 41, buffer), 300);
  EXPECT_EQ(std::u16string(buffer), std::u16string(255, u'w'));
  struct Case {
    UINT id;
  } missing[] = {{42}, {4}, {4000}, {70000}};
  for (const auto& c : missing) {
    buffer[0] = u'x';
    EXPECT_EQ(CVXCommon::LoadResourceString(common.StringModule(), c.id, buffer), 0) << c.id;
  }
  // A null module also gives 0.
  EXPECT_EQ(CVXCommon::LoadResourceString(nullptr, 3, buffer), 0);
}

// Component_R_B under [ComponentFiles] names the module. It is loaded by bare name, so the
// System32 copy answers, which the "System" text proves, and not the copy in the driver directory.
TEST_F(ResourceStringsTest, ModuleNamedByTheComponentListAndUnloadedWithTheObject) {
  const std::u16string other = dir_ + u"\\KVSTRS02.DLL";
  sim::machine().PutFile(other, "MZ");
  sim::machine().Resources().AddString(other, 0x0409, 3, u"Second");
  sim::machine().PutFile(dir_ + u"\\KVCOMP.INI",
                         "[ComponentFiles]\r\nComponent_R_B=KVSTRS02.DLL\r\n");
  // The second module is not a dependent file: it is found by its bare name in the system
  // folder.
  sim::machine().PutFile(u"C:\\Windows\\System32\\KVSTRS02.DLL", "MZ");
  sim::machine().Resources().AddString(u"C:\\Windows\\System32\\KVSTRS02.DLL", 0x0409, 3,
                                       u"System");
  {
    CVXCommon common;
    ASSERT_TRUE(common.LoadStringModule(printer_));
    HMODULE first = common.StringModule();
    // A second load on the same object keeps the same module, and the loaded count stays at one.
    ASSERT_TRUE(common.LoadStringModule(printer_));
    EXPECT_EQ(common.StringModule(), first);
    WCHAR buffer[kv::kResourceStringChars];
    EXPECT_EQ(CVXCommon::LoadResourceString(first, 3, buffer), 6);
    EXPECT_EQ(std::u16string(buffer), u"System");
    EXPECT_EQ(sim::machine().Resources().LoadedCount(), 1u);
  }
  // Leaving the scope destroys the object, which unloads its module.
  EXPECT_EQ(sim::machine().Resources().LoadedCount(), 0u);

  // A name that fills the 30-character buffer is not trusted: the default is used.
  sim::machine().PutFile(dir_ + u"\\KVCOMP.INI",
                         "[ComponentFiles]\r\nComponent_R_B=" + std::string(29, 'N') + "\r\n");
  CVXCommon common;
  ASSERT_TRUE(common.LoadStringModule(printer_));
  WCHAR buffer[kv::kResourceStringChars];
  EXPECT_EQ(CVXCommon::LoadResourceString(common.StringModule(), 3, buffer), 9);
}

}  // namespace
