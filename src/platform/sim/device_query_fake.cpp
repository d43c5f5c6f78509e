/*
 * Fake COM session and request objects that share one DeviceQueryFake. The request object collects
 * items by index. The session's SendRead fills each item's answer from the answers table,
 * SendWrite stores the given values into that table, and every method adds a text line to calls.
 * Sending needs a successful Open first and accepts only this file's own request object. The
 * installed factories own the state, and the static weak pointer lets InstalledDeviceQuery find it
 * without keeping it alive.
 */
#include "platform/sim/device_query_fake.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/com_runtime.h"
#include "platform/device_query.h"
#include "platform/sim/machine.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"

namespace sim {

namespace {

// Upper bound on item indexes accepted by SetItemOid.
constexpr DWORD kMaxItems = 256;

// Guards only the weak pointer; the state's contents are changed under the machine lock.
std::mutex& StateMutex() {
  static std::mutex m;
  return m;
}
// Held by the installed components, so it is gone once the machine is reset.
std::weak_ptr<DeviceQueryFake>& Installed() {
  static std::weak_ptr<DeviceQueryFake> state;
  return state;
}

// Takes the machine lock itself, and callers call it before taking that lock.
void Record(DeviceQueryFake& state, std::string line) {
  auto guard = machine().lock();
  state.calls.push_back(std::move(line));
}

// Shared IUnknown for both objects: it counts live objects in the shared state and answers only
// IUnknown and the subclass's Iid.
template <typename Interface>
class Counted : public Interface {
 public:
  explicit Counted(std::shared_ptr<DeviceQueryFake> state) : state_(std::move(state)) {
    auto guard = machine().lock();
    ++state_->liveObjects;
  }
  virtual ~Counted() {
    auto guard = machine().lock();
    --state_->liveObjects;
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv || !riid) return E_POINTER;
    *ppv = nullptr;
    if (*riid != IID_IUnknown && *riid != Iid()) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<Interface*>(this);
    return S_OK;
  }
  // refs_ starts at 0, so a creator must AddRef before handing the object out; the Release that
  // brings it back to 0 deletes it.
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual const IID& Iid() const = 0;
  std::shared_ptr<DeviceQueryFake> state_;

 private:
  ULONG refs_ = 0;
};

class RequestObject final : public Counted<IVXDeviceQueryRequest> {
 public:
  struct Item {
    std::u16string oid;
    bool hasValue = false;  // set by the caller for a write
    DeviceAnswer value;
    DeviceAnswer answer{0, {}, E_FAIL};  // after a read
  };
  using Counted::Counted;

  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  // Logged even when rejected. Setting index 5 on an empty request grows it to 6 items, and the
  // earlier five have empty identifiers.
  HRESULT SetItemOid(DWORD index, LPCWSTR oid) override {
    Record(*state_,
           "SetItemOid " + std::to_string(index) + " " + platform::Utf8(platform::View(oid)));
    if (!oid || index >= kMaxItems) return E_INVALIDARG;
    if (items.size() <= index) items.resize(index + 1);
    items[index].oid = oid;
    return S_OK;
  }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Clear() override {
    Record(*state_, "Clear");
    items.clear();
    return S_OK;
  }
  HRESULT Reserved9() override { return E_NOTIMPL; }
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  // A value over 4096 bytes, or a null value with a size, is logged with empty hex and then
  // rejected; only existing indexes take a value, so SetItemOid must come first.
  HRESULT SetItemValue(DWORD index, DWORD type, const BYTE* value, DWORD size) override {
    std::vector<BYTE> bytes;
    if (value && size <= 4096) bytes.assign(value, value + size);
    Record(*state_, "SetItemValue " + std::to_string(index) + " " + std::to_string(type) + " " +
                        HexText(bytes));
    if (index >= items.size() || (!value && size) || size > 4096) return E_INVALIDARG;
    items[index].hasValue = true;
    items[index].value = {static_cast<BYTE>(type), std::move(bytes), 0};
    return S_OK;
  }
  HRESULT GetItemValue(DWORD index, BYTE* type, BYTE** value, DWORD* length) override {
    Record(*state_, "GetItemValue " + std::to_string(index));
    if (!type || !value || !length) return E_POINTER;
    *type = 0;
    *value = nullptr;
    *length = 0;
    if (index >= items.size()) return E_INVALIDARG;
    {
      auto guard = machine().lock();
      // A configured failure for the item's identifier comes before any answer.
      auto failure = state_->valueFailures.find(items[index].oid);
      if (failure != state_->valueFailures.end()) return failure->second;
    }
    const DeviceAnswer& answer = items[index].answer;
    // An item with no answer, or an empty one, succeeds with a null value and zero length; its
    // status is read through GetItemStatus.
    if (answer.status != 0 || answer.bytes.empty()) return S_OK;
    *value = static_cast<BYTE*>(CoTaskMemAlloc(answer.bytes.size()));
    if (!*value) return E_OUTOFMEMORY;
    std::memcpy(*value, answer.bytes.data(), answer.bytes.size());
    *type = answer.type;
    *length = static_cast<DWORD>(answer.bytes.size());
    return S_OK;
  }
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT Reserved16() override { return E_NOTIMPL; }
  HRESULT Reserved17() override { return E_NOTIMPL; }
  HRESULT GetItemStatus(DWORD index, HRESULT* status) override {
    Record(*state_, "GetItemStatus " + std::to_string(index));
    if (!status) return E_POINTER;
    if (index >= items.size()) return E_INVALIDARG;
    *status = items[index].answer.status;
    return S_OK;
  }

  std::vector<Item> items;

 private:
  const IID& Iid() const override { return IID_IVXDeviceQueryRequest; }
};

class SessionObject final : public Counted<IVXDeviceQuerySession> {
 public:
  using Counted::Counted;

  HRESULT Open(LPCWSTR printerName) override {
    Record(*state_, "Open " + platform::Utf8(platform::View(printerName)));
    auto guard = machine().lock();
    if (!printerName) return E_POINTER;
    // A non-negative openResult counts as opened; the printer name is logged but not checked.
    opened_ = state_->openResult >= 0;
    return state_->openResult;
  }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT SendRead(IVXDeviceQueryRequest* request) override { return Send(request, false); }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT SendWrite(IVXDeviceQueryRequest* request) override { return Send(request, true); }
  HRESULT Close() override {
    Record(*state_, "Close");
    opened_ = false;
    return S_OK;
  }
  HRESULT Configure(DWORD a, DWORD b, DWORD c, LONG d, LONG e, LONG f, LONG g) override {
    char line[128];
    // Records the seven arguments as given and always succeeds.
    std::snprintf(line, sizeof line, "Configure %u %u %u %d %d %d %d", a, b, c, d, e, f, g);
    Record(*state_, line);
    return S_OK;
  }

 private:
  const IID& Iid() const override { return IID_IVXDeviceQuerySession; }

  HRESULT Send(IVXDeviceQueryRequest* request, bool write) {
    Record(*state_, write ? "SendWrite" : "SendRead");
    // Only this file's request object is accepted, because the session reads and writes its items
    // directly.
    auto* r = dynamic_cast<RequestObject*>(request);
    if (!r) return E_INVALIDARG;
    if (!opened_) return E_UNEXPECTED;
    auto guard = machine().lock();
    DeviceExchange exchange;
    exchange.write = write;
    // A write stores each item that has a value into answers, so a later read returns it, and
    // gives items without a value E_FAIL; a read copies the stored answer, or an E_FAIL answer for
    // an unknown identifier.
    for (auto& item : r->items) {
      exchange.oids.push_back(item.oid);
      if (write) {
        exchange.values.push_back(item.hasValue ? item.value : DeviceAnswer{});
        if (item.hasValue) state_->answers[item.oid] = item.value;
        item.answer.status = item.hasValue ? 0 : E_FAIL;
        item.answer.bytes.clear();
      } else {
        auto it = state_->answers.find(item.oid);
        item.answer = it == state_->answers.end() ? DeviceAnswer{0, {}, E_FAIL} : it->second;
      }
    }
    // Each send is recorded once, with its identifiers in item order.
    state_->exchanges.push_back(std::move(exchange));
    return S_OK;
  }

  bool opened_ = false;
};

// Start with one reference, let QueryInterface add the caller's, then drop the first: the caller
// owns the only reference, and an unsupported iid deletes the object.
template <typename Object>
HRESULT Make(const std::shared_ptr<DeviceQueryFake>& state, REFIID iid, void** ppv) {
  auto* object = new Object(state);
  object->AddRef();
  const HRESULT hr = object->QueryInterface(iid, ppv);
  object->Release();
  return hr;
}

}  // namespace

// Each factory lambda holds its own shared_ptr to the state, so the state lives while the
// components stay installed or any returned pointer is held.
std::shared_ptr<DeviceQueryFake> InstallDeviceQuery(DeviceQueryFake config) {
  auto state = std::make_shared<DeviceQueryFake>(std::move(config));
  {
    auto guard = machine().lock();
    if (state->sessionInstalled)
      machine().Com().Install(CLSID_VXDeviceQuerySession, [state](REFIID iid, void** ppv) {
        return Make<SessionObject>(state, iid, ppv);
      });
    if (state->requestInstalled)
      machine().Com().Install(CLSID_VXDeviceQueryRequest, [state](REFIID iid, void** ppv) {
        return Make<RequestObject>(state, iid, ppv);
      });
  }
  std::lock_guard guard(StateMutex());
  Installed() = state;
  return state;
}

std::shared_ptr<DeviceQueryFake> InstalledDeviceQuery() {
  std::lock_guard guard(StateMutex());
  // lock() yields null once the factories and every returned pointer are gone.
  return Installed().lock();
}

// The text follows the two leading bytes 1 and 21; DeviceText("ab") gives 1, 21, 'a', 'b' with
// type 4.
DeviceAnswer DeviceText(std::string_view text, BYTE type) {
  DeviceAnswer answer;
  answer.type = type;
  answer.bytes.assign(text.size() + 2, 0);
  answer.bytes[0] = 1;
  answer.bytes[1] = 21;
  if (!text.empty()) std::memcpy(answer.bytes.data() + 2, text.data(), text.size());
  return answer;
}

// Two digits per byte, high half first: {0x0A, 0xFF} becomes "0aff".
std::string HexText(const std::vector<BYTE>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (BYTE b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace sim
