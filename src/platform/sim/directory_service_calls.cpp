// A small directory service: user objects whose groups the machine lists; every open is logged.
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/directory_service.h"
#include "platform/sim/machine.h"
#include "platform/wide_text.h"

namespace {

// Paths must start with this prefix, compared with case; the rest is the "domain/user" key.
constexpr std::u16string_view kScheme = u"WinNT://";

// Shared reference counting: each object starts with one reference, owned by its creator, the
// count is atomic, and the protected destructor forces deletion through Release.
template <typename Base>
class RefCounted : public Base {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~RefCounted() = default;
  std::atomic<ULONG> refs_{1};
};

class Group final : public RefCounted<IADs> {
 public:
  explicit Group(std::u16string name) : name_(std::move(name)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // A group answers IUnknown, IDispatch and IADs, all through the same IADs pointer.
    if (iid && (*iid == IID_IUnknown || *iid == IID_IDispatch || *iid == IID_IADs)) {
      AddRef();
      *out = static_cast<IADs*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT get_Name(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = SysAllocString(name_.c_str());
    return *name ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::u16string name_;
};

class GroupEnum final : public RefCounted<IEnumVARIANT> {
 public:
  explicit GroupEnum(std::vector<std::u16string> names) : names_(std::move(names)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid && (*iid == IID_IUnknown || *iid == IID_IEnumVARIANT)) {
      AddRef();
      *out = static_cast<IEnumVARIANT*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Fills up to count slots with new Group objects, each owning one reference that VariantClear
  // releases. Asking for 3 with 2 names left gives 2 and S_FALSE, and the next call gives 0.
  HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override {
    if (!items) return E_POINTER;
    ULONG n = 0;
    for (; n < count && next_ < names_.size(); ++n, ++next_) {
      VariantInit(&items[n]);
      items[n].vt = VT_DISPATCH;
      items[n].pdispVal = new (std::nothrow) Group(names_[next_]);
      // On allocation failure the slot goes back to VT_EMPTY and the slots filled so far are
      // returned.
      if (!items[n].pdispVal) {
        items[n].vt = VT_EMPTY;
        break;
      }
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  std::vector<std::u16string> names_;
  size_t next_ = 0;
};

class Members final : public RefCounted<IADsMembers> {
 public:
  explicit Members(std::vector<std::u16string> names) : names_(std::move(names)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid && (*iid == IID_IUnknown || *iid == IID_IDispatch || *iid == IID_IADsMembers)) {
      AddRef();
      *out = static_cast<IADsMembers*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT get__NewEnum(IUnknown** enumerator) override {
    if (!enumerator) return E_POINTER;
    *enumerator = new (std::nothrow) GroupEnum(names_);
    return *enumerator ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::vector<std::u16string> names_;
};

class User final : public RefCounted<IADsUser> {
 public:
  User(std::u16string name, std::vector<std::u16string> groups)
      : name_(std::move(name)), groups_(std::move(groups)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid && (*iid == IID_IUnknown || *iid == IID_IDispatch || *iid == IID_IADs ||
                *iid == IID_IADsUser)) {
      AddRef();
      *out = static_cast<IADsUser*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT get_Name(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = SysAllocString(name_.c_str());
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Groups(IADsMembers** groups) override {
    if (!groups) return E_POINTER;
    *groups = new (std::nothrow) Members(groups_);
    return *groups ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::u16string name_;
  std::vector<std::u16string> groups_;
};

}  // namespace

void VariantInit(VARIANT* v) {
  if (!v) return;
  // Zeroes the whole variant, which drops any pointer it held without releasing it.
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // Only VT_DISPATCH values are released; other kinds are reset without freeing what they point
  // to.
  if (v->vt == VT_DISPATCH && v->pdispVal) v->pdispVal->Release();
  VariantInit(v);
  return S_OK;
}

HRESULT ADsOpenObject(LPCWSTR path, LPCWSTR user, LPCWSTR password, DWORD flags, REFIID iid,
                      void** object) {
  if (!object || !path || !iid) return E_POINTER;
  *object = nullptr;
  const std::u16string_view text(path);
  std::vector<std::u16string> groups;
  bool found = false;
  {
    auto guard = sim::machine().lock();
    sim::ComState& com = sim::machine().Com();
    // Logged before the path is checked, so rejected paths are recorded too; own credentials means
    // neither a user nor a password was given.
    com.directoryOpens.push_back({std::u16string(text), flags, *iid, !user && !password});
    if (text.substr(0, kScheme.size()) != kScheme) return E_ADS_BAD_PATHNAME;
    const std::u16string_view key = text.substr(kScheme.size());
    // Linear search, comparing names without case, where the first match wins; the groups are
    // copied so the user can be built after the lock is released.
    for (const auto& [name, list] : com.directoryGroups) {
      if (platform::EqualsIgnoreCase(name, key)) {
        groups = list;
        found = true;
        break;
      }
    }
  }
  if (!found) return E_ADS_UNKNOWN_OBJECT;
  const std::u16string_view key = text.substr(kScheme.size());
  // The user name is the key after its first slash: "DOMAIN/someone" gives "someone". Without a
  // slash, find returns npos, npos + 1 wraps to 0, and the whole key is used.
  auto* u = new (std::nothrow) User(std::u16string(key.substr(key.find(u'/') + 1)), groups);
  if (!u) return E_OUTOFMEMORY;
  // QueryInterface adds the caller's reference and Release drops the creator's, so an unsupported
  // iid deletes the user and returns E_NOINTERFACE.
  const HRESULT hr = u->QueryInterface(iid, object);
  u->Release();
  return hr;
}
