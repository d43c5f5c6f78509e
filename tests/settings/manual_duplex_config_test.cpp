/*
 * Tests how XML helper files are recognised and read for manual-duplex settings. NamesXmlFile
 * checks a file name against an ends-with or a contains rule, and FindXmlHelperFile looks for such
 * a file among a queue's driver files. ReadManualDuplexFromConfig reads that file into a table of
 * steps. It reports whether the configuration was used and whether the given model loses manual
 * duplex.
 */
#include "settings/manual_duplex_config.h"

#include <gtest/gtest.h>

#include <cstring>

#include "settings/environment.h"
#include "settings/xml_config_file.h"
#include "support/sim_fixture.h"
#include "support/xml_fixture.h"

namespace {

using ManualDuplexConfigTest = SimTest;

TEST_F(ManualDuplexConfigTest, XmlExtensionInAnyCaseIsUsedAndOthersAreNot) {
  EXPECT_TRUE(kv::NamesXmlFile(u"kvhelper.xml", kv::XmlNameRule::EndsWith));
  EXPECT_TRUE(kv::NamesXmlFile(u"KvHelper.XmL", kv::XmlNameRule::EndsWith));
  EXPECT_FALSE(kv::NamesXmlFile(u"kvhelper.xml.bak", kv::XmlNameRule::EndsWith));
  EXPECT_TRUE(kv::NamesXmlFile(u"kvhelper.xml.bak", kv::XmlNameRule::Contains));
  EXPECT_FALSE(kv::NamesXmlFile(u"kvhelper.ini", kv::XmlNameRule::Contains));
  // 252 characters plus .xml make 256, so the first 255 end in .xm and the ends-with rule fails.
  EXPECT_FALSE(kv::NamesXmlFile(std::u16string(252, u'a') + u".xml", kv::XmlNameRule::EndsWith))
      << "only 255 characters are looked at";

  HANDLE h = QueueWithDriverFile(u"kvhelper.xml", "helper.xml");
  std::u16string path;
  // The name is matched without regard to case, and the returned path joins the driver directory
  // with the file name as installed.
  EXPECT_TRUE(kv::FindXmlHelperFile(h, u"KVHELPER.Xml", kv::XmlNameRule::EndsWith, &path));
  EXPECT_EQ(path, sim::machine().DriverDirectory() + u"\\kvhelper.xml");
  EXPECT_FALSE(kv::FindXmlHelperFile(h, u"other.xml", kv::XmlNameRule::EndsWith, &path));
  ClosePrinter(h);
}

TEST_F(ManualDuplexConfigTest, ModelWithoutEntryLosesManualDuplexAndDialogStepsAreFilled) {
  HANDLE h = QueueWithDriverFile(u"KVHELPER.XML", "helper.xml");
  kv::ManualDuplexSteps steps;
  std::memset(steps, 0xFF, sizeof(steps));  // untouched entries keep what they had
  // Rows are the item number minus one, as the checks below show.
  auto r = kv::ReadManualDuplexFromConfig(h, true, u"KVHELPER.XML", u"KV-LASER 4200", steps);
  EXPECT_TRUE(r.configUsed);
  EXPECT_FALSE(r.noManualDuplex);
  EXPECT_EQ(steps[0][0], 10u);  // item 1, face down without rotation
  EXPECT_EQ(steps[0][1], 11u);
  EXPECT_EQ(steps[1][6], 20u);  // item 2, face up with rotation
  EXPECT_EQ(steps[1][7], 21u);
  EXPECT_EQ(steps[2][2], 50u) << "item 3 face down rotated: only its second token";
  EXPECT_EQ(steps[2][3], 0xFFFFFFFFu);
  EXPECT_EQ(steps[0][2], 0xFFFFFFFFu) << "item 0 stores nothing";
  EXPECT_EQ(steps[2][0], 0xFFFFFFFFu) << "an unknown picture stores nothing";

  // This model has no entry in the file, so manual duplex is switched off for it.
  r = kv::ReadManualDuplexFromConfig(h, true, u"kvhelper.xml", u"KV-LASER 9000", steps);
  EXPECT_TRUE(r.configUsed);
  EXPECT_TRUE(r.noManualDuplex);
  r = kv::ReadManualDuplexFromConfig(h, true, u"kvhelper.xml", std::nullopt, steps);
  EXPECT_TRUE(r.configUsed);
  EXPECT_FALSE(r.noManualDuplex) << "without a model nothing is switched off";

  // The file is not used when managed is false or when the option names no XML file, and then
  // neither flag is set.
  for (auto [managed, option] : {std::pair{false, u"kvhelper.xml"}, {true, u"kvhelper.ini"}}) {
    r = kv::ReadManualDuplexFromConfig(h, managed, option, u"KV-LASER 9000", steps);
    EXPECT_FALSE(r.configUsed);
    EXPECT_FALSE(r.noManualDuplex);
  }
  ClosePrinter(h);
}

}  // namespace
