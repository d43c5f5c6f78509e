/*
 * Checks each step the CUPS filter takes from CUPS's arguments to a job: ParseCupsOptions turns
 * the option string into name/value pairs, CupsJobDescription maps those pairs together with the
 * job id, user, title, copies and PPD data onto a JSON job description and collects a warning for
 * each setting it drops, and ParseJobDescription must then accept that JSON. PjlAsText renders a
 * PJL header as readable text, one command a line. The tests compare whole results or single
 * fields, so the order of the warnings is part of what they check.
 */
#include "host/cups/cups_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cli/spool_parts.h"
#include "host/describe/job_description.h"

namespace {

TEST(CupsOptions, ParsesAsCupsPassesThem) {
  struct Case {
    const char* text;
    host::CupsOptions expected;
  };
  const Case cases[] = {
      {"", {}},
      {"  sides=one-sided   number-up=4 ", {{"sides", "one-sided"}, {"number-up", "4"}}},
      {"kv-watermarkText='DRAFT copy' title=\"a \\\"b\\\"\"",
       {{"kv-watermarkText", "DRAFT copy"}, {"title", "a \"b\""}}},
      {"a\\ b=c\\ d", {{"a\\", "true"}, {"b", "c d"}}},
      {"collate nofit-to-page", {{"collate", "true"}, {"fit-to-page", "false"}}},
      {"media=A4 media=Letter", {{"media", "Letter"}}},
      {"col={a=1 b=2} x=", {{"col", "{a=1 b=2}"}, {"x", ""}}},
      {"open='unterminated", {{"open", "unterminated"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(host::ParseCupsOptions(c.text), c.expected) << c.text;
}

// Each option lands where the job description keeps it; what the job cannot take is reported.
TEST(CupsOptions, MapOntoTheJobDescription) {
  std::vector<std::string> warnings;
  // The copies argument "3" becomes both job["copies"] and, after parsing, dmCopies.
  // job-priority=50 raises no warning.
  const host::CupsJobArgs args{
      "42",
      "alice",
      "Budget",
      "3",
      host::ParseCupsOptions(
          "sides=two-sided-short-edge number-up=6 collate=true media=na_letter_8.5x11in "
          "orientation-requested=4 kv-watermarkText=DRAFT kv-jobStorageMode=2 kv-bogus=1 "
          "sides=one-sided-ish number-up=3 job-priority=50"),
      false,
      {}};
  const nlohmann::json job = host::CupsJobDescription(args, &warnings);
  // The last sides and number-up were wrong: the valid earlier values were replaced, so both go.
  EXPECT_FALSE(job["devmode"].contains("dmDuplex"));
  EXPECT_FALSE(job.contains("features") && job["features"].contains("PagesPerSheet"));
  EXPECT_EQ(job["jobId"], 42);
  EXPECT_EQ(job["document"], "Budget");
  EXPECT_EQ(job["copies"], 3);
  EXPECT_EQ(job["collate"], true);
  // media=na_letter_8.5x11in maps to paper size 1, and orientation-requested=4 maps to orientation
  // 2.
  EXPECT_EQ(job["devmode"]["dmPaperSize"], 1);
  EXPECT_EQ(job["devmode"]["dmOrientation"], 2);
  EXPECT_EQ(job["private"]["watermarkText"], "DRAFT");
  EXPECT_EQ(job["private"]["jobStorageMode"], 2);
  EXPECT_FALSE(job["private"].contains("bogus"));
  // The warnings follow the order of the options in the string, and a kv- name the private section
  // lacks is dropped, not stored.
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings[0].find("sides=one-sided-ish ignored"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("number-up=3 ignored"), std::string::npos) << warnings[1];
  EXPECT_NE(warnings[2].find("kv-bogus=1 ignored"), std::string::npos) << warnings[2];

  // The description is one the core takes.
  host::JobDescription parsed;
  std::string error;
  // The description goes through dump() and back, so every field must be one the core's parser
  // takes.
  ASSERT_TRUE(host::ParseJobDescription(job.dump(), &parsed, &error)) << error;
  EXPECT_EQ(parsed.devmode.dmCopies, 3);
  EXPECT_EQ(parsed.devmode.dmPaperSize, 1);

  warnings.clear();
  const nlohmann::json twoUp =
      host::CupsJobDescription({"1",
                                "u",
                                "t",
                                "1",
                                host::ParseCupsOptions("number-up=2 sides=two-sided-long-edge"),
                                false,
                                {}},
                               &warnings);
  EXPECT_TRUE(warnings.empty());
  // number-up=2 sets both the private index and the feature string. two-sided-long-edge gives
  // duplex 2, where DuplexTumble below gives 3.
  EXPECT_EQ(twoUp["private"]["pagesPerSheetIndex"], 2);
  EXPECT_EQ(twoUp["features"]["PagesPerSheet"], "2");
  EXPECT_EQ(twoUp["devmode"]["dmDuplex"], 2);
}

TEST(PjlAsText, OneCommandALineWithLabelledValues) {
  const std::string header =
      "\x1b%-12345X@PJL JOB NAME=\"Budget 2027\" DISPLAY = \"x\"\r\n"
      "@PJL SET HOLD=ON\n@PJL SET USERNAME=\"al\x01ice\"\n@PJL COMMENT \"driver 1.0\"; date\n"
      "@PJL COMMENT \"Username: jdoe; App Filename: Q.docx; 1-3-2025\"\n"
      "@PJL COMMENT CANPJL SET USERNAME=\"JDOE\"\n@PJL COMMENT CANPJL SET SECUREPASSWD=0042\n"
      "@PJL USAGE = VXUSAGE,9242,4051,00,,02,01\r\n@PJL MEDIAWIDTHSENSOR=OFF\n"
      "@PJL DMINFO ASCIIHEX=\"0400\"\n"
      "@PJL\n@PJL SET LPARM:POSTSCRIPT RESOLUTION=600\n@PJL ENTER LANGUAGE = POSTSCRIPT\n";
  // CR LF and LF both end a command. The UEL escape prints as "UEL" and a bare "@PJL" as "PJL".
  // "NAME=" and "DISPLAY = " both become a label with ": ", and quotes are stripped where the
  // quoted value is the whole value. A control byte is written as \x01. "LPARM:POSTSCRIPT" splits
  // into a label and its own value.
  EXPECT_EQ(host::PjlAsText(header),
            "UEL\n"
            "JOB NAME: Budget 2027, DISPLAY: x\n"
            "SET HOLD: ON\n"
            "SET USERNAME: al\\x01ice\n"
            "COMMENT: \"driver 1.0\"; date\n"
            "COMMENT: Username: jdoe; App Filename: Q.docx; 1-3-2025\n"
            "COMMENT CANPJL SET USERNAME: JDOE\n"
            "COMMENT CANPJL SET SECUREPASSWD: 0042\n"
            "USAGE: VXUSAGE,9242,4051,00,,02,01\n"
            "MEDIAWIDTHSENSOR: OFF\n"
            "DMINFO ASCIIHEX: 0400\n"
            "PJL\n"
            "SET LPARM: POSTSCRIPT, RESOLUTION: 600\n"
            "ENTER LANGUAGE: POSTSCRIPT\n");
}

}  // namespace

namespace {

// The PPD's own option names land on the same job fields as the IPP names they stand for.
TEST(CupsOptions, PpdNamesMapOntoTheJob) {
  host::CupsJobArgs args{
      "5",
      "u",
      "t",
      "1",
      host::ParseCupsOptions("Duplex=DuplexTumble PageSize=B5JIS InputSlot=Manual MediaType=Heavy "
                             "Resolution=300dpi ColorModel=Gray KVJobStorage=Private "
                             "KVJobName=Custom.Minutes KVJobUserName={Text=ann} KVWatermark=Copy "
                             "KVPagesWatermarked=true KVManualDuplex=True"),
      true,
      {}};
  // mediaTypes pairs the PPD's media names with device numbers, so MediaType=Heavy yields 258 for
  // dmMediaType.
  args.ppd.mediaTypes = {{"Plain", 1}, {"Heavy", 258}};
  std::vector<std::string> warnings;
  const nlohmann::json job = host::CupsJobDescription(args, &warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  const nlohmann::json& dm = job["devmode"];
  EXPECT_EQ(dm["dmDuplex"], 3);
  EXPECT_EQ(dm["dmFormName"], "B5 (JIS)");
  EXPECT_EQ(dm["dmDefaultSource"], 4);
  EXPECT_EQ(dm["dmMediaType"], 258);
  EXPECT_EQ(dm["dmPrintQuality"], 300);
  EXPECT_EQ(dm["dmColor"], 1);
  EXPECT_EQ(job["features"]["Duplex"], "DuplexTumble");
  const nlohmann::json& p = job["private"];
  // KVJobStorage=Private gives storage mode 2 and sets the PIN flag. The "Custom." prefix of
  // KVJobName is removed and marks the name as custom, and the Text member of the braced user name
  // is what is kept.
  EXPECT_EQ(p["jobStorageMode"], 2);
  EXPECT_EQ(p["jobPinRequired"], 1);
  EXPECT_EQ(p["jobName"], "Minutes");
  EXPECT_EQ(p["jobNameIsCustom"], 1);
  EXPECT_EQ(p["jobUserName"], "ann");
  EXPECT_EQ(p["watermarkText"], "COPY");
  EXPECT_EQ(p["watermarkFirstPageOnly"], 1);
  EXPECT_EQ(p["manualDuplex"], 1);
  host::JobDescription parsed;
  std::string error;
  EXPECT_TRUE(host::ParseJobDescription(job.dump(), &parsed, &error)) << error;

  // Values the queue does not offer are reported, and a job name too long for the device too.
  warnings.clear();
  // These arguments carry an empty PPD block, so no media type is offered and Cardboard is
  // refused.
  host::CupsJobDescription({"5",
                            "u",
                            "t",
                            "1",
                            host::ParseCupsOptions("MediaType=Cardboard InputSlot=Tray9 "
                                                   "KVJobName=Custom.AVeryLongJobNameIndeed"),
                            true,
                            {}},
                           &warnings);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings[0].find("MediaType=Cardboard ignored"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("InputSlot=Tray9 ignored"), std::string::npos) << warnings[1];
  // The custom name here is 21 characters, over the 16 the message allows.
  EXPECT_NE(warnings[2].find("1 to 16 characters"), std::string::npos) << warnings[2];
}

}  // namespace
