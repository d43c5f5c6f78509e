// The helper's query: one session and one request object, the console localisation switched
// to 1 while the values are read and put back afterwards, the values read in batches.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bidi/bidi_settings_helper.h"
#include "common/tandor_exception.h"
#include "platform/com_runtime.h"
#include "platform/device_query.h"
#include "settings/com_init.h"

namespace kv {

namespace {

struct ComRelease {
  void operator()(IUnknown* object) const {
    if (object) object->Release();
  }
};
template <typename T>
using ComPtr = std::unique_ptr<T, ComRelease>;

struct TaskFree {
  // Blocks handed back by GetItemValue are freed with the COM task allocator.
  void operator()(BYTE* block) const { CoTaskMemFree(block); }
};
using TaskBytes = std::unique_ptr<BYTE, TaskFree>;

template <typename T>
ComPtr<T> Create(const CLSID& clsid, const IID& iid) {
  T* object = nullptr;
  // Failure to create, or a null object, raises ERROR_INVALID_DATA, so callers always get a live
  // object.
  if (FAILED(
          CoCreateInstance(&clsid, nullptr, CLSCTX_ALL, &iid, reinterpret_cast<void**>(&object))) ||
      !object)
    KV_RAISE(ERROR_INVALID_DATA);
  return ComPtr<T>(object);
}

struct ItemValue {
  BYTE type = 0;
  TaskBytes bytes;
  DWORD length = 0;
};

ItemValue GetValue(IVXDeviceQueryRequest* request, DWORD index) {
  ItemValue value;
  BYTE* bytes = nullptr;
  const HRESULT result = request->GetItemValue(index, &value.type, &bytes, &value.length);
  // Ownership is taken before the result is checked, so any bytes are freed even when the call
  // failed and this raises.
  value.bytes.reset(bytes);
  if (FAILED(result)) KV_RAISE(ERROR_INVALID_DATA);
  // A length without bytes is no value.
  if (!value.bytes) value.length = 0;
  return value;
}

void PutInteger(IVXDeviceQueryRequest* request, DWORD index, DWORD number) {
  BYTE bytes[4];
  // The number goes in native byte order, which is little-endian on Windows.
  std::memcpy(bytes, &number, sizeof bytes);
  request->SetItemValue(index, kDeviceValueInteger, bytes, sizeof bytes);
}

HRESULT ItemStatus(IVXDeviceQueryRequest* request, DWORD index) {
  // E_FAIL stays when the request does not fill the status, so an unreported item counts as
  // failed.
  HRESULT status = E_FAIL;
  request->GetItemStatus(index, &status);
  return status;
}

// The console localisation as it was; nothing here raises, so it runs on every way out.
void RestoreLocalisation(IVXDeviceQuerySession* session, IVXDeviceQueryRequest* request,
                         const WCHAR* oid, BYTE localisation) {
  request->Clear();
  request->SetItemOid(0, oid);
  PutInteger(request, 0, localisation);
  session->SendWrite(request);
  ItemStatus(request, 0);
}

}  // namespace

bool CTandorBidiSettingsHelper::Query() {
  // Runs once: after a successful query every further call returns false. A failed query leaves
  // queryDone_ unset, so it can be tried again.
  if (queryDone_) return false;
  setupReady_ = PrepareSetupModule();

  COMInitSingleton& com = COMInitSingleton::Instance();
  // Apartment-threaded first, then CoInitialize, then, if the thread is already in the other mode,
  // multithreaded. Each retry releases the thread's previous attempt first.
  HRESULT init = com.Track(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  if (FAILED(init)) {
    com.ReleaseThread();
    init = com.Track(CoInitialize(nullptr));
    if (init == RPC_E_CHANGED_MODE) {
      com.ReleaseThread();
      init = com.Track(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    }
  }
  // No process-wide security without authentication is set up here: the process's own
  // settings stay in force.
  bool answer = false;
  // A missing setup module file still counts as ready here, so the query then depends only on COM
  // and enabled_.
  if (SUCCEEDED(init) && enabled_ && setupReady_) answer = RunQuery();
  com.ReleaseThread();
  return answer;
}

bool CTandorBidiSettingsHelper::RunQuery() {
  ComPtr<IVXDeviceQuerySession> session;
  ComPtr<IVXDeviceQueryRequest> request;
  bidi::HookText oid;
  bool opened = false;
  bool restoreDue = false;
  // Starts at 1, so a read that returns no value leads to no write and nothing to restore.
  BYTE localisation = 1;
  bool ok = false;
  try {
    oid = OidForName(CTandorString(u"prtConsoleLocalization"));
    if (!oid) KV_RAISE(ERROR_INVALID_DATA);
    if (CheckDiscoveryComponent() == 0) KV_RAISE(ERROR_INVALID_DATA);
    session = Create<IVXDeviceQuerySession>(CLSID_VXDeviceQuerySession, IID_IVXDeviceQuerySession);
    std::vector<BYTE> info;
    if (!ReadPrinterInfo(&info)) KV_RAISE(ERROR_INVALID_DATA);
    if (session->Open(printerName_.c_str()) < 0) KV_RAISE(ERROR_INVALID_DATA);
    opened = true;
    session->Configure(0, 0, 1, -1, -1, -1, -1);
    request = Create<IVXDeviceQueryRequest>(CLSID_VXDeviceQueryRequest, IID_IVXDeviceQueryRequest);

    request->Clear();
    request->SetItemOid(0, oid.get());
    session->SendRead(request.get());
    {
      const ItemValue value = GetValue(request.get(), 0);
      if (value.length > 0) localisation = value.bytes.get()[0];
    }
    if (localisation != 1) {
      PutInteger(request.get(), 0, 1);
      // Set before the write is sent, so a raise during the write still leads to a restore.
      restoreDue = true;
      session->SendWrite(request.get());
      ItemStatus(request.get(), 0);
    }

    if (BuildResults()) {
      std::vector<bidi::BidiResult*> batch;
      bidi::BidiResult* next = results_;
      while (next) {
        batch.clear();
        request->Clear();
        // Names without an identifier are skipped and do not take a slot, so a batch holds up to
        // kBidiBatchItems names that have one.
        for (; next && batch.size() < kBidiBatchItems; next = next->next) {
          if (!next->oidText) continue;  // a name without an identifier is not asked for
          request->SetItemOid(static_cast<DWORD>(batch.size()), next->oidText);
          batch.push_back(next);
        }
        // An empty batch means the inner loop ran to the end of the list, so next is null and
        // continue ends the outer loop.
        if (batch.empty()) continue;
        session->SendRead(request.get());
        for (size_t i = 0; i < batch.size(); ++i) {
          // Items whose status is not zero keep whatever their result held before.
          if (ItemStatus(request.get(), static_cast<DWORD>(i)) != 0) continue;
          const ItemValue value = GetValue(request.get(), static_cast<DWORD>(i));
          StoreValue(value.bytes.get(), value.length, value.type, batch[i]);
        }
      }
    }
    ok = true;
  } catch (const CTandorException&) {
    ok = false;
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // The restore runs before the session is closed, because it needs the session open. The request
  // is cleared and released before the session.
  if (restoreDue) RestoreLocalisation(session.get(), request.get(), oid.get(), localisation);
  if (opened) session->Close();
  if (request) request->Clear();
  request.reset();
  session.reset();
  oid.reset();
  if (!ok) return false;
  // Marked done before StoreDeviceId, so a raise there still stops later queries from running
  // again.
  queryDone_ = true;
  try {
    StoreDeviceId();
  } catch (const CTandorException&) {
    return false;
  }
  return true;
}

}  // namespace kv
