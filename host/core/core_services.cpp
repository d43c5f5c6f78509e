/*
 * Answers the plug-in's setting queries from the feature map and one predefined TrueType download
 * value. Its output goes to the installed writer, or onto stream() when no writer is set.
 */
#include "host/core/core_services.h"

#include <cstring>

namespace host {

HRESULT CoreServices::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid && (IsEqualGUID(*riid, IID_IUnknown) || IsEqualGUID(*riid, IID_IPrintOemDriverPS))) {
    *ppv = static_cast<IPrintOemDriverPS*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The count only tracks the plug-in's references; Release never deletes the object.
ULONG CoreServices::AddRef() {
  return static_cast<ULONG>(++refs_);
}
ULONG CoreServices::Release() {
  return static_cast<ULONG>(--refs_);
}

HRESULT CoreServices::DrvGetDriverSetting(PVOID, PCSTR feature, PVOID output, DWORD size,
                                          PDWORD needed, PDWORD optionsReturned) {
  if (!output || size == 0) return E_INVALIDARG;
  // Small values are predefined settings, not keyword pointers.
  if (reinterpret_cast<ULONG_PTR>(feature) == CORE_SETTING_TTDOWNLOAD_FORMAT) {
    // The predefined setting is answered before the pointer check below, which rejects every other
    // value under 0x10000.
    if (size < sizeof(int)) return E_INVALIDARG;
    std::memcpy(output, &ttDownloadFormat_, sizeof(int));
    if (needed) *needed = sizeof(int);
    return S_OK;
  }
  auto* out = static_cast<char*>(output);
  // The output is emptied first, so a failed keyword lookup leaves an empty string.
  out[0] = 0;
  if (!feature || reinterpret_cast<ULONG_PTR>(feature) < 0x10000) return E_INVALIDARG;
  auto it = features_.find(feature);
  if (it == features_.end()) {
    if (needed) *needed = 0;
    return E_FAIL;
  }
  const size_t n = it->second.size() + 1;
  // needed counts the terminator and is set even when the buffer is too small, so a caller can
  // retry with that size.
  if (needed) *needed = static_cast<DWORD>(n);
  if (optionsReturned) *optionsReturned = 1;
  if (n > size) return E_FAIL;
  std::memcpy(out, it->second.c_str(), n);
  return S_OK;
}

HRESULT CoreServices::DrvWriteSPBuf(PDEVOBJ pdevobj, PVOID buffer, DWORD size, DWORD* written) {
  if (written) *written = 0;
  if (!buffer && size) return E_INVALIDARG;
  const BYTE* bytes = static_cast<const BYTE*>(buffer);
  if (writer_) {
    const DWORD taken = writer_(pdevobj, bytes, size);
    if (written) *written = taken;
    // A short write reports how many bytes the writer took and still fails.
    return taken == size ? S_OK : E_FAIL;
  }
  stream_.insert(stream_.end(), bytes, bytes + size);
  if (written) *written = size;
  return S_OK;
}

}  // namespace host
