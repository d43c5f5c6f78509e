// The common helper layer through which the plug-in reaches the queue's printer data, the
// machine and user registry, and the spooler's facts about the queue, its driver and jobs.
// The operations keep no state except the object's resource-string module.
#pragma once

#include <string>

#include "platform/devmode_public.h"
#include "platform/print_jobs.h"
#include "platform/registry.h"
#include "platform/win_types.h"

namespace kv {

// Kinds of print processor a queue can use.
enum PrintProcessorKind : int {
  kMakerPrintProcessor = 1,
  kWinPrint = 2,
  kOtherPrintProcessor = 3,
};

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr size_t kResourceStringChars = 256;

class CVXCommon {
 public:
  CVXCommon() = default;
  // Unloads the resource-string module when this object loaded it.
  ~CVXCommon();
  CVXCommon(const CVXCommon&) = delete;
  CVXCommon& operator=(const CVXCommon&) = delete;

  // Queue facts.
  static bool IsRemoteConnection(HANDLE printer);
  static bool IsClusterNode();
  static bool IsClusterPrinter(HANDLE printer);
  static bool IsQuillonPrinter(HANDLE printer);
  // True when the queue prints to a port a remote session made for a client's printer.
  static bool IsClientSessionPort(HANDLE printer);
  // The caller's name buffer (capacity characters with the terminator) names the processor,
  // or is empty to ask the queue; a maker-prefixed name is replaced with the maker's file.
  static PrintProcessorKind GetPrintProcessorKind(HANDLE printer, WCHAR* name, size_t capacity);
  static DWORD CountPrintProcessorDatatypes(LPCWSTR serverName, LPCWSTR printProcessor);
  // Deletes a value the probe can see; otherwise returns the probe's error.
  static DWORD DeletePrinterDataIfPresent(HANDLE printer, LPCWSTR valueName);
  // The device-management lock on the duplex mode ("Lock" forbids taking it from the job).
  static bool ReadDeviceLock(HANDLE printer, std::u16string* text);
  static bool IsBorderlessForm(LPCWSTR formName);

  // The per-user key of the queue's restricted-user settings. Null when the queue names none.
  static HKEY OpenUserPrinterKey(HANDLE printer, bool create, DWORD* disposition);
  // AppName: single-byte text with terminator; the read is cut to size and terminated.
  static bool ReadAppName(HANDLE printer, char* buffer, DWORD size);
  static bool WriteAppName(HANDLE printer, const char* name);
  // The bytes of ShowJobStorageDlg (a record the caller releases) and whether the key is new.
  static bool GetJobStorageDialogFlag(HANDLE printer, BYTE** bytes, DWORD* size, bool* created);
  // The identifier that names the per-user key; a GUID in text form.
  static bool ReadRestrictedUserGuid(HANDLE printer, std::u16string* guid);

  // Spooler job information: a level-2 block the caller releases as a record.
  static BOOL GetJobInfo(HANDLE printer, DWORD jobId, JOB_INFO_2W** info, DWORD* size);
  // As GetJobInfo, with the machine name replaced by the host name its address resolves to.
  static BOOL GetJobInfoResolved(HANDLE printer, DWORD jobId, JOB_INFO_2W** info, DWORD* size);
  static BOOL SetJobInfo(HANDLE printer, DWORD jobId, JOB_INFO_2W* info);
  static bool IsRawOrTextJob(HANDLE printer, DWORD jobId);
  static bool IsJobFromOtherMachine(HANDLE printer, DWORD jobId);
  // Points a string member of a job block at text, growing the block when it does not fit;
  // members that pointed into the old block are moved with it.
  static bool ReplaceJobString(JOB_INFO_2W** info, DWORD* size, LPWSTR JOB_INFO_2W::*member,
                               std::u16string_view text);

  // Device capabilities: count entries in a zeroed record (count + 1 entries) the caller
  // releases. Names are slots of 64 characters.
  static bool GetPaperNames(LPCWSTR printer, const DEVMODEW* devMode, DWORD* count, WCHAR** names);
  static bool GetPaperSizeIndices(LPCWSTR printer, const DEVMODEW* devMode, DWORD* count,
                                  WORD** indices);
  static bool GetMediaTypeNames(LPCWSTR printer, DWORD* count, WCHAR** names);
  static bool GetMediaTypeIndices(LPCWSTR printer, DWORD* count, DWORD** indices);

  // Resource strings of the driver's string module.
  bool LoadStringModule(HANDLE printer);
  HMODULE StringModule() const { return stringModule_; }
  // Copies string id, cut to 255 characters and terminated, into buffer (256 characters) and
  // returns its stored length; 0 when it does not exist.
  static int LoadResourceString(HMODULE module, UINT id, WCHAR* buffer);
  // Forgets the interface language chosen for resource strings (a new machine, in tests).
  static void ForgetResourceLanguage();

  // Full path of the first dependent file of the driver whose name contains text (without
  // case); with no text, the folder of the first dependent ".dll".
  static bool FindDriverFile(HANDLE printer, LPCWSTR text, std::u16string* path);
  // A file name from the driver's component list (section ComponentFiles of its ".ini").
  static std::u16string ReadComponentFile(HANDLE printer, LPCWSTR key, LPCWSTR fallback,
                                          DWORD bufferChars);
  // Opens http://address in the registered browser; only a plain web address is accepted.
  static bool OpenWebAddress(LPCWSTR address);
  // Copies path (at most 255 characters) and gives the part after its last backslash, in
  // upper case.
  static bool FileNameOfPath(LPCWSTR path, WCHAR (&copy)[256], WCHAR (&name)[256]);
  // Conversions into records the caller releases; null on failure.
  static char* ToNarrow(LPCWSTR text, UINT codePage);
  static WCHAR* ToWide(const char* text, UINT codePage = CP_ACP);

 private:
  HMODULE stringModule_ = nullptr;
  bool stringModuleOwned_ = false;
};

}  // namespace kv
