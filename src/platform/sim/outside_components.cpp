/*
 * Provides the in-process fakes behind the outside components: the encryption and serial-number
 * functions, and a usage-data COM object. Each logs its calls into the machine's OutsideComponents
 * under the machine lock, and returns the configured result or answer. The install functions
 * either place the real component DLL, when PutRealComponent accepts it, or give the machine a
 * module file and register the fake function as a code module's export, which LoadLibrary and
 * GetProcAddress then find. The usage-data component is registered with the machine's COM runtime
 * instead.
 */
#include "platform/sim/outside_components.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/files.h"
#include "platform/sim/machine.h"
#include "platform/sim/real_components.h"
#include "platform/text_codec.h"
#include "platform/usage_data.h"
#include "platform/wide_text.h"

namespace sim {

BOOL FakeEncryptFileAndPrint(HANDLE printer, LPCWSTR path, LPCWSTR key) {
  EncryptionCall call;
  call.printer = printer;
  call.path = std::u16string(platform::View(path));
  call.key = std::u16string(platform::View(key));
  std::string bytes;
  // fileBytes holds the file's contents as they were at call time; it stays empty when the path is
  // null or the file cannot be read.
  if (path && platform::ReadWholeFile(call.path, &bytes)) call.fileBytes = std::move(bytes);
  auto guard = machine().lock();
  machine().Outside().encryption.push_back(std::move(call));
  return machine().Outside().encryptionResult;
}

BOOL FakeSerialNumber(LPCWSTR port, DWORD zero, DWORD network, void** buffer, DWORD size) {
  auto guard = machine().lock();
  OutsideComponents& outside = machine().Outside();
  // The call is recorded before the buffer is checked, so rejected calls are logged too.
  outside.serialNumber.push_back({std::u16string(platform::View(port)), zero, network, size});
  if (!buffer || !*buffer || size < 2) return FALSE;
  auto* out = static_cast<char16_t*>(*buffer);
  // The size is in bytes. With size 8 there are 4 units, so the default answer is cut to "SN0"
  // plus a terminator.
  const size_t units = size / 2;
  if (outside.serialFillsBuffer) {
    // This fills every unit with '7' and leaves no terminator.
    for (size_t i = 0; i < units; ++i) out[i] = u'7';
    return TRUE;
  }
  const std::u16string& answer = outside.serialAnswer;
  const size_t n = std::min(answer.size(), units - 1);
  answer.copy(out, n);
  out[n] = 0;
  return TRUE;
}

namespace {

class UsageData final : public IUsageData {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // The reference count starts at 1 for the creator, and QueryInterface adds one more on
    // success.
    if (iid && (*iid == IID_IUnknown || *iid == IID_IUsageData)) {
      AddRef();
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) {
      // The final release is logged as its own "Release" line before the object is deleted.
      Record("Release");
      delete this;
    }
    return n;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, DWORD, void**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPWSTR*, UINT, DWORD, LONG*) override { return E_NOTIMPL; }
  HRESULT Invoke(LONG, REFIID, DWORD, WORD, void*, void*, void*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT SetItemText(LONG item, BSTR text) override {
    Record("SetItemText " + std::to_string(item) + " " + Text(text));
    return S_OK;
  }
  HRESULT Submit() override {
    Record("Submit");
    return S_OK;
  }
  HRESULT GetStatus(LONG* status) override {
    if (status) *status = 0;
    Record("GetStatus");
    return S_OK;
  }
  HRESULT SetItemName(LONG item, BSTR text) override {
    Record("SetItemName " + std::to_string(item) + " " + Text(text));
    return S_OK;
  }
  HRESULT SetItemNumber(LONG item, LONG value) override {
    Record("SetItemNumber " + std::to_string(item) + " " + std::to_string(value));
    return S_OK;
  }

 private:
  static std::string Text(BSTR text) {
    return text ? platform::Utf8(std::u16string_view(text, SysStringLen(text))) : "(null)";
  }
  static void Record(std::string line) {
    auto guard = machine().lock();
    machine().Outside().usage.push_back(std::move(line));
  }
  std::atomic<ULONG> refs_{1};
};

}  // namespace

void InstallEncryptionModule(std::u16string_view path) {
  // When PutRealComponent takes the path, the real DLL stands in, and no fake file or export is
  // registered.
  if (PutRealComponent(path, "kvfake_secp01.dll")) return;
  machine().PutFile(path, "MZ");
  auto guard = machine().lock();
  CodeModule module;
  module.exports["EncryptFileAndPrint"] =
      reinterpret_cast<ExportedFunction>(&FakeEncryptFileAndPrint);
  machine().Resources().AddCodeModule(path, std::move(module));
}

void InstallSerialNumberModule(std::u16string_view path, const std::string& function) {
  // Only the real export name can use the DLL; any other name always gets the in-process fake.
  if (function == kRealSerialNumberFunction && PutRealComponent(path, "kvfake_serial.dll")) return;
  machine().PutFile(path, "MZ");
  auto guard = machine().lock();
  CodeModule module;
  module.exports[function] = reinterpret_cast<ExportedFunction>(&FakeSerialNumber);
  machine().Resources().AddCodeModule(path, std::move(module));
}

void InstallUsageDataComponent() {
  auto guard = machine().lock();
  machine().Com().Install(CLSID_UsageData, [](REFIID iid, void** ppv) -> HRESULT {
    // The object starts with one reference. A successful QueryInterface adds the caller's, and
    // Release drops the creator's; on failure, Release deletes the object and logs "Release".
    auto* object = new UsageData();
    const HRESULT hr = object->QueryInterface(iid, ppv);
    object->Release();
    return hr;
  });
}

}  // namespace sim
