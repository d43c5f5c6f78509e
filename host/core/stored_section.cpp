// The stored private section: the plug-in's defaults, merged as an application's document
// properties do, with the job's own fields.
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "host/core/job_run.h"
#include "host/describe/devmode_json.h"
#include "platform/last_error.h"

namespace host {

namespace {

constexpr DWORD kStoredSize = kv::kStoredSectionSize;

}  // namespace

bool JobRun::MakeStoredSection() {
  stored_.assign(kStoredSize, 0);
  if (!job_.privateSection) {
    result_->storedSectionFrom = "none (the job carries no private section)";
    return true;
  }
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.pdriverobj = &device_.devobj;
  p.hPrinter = printer_;
  p.hModule = core_.library().handle();
  p.pPublicDMIn = &devmode_;
  p.pPublicDMOut = &devmode_;
  p.pOEMDMOut = stored_.data();
  p.cbBufSize = kStoredSize;
  const HRESULT made = core_.plugin()->DevMode(OEMDM_DEFAULT, &p);
  if (FAILED(made))
    return Fail("DevMode DEFAULT failed: HRESULT " + HexText(made) + ", last error " +
                LastErrorText(GetLastError()));
  result_->storedSectionFrom = "DevMode DEFAULT";
  // An application's document properties merge the record once before its settings are
  // chosen; that fills the record's copy of the public DEVMODE, from which the next merge
  // takes the grey-level choice. A job that names no fields is validated all the same (its
  // settings get the job's copies, which the usage record counts by).
  std::vector<BYTE> defaults(stored_);
  p.pOEMDMIn = defaults.data();
  if (const HRESULT first = core_.plugin()->DevMode(OEMDM_VALIDATE, &p); FAILED(first))
    return Fail("DevMode VALIDATE failed: HRESULT " + HexText(first) + ", last error " +
                LastErrorText(GetLastError()));
  // The choice of pages per sheet the job makes only through the core's option reaches the
  // plug-in as the dialog passes it: in the private field, merged by the validation.
  nlohmann::json named = job_.privateFields;
  if (pagesPerSheet_.index) {
    if (named.is_null()) named = nlohmann::json::object();
    if (named.is_object()) named["pagesPerSheetIndex"] = *pagesPerSheet_.index;
  }
  const bool fields = !named.is_null();
  std::vector<BYTE> input(stored_);
  if (fields) {
    kv::devmode::DevModeZLIB holder;
    bool ok = false;
    size_t length = 0;
    BYTE* working = holder.Decompress(stored_.data(), stored_.size(), &ok, &length);
    if (!ok || !working) return Fail("the stored section from DevMode DEFAULT does not decompress");
    std::string why;
    if (!ApplyDevModeJson(named, working, &why)) return Fail("$.private: " + why);
    input.assign(kStoredSize, 0);
    if (!kv::devmode::StoreWorkingForm(working, kv::devmode::kWorkingFormSize, input.data(),
                                       input.size()))
      return Fail("$.private: the settings do not fit the stored section");
  }
  p.pOEMDMIn = input.data();
  p.cbBufSize = kStoredSize;
  const HRESULT hr = core_.plugin()->DevMode(OEMDM_VALIDATE, &p);
  if (FAILED(hr))
    return Fail("DevMode VALIDATE failed: HRESULT " + HexText(hr) + ", last error " +
                LastErrorText(GetLastError()));
  result_->storedSectionFrom = fields ? "DevMode DEFAULT, DevMode VALIDATE, the job's fields, "
                                        "DevMode VALIDATE"
                                      : "DevMode DEFAULT, DevMode VALIDATE, DevMode VALIDATE";
  return true;
}

}  // namespace host
