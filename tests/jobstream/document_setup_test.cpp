/*
 * Checks the DSC header comments, the N-up comment, the frame flag and the N-up and 180-degree
 * rotation definitions that the document setup writers emit, each case set up through the
 * fixture's settings and per-job record. Each case clears the output before it writes. The output
 * is then read from Stream() or spooled(), depending on which one the writer uses. The rotated
 * literals are checked by length as well as by content, so any edit to them shows up at once.
 */
#include "jobstream/document_setup.h"

#include <gtest/gtest.h>

#include "jobstream/stream_writers.h"
#include "platform/last_error.h"
#include "support/writer_fixture.h"

namespace {

using kv::ProductClass;

class DocumentSetupTest : public WriterTest {};

// Expected rotated N-up procedure when no separator page applies; it turns the page by 180 degrees
// and moves the origin back onto the page by the page size.
constexpr std::string_view kRotatedPlain =
    "/definenup {/LH/nupshowpage ld\r\n"
    "nupv astore !/pgx_nup 0 store/pgy_nup 0 store\r\n"
    "180 neg rotate currentpagedevice /PageSize get aload pop pop neg 0 translate\r\n"
    "0 currentpagedevice /PageSize get aload pop exch pop neg translate } bd\r\n";
// Same procedure, with a prefix that first checks sepnup for 10 and rearranges the stack.
constexpr std::string_view kRotatedSeparator =
    "/definenup {sepnup 10 eq {pop pop 1 1 6 -2 roll pop pop 0 1 6 2 roll} if "
    "/LH/nupshowpage ld\r\n"
    "nupv astore !/pgx_nup 0 store/pgy_nup 0 store\r\n"
    "180 neg rotate currentpagedevice /PageSize get aload pop pop neg 0 translate\r\n"
    "0 currentpagedevice /PageSize get aload pop exch pop neg translate } bd\r\n";

TEST_F(DocumentSetupTest, HeaderCommentsByProductClass) {
  std::u16string_view user = u"jdoe";
  // pjlUserName is written without a terminator, which assumes the fixture leaves the rest of the
  // array zeroed.
  std::copy(user.begin(), user.end(), record_.pjlUserName);
  S().SetText<"jobName">(u"Quarterly");
  S().Set<"jobStorageMode">(1);
  const struct {
    ProductClass productClass;
    const char* expected;
  } cases[] = {
      {ProductClass::Plain, "%!PS-Adobe-3.0\r\n%%Title:Quarterly\r\n%%For: jdoe\r\n%"},
      {ProductClass::VxMfd, "%%Title:Quarterly\r\n%%For: jdoe\r\n%"},
      {ProductClass::CnMfd, "%%Title:Quarterly\r\n%%For: jdoe\r\n%"},
  };
  for (const auto& c : cases) {
    ClearOutput();
    auto ctx = Context(c.productClass);
    kv::WriteHeaderComments(ctx);
    EXPECT_EQ(Stream(), c.expected) << static_cast<int>(c.productClass);
  }
  ClearOutput();
  // With jobStorageMode 0 no header comments are written at all, whatever the product class.
  S().Set<"jobStorageMode">(0);
  auto ctx = Context();
  kv::WriteHeaderComments(ctx);
  EXPECT_EQ(Stream(), "");
}

TEST_F(DocumentSetupTest, HeaderCommentValuesCannotStartALine) {
  S().Set<"jobStorageMode">(1);
  // CR, LF, DEL and ESC each become "?". The "%%EOF" therefore stays inside the Title value and
  // cannot start a line of its own.
  S().SetText<"jobName">(u"a\r\n%%EOF\x7F\x1b");
  std::u16string_view user = u"x\ny";
  std::copy(user.begin(), user.end(), record_.pjlUserName);
  auto ctx = Context(ProductClass::VxMfd);
  kv::WriteHeaderComments(ctx);
  EXPECT_EQ(Stream(), "%%Title:a??%%EOF??\r\n%%For: x?y\r\n%");

  // A cut never splits a character.
  EXPECT_EQ(kv::DscCommentText(u"\u00e9\u00e9", 3), "\xC3\xA9");
  EXPECT_EQ(kv::DscCommentText(u"ab\u20ac", 4), "ab");
}

TEST_F(DocumentSetupTest, NupCommentForEveryIndex) {
  // Indices 0 and 1 both name NUP_1, and indices 6 and 7 both name NUP_16.
  const char* names[] = {"NUP_1", "NUP_1", "NUP_2", "NUP_4", "NUP_6", "NUP_9", "NUP_16", "NUP_16"};
  for (uint32_t index = 0; index < 8; ++index) {
    ClearOutput();
    S().Set<"pagesPerSheetIndex">(index);
    auto ctx = Context();
    kv::WriteNupComment(ctx);
    EXPECT_EQ(Stream(), std::string("%%\"NUP = ") + names[index] + "\"\r\n") << index;
  }
}

TEST_F(DocumentSetupTest, FrameFlag) {
  const struct {
    uint32_t borders, count, number;
    const char* expected;
  } cases[] = {{1, 2, 1, "/framenup T d\r\n"},
               {1, 2, 2, "/framenup T d\r\n"},
               {1, 2, 3, "/framenup F d\r\n"},
               {1, 0, 0, "/framenup F d\r\n"},
               {0, 2, 1, "/framenup F d\r\n"}};
  for (const auto& c : cases) {
    ClearOutput();
    S().Set<"nupPageBorders">(c.borders);
    record_.pageWatermark.pageCount = c.count;
    record_.pageWatermark.pageNumber = c.number;
    auto ctx = Context();
    EXPECT_EQ(kv::WriteFrameFlag(ctx), 1);
    EXPECT_EQ(Stream(), c.expected) << c.count << " " << c.number;
  }
  // A null device object must make WriteFrameFlag return 0 rather than write. The other members
  // are real fixture objects, so the null is the only fault.
  kv::InjectionContext missing{nullptr, record_,   S(),
                               pub_,    common_,   kv::OutputRoutes(nullptr, &services_),
                               1,       kv::kLpt1, ProductClass::Plain};
  // The sentinel is set first, so that ERROR_INVALID_DATA can only have come from the call.
  SetLastError(kSentinel);
  EXPECT_EQ(kv::WriteFrameFlag(missing), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST_F(DocumentSetupTest, RotatedNupDefinitionAndItsSeparatorVariant) {
  EXPECT_EQ(kRotatedPlain.size(), 230u);
  EXPECT_EQ(kRotatedSeparator.size(), 291u);
  const struct {
    uint32_t nupIndex, booklet, separator, mode;
    kv::PortKind port;
    std::string_view expected;
  } cases[] = {
      {3, 0, 0, 3, kv::kLpt1, kRotatedPlain},
      {3, 0, 1, 3, kv::kLpt1, kRotatedSeparator},
      {3, 0, 1, 3, kv::kFilePort, kRotatedPlain},
      {3, 0, 1, 1, kv::kLpt1, kRotatedPlain},
      {1, 0, 1, 3, kv::kLpt1, ""},
      {3, 1, 0, 3, kv::kLpt1, ""},
  };
  for (const auto& c : cases) {
    ClearOutput();
    S().Set<"pagesPerSheetIndex">(c.nupIndex);
    S().Set<"booklet">(c.booklet);
    S().Set<"separatorPage">(c.separator);
    S().Set<"processingMode">(c.mode);
    kv::WriteRotatedNupDefinition(&devobj_, record_, S(), c.port);
    EXPECT_EQ(spooled(), c.expected) << c.nupIndex << c.booklet << c.separator << c.port;
    // The rotated definition goes only to the spooled output; the stream stays empty.
    EXPECT_EQ(Stream(), "");
  }
}

TEST_F(DocumentSetupTest, NupProcedureDefinitionOnlyAfterTheFirstHalf) {
  constexpr std::string_view kProcedure =
      "/definenup {/LH/nupshowpage ld\r\nnupv astore !/pgx_nup 0 store/pgy_nup 0 store } def\r\n";
  const struct {
    uint32_t manualDuplex, active, pending, nupIndex, booklet;
    bool written;
  } cases[] = {{1, 0, 0, 3, 0, true},  {0, 1, 0, 2, 0, true},  {0, 0, 0, 3, 0, false},
               {1, 0, 1, 3, 0, false}, {1, 0, 0, 1, 0, false}, {1, 0, 0, 3, 1, false}};
  for (const auto& c : cases) {
    ClearOutput();
    S().Set<"manualDuplex">(c.manualDuplex);
    record_.manualDuplexActive = c.active;
    record_.manualDuplexPending = c.pending;
    S().Set<"pagesPerSheetIndex">(c.nupIndex);
    S().Set<"booklet">(c.booklet);
    kv::WriteNupProcedureDefinition(&devobj_, record_, S());
    EXPECT_EQ(spooled(), c.written ? kProcedure : "") << c.manualDuplex << c.active << c.pending;
  }
}

TEST_F(DocumentSetupTest, PageRotationOnlyOneUpOrBooklet) {
  constexpr std::string_view kRotation =
      "initmatrix \r\n"
      "180 neg rotate currentpagedevice /PageSize get aload pop pop neg 0 translate\r\n"
      "0 currentpagedevice /PageSize get aload pop exch pop neg translate\r\n"
      "mysetup concat \r\n";
  const struct {
    uint32_t nupIndex, booklet;
    bool written;
  } cases[] = {{1, 0, true}, {0, 0, true}, {3, 1, true}, {3, 0, false}};
  for (const auto& c : cases) {
    ClearOutput();
    S().Set<"pagesPerSheetIndex">(c.nupIndex);
    S().Set<"booklet">(c.booklet);
    auto ctx = Context();
    kv::WritePageRotation180(ctx);
    EXPECT_EQ(spooled(), c.written ? kRotation : "") << c.nupIndex << c.booklet;
  }
}

}  // namespace
