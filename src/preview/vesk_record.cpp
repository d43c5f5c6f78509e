/*
 * Sends one usage record through a COM component. Open must run first on the thread: it starts COM
 * as a single-threaded apartment and creates the component, and both are kept across calls. The
 * setters store the record's fields and put placeholders in for empty text. Send passes the fields
 * to the component as platform strings and submits them. Without a successful Open, Send passes
 * nothing yet still answers true; the destructor releases the component and balances the COM start
 * that Open made.
 */
#include "preview/vesk_record.h"

#include "platform/com_runtime.h"

namespace kv {

namespace {

// A platform string for the call, released when the call is done.
class CallString {
 public:
  explicit CallString(const std::u16string& text) : text_(SysAllocString(text.c_str())) {}
  ~CallString() { SysFreeString(text_); }
  CallString(const CallString&) = delete;
  CallString& operator=(const CallString&) = delete;
  BSTR get() const { return text_; }

 private:
  BSTR text_;
};

}  // namespace

CVesk::~CVesk() {
  serial_.clear();
  model_.clear();
  appName_.clear();
  if (component_) component_->Release();
  component_ = nullptr;
  if (comStarted_) CoUninitialize();
}

bool CVesk::Open() {
  if (!comStarted_) {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE means COM was already started on this thread; it still needs its own CoUninitialize,
    // so it counts as started.
    comStarted_ = hr == S_OK || hr == S_FALSE;
  }
  if (!comStarted_) return false;
  if (!component_) {
    void* object = nullptr;
    if (FAILED(CoCreateInstance(&CLSID_UsageData, nullptr, CLSCTX_ALL, &IID_IUsageData, &object)))
      return false;
    component_ = static_cast<IUsageData*>(object);
  }
  return component_ != nullptr;
}

void CVesk::SetSerial(std::u16string serial) {
  serial_ = serial.empty() ? u"9999999999" : std::move(serial);
}
void CVesk::SetModel(std::u16string model) {
  model_ = model.empty() ? u"UnknownModel" : std::move(model);
}
void CVesk::SetAppName(std::u16string appName) {
  appName_ = appName.empty() ? u"UnknownAppName" : std::move(appName);
}
void CVesk::SetPages(LONG pages) {
  pages_ = pages;
}

bool CVesk::Send() {
  if (!component_) return true;
  // After the setters were given empty text, item 0 reads "9999999999#UnknownModel".
  const CallString first(serial_ + u"#" + model_);
  const CallString app(appName_);
  component_->SetItemText(0, first.get());
  component_->SetItemName(2, app.get());
  component_->SetItemNumber(1, pages_);
  LONG ignored = 0;
  component_->GetStatus(&ignored);
  component_->Submit();
  return true;
}

}  // namespace kv
