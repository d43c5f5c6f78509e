// DevMode requests through the real plug-in library, loaded by the reference core.
#include <gtest/gtest.h>
#include <zlib.h>

#include "support/devmode_request_fixture.h"

namespace {

using kv::devmode::ConstRecord;
using kv::devmode::Record;

// Each case checks one call: OEMDM_SIZE reports 5096 in cbBufSize as the size needed, and
// OEMDM_DEFAULT succeeds only with a buffer of at least 5096 bytes, so 5095 is one byte short and
// fails just as a missing buffer does.
TEST_F(DevModePluginTest, SizeAndBufferChecks) {
  struct Case {
    const char* what;
    DWORD mode;
    bool withBuffer;
    DWORD size;
    HRESULT expected;
  } const cases[] = {
      {"size, no buffer", OEMDM_SIZE, false, 0, S_OK},
      {"default, 5095 bytes", OEMDM_DEFAULT, true, 5095, E_FAIL},
      {"default, 5096 bytes", OEMDM_DEFAULT, true, 5096, S_OK},
      {"default, no buffer", OEMDM_DEFAULT, false, 0, E_FAIL},
  };
  for (const Case& c : cases) {
    // Pre-filling with 0xAB means any byte a refused call writes shows up as a difference from a
    // fresh 0xAB buffer.
    Bytes out(5096, 0xAB);
    OEMDMPARAM p{};
    p.cbSize = sizeof p;
    p.hPrinter = printer_;
    p.pPublicDMIn = &pubIn_;
    p.pOEMDMOut = c.withBuffer ? out.data() : nullptr;
    p.cbBufSize = c.size;
    EXPECT_EQ(Call(c.mode, &p), c.expected) << c.what;
    if (c.mode == OEMDM_SIZE) {
      EXPECT_EQ(p.cbBufSize, 5096u) << c.what;
    }
    // Every failing case must leave all 5096 bytes as they were, so the size and buffer checks
    // come before anything is written.
    if (c.expected == E_FAIL) {
      EXPECT_EQ(out, Bytes(5096, 0xAB)) << c.what << ": untouched";
    }
    // A successful default answer begins with a 12-byte header of three DWORDs: the size 5096 at
    // offset 0, the stored signature at 4 and the current version at 8.
    if (c.mode == OEMDM_DEFAULT && c.expected == S_OK) {
      EXPECT_EQ(kv::devmode::Load<DWORD>(out.data()), 5096u);
      EXPECT_EQ(kv::devmode::Load<DWORD>(out.data() + 4), kv::devmode::kStoredSignature);
      EXPECT_EQ(kv::devmode::Load<DWORD>(out.data() + 8), kv::devmode::kCurrentVersion);
    }
  }
}

// The default record is built from the fixture's public DEVMODE and user: colour in dmColor gives
// 0 in element 14 of qualityOptions, dmDefaultSource 7 becomes documentSource, and 874 is the
// watermark a defaulted record carries.
TEST_F(DevModePluginTest, DefaultFromPublicDevModeAndUser) {
  pubIn_.dmColor = DMCOLOR_COLOR;
  pubIn_.dmDefaultSource = 7;
  const Bytes w = Working(DefaultStored());
  ASSERT_FALSE(w.empty());
  const ConstRecord r(w.data());
  EXPECT_EQ(r.Get<"paperSize">(), DMPAPER_A4);
  EXPECT_EQ(r.Get<"qualityOptions">(14), 0u) << "colour";
  EXPECT_EQ(r.Get<"documentSource">(), 7);
  EXPECT_EQ(r.Text<"jobUserName">(), u"AMY");
  EXPECT_EQ(r.Text<"accountUserName">(), u"amy");
  EXPECT_EQ(r.Get<"watermarkId">(), 874u);

  // kSentinel is set first so that ERROR_INVALID_DATA afterwards must come from the call itself;
  // without pPublicDMIn the default request fails and leaves the whole buffer unwritten.
  SetLastError(kSentinel);
  Bytes out(5096, 0xAB);
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.hPrinter = printer_;
  p.pOEMDMOut = out.data();
  p.cbBufSize = 5096;
  EXPECT_EQ(Call(OEMDM_DEFAULT, &p), E_FAIL) << "no public DEVMODE";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(out, Bytes(5096, 0xAB));
}

// The record's own paper size survives a public DEVMODE asking for Letter, while orientation and
// copies are taken from the public DEVMODE; fields the public DEVMODE has no say in pass through,
// and the version is brought up to the current one.
TEST_F(DevModePluginTest, ValidateKeepsThePaperAndTakesThePublicOrientation) {
  const Bytes in = Input([](Record r) {
    r.Set<"paperSize">(DMPAPER_A4);
    r.Set<"orientation">(DMORIENT_PORTRAIT);
    r.Set<"watermarkId">(879);
    r.SetText<"jobName">(u"Quarterly");
  });
  pubIn_.dmPaperSize = DMPAPER_LETTER;
  pubIn_.dmOrientation = DMORIENT_LANDSCAPE;
  pubIn_.dmCopies = 3;
  const Bytes w = Run(OEMDM_VALIDATE, in);
  ASSERT_FALSE(w.empty());
  const ConstRecord r(w.data());
  EXPECT_EQ(r.Get<"paperSize">(), DMPAPER_A4);
  EXPECT_EQ(r.Get<"orientation">(), DMORIENT_LANDSCAPE);
  EXPECT_EQ(r.Get<"copies">(), 3);
  EXPECT_EQ(r.Get<"watermarkId">(), 879u) << "carried";
  EXPECT_EQ(r.Text<"jobName">(), u"Quarterly");
  EXPECT_EQ(r.Get<"dwVersion">(), kv::devmode::kCurrentVersion);
}

TEST_F(DevModePluginTest, InputsThatCannotBeReadGetTheDefaults) {
  // Watermark 879 is put into the working form so that a result of 874 shows this input was thrown
  // away and replaced by defaults rather than read.
  Bytes working = Working(DefaultStored());
  Record(working.data()).Set<"watermarkId">(879);
  Bytes zeroedData = Stored(working);
  // The header of a real stored form is kept but the compressed data after byte 12 is zeroed, so
  // only the data area is unreadable.
  std::fill(zeroedData.begin() + 12, zeroedData.end(), 0);
  Bytes garbage(5096);
  // A fixed arithmetic pattern rather than a random source keeps any failure reproducible.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<BYTE>(i * 131 + 7);
  Bytes vxuiGarbage = garbage;
  // The same pattern with the stored signature at offset 4, so the header alone looks valid and
  // the data must still be refused.
  kv::devmode::Store<DWORD>(vxuiGarbage.data() + 4, kv::devmode::kStoredSignature);

  const struct {
    const char* what;
    Bytes section;
  } cases[] = {
      {"working form handed over", Bytes(working.begin(), working.begin() + 5096)},
      {"zeroed data area", zeroedData},
      {"random bytes", garbage},
      {"'VXUI' on garbage", vxuiGarbage},
  };
  for (const auto& c : cases) {
    const Bytes w = Run(OEMDM_VALIDATE, c.section);
    ASSERT_FALSE(w.empty()) << c.what;
    EXPECT_EQ(ConstRecord(w.data()).Get<"watermarkId">(), 874u) << c.what;
    EXPECT_EQ(ConstRecord(w.data()).Get<"dwVersion">(), kv::devmode::kCurrentVersion) << c.what;
  }
}

// The record holds vertical duplex and the public DEVMODE asks for simplex; the public value wins
// unless the printer's DMCLockData\Printing Duplex text is "lock" in any letter case, while
// "Unlock" counts as no lock.
TEST_F(DevModePluginTest, DuplexLockKeepsTheRecordsDuplex) {
  const Bytes in = Input([](Record r) { r.Set<"duplex">(DMDUP_VERTICAL); });
  pubIn_.dmDuplex = DMDUP_SIMPLEX;
  const struct {
    const char16_t* lock;
    SHORT expected;
  } cases[] = {{nullptr, DMDUP_SIMPLEX},
               {u"Lock", DMDUP_VERTICAL},
               {u"LOCK", DMDUP_VERTICAL},
               {u"lock", DMDUP_VERTICAL},
               {u"Unlock", DMDUP_SIMPLEX}};
  for (const auto& c : cases) {
    // The value is set and never removed, so case order matters: the nullptr case runs first,
    // before any lock text exists.
    if (c.lock) SetPrinterText(u"DMCLockData\\Printing", u"Duplex", c.lock);
    const Bytes w = Run(OEMDM_VALIDATE, in);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(ConstRecord(w.data()).Get<"duplex">(), c.expected)
        << (c.lock ? std::string(c.lock, c.lock + std::char_traits<char16_t>::length(c.lock))
                   : "no lock");
  }
}

// Two rounds, the second fed the stored form of the first answer: each validation rewrites the
// watermark text and accounting user name from the current user, not only the first one.
TEST_F(DevModePluginTest, WatermarkUserNameAfterEveryValidation) {
  Bytes in = Input([](Record r) {
    r.Set<"watermarkId">(7060);
    r.SetText<"watermarkText">(u"someone else");
  });
  for (int round = 0; round < 2; ++round) {
    const Bytes w = Run(OEMDM_VALIDATE, in);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(ConstRecord(w.data()).Text<"watermarkText">(), u"amy") << round;
    EXPECT_EQ(ConstRecord(w.data()).Text<"accountingUserName">(), u"amy") << round;
    in = Stored(w);
  }
}

// A 40-inch page at 1200 dpi is too many pixels on its long side, so resolution limit mode 1
// halves it to 600 in both public DEVMODEs; pubOut_ starts as a copy so both are checked from the
// same values.
TEST_F(DevModePluginTest, ResolutionLimitOnAFortyInchPage) {
  const Bytes in = Input([](Record r) { r.Set<"resolutionLimitMode">(1); });
  // With dmPaperSize 0 the page size comes from dmPaperWidth and dmPaperLength, which are in
  // tenths of a millimetre.
  pubIn_.dmPaperSize = 0;
  pubIn_.dmPaperWidth = 2100;
  pubIn_.dmPaperLength = 10160;  // 40 inches
  pubIn_.dmPrintQuality = 1200;
  pubIn_.dmYResolution = 1200;
  pubOut_ = pubIn_;
  ASSERT_FALSE(Run(OEMDM_VALIDATE, in).empty());
  EXPECT_EQ(pubIn_.dmPrintQuality, 600);
  EXPECT_EQ(pubIn_.dmYResolution, 600);
  EXPECT_EQ(pubOut_.dmPrintQuality, 600);
  EXPECT_EQ(pubOut_.dmYResolution, 600);
}

TEST_F(DevModePluginTest, AnUnchangedRecordKeepsItsStreamAndAChangedOneGetsANewOne) {
  // A settled record (the grey-scale option follows the colour the record held before, so a
  // defaulted record settles on its second validation), held as another writer's stream (zlib
  // at level 9) with bytes after it inside the area.
  const Bytes working = Run(OEMDM_VALIDATE, Stored(Run(OEMDM_VALIDATE, DefaultStored())));
  ASSERT_FALSE(working.empty());
  Bytes in(5096, 0);
  uLongf streamLength = kv::devmode::kStoredDataSize;
  // compress2 writes the working form after the 12-byte header, and streamLength comes back
  // holding the number of stream bytes written.
  ASSERT_EQ(compress2(in.data() + 12, &streamLength, working.data(), working.size(), 9), Z_OK);
  // The header is copied from a default stored form, so only the stream differs from what the
  // library writes.
  std::memcpy(in.data(), DefaultStored().data(), 12);
  // Bytes after the stream are filled with 0xA5 so that a kept answer can be seen to drop them.
  std::fill(in.begin() + 12 + streamLength, in.end(), 0xA5);
  // keptForm is what an unchanged answer must be byte for byte: the same header and level-9
  // stream, then zero padding in place of the 0xA5 tail.
  Bytes keptForm(in.begin(), in.begin() + 12 + streamLength);
  keptForm.resize(5096, 0);

  const struct {
    const char* what;
    short orientation;
    bool sameBuffer;
    bool kept;
  } cases[] = {
      {"unchanged", DMORIENT_PORTRAIT, false, true},
      {"unchanged, answered over its input", DMORIENT_PORTRAIT, true, true},
      {"orientation changed", DMORIENT_LANDSCAPE, false, false},
      {"orientation changed, answered over its input", DMORIENT_LANDSCAPE, true, false},
  };
  for (const auto& c : cases) {
    pubIn_.dmOrientation = c.orientation;
    pubOut_ = pubIn_;
    Bytes section = in, out(5096, 0);
    // With sameBuffer the answer is written over the input section, so keeping the old stream must
    // still work when its source memory is being overwritten.
    BYTE* answer = c.sameBuffer ? section.data() : out.data();
    ASSERT_EQ(Request(OEMDM_VALIDATE, section.data(), answer), S_OK) << c.what;
    const Bytes stored(answer, answer + 5096);
    const Bytes back = Working(stored);
    ASSERT_FALSE(back.empty()) << c.what;
    EXPECT_EQ(ConstRecord(back.data()).Get<"orientation">(), c.orientation) << c.what;
    // Equality with keptForm shows an unchanged record reuses the other writer's stream instead of
    // compressing afresh; a changed orientation must produce a different stored form.
    if (c.kept) {
      EXPECT_EQ(stored, keptForm) << c.what;
      EXPECT_EQ(back, working) << c.what;
    } else {
      EXPECT_NE(stored, keptForm) << c.what;
    }
    // Whatever way it was made, plain zlib reads the answer.
    Bytes inflated(working.size());
    uLongf n = inflated.size();
    // uncompress is given the whole 5084-byte data area (5096 minus the header), so it must stop
    // at the stream's own end regardless of what padding follows.
    EXPECT_EQ(uncompress(inflated.data(), &n, stored.data() + 12, 5084), Z_OK) << c.what;
    EXPECT_EQ(inflated, back) << c.what;
  }
}

}  // namespace
