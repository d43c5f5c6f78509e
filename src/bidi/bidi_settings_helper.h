// CTandorBidiSettingsHelper reads a fixed set of values from the printer through the maker's
// device-query components, keeps them as a list of named results and stores the device-id
// value in the printer's data. It queries only when the driver was installed with the maker's
// bidirectional components and its setup module. Failures raise CTandorException; Query
// catches its own and answers false.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bidi/bidi_results.h"
#include "common/tandor_string.h"
#include "platform/win_types.h"

struct IVXDeviceQuerySession;
struct IVXDeviceQueryRequest;

namespace kv {

inline constexpr size_t kBidiMaxNames = 115;
inline constexpr size_t kBidiMaxDependentFiles = 60;
inline constexpr size_t kBidiBatchItems = 20;

// The setup module's two entries: the printer handle's low 32 bits, 0, 1.
using MiniInstallerFunction = DWORD (*)(DWORD printer, DWORD zero, DWORD one);

class CTandorBidiSettingsHelper {
 public:
  CTandorBidiSettingsHelper() = default;
  // Unloads the setup module (when the last setup step succeeded) and frees the results.
  virtual ~CTandorBidiSettingsHelper();
  CTandorBidiSettingsHelper(const CTandorBidiSettingsHelper&) = delete;
  CTandorBidiSettingsHelper& operator=(const CTandorBidiSettingsHelper&) = delete;

  virtual bool Setup(HANDLE printer);
  virtual bool Query();

  bool IsEnabled() const { return enabled_; }
  bool IsQueryDone() const { return queryDone_; }
  HANDLE GetPrinterHandle() const { return printerHandle_; }
  HMODULE GetSetupModule() const { return setupModule_; }
  CTandorString GetDriverDirectory() const { return driverDirectory_; }
  const bidi::BidiResult* GetResults() const { return results_; }
  CTandorString GetName(int index) const;
  int NameCount() const { return nameCount_; }
  int KeyCount() const { return keyCount_; }
  const CTandorString& PrinterName() const { return printerName_; }

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  void SetQueryDone(bool done) { queryDone_ = done; }
  void SetPrinterHandle(HANDLE printer) { printerHandle_ = printer; }
  void SetSetupModule(HMODULE module) { setupModule_ = module; }
  void SetDriverDirectory(const CTandorString& directory) { driverDirectory_ = directory; }
  // Takes ownership of the list; the old one is freed.
  void SetResults(bidi::BidiResult* results);

  // An empty name clears the names; otherwise it is added (87 when all 115 are in use).
  virtual void AddName(const CTandorString& name);
  virtual void CopyResults(const bidi::BidiResult* list);

  virtual bool HasBidiComponents();
  virtual bool PrepareSetupModule();
  virtual bool ListDependentFiles(std::vector<CTandorString>* files);
  virtual bool ReadDriverInfo(std::vector<BYTE>* info);
  virtual bool ReadPrinterInfo(std::vector<BYTE>* info);
  virtual bool LoadSetupModule(const CTandorString& path);
  virtual void UnloadSetupModule();
  virtual int CheckDiscoveryComponent();

  virtual bidi::HookText FormatOid(const BYTE* bytes, int count) const;
  virtual void StoreValue(const BYTE* bytes, DWORD length, BYTE type,
                          bidi::BidiResult* record) const;
  // The identifier text of the key of that name; null when no key matches (13 when empty).
  virtual bidi::HookText OidForName(const CTandorString& name) const;
  virtual bool IsPrintable(const BYTE* bytes, size_t length) const;
  virtual bool BuildResults();
  virtual void FreeResults();
  virtual int32_t WideByteLength(const WCHAR* text) const;
  virtual bool StoreDeviceId();

 private:
  bool RunQuery();
  bool MiniInstallerCall(const char* entry, DWORD* answer) const;

  bool enabled_ = false;
  bool useSetupModule_ = true;
  HANDLE printerHandle_ = nullptr;  // not owned; kept at full width
  HMODULE setupModule_ = nullptr;
  CTandorString driverDirectory_;
  CTandorString printerName_;
  bidi::BidiResult* results_ = nullptr;
  std::array<CTandorString, kBidiMaxNames> names_{};
  int nameCount_ = 0;
  int keyCount_ = 0;
  bool queryDone_ = false;
  bool setupReady_ = false;
};

// The caller's sequence at the end of a document: the device's serial number as text, or empty
// when the device, its components or any step cannot give one.
std::u16string SerialNumberFromDevice(HANDLE printer);

}  // namespace kv
