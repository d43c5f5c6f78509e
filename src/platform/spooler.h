// Spooler calls on printers: handles, printer information, printer data and job output.
// Printer data calls return error codes; the others return BOOL and set the last error.
#pragma once

#include <cstddef>

#include "platform/devmode_public.h"
#include "platform/registry.h"
#include "platform/win_errors.h"
#include "platform/win_types.h"

// Rights for PRINTER_DEFAULTSW::DesiredAccess; PRINTER_ALL_ACCESS holds both bits above plus
// 0x000F0000.
inline constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x00000004;
inline constexpr DWORD PRINTER_ACCESS_USE = 0x00000008;
inline constexpr DWORD PRINTER_ALL_ACCESS = 0x000F000C;

// Bits of the Attributes fields below; a printer may have several at once.
inline constexpr DWORD PRINTER_ATTRIBUTE_DIRECT = 0x00000002;
inline constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
inline constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
inline constexpr DWORD PRINTER_ATTRIBUTE_RAW_ONLY = 0x00001000;

// Data type, device mode and rights for OpenPrinterW; each may be left null or zero.
struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  PDEVMODEW pDevMode;
  DWORD DesiredAccess;
};

// Level 1 of GetPrinterW: flags, description, name and comment.
struct PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;
  LPWSTR pName;
  LPWSTR pComment;
};

// Level 2 of GetPrinterW; the strings and device mode point into the caller's buffer after the
// structure.
struct PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  PDEVMODEW pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};
// Thirteen pointer members come before Attributes: at 8 bytes each that is 104, so the layout
// assumes 64-bit pointers.
static_assert(offsetof(PRINTER_INFO_2W, Attributes) == 104);

// Level 4: printer and server name with attributes.
struct PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
};

// Level 5: printer and port name, attributes and two timeouts.
struct PRINTER_INFO_5W {
  LPWSTR pPrinterName;
  LPWSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
};

BOOL OpenPrinterW(LPCWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults);
BOOL ClosePrinter(HANDLE printer);
// The level picks which PRINTER_INFO structure fills the buffer; *needed answers the bytes
// required.
BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD size, LPDWORD written);

// Printer data. Calls without a key name use the key "PrinterDriverData".
DWORD GetPrinterDataW(HANDLE printer, LPCWSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                      LPDWORD needed);
// Like GetPrinterDataW, but with the key named by the caller.
DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type,
                        LPBYTE data, DWORD size, LPDWORD needed);
DWORD SetPrinterDataW(HANDLE printer, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD size);
DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type,
                        const BYTE* data, DWORD size);
DWORD DeletePrinterDataW(HANDLE printer, LPCWSTR valueName);
DWORD DeletePrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName);

// A u"" literal initialises this, so WCHAR here is char16_t.
inline constexpr const WCHAR* kPrinterDriverDataKey = u"PrinterDriverData";
