/*
 * Checks CTandorAppFlags on the simulated machine. The process image set through sim::machine()
 * decides the upper-cased base name, the full path and the flags found in AppFlagsTable, while
 * FlagsForName looks up any given name. An object works out its current-process flags once, so a
 * later image change does not alter them. The file name comes from the image path, and the
 * description from the first translation in its version resource. Instance hands every thread the
 * same object, which TheEnvironment().GetAppFlags() also returns.
 */
#include "decoration/app_flags.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "platform/text_codec.h"
#include "settings/environment.h"
#include "support/sim_fixture.h"

namespace {

using AppFlagsTest = SimTest;

TEST_F(AppFlagsTest, CurrentProcessIsKnownByItsUpperCasedBaseName) {
  // The base name is the file part up to its last dot, upper-cased. "my.app.Outlook.exe" becomes
  // "MY.APP.OUTLOOK", which matches no row, and an image with no dot gives an empty name and no
  // flags.
  struct Case {
    const char16_t* image;
    const char16_t* baseName;
    uint32_t flags;
  } cases[] = {
      {u"C:\\Program Files\\Office\\WINWORD.EXE", u"WINWORD", 0x9C000200},
      {u"D:\\elsewhere\\winword.exe", u"WINWORD", 0x9C000200},
      {u"C:\\Windows\\notepad.exe", u"NOTEPAD", 0},  // its rows carry version bounds
      {u"C:\\Apps\\InDesign.exe", u"INDESIGN", 0},   // the row is spelled in mixed case
      {u"C:\\Apps\\qw.exe", u"QW", 0x20},
      {u"C:\\Apps\\WINWORD", u"", 0},  // no extension
      {u"C:\\Apps\\my.app.Outlook.exe", u"MY.APP.OUTLOOK", 0},
  };
  for (const auto& c : cases) {
    sim::machine().SetProcessImage(c.image);
    kv::CTandorAppFlags flags;
    EXPECT_EQ(flags.BaseName(), c.baseName);
    EXPECT_EQ(flags.CurrentProcessFlags(), c.flags) << platform::Utf8(c.image);
    EXPECT_EQ(flags.FullPath(), c.image);
  }
}

TEST_F(AppFlagsTest, CurrentProcessFlagsAreWorkedOutOnce) {
  sim::machine().SetProcessImage(u"C:\\Office\\EXCEL.EXE");
  kv::CTandorAppFlags flags;
  EXPECT_EQ(flags.CurrentProcessFlags(), 0x80008000u);
  // The image changes under the same object, which keeps the value it first worked out for
  // EXCEL.EXE.
  sim::machine().SetProcessImage(u"C:\\Office\\WINWORD.EXE");
  EXPECT_EQ(flags.CurrentProcessFlags(), 0x80008000u);
}

TEST_F(AppFlagsTest, FlagsForANameCutAtTheLastDotAndUpperCaseOnlyThen) {
  kv::CTandorAppFlags flags;
  // The expected values pin each name's current answer, including pairs like "InDesign" and
  // "InDesign.exe" where adding the extension changes the result. A null or empty name yields 0.
  struct Case {
    const char* name;
    uint32_t flags;
  } cases[] = {
      {"outlook.exe", 0x40000000},
      {"InDesign", 0x00010000},
      {"InDesign.exe", 0},
      {"qw", 0x20},
      {"devcaps2", 0x00010000},
      {"DEVCAPS2.EXE", 0},
      {"excel", 0},
      {"Quarkxpress Passport.exe", 0x20},
      {"", 0},
      {nullptr, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(flags.FlagsForName(c.name), c.flags) << c.name;
}

TEST_F(AppFlagsTest, TableKeepsItsThirtyFiveRowsAndBoundedRowsNeverMatch) {
  const auto table = kv::AppFlagsTable();
  ASSERT_EQ(table.size(), 35u);
  EXPECT_EQ(std::u16string(table[3].name), u"qw");
  // Names tied to rows that carry version bounds give 0 from a name lookup, whichever way they are
  // cased.
  for (const char* bounded : {"NOTEPAD.exe", "ADOBE_IL.exe", "x.NOTEPAD"})
    EXPECT_EQ(kv::CTandorAppFlags().FlagsForName(bounded), 0u) << bounded;
  EXPECT_EQ(kv::CTandorAppFlags().FlagsForName("illustra.exe"), 0x00010021u) << "second row";
}

TEST_F(AppFlagsTest, FileNameAndDescriptionComeFromTheProcessAndItsVersionResource) {
  const std::u16string image = u"C:\\Program Files\\Grafik\\Zeichner.exe";
  sim::machine().SetProcessImage(image);
  sim::VersionFacts facts;
  // Two translations are listed, 0x0407 first. Description reads the FileDescription stored under
  // the first one's language and code page key, "040704b0".
  facts.translations = {{0x0407, 0x04B0}, {0x0409, 0x04B0}};
  facts.strings[u"040704b0"][u"FileDescription"] = u"Zeichenprogramm";
  facts.strings[u"040904b0"][u"FileDescription"] = u"Drawing program";
  sim::machine().Resources().files[image].version = facts;

  kv::CTandorAppFlags flags;
  EXPECT_EQ(flags.FileName(), "Zeichner.exe");
  EXPECT_EQ(flags.Description(), u"Zeichenprogramm") << "the first translation";

  sim::machine().SetProcessImage(u"C:\\Other\\plain.exe");  // no version resource
  kv::CTandorAppFlags plain;
  EXPECT_EQ(plain.Description(), u"");
  EXPECT_EQ(plain.FileName(), "plain.exe");
}

TEST_F(AppFlagsTest, ManyThreadsAskingFirstGetOneObject) {
  sim::machine().SetProcessImage(u"C:\\Office\\WINWORD.EXE");
  constexpr int kThreads = 8;
  std::vector<kv::CTandorAppFlags*> seen(kThreads);
  // The latch holds all eight threads until each has arrived, so their first Instance calls run
  // together. Every thread must still receive the same pointer.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = kv::CTandorAppFlags::Instance();
    });
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (auto* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(kv::TheEnvironment().GetAppFlags(), seen[0]);
  EXPECT_EQ(seen[0]->CurrentProcessFlags(), 0x9C000200u);
}

}  // namespace
