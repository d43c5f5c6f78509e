// Spooler job information: the level-2 block with the recorded NetWare user name, the
// submitting machine resolved to a host name, and the facts other steps ask of a job.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "diagnostics/allocator.h"
#include "platform/ansi_text.h"
#include "platform/print_jobs.h"
#include "platform/sockets.h"
#include "platform/wide_text.h"
#include "settings/platform_facts.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

constexpr size_t kHostNameChars = 255;

// Every string member of the block, and the two other pointers that may point into it.
constexpr LPWSTR JOB_INFO_2W::*kStringMembers[] = {
    &JOB_INFO_2W::pPrinterName,    &JOB_INFO_2W::pMachineName, &JOB_INFO_2W::pUserName,
    &JOB_INFO_2W::pDocument,       &JOB_INFO_2W::pNotifyName,  &JOB_INFO_2W::pDatatype,
    &JOB_INFO_2W::pPrintProcessor, &JOB_INFO_2W::pParameters,  &JOB_INFO_2W::pDriverName,
    &JOB_INFO_2W::pStatus};

// Moves a pointer only when it lies inside the old block. For a block at 0x1000 of 0x200 bytes,
// 0x1080 becomes newStart + 0x80; null and outside pointers stay as they are.
template <typename T>
void Rebase(T*& pointer, std::uintptr_t oldStart, size_t oldSize, BYTE* newStart) {
  const auto p = reinterpret_cast<std::uintptr_t>(pointer);
  if (pointer && p >= oldStart && p - oldStart < oldSize)
    pointer = reinterpret_cast<T*>(newStart + (p - oldStart));
}

// Gives a view of a member's text, bounded by the block's size, through StringIn.
std::u16string_view Member(const JOB_INFO_2W* info, DWORD size, LPWSTR JOB_INFO_2W::*member) {
  return StringIn(reinterpret_cast<const BYTE*>(info), size, info->*member);
}

// The host name the name service gives a job's machine name, when it resolves.
std::optional<std::u16string> ResolveMachineName(std::u16string_view machine) {
  std::string name = platform::ToAnsi(machine);
  if (name.rfind("\\\\", 0) == 0) name.erase(0, 2);
  if (name.empty()) return std::nullopt;
  WSADATA wsa;
  if (WSAStartup(MakeWord(2, 2), &wsa) != 0) return std::nullopt;
  const hostent* host = nullptr;
  // Text with a colon is taken as an IPv6 address only on major version 6 or later. Otherwise it
  // falls to the IPv4 path, where inet_addr rejects it.
  if (name.find(':') != std::string::npos && facts::PlatformMajorVersion() >= 6) {
    BYTE address[16];
    if (inet_pton(AF_INET6, name.c_str(), address) == 1)
      host = gethostbyaddr(reinterpret_cast<const char*>(address), 16, AF_INET6);
  } else {
    const ULONG address = inet_addr(name.c_str());
    if (address != INADDR_NONE) {
      // The NetBIOS family is asked first; INET is tried only when that yields no host.
      host = gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_NETBIOS);
      if (!host) host = gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET);
    }
  }
  std::optional<std::u16string> result;
  if (host && host->h_name) {
    // The name belongs to Winsock, so it is copied here (at most 255 characters) before WSACleanup
    // releases it.
    const size_t n = strnlen(host->h_name, kHostNameChars);
    if (n > 0) result = platform::FromAnsi(std::string_view(host->h_name, n));
  }
  WSACleanup();
  return result;
}

// Releases a block made by Allocate with kind Record and clears the caller's pointer.
void ReleaseJob(JOB_INFO_2W** info) {
  void* p = *info;
  Release(&p, AllocKind::Record);
  *info = nullptr;
}

}  // namespace

// Replaces one string member of a job block. If the current text lies inside the block and is
// strictly longer than the new text, it is overwritten in place. Otherwise the block is copied
// into a larger one with the text appended. On success *info and *size may both change.
bool CVXCommon::ReplaceJobString(JOB_INFO_2W** info, DWORD* size, LPWSTR JOB_INFO_2W::*member,
                                 std::u16string_view text) {
  if (!info || !*info || !size || *size < sizeof(JOB_INFO_2W)) return false;
  JOB_INFO_2W* block = *info;
  const std::u16string_view present = Member(block, *size, member);
  // Counts as inside only when Member's view starts at the member's own pointer, i.e. the text
  // lives in this block.
  const bool inside = block->*member && present.data() == block->*member;
  if (inside && present.size() > text.size()) {
    LPWSTR target = block->*member;
    std::memcpy(target, text.data(), text.size() * 2);
    target[text.size()] = 0;
    return true;
  }
  // The appended text starts at the size rounded up to even, so the UTF-16 text is 2-byte aligned.
  // For example, size 301 and 5 characters give at = 302 and grown = 302 + 12 = 314.
  const size_t at = (size_t{*size} + 1) & ~size_t{1};
  const size_t grown = at + (text.size() + 1) * 2;
  if (grown > kMaxValueBytes) return false;
  auto* fresh = static_cast<BYTE*>(Allocate(grown, AllocKind::Record));
  if (!fresh) return false;
  // Zeroing the new tail supplies the pad byte and the terminator, which is why the copy below
  // writes only the characters.
  std::memset(fresh + *size, 0, grown - *size);
  std::memcpy(fresh, block, *size);
  auto* moved = reinterpret_cast<JOB_INFO_2W*>(fresh);
  // Members that pointed into the old block now point at the same place in the new one.
  const auto oldStart = reinterpret_cast<std::uintptr_t>(block);
  // Every string member and the two other pointers that pointed into the old block are moved.
  // Without this they would point into freed memory after ReleaseJob.
  for (auto m : kStringMembers) Rebase(moved->*m, oldStart, *size, fresh);
  Rebase(moved->pDevMode, oldStart, *size, fresh);
  Rebase(moved->pSecurityDescriptor, oldStart, *size, fresh);
  auto* appended = reinterpret_cast<LPWSTR>(fresh + at);
  std::memcpy(appended, text.data(), text.size() * 2);
  moved->*member = appended;
  // The old block is released here; the caller must not keep any pointer into it.
  ReleaseJob(info);
  *info = moved;
  *size = static_cast<DWORD>(grown);
  return true;
}

// The outputs are cleared first, so every failure leaves *info null and *size 0.
BOOL CVXCommon::GetJobInfo(HANDLE printer, DWORD jobId, JOB_INFO_2W** info, DWORD* size) {
  if (!info || !size) return FALSE;
  *info = nullptr;
  *size = 0;
  DWORD needed = 0;
  // The first query, with no buffer, must fail and report the needed size. A success, a size
  // smaller than JOB_INFO_2W, or a size above kMaxValueBytes all count as failure.
  if (!printer || GetJobW(printer, jobId, 2, nullptr, 0, &needed) || needed < sizeof(JOB_INFO_2W) ||
      needed > kMaxValueBytes)
    return FALSE;
  auto* block = static_cast<JOB_INFO_2W*>(Allocate(needed, AllocKind::Record));
  if (!block) return FALSE;
  if (!GetJobW(printer, jobId, 2, reinterpret_cast<LPBYTE>(block), needed, &needed)) {
    ReleaseJob(&block);
    return FALSE;
  }
  *info = block;
  *size = needed;
  // A recorded NetWare name that differs from the job's user replaces it. If that replacement
  // fails, the block is still returned with TRUE.
  std::u16string netware;
  if (facts::ReadNetWareUserName(&netware) &&
      Member(*info, *size, &JOB_INFO_2W::pUserName) != netware)
    ReplaceJobString(info, size, &JOB_INFO_2W::pUserName, netware);
  return TRUE;
}

// Same as GetJobInfo, but the machine name is replaced by the resolved host name when one is
// found. An unresolved name is kept.
BOOL CVXCommon::GetJobInfoResolved(HANDLE printer, DWORD jobId, JOB_INFO_2W** info, DWORD* size) {
  if (!GetJobInfo(printer, jobId, info, size)) return FALSE;
  const auto host = ResolveMachineName(Member(*info, *size, &JOB_INFO_2W::pMachineName));
  if (host) ReplaceJobString(info, size, &JOB_INFO_2W::pMachineName, *host);
  return TRUE;
}

BOOL CVXCommon::SetJobInfo(HANDLE printer, DWORD jobId, JOB_INFO_2W* info) {
  if (!printer || !info) return FALSE;
  // Leaves the job's place in the queue alone. Note that this writes into the caller's block.
  info->Position = JOB_POSITION_UNSPECIFIED;
  return SetJobW(printer, jobId, 2, reinterpret_cast<LPBYTE>(info), 0);
}

bool CVXCommon::IsRawOrTextJob(HANDLE printer, DWORD jobId) {
  JOB_INFO_2W* info = nullptr;
  DWORD size = 0;
  if (!GetJobInfo(printer, jobId, &info, &size)) return false;
  const std::u16string_view type = Member(info, size, &JOB_INFO_2W::pDatatype);
  // "RAW" matches anywhere and with case respected, so "RAW [FF appended]" counts. "TEXT" must be
  // the whole datatype, in any case.
  const bool raw =
      type.find(u"RAW") != std::u16string_view::npos || platform::EqualsIgnoreCase(type, u"TEXT");
  ReleaseJob(&info);
  return raw;
}

bool CVXCommon::IsJobFromOtherMachine(HANDLE printer, DWORD jobId) {
  JOB_INFO_2W* info = nullptr;
  DWORD size = 0;
  // A job whose information cannot be read, or whose machine name lacks the leading "\\", is
  // treated as coming from another machine.
  if (!GetJobInfo(printer, jobId, &info, &size)) return true;
  const std::u16string machine(Member(info, size, &JOB_INFO_2W::pMachineName));
  ReleaseJob(&info);
  if (machine.rfind(u"\\\\", 0) != 0) return true;
  std::u16string computer;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                    u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", 0, KEY_READ,
                    &key) == ERROR_SUCCESS) {
    ReadRegistryText(key, u"ComputerName", 259, &computer);
    RegCloseKey(key);
  }
  // Compares the name after "\\" with the computer name, ignoring case, so "\\PC01" and "pc01"
  // count as the same machine. If the registry read fails, the computer name is empty.
  return !platform::EqualsIgnoreCase(std::u16string_view(machine).substr(2), computer);
}

}  // namespace kv
