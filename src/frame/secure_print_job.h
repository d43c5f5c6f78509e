// The secure-print job of a document: the spooler job, the key that arrives in the job's
// parameters, and the outside encryption module that sends the captured job encrypted.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace kv {

using EncryptFileAndPrintFn = BOOL (*)(HANDLE printer, LPCWSTR path, LPCWSTR key);

struct SecurePrintJob {
  DWORD jobId = 0;
  std::u16string key;  // never logged or shown
  HMODULE module = nullptr;
  EncryptFileAndPrintFn encrypt = nullptr;
};

inline constexpr char16_t kSecurePrintModule[] = u"KVSECP01.DLL";

// A job object with an empty key and its module loaded (when it can be); null without memory.
SecurePrintJob* CreateSecurePrintJob(DWORD jobId);
// Unloads the module and releases the object; the pointer is cleared.
void DestroySecurePrintJob(SecurePrintJob*& job);
// While the key is empty: the text after "/j=" in the job's parameters becomes the key, and
// the parameters are cut before it and written back, so the key does not stay with the job.
void TakeSecurePrintKey(HANDLE printer, SecurePrintJob& job);
// Hands the file to the module with the key; 0 when the module or the key is missing.
BOOL EncryptAndPrint(HANDLE printer, const SecurePrintJob& job, std::u16string_view path);

}  // namespace kv
