// COM initialisation, locale facts and the clock taken from the system itself.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/com_runtime.h"
#include "platform/last_error.h"
#include "platform/local_time.h"
#include "platform/locale.h"
#include "platform/time.h"
#include "support/backend_choice.h"
#include "support/host_probe.h"
#include "support/sim_fixture.h"

namespace {

using RealSystemFactsTest = SimTest;

// Milliseconds since 1970 of a clock reading, for comparing two of them.
std::int64_t Milliseconds(const std::vector<std::uint16_t>& t) {
  using namespace std::chrono;
  const sys_days day = year_month_day(year(t[0]), month(t[1]), std::chrono::day(t[3]));
  return (day.time_since_epoch().count() * 86400 + t[4] * 3600 + t[5] * 60 + t[6]) * 1000LL + t[7];
}

std::vector<std::uint16_t> Fields(const SYSTEMTIME& t) {
  return {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

TEST_F(RealSystemFactsTest, LocaleFactsAreTheSystemsNotTheMachines) {
  const RealFacility real(sim::Facility::Locale);
  ASSERT_TRUE(sim::machine().UsesReal(sim::Facility::Locale));
  sim::machine().Locale().userLocale = 0x0407;  // the machine's own: not asked
  sim::machine().Locale().systemLocale = 0x0411;
  sim::machine().Locale().uiLanguage = 0x0C07;
  const std::u16string user = HostLocaleCountry(false), system = HostLocaleCountry(true);
  ASSERT_FALSE(user.empty());
  WCHAR out[8] = {};
  SetLastError(kSentinel);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, out, 8),
            static_cast<int>(user.size() + 1));
  EXPECT_EQ(std::u16string(out), user);
  EXPECT_EQ(GetLastError(), kSentinel);
  EXPECT_EQ(GetLocaleInfoEx(LOCALE_NAME_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, out, 8),
            static_cast<int>(system.size() + 1));
  EXPECT_EQ(std::u16string(out), system);
  // The system's buffer rules and errors.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0),
            static_cast<int>(user.size() + 1));
  SetLastError(kSentinel);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, out, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetUserDefaultUILanguage(), HostUiLanguage());
}

TEST_F(RealSystemFactsTest, ComIsInitialisedOnTheCallingThreadBySystem) {
  const RealFacility real(sim::Facility::Com);
  std::thread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    // The system's own thread has the apartment: it refuses another model.
    EXPECT_EQ(HostComInitialize(true), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(HostComInitialize(true), S_OK);  // undone on the system as well
    HostComUninitialize();
  }).join();
}

TEST_F(RealSystemFactsTest, TheClockIsTheSystemsUnlessTheMachineFixesIt) {
  const RealFacility real(sim::Facility::Time);
  sim::machine().Locale().timeZoneBias = -600;  // the machine's zone: not the system's
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "local" : "UTC");
    const auto before = Milliseconds(HostClock(local));
    SYSTEMTIME now{};
    if (local)
      GetLocalTime(&now);
    else
      GetSystemTime(&now);
    const auto after = Milliseconds(HostClock(local));
    EXPECT_LE(before, Milliseconds(Fields(now)));
    EXPECT_LE(Milliseconds(Fields(now)), after);
  }
  // A fixed clock keeps the machine's time and zone, so jobs print the same bytes.
  sim::machine().Locale().now = {2025, 1, 0, 5, 3, 4, 5, 6};
  SYSTEMTIME utc{}, local{};
  GetSystemTime(&utc);
  GetLocalTime(&local);
  EXPECT_EQ(Fields(utc), (std::vector<std::uint16_t>{2025, 1, 0, 5, 3, 4, 5, 6}));
  EXPECT_EQ(local.wHour, 13);
  EXPECT_EQ(local.wMinute, 4);
}

}  // namespace
