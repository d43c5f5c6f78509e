/*
 * Keeps the NetWare user-name override in a private profile file. Recording writes the flag, name
 * and owner SID with the owner last, then flushes the file. Reading returns the name only when the
 * stored owner matches the current SID, and clearing removes the section only when the flag is set
 * and the owner is empty or matches. The SID callback is called only after the cheaper file reads
 * leave something to compare.
 */
#include "settings/netware_user_file.h"

#include <vector>

#include "platform/profile.h"
#include "platform/wide_text.h"

namespace kv {

namespace {

// Owner SIDs are short; a longer entry is not one of ours and matches no one.
constexpr DWORD kOwnerUnits = 192;

std::u16string ReadEntry(const WCHAR* key, DWORD units) {
  std::vector<WCHAR> buffer(units);
  // The size passed is one less than the buffer, so a 128-unit buffer returns at most 126
  // characters. A missing key gives empty text.
  const DWORD n = GetPrivateProfileStringW(kNetWareSection, key, u"", buffer.data(), units - 1,
                                           kNetWareUserFile);
  return std::u16string(buffer.data(),
                        platform::BoundedLength(buffer.data(), n < units - 1 ? n : units - 1));
}

bool OwnedBy(std::u16string_view currentSid) {
  const std::u16string owner = ReadEntry(kNetWareOwnerKey, kOwnerUnits);
  // An empty owner never counts as a match.
  return !owner.empty() && platform::EqualsIgnoreCase(owner, currentSid);
}

void Flush() {
  // Null section, key and value make the profile functions flush the file's cached writes to disk.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, kNetWareUserFile);
}

}  // namespace

std::u16string StripControlCharacters(std::u16string_view name) {
  std::u16string clean;
  for (char16_t c : name)
    if (c >= 0x20 && c != 0x7F) clean += c;
  return clean;
}

void RecordNetWareUserName(std::u16string_view name, std::u16string_view ownerSid) {
  const std::u16string clean = StripControlCharacters(name);
  const std::u16string owner = StripControlCharacters(ownerSid);
  // The owner goes first and comes back last, so a reader never pairs a new name with an
  // old owner.
  WritePrivateProfileStringW(kNetWareSection, kNetWareOwnerKey, nullptr, kNetWareUserFile);
  // This flag is what ClearNetWareUserName checks before doing anything else.
  WritePrivateProfileStringW(kNetWareSection, kNetWareFlagKey, u"1", kNetWareUserFile);
  WritePrivateProfileStringW(kNetWareSection, kNetWareNameKey, clean.c_str(), kNetWareUserFile);
  WritePrivateProfileStringW(kNetWareSection, kNetWareOwnerKey, owner.c_str(), kNetWareUserFile);
  Flush();
}

void ClearNetWareUserName(SidSource currentSid) {
  // With no flag, or a flag of 0, there is nothing to clear, and the SID is never worked out.
  if (GetPrivateProfileIntW(kNetWareSection, kNetWareFlagKey, 0, kNetWareUserFile) == 0) return;
  const std::u16string owner = ReadEntry(kNetWareOwnerKey, kOwnerUnits);
  if (!owner.empty() && !platform::EqualsIgnoreCase(owner, currentSid())) return;
  // A null key removes the whole section: flag, name and owner together.
  WritePrivateProfileStringW(kNetWareSection, nullptr, nullptr, kNetWareUserFile);
  Flush();
}

std::u16string RecordedNetWareUserName(SidSource currentSid) {
  std::u16string name = ReadEntry(kNetWareNameKey, kNetWareNameUnits);
  if (name.empty()) return {};
  const std::u16string sid = currentSid();
  // An empty SID, or a record owned by someone else, gives empty, so the override applies only to
  // the user who recorded it.
  if (sid.empty() || !OwnedBy(sid)) return {};
  return name;
}

}  // namespace kv
