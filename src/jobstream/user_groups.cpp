// The names of the user's security groups for group-based colour authorisation: from the
// registry's group membership, or from the directory service for a job sent from elsewhere.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decoration/app_flags.h"
#include "diagnostics/allocator.h"
#include "frame/per_job_record.h"
#include "jobstream/pjl_line.h"
#include "jobstream/spooler_job.h"
#include "jobstream/stream_writers.h"
#include "platform/directory_service.h"
#include "platform/local_memory.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "settings/bidi_cache.h"
#include "settings/com_init.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

// Read under HKEY_CURRENT_USER, where RegistryGroups expects a DWORD "Count" and text values
// "Group0", "Group1" and so on that hold SIDs.
constexpr const WCHAR* kGroupMembershipKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy\\GroupMembership";
// The test is >=, so a name of 79 units is kept and one of 80 is skipped.
constexpr size_t kMaxGroupChars = 80;  // longer names are skipped
// Caps the groups read from either source, whatever the registry's count says.
constexpr DWORD kMaxGroups = 4096;
constexpr size_t kAccountChars = 256;
// Either bit in the current process's flags makes RawTestPasses fail.
constexpr uint32_t kAppBehaviourNoRaw = 0x10 | 0x100000;

// Both the printer setting SupportCACGroups and the cached bidi value must be nonzero. A cached
// value shorter than 4 bytes reads as 0, so it counts as unsupported. The cached block is given
// back as a Record allocation.
bool GroupsSupported(HANDLE printer) {
  if (ReadPrinterDword(printer, u"PrinterDriverData", u"SupportCACGroups").value_or(0) == 0)
    return false;
  BidiCache cache(printer, false);
  BYTE* data = nullptr;
  DWORD size = 0, type = 0;
  if (!cache.GetCachedValue(u"CAC-GROUP-NAME-SUPPORT", &data, &size, &type) || !data) return false;
  DWORD value = 0;
  if (size >= sizeof value) std::memcpy(&value, data, sizeof value);
  void* block = data;
  Release(&block, AllocKind::Record);
  return value != 0;
}

// Integer division applies first. For example, customRangeFirst 21099 gives 210, which passes only
// against a dmPaperWidth of 210 or less.
bool RawTestPasses(const PerJobRecord& r, const DEVMODEW& pub) {
  const uint32_t behaviour =
      CTandorAppFlags::Instance() ? CTandorAppFlags::Instance()->CurrentProcessFlags() : 0;
  if (behaviour & kAppBehaviourNoRaw) return false;
  return !(r.customRangeFirst / 100 < pub.dmPaperWidth) &&
         !(r.customRangeSecond / 100 < pub.dmPaperLength);
}

// The account name of a SID given as text, when it names a group.
std::optional<std::u16string> GroupNameOf(const std::u16string& sidText) {
  PSID sid = nullptr;
  // The SID that is made here is freed by LocalFree whether or not the lookup succeeds.
  if (!ConvertStringSidToSidW(sidText.c_str(), &sid) || !sid) return std::nullopt;
  WCHAR name[kAccountChars] = {};
  WCHAR domain[kAccountChars] = {};
  DWORD nameChars = kAccountChars, domainChars = kAccountChars;
  SID_NAME_USE use = SidTypeUser;
  const BOOL found = LookupAccountSidW(nullptr, sid, name, &nameChars, domain, &domainChars, &use);
  LocalFree(sid);
  // Only SidTypeGroup names are kept; users, aliases and every other kind of account give nothing.
  if (!found || use != SidTypeGroup) return std::nullopt;
  return std::u16string(name, platform::BoundedLength(name, kAccountChars - 1));
}

std::vector<std::u16string> RegistryGroups() {
  std::vector<std::u16string> names;
  HKEY key = nullptr;
  // A missing key gives an empty list, and no key is left to close.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kGroupMembershipKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return names;
  std::vector<BYTE> data;
  DWORD type = 0;
  DWORD count = 0;
  // Count is used only when it is a 4-byte REG_DWORD; otherwise it stays 0 and no group is read.
  if (ReadRegistryBytes(key, u"Count", &data, &type, 4) && type == REG_DWORD && data.size() == 4)
    std::memcpy(&count, data.data(), 4);
  // The count is outside data: only values that are there are read.
  for (DWORD i = 0; i < count && i < kMaxGroups; ++i) {
    // A missing value, or a SID that is not a group, is skipped, and the index moves on to the
    // next one.
    const std::u16string value = u"Group" + platform::FromUtf8(std::to_string(i));
    std::u16string sid;
    if (!ReadRegistryText(key, value.c_str(), 256, &sid)) continue;
    if (auto name = GroupNameOf(sid)) names.push_back(std::move(*name));
  }
  RegCloseKey(key);
  return names;
}

bool PathPart(std::u16string_view part) {
  return !part.empty() && part.find_first_of(u"/,\\") == std::u16string_view::npos;
}

std::vector<std::u16string> DirectoryGroups(std::u16string_view domain, std::u16string_view user) {
  std::vector<std::u16string> names;
  const std::u16string path = u"WinNT://" + std::u16string(domain) + u"/" + std::u16string(user);
  IADsUser* object = nullptr;
  // Opens the object with the caller's own credentials against a read-only server; a failure or a
  // null object gives an empty list.
  if (FAILED(ADsOpenObject(path.c_str(), nullptr, nullptr,
                           ADS_SECURE_AUTHENTICATION | ADS_READONLY_SERVER, &IID_IADsUser,
                           reinterpret_cast<void**>(&object))) ||
      !object)
    return names;
  IADsMembers* members = nullptr;
  IUnknown* unknown = nullptr;
  IEnumVARIANT* items = nullptr;
  // Each step must succeed and give a non-null pointer. Whatever was obtained before a failing
  // step is still released after the block.
  if (SUCCEEDED(object->Groups(&members)) && members &&
      SUCCEEDED(members->get__NewEnum(&unknown)) && unknown &&
      SUCCEEDED(unknown->QueryInterface(&IID_IEnumVARIANT, reinterpret_cast<void**>(&items))) &&
      items) {
    for (DWORD n = 0; n < kMaxGroups; ++n) {
      VARIANT item;
      VariantInit(&item);
      ULONG fetched = 0;
      // Stops at the end of the list (S_FALSE) or on an error, clearing the variant first.
      if (items->Next(1, &item, &fetched) != S_OK || fetched != 1) {
        VariantClear(&item);
        break;
      }
      IADs* group = nullptr;
      if (item.vt == VT_DISPATCH && item.pdispVal &&
          SUCCEEDED(item.pdispVal->QueryInterface(&IID_IADs, reinterpret_cast<void**>(&group))) &&
          group) {
        BSTR name = nullptr;
        // The BSTR's text is copied into the vector before the BSTR is freed.
        if (SUCCEEDED(group->get_Name(&name)) && name) names.emplace_back(name);
        SysFreeString(name);
        group->Release();
      }
      VariantClear(&item);
    }
  }
  if (items) items->Release();
  if (unknown) unknown->Release();
  if (members) members->Release();
  object->Release();
  return names;
}

// The registry is the source when raw spooling is allowed, the raw test passes and no manual
// duplex is running. It is also the source for any local job. Only a job from another machine goes
// to the directory service.
std::vector<std::u16string> CollectGroups(InjectionContext& ctx) {
  const auto& s = ctx.settings;
  const PerJobRecord& r = ctx.record;
  HANDLE printer = ctx.pdevobj->hPrinter;
  if (s.Get<"rawSpoolingAllowed">() != 0 && RawTestPasses(r, ctx.publicDM) &&
      r.manualDuplexActive == 0)
    return RegistryGroups();
  if (!CVXCommon::IsJobFromOtherMachine(printer, r.jobId)) return RegistryGroups();
  // Another computer's job: only its own user's groups are asked for, by a path of plain names.
  const std::u16string user = s.Text<"accountingUserName">();
  const std::u16string domain = s.Text<"accountingDomainName">();
  SpoolerJob job;
  // The spooler's owner of the job must match the accounting user name, ignoring case; if any
  // check fails, no lines are written.
  if (!PathPart(user) || !PathPart(domain) || !job.Read(printer, r.jobId) ||
      !platform::EqualsIgnoreCase(job.UserName(), user))
    return {};
  return DirectoryGroups(domain, user);
}

}  // namespace

void WriteUserGroupLines(InjectionContext& ctx) {
  HANDLE printer = ctx.pdevobj->hPrinter;
  // Returns early without a printer, without settings bytes, or when the printer does not support
  // group names.
  if (!printer || !ctx.settings.bytes() || !GroupsSupported(printer)) return;
  const HRESULT init = COMInitSingleton::Instance().InitializeThread();
  // A thread already set up with the other model (RPC_E_CHANGED_MODE) still has COM, so only other
  // failures stop here.
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) return;
  const std::vector<std::u16string> groups = CollectGroups(ctx);
  std::string out;
  for (size_t i = 0; i < groups.size(); ++i) {
    // Numbers follow positions in the list: of three names with the second too long, GROUP1 and
    // GROUP3 are written.
    if (groups[i].size() >= kMaxGroupChars) continue;  // its number stays unused
    out += "@PJL SET GROUP" + std::to_string(i + 1) + "=\"" + PjlQuotedUtf8(groups[i]) + "\"\n";
  }
  // Paired with the InitializeThread call above and made before anything is sent, once the
  // collection no longer needs COM.
  COMInitSingleton::Instance().ReleaseThread();
  // Every line goes out in one JobData call; if no name was kept, nothing is sent.
  if (!out.empty()) ctx.routes.JobData(out);
}

}  // namespace kv
