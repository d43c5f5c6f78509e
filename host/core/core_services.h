// The reference core's service interface handed to the plug-in: feature options come from a
// feature -> option map, and written bytes are appended to the job stream.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/oem.h"

namespace host {

class CoreServices final : public IPrintOemDriverPS {
 public:
  CoreServices() = default;
  virtual ~CoreServices() = default;
  CoreServices(const CoreServices&) = delete;
  CoreServices& operator=(const CoreServices&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT DrvGetDriverSetting(PVOID pdriverobj, PCSTR feature, PVOID output, DWORD size,
                              PDWORD needed, PDWORD optionsReturned) override;
  HRESULT DrvWriteSPBuf(PDEVOBJ pdevobj, PVOID buffer, DWORD size, DWORD* written) override;

  std::map<std::string, std::string>& features() { return features_; }
  void setTrueTypeDownloadFormat(int value) { ttDownloadFormat_ = value; }
  std::vector<BYTE>& stream() { return stream_; }
  // While a job runs its writes go to the job's output at the current point instead of
  // stream(); the writer answers the number of bytes it took.
  using Writer = std::function<DWORD(PDEVOBJ, const BYTE*, DWORD)>;
  void setWriter(Writer writer) { writer_ = std::move(writer); }
  // References the plug-in holds; the core itself owns the object.
  long references() const { return refs_; }

 private:
  long refs_ = 0;
  std::map<std::string, std::string> features_;
  int ttDownloadFormat_ = -1;
  std::vector<BYTE> stream_;
  Writer writer_;
};

}  // namespace host
