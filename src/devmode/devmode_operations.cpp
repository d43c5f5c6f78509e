/*
 * Serves the default, convert and validate requests on the private section. DefaultRequest builds
 * defaults in a working form and stores them. MergeRequest decompresses the input section and
 * keeps a copy of the record as read. It then runs MergeDevMode, CorrectDuplex for conversions
 * only, and PostProcess. Last, it stores the result along with that copy.
 */
#include "devmode/devmode_operations.h"

#include <cstring>
#include <string>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_merge.h"
#include "devmode/devmode_postprocess.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "devmode/environment_name.h"
#include "devmode/layout_defaults.h"
#include "diagnostics/allocator.h"
#include "platform/last_error.h"
#include "platform/locale.h"
#include "platform/wide_text.h"
#include "settings/environment.h"

namespace kv::devmode {

namespace {

int UserCountryCode() {
  WCHAR digits[8] = {};
  // A failed lookup, or text with no leading digit, gives 1; "49" gives 49, and reading stops at
  // the first non-digit.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, digits, 8) <= 0) return 1;
  int code = 0;
  bool any = false;
  for (std::size_t i = 0; i < 7 && digits[i] >= u'0' && digits[i] <= u'9'; ++i) {
    code = code * 10 + (digits[i] - u'0');
    any = true;
  }
  return any ? code : 1;
}

std::u16string RecordedUserName() {
  WCHAR* name = nullptr;
  if (!TheEnvironment().LookupCurrentUserName(true, &name)) return {};
  return AdoptEnvironmentName(name);
}

}  // namespace

bool MakeDefaults(const DEVMODEW* pub, BYTE* working) {
  if (!working) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  const std::u16string user = RecordedUserName();
  FillDefaults(working, {.pub = pub, .userName = user, .countryCode = UserCountryCode()});
  return true;
}

bool DefaultRequest(const OEMDMPARAM& p) {
  DevModeZLIB holder;
  // The working form is allocated before the public DEVMODE check. A missing public DEVMODE then
  // fails with ERROR_INVALID_DATA, whereas MergeRequest still answers.
  BYTE* working = holder.NewWorkingForm();
  if (!working) return false;
  if (!p.pPublicDMIn) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (!MakeDefaults(p.pPublicDMIn, working)) return false;
  return StoreWorkingForm(working, kWorkingFormSize, static_cast<BYTE*>(p.pOEMDMOut), p.cbBufSize);
}

bool MergeRequest(DWORD mode, const OEMDMPARAM& p) {
  Environment& env = TheEnvironment();
  const MergeContext ctx{
      .printer = p.hPrinter,
      .pubIn = p.pPublicDMIn,
      .pubOut = p.pPublicDMOut,
      .convert = mode == OEMDM_CONVERT,
      .inSpoolerHost = env.IsSpoolerProcess() != 0 || env.IsPrintIsolationHostProcess() != 0,
  };

  // The core's section is 5096 bytes whatever form it holds; nothing past it is read.
  DevModeZLIB input;
  MergeInput in;
  if (p.pOEMDMIn) {
    bool ok = false;
    // Only kStoredSectionSize bytes are handed to Decompress. When it fails, in.record stays null
    // and the merge answers with defaults.
    BYTE* record =
        input.Decompress(static_cast<const BYTE*>(p.pOEMDMIn), kStoredSectionSize, &ok, &in.length);
    if (ok) in.record = record;
  }
  // The record as read, before the merge may change it: an answer equal to it keeps its stream.
  DevModeZLIB asRead;
  ReadForm read;
  // Copied before MergeDevMode, which may rewrite duplex and dwVersion in the input record; if the
  // copy cannot be allocated, read stays empty.
  if (in.record && input.Source().data) {
    if (BYTE* copy = asRead.NewWorkingForm()) {
      std::memcpy(copy, in.record, kWorkingFormSize);
      read = {copy, input.Source()};
    }
  }

  DevModeZLIB output;
  BYTE* out = output.NewWorkingForm();
  if (!out) return false;
  if (!MergeDevMode(ctx, in, out)) return false;
  // The duplex correction runs only for OEMDM_CONVERT, after the merge has filled out.
  if (ctx.convert) CorrectDuplex(ctx, out);
  // in.record is the input as MergeDevMode left it, or null.
  PostProcess(ctx, in.record, out);
  if (!StoreWorkingForm(out, kWorkingFormSize, static_cast<BYTE*>(p.pOEMDMOut), p.cbBufSize, read))
    return false;
  // Answered, but without the public DEVMODE the mirror and the corrections are missing.
  if (!ctx.pubIn) SetLastError(ERROR_INVALID_DATA);
  return true;
}

}  // namespace kv::devmode
