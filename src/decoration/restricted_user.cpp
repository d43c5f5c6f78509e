/*
 * Marks the process's user under the queue's restricted-user section of a shared ini file.
 * RecordRestrictedUser takes the section from the queue and the key from the token user's SID in
 * string form. The file lives in a folder under the all-users documents folder, which MakeFolder
 * creates when it is absent. It writes "1" only when the key reads as anything else, and it stops
 * without writing at the first step that fails.
 */
#include "decoration/restricted_user.h"

#include <string>

#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/local_memory.h"
#include "platform/profile.h"
#include "platform/security.h"
#include "platform/security_descriptor.h"
#include "platform/shell_folders.h"
#include "platform/wide_text.h"
#include "settings/environment.h"
#include "settings/token_user.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

inline constexpr size_t kFolderChars = 259;

std::u16string ProcessUserSid() {
  TokenUserRecord user;
  if (!user.Read(false)) return {};
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(user.Sid(), &text) || !text) return {};
  std::u16string sid(platform::View(text));
  LocalFree(text);
  return sid;
}

// A section name that stays one section header in the file.
bool IsPlainSectionName(std::u16string_view name) {
  // Control characters and brackets would break or end the [section] line, so they reject the
  // name; an empty name is rejected as well.
  for (char16_t c : name)
    if (c < 0x20 || c == u'[' || c == u']') return false;
  return !name.empty();
}

bool IsDirectory(DWORD attributes) {
  // A reparse point such as a junction is not taken as a folder, so MakeFolder reports failure
  // rather than using one.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// On 5.1 and 5.2 the folder is made open to everyone, as the other components expect there.
bool MakeFolder(const std::u16string& folder) {
  if (IsDirectory(GetFileAttributesW(folder.c_str()))) return true;
  const OSVERSIONINFOEXW& v = TheEnvironment().GetPlatformVersion();
  const bool everyone = v.dwMajorVersion == 5 && (v.dwMinorVersion == 1 || v.dwMinorVersion == 2);
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  if (everyone && !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                      u"D:(A;OICI;GA;;;WD)", SDDL_REVISION_1, &sa.lpSecurityDescriptor, nullptr))
    return false;
  const BOOL made = CreateDirectoryW(folder.c_str(), everyone ? &sa : nullptr);
  // The error is taken before LocalFree, which can change the last error.
  const DWORD error = made ? ERROR_SUCCESS : GetLastError();
  if (sa.lpSecurityDescriptor) LocalFree(sa.lpSecurityDescriptor);
  // A folder that appeared between the check and the create still counts as made.
  return made || (error == ERROR_ALREADY_EXISTS && IsDirectory(GetFileAttributesW(folder.c_str())));
}

}  // namespace

void RecordRestrictedUser(HANDLE printer) {
  std::u16string section;
  if (!CVXCommon::ReadRestrictedUserGuid(printer, &section) || !IsPlainSectionName(section)) return;
  const std::u16string sid = ProcessUserSid();
  if (sid.empty()) return;

  WCHAR documents[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT,
                              documents)))
    return;
  const std::u16string folder =
      std::u16string(documents, platform::BoundedLength(documents, MAX_PATH - 1)) + u"\\Corvantis";
  // Even with the documents path cut to at most 259 characters, the folder can exceed 259 and is
  // then skipped.
  if (folder.size() > kFolderChars || !MakeFolder(folder)) return;

  // Only a regular file of our own is read or written; a link or folder in its place is left.
  const std::u16string file = folder + u"\\UserSid.ini";
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return;
  WCHAR value[8] = {};
  // An absent key reads as the empty default, and the 8-character buffer holds any short value, so
  // only exactly "1" skips the write.
  GetPrivateProfileStringW(section.c_str(), sid.c_str(), u"", value, 8, file.c_str());
  if (platform::View(value) != u"1")
    WritePrivateProfileStringW(section.c_str(), sid.c_str(), u"1", file.c_str());
}

}  // namespace kv
