/*
 * Tests GetModuleFileNameW on the simulated machine. A null module gives the image set with
 * SetProcessImage, any other handle fails until SetModulePath gives it a path, and each result is
 * cut to the caller's buffer.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include "support/sim_fixture.h"

namespace {

class ProcessTest : public SimTest {};

// A buffer exactly as long as the path keeps 14 characters plus the terminator, returns the size
// and sets ERROR_INSUFFICIENT_BUFFER; one unit more fits and leaves the last error alone.
TEST_F(ProcessTest, ModuleFileNameCutsAtTheBufferAndSaysSo) {
  sim::machine().SetProcessImage(u"C:\\App\\word.exe");  // 15 characters
  struct Probe {
    DWORD size;
    DWORD result;
    DWORD error;
    std::u16string text;
  } probes[] = {
      {15, 15, ERROR_INSUFFICIENT_BUFFER, u"C:\\App\\word.ex"},
      {16, 15, kSentinel, u"C:\\App\\word.exe"},
      {40, 15, kSentinel, u"C:\\App\\word.exe"},
  };
  for (const auto& p : probes) {
    WCHAR out[40];
    SetLastError(kSentinel);
    EXPECT_EQ(GetModuleFileNameW(nullptr, out, p.size), p.result) << p.size;
    EXPECT_EQ(GetLastError(), p.error) << p.size;
    EXPECT_EQ(std::u16string(out), p.text) << p.size;
  }
}

TEST_F(ProcessTest, UnknownModuleHasNoName) {
  WCHAR out[8];
  SetLastError(kSentinel);
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x10), out, 8), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  sim::machine().SetModulePath(reinterpret_cast<HMODULE>(0x10), u"kvrend01.dll");
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x10), out, 8), 8u);
  EXPECT_EQ(std::u16string(out), u"kvrend0");
}

}  // namespace
