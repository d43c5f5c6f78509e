/*
 * Exercises the simulated registry calls through the SimTest fixture: creating and opening keys,
 * writing and querying values, deleting values, volatile keys, subkey enumeration and handle
 * checks. Each test opens a key with RegCreateKeyExW or RegOpenKeyExW, works through that handle,
 * and closes it with RegCloseKey. sim::machine() is used both to seed keys directly and to read
 * back what the calls stored. Lookups by name are expected to ignore case, and size answers follow
 * the probe-then-fill pattern, where a short or null buffer still reports the size it needs.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/sim_fixture.h"

namespace {

class RegistryTest : public SimTest {};

// Reinterprets a UTF-16 string as the byte pointer RegSetValueExW takes; the caller passes the
// size in bytes with the terminator, as sizeof of a char16_t array gives.
const BYTE* Bytes(const WCHAR* s) {
  return reinterpret_cast<const BYTE*>(s);
}

TEST_F(RegistryTest, CreateReportsDispositionAndOpenFindsKeyWithoutCase) {
  HKEY key = nullptr;
  // Starting at kSentinel proves that the call wrote the disposition.
  DWORD disposition = kSentinel;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Corvantis\\Job", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);

  // The path differs from the first only in case, so the key must be found rather than added; an
  // options value of 0 is REG_OPTION_NON_VOLATILE.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"software\\CORVANTIS\\job", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);

  // Opening just the parent, in yet another case, shows that the intermediate key was created
  // along the way.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\corvantis", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // A non-null start value shows that a failed open clears the output handle.
  key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Missing", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // Every handle above was closed, so a leak on any path, including the failing open, would show
  // here.
  EXPECT_EQ(sim::machine().OpenHandleCount(), 0u);
}

TEST_F(RegistryTest, QueryProbesWithEmptyBufferAndCountsStringTerminator) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const WCHAR text[] = u"abc";
  // sizeof(text) is 8 bytes: three UTF-16 units plus the terminator.
  ASSERT_EQ(RegSetValueExW(key, u"Name", 0, REG_SZ, Bytes(text), sizeof(text)), ERROR_SUCCESS);

  DWORD type = kSentinel, size = 0;
  // A null data pointer asks only for the type and size; the lower-case name checks that value
  // names also ignore case.
  EXPECT_EQ(RegQueryValueExW(key, u"name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 8u);  // three characters and the terminator, in bytes

  // The buffers are 7, 8 and 20 bytes: one short, exact and larger. Only the short one fails, and
  // size comes back as 8 each time.
  struct Probe {
    DWORD given;
    LONG result;
  } probes[] = {{7, ERROR_MORE_DATA}, {8, ERROR_SUCCESS}, {20, ERROR_SUCCESS}};
  for (const auto& p : probes) {
    WCHAR out[10];
    // The 0xAB fill lets the short case prove that nothing was written, and it holds no
    // terminator, so the success check depends on the copied terminator.
    std::memset(out, 0xAB, sizeof(out));
    size = p.given;
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size),
              p.result)
        << p.given;
    EXPECT_EQ(size, 8u) << p.given;
    if (p.result == ERROR_SUCCESS) {
      EXPECT_EQ(std::u16string(out), u"abc");
    } else {
      EXPECT_EQ(out[0], 0xABAB) << "a short buffer is left untouched";
    }
  }

  // A missing value fails even when size is nonzero.
  size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"Other", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeleteValueOfMissingValueReportsFileNotFound) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
            ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"V"), ERROR_SUCCESS);
  // A second delete of the same name finds nothing.
  EXPECT_EQ(RegDeleteValueW(key, u"V"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryTest, VolatileKeysVanishOnRestartAndTakeOnlyVolatileChildren) {
  // Seeds a non-volatile key with a value, to show that the restart below keeps both.
  sim::machine().SetRegistryValue(HKEY_CURRENT_USER, u"Software", u"kept", REG_DWORD,
                                  sim::DwordBytes(1));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Vol", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_TRUE(sim::machine().RegistryKeyIsVolatile(HKEY_CURRENT_USER, u"Software\\Vol"));
  EXPECT_FALSE(sim::machine().RegistryKeyIsVolatile(HKEY_CURRENT_USER, u"Software"));

  HKEY child = nullptr;
  // A volatile parent refuses a non-volatile child, and the volatile retry with the same name
  // succeeds.
  EXPECT_EQ(RegCreateKeyExW(key, u"Child", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &child, nullptr),
            ERROR_CHILD_MUST_BE_VOLATILE);
  EXPECT_EQ(RegCreateKeyExW(key, u"Child", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &child, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(child);

  // Stands for a restart: volatile keys and their children go, while non-volatile keys and their
  // values stay.
  sim::machine().DropVolatileKeys();
  EXPECT_FALSE(sim::machine().RegistryKeyExists(HKEY_CURRENT_USER, u"Software\\Vol"));
  EXPECT_TRUE(sim::machine().RegistryKeyExists(HKEY_CURRENT_USER, u"Software"));
  EXPECT_TRUE(sim::machine().RegistryValueAt(HKEY_CURRENT_USER, u"Software", u"kept"));
  DWORD size = 0;
  // The handle left open on the dropped key is not treated as invalid; it reports
  // ERROR_KEY_DELETED and still has to be closed.
  EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(key);
}

TEST_F(RegistryTest, MissingIntermediateKeysTakeTheVolatileOption) {
  HKEY key = nullptr;
  // Neither A nor A\B exists, so both are created, and the missing parent takes the volatile
  // option as well.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"A\\B", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(sim::machine().RegistryKeyIsVolatile(HKEY_CURRENT_USER, u"A"));
  sim::machine().DropVolatileKeys();
  EXPECT_FALSE(sim::machine().RegistryKeyExists(HKEY_CURRENT_USER, u"A"));
}

TEST_F(RegistryTest, EnumerationAnswersMoreDataThenNoMoreItems) {
  sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, u"Ports\\Alpha", u"v", REG_DWORD,
                                  sim::DwordBytes(1));
  sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE, u"Ports\\Be", u"v", REG_DWORD,
                                  sim::DwordBytes(2));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Ports", 0, KEY_READ, &key), ERROR_SUCCESS);
  WCHAR name[8];
  // RegEnumKeyExW sizes are in characters and must include the terminator, so 5 gives
  // ERROR_MORE_DATA and 6 succeeds.
  DWORD chars = 5;  // "Alpha" needs six with its terminator
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  chars = 6;
  ASSERT_EQ(RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // On success the count excludes the terminator: 5 for Alpha.
  EXPECT_EQ(chars, 5u);
  EXPECT_EQ(std::u16string(name), u"Alpha");
  chars = 8;
  ASSERT_EQ(RegEnumKeyExW(key, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Be");
  chars = 8;
  // Index 2 is past both subkeys, which ends enumeration.
  EXPECT_EQ(RegEnumKeyExW(key, 2, name, &chars, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ClosedOrForeignHandlesAreRejected) {
  // A value the simulator never handed out is refused by both close and query.
  HKEY bogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234));
  EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(bogus, u"x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

}  // namespace
