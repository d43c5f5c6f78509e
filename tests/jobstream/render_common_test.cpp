/*
 * Exercises the rendering helpers that read printer features and write output through the device
 * object. Each test runs against a per-job record holding only the service interface. SetUp hooks
 * the record into the device object's OEM slot, and TearDown unhooks it before the base fixture
 * ends. Features come from the fixture's Feature setter. Output lands in the fixture's job stream
 * and spool buffers. GetProductClass is also checked for how it stores the working settings form
 * into the core's section.
 */
#include "jobstream/render_common.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frame/per_job_record.h"
#include "support/job_fixture.h"

namespace {

// A record that holds only the service interface: enough for feature reads and route A.
class FeatureTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // Zeroing the record leaves every member except driverHelp null or zero, so only the service
    // interface is available to the helpers.
    std::memset(&record_, 0, sizeof record_);
    record_.driverHelp = &services_;
    devobj_.pdevOEM = &record_;
  }
  void TearDown() override {
    devobj_.pdevOEM = nullptr;
    JobTest::TearDown();
  }
  kv::PerJobRecord record_;
};

TEST_F(FeatureTest, PresentOptionFillsBothOutputs) {
  Feature("VXPassthrough", "TRUE");
  WCHAR wide[256] = u"old";
  char narrow[256];
  // A return of 1 means the option was found, and both the narrow and the wide copies are filled.
  EXPECT_EQ(kv::GetFeatureOption(&devobj_, u"VXPassthrough", wide, narrow, 0), 1);
  EXPECT_STREQ(narrow, "TRUE");
  EXPECT_EQ(std::u16string(wide), u"TRUE");
}

TEST_F(FeatureTest, EmptyOptionReadsAsMissingAndLeavesWideOutput) {
  Feature("VXPassthrough", "");
  WCHAR wide[256] = u"old";
  char narrow[256] = "junk";
  // An empty option answers -1, like a missing one. The narrow output is still cleared, but the
  // wide output keeps its old text.
  EXPECT_EQ(kv::GetFeatureOption(&devobj_, u"VXPassthrough", wide, narrow, 0), -1);
  EXPECT_EQ(std::u16string(wide), u"old");
  EXPECT_STREQ(narrow, "");
  EXPECT_FALSE(kv::ReadFeature(&devobj_, u"VXPassthrough"));
}

TEST_F(FeatureTest, WithoutServiceInterfaceNarrowOutputIsUntouched) {
  // Without the service interface no feature can be read. The helper answers -1 and leaves the
  // narrow output as it was, and WriteJobData writes nothing.
  record_.driverHelp = nullptr;
  Feature("VXPassthrough", "TRUE");
  WCHAR wide[256] = u"old";
  char narrow[256] = "junk";
  EXPECT_EQ(kv::GetFeatureOption(&devobj_, u"VXPassthrough", wide, narrow, 0), -1);
  EXPECT_STREQ(narrow, "junk");
  EXPECT_EQ(kv::WriteJobData(&devobj_, "x", 1), 0u);
}

TEST_F(FeatureTest, WorkingFormSectionIsStoredOnceBeforeTheCoreAnswers) {
  // The core holds the working form's first bytes, as a settings request may leave it.
  Working().Set<"booklet">(1);
  // Copying the working form's leading bytes into the core's section mirrors what a settings
  // request leaves. The first GetProductClass must stamp the stored signature at offset 4, and the
  // second must leave the section unchanged byte for byte.
  std::memcpy(section_.data(), working_.data(), section_.size());
  Feature("ProductClass", "VXMFD");
  EXPECT_EQ(kv::GetProductClass(&devobj_), kv::ProductClass::VxMfd);
  DWORD signature = 0;
  std::memcpy(&signature, section_.data() + 4, 4);
  EXPECT_EQ(signature, kv::devmode::kStoredSignature);
  const std::vector<BYTE> stored = section_;
  EXPECT_EQ(kv::GetProductClass(&devobj_), kv::ProductClass::VxMfd);
  EXPECT_EQ(section_, stored);
  EXPECT_EQ(kv::devmode::Record(SectionSettings().data()).Get<"booklet">(), 1u);
}

TEST_F(FeatureTest, ProductClassAndTableMatch) {
  const struct {
    const char* option;
    kv::ProductClass expected;
  } cases[] = {{"vxmfd", kv::ProductClass::VxMfd},
               {"CANONMFD", kv::ProductClass::CnMfd},
               {"Other", kv::ProductClass::Plain}};
  // The product class option is matched ignoring case, so "vxmfd" gives VxMfd. Any unrecognised
  // option, or no feature at all, gives Plain.
  for (const auto& c : cases) {
    Feature("ProductClass", c.option);
    EXPECT_EQ(kv::GetProductClass(&devobj_), c.expected) << c.option;
  }
  services_.features().erase("ProductClass");
  EXPECT_EQ(kv::GetProductClass(&devobj_), kv::ProductClass::Plain);

  static constexpr std::u16string_view table[] = {u"A", u"B"};
  Feature("T", "B");
  // The match answers the entry's index, 1 for B, and compares case-sensitively, so "b" finds no
  // match.
  EXPECT_EQ(kv::MatchFeatureTable(&devobj_, u"T", table), 1u);
  Feature("T", "b");
  EXPECT_FALSE(kv::MatchFeatureTable(&devobj_, u"T", table));
}

TEST_F(FeatureTest, RoutesWriteInCallOrder) {
  // JobData and Command both append to the one job stream in call order, while Spool goes to the
  // separate spool buffer. WriteJobData answers the bytes written, and 0 once the device object
  // has no record.
  const kv::OutputRoutes routes(&devobj_, &services_);
  routes.JobData("A");
  routes.Command("B");
  routes.Spool("C");
  EXPECT_EQ(Stream(), "AB");
  EXPECT_EQ(spooled(), "C");
  EXPECT_EQ(kv::WriteJobData(&devobj_, "xyz", 3), 3u);
  devobj_.pdevOEM = nullptr;
  EXPECT_EQ(kv::WriteJobData(&devobj_, "xyz", 3), 0u);
}

}  // namespace
