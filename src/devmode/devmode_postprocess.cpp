/*
 * Applies the corrections that follow a merge. PostProcess writes user names, the accounting
 * domain, application facts and the remote flag into the record. It also adjusts media type and
 * source in both public DEVMODEs, applies the resolution limit and keeps a per-user job counter in
 * the registry. CorrectDuplex, used for conversions, rewrites the public duplex to fit the
 * record's layout. Outside the spooler host, names and facts come from the calling process; inside
 * it, the application name comes from the input or the printer's recorded name.
 */
#include "devmode/devmode_postprocess.h"

#include <string>
#include <vector>

#include "decoration/app_flags.h"
#include "decoration/restricted_user.h"
#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/environment_name.h"
#include "devmode/layout_defaults.h"
#include "devmode/resolution_limit.h"
#include "diagnostics/allocator.h"
#include "platform/registry.h"
#include "platform/wide_text.h"
#include "settings/environment.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv::devmode {

namespace {

// Application flag bit that decides whether an application name is recorded at the printer and
// restored inside the spooler.
constexpr DWORD kRecordAppName = 0x40000000;
constexpr std::size_t kAppNameReadBytes = 260;

// The NetWare override the user recorded, else the logon name; empty when neither exists.
std::u16string CurrentUserName() {
  Environment& env = TheEnvironment();
  WCHAR* name = nullptr;
  std::u16string user;
  // A non-empty NetWare name wins; the logon name is asked for only otherwise.
  if (env.ReadNetWareUserName(&name)) user = AdoptEnvironmentName(name);
  if (user.empty() && env.LookupCurrentUserName(false, &name)) user = AdoptEnvironmentName(name);
  return user;
}

void SetJobUserNames(Record& rec, std::u16string_view user) {
  // The job name is stored upper-cased, the account name as given.
  rec.SetText<"jobUserName">(AsciiUpper(user));
  rec.SetText<"accountUserName">(user);
}

void ApplyApplicationFacts(const MergeContext& ctx, const BYTE* in, Record& rec) {
  CTandorAppFlags* app = TheEnvironment().GetAppFlags();
  const DWORD flags = app ? app->CurrentProcessFlags() : 0;
  // Written even with no application-flags object, as 0.
  rec.Set<"appFlags">(flags);
  if (!app) return;
  if (!ctx.inSpoolerHost) {
    const std::string& file = app->FileName();
    rec.SetText<"appExeName">(file);
    // A name of 16 characters or more is not recorded at the printer, though it still goes into
    // the record.
    const bool fits = file.size() < 16;
    if (fits && (flags & kRecordAppName)) CVXCommon::WriteAppName(ctx.printer, file.c_str());
    rec.SetText<"appName">(app->BaseName());
    if (!app->Description().empty()) rec.SetText<"appDescription">(app->Description());
    return;
  }
  // The spooler has no application of its own: keep the one an application recorded.
  if (!in) return;
  const ConstRecord input(in);
  if (input.Get<"dwVersion">() != kCurrentVersion || !input.Text<"appExeName">().empty()) return;
  char name[kAppNameReadBytes] = {};
  if (CVXCommon::ReadAppName(ctx.printer, name, sizeof name) &&
      (app->FlagsForName(name) & kRecordAppName))
    rec.SetText<"appExeName">(name);
}

void ApplyCombinedMedia(const MergeContext& ctx, const BYTE* in, const Record& rec) {
  DEVMODEW* pubIn = ctx.pubIn;
  DEVMODEW* pubOut = ctx.pubOut;
  if (!pubIn || !pubOut) return;
  // A missing CombinedMediaStatus counts as 0 and leaves both DEVMODEs unchanged.
  if (ReadPrinterDword(ctx.printer, nullptr, u"CombinedMediaStatus").value_or(0) == 0) return;
  if (pubIn->dmDefaultSource <= 1000) return;
  // pubOut's source minus 1000 becomes the media type of both DEVMODEs: 1003 gives 3.
  const DWORD media = static_cast<DWORD>(pubOut->dmDefaultSource - 1000);
  pubIn->dmMediaType = media;
  pubOut->dmMediaType = media;
  // With raw spooling allowed in the input, pubOut's source is replaced by element 3 of
  // paperSelection.source.
  if (in && ConstRecord(in).Get<"rawSpoolingAllowed">() != 0)
    pubOut->dmDefaultSource = static_cast<SHORT>(rec.Get<"paperSelection.source">(3));
}

void StoreJobCount(HKEY key) {
  static constexpr char16_t kOne[] = u"1";
  // Stores the text "1" with its terminator as REG_SZ.
  RegSetValueExW(key, u"iJobCount", 0, REG_SZ, reinterpret_cast<const BYTE*>(kOne), sizeof kOne);
}

void UpdateJobCounter(const MergeContext& ctx, bool remote, Record& rec) {
  DWORD disposition = 0;
  HKEY key = CVXCommon::OpenUserPrinterKey(ctx.printer, true, &disposition);
  if (!key) return;
  // A newly created key marks the user's first job on this printer, so the count and jobNumber
  // start at 1. The restricted-user record is made only for a local, non-session, non-cluster
  // printer.
  if (disposition == REG_CREATED_NEW_KEY) {
    StoreJobCount(key);
    rec.Set<"jobNumber">(1);
    if (!remote && !CVXCommon::IsClientSessionPort(ctx.printer) && !CVXCommon::IsClusterNode() &&
        !CVXCommon::IsClusterPrinter(ctx.printer))
      RecordRestrictedUser(ctx.printer);
  } else {
    std::vector<BYTE> count;
    // An existing key without a readable count gets "1" again; with a count, remoteConnection is
    // refreshed.
    if (!ReadRegistryBytes(key, u"iJobCount", &count, nullptr))
      StoreJobCount(key);
    else
      rec.Set<"remoteConnection">(CVXCommon::IsRemoteConnection(ctx.printer) ? 1 : 0);
  }
  RegCloseKey(key);
}

}  // namespace

void CorrectDuplex(const MergeContext& ctx, const BYTE* out) {
  const ConstRecord rec(out);
  // Acts only when processingMode is 1 and a public DEVMODE exists.
  if (rec.Get<"processingMode">() != 1 || !ctx.pubIn) return;
  DEVMODEW& pub = *ctx.pubIn;
  if (pub.dmDuplex != DMDUP_SIMPLEX) {
    const DWORD pages = rec.Get<"pagesPerSheetIndex">();
    const DWORD flip = rec.Get<"flipPagesUp">();
    // For example, flip 0 in landscape gives short edge (horizontal). Flip 1 in landscape, with no
    // booklet and index other than 2 or 4, gives long edge (vertical).
    const bool shortEdge = rec.Get<"booklet">() != 0 || pages == 2 || pages == 4 ||
                           (flip == 0 && pub.dmOrientation != DMORIENT_PORTRAIT) ||
                           (flip != 0 && !(flip == 1 && pub.dmOrientation == DMORIENT_LANDSCAPE));
    pub.dmDuplex = shortEdge ? DMDUP_HORIZONTAL : DMDUP_VERTICAL;
  }
  // pubOut mirrors pubIn's duplex even when it stays simplex.
  if (ctx.pubOut) ctx.pubOut->dmDuplex = pub.dmDuplex;
}

void PostProcess(const MergeContext& ctx, const BYTE* in, BYTE* out) {
  Record rec(out);
  const std::u16string user = CurrentUserName();
  const bool remote = CVXCommon::IsRemoteConnection(ctx.printer);

  if (!ctx.inSpoolerHost) {
    // A custom job name is kept. Without a user name, the stored one is only upper-cased.
    if (rec.Get<"jobUserNameIsCustom">() == 0) {
      if (!user.empty())
        SetJobUserNames(rec, user);
      else
        rec.SetText<"jobUserName">(AsciiUpper(rec.Text<"jobUserName">()));
    }
    if (const WCHAR* domain = TheEnvironment().GetAccountDomain())
      rec.SetText<"accountingDomainName">(std::u16string_view(domain));
  }

  if (!user.empty()) {
    rec.SetText<"accountingUserName">(user);
    // The watermark text takes the user name when the watermark is set to use it or its id is
    // 7060.
    if (rec.Get<"watermarkUseUserName">() != 0 || rec.Get<"watermarkId">() == 7060)
      rec.SetText<"watermarkText">(user);
    // A remote connection rewrites the job and account names even inside the spooler host.
    if (remote) {
      if (rec.Get<"jobUserNameIsCustom">() == 0)
        rec.SetText<"jobUserName">(AsciiUpper(user));
      else
        rec.SetText<"jobUserName">(AsciiUpper(rec.Text<"jobUserName">()));
      rec.SetText<"accountUserName">(user);
    }
  }

  ApplyApplicationFacts(ctx, in, rec);
  // Set after the application facts; UpdateJobCounter may set it again for an existing key.
  rec.Set<"remoteConnection">(remote ? 1 : 0);
  ApplyCombinedMedia(ctx, in, rec);
  ApplyResolutionLimit(ctx.printer, in, ctx.pubIn, ctx.pubOut);
  UpdateJobCounter(ctx, remote, rec);
}

}  // namespace kv::devmode
