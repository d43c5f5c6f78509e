// The spooler's facts beyond the queues themselves: forms, ports, print processor data types,
// installed drivers, jobs and what each driver reports about its device.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "platform/win_errors.h"
#include "platform/win_types.h"

namespace sim {

struct FormConfig {
  std::u16string name;
  DWORD flags = 0;  // FORM_USER
  SIZEL size{};     // thousandths of a millimetre
  RECTL imageableArea{};
};

struct PortConfig {
  std::u16string name;
  std::u16string monitor;
  std::u16string description;
  DWORD type = 0x3;  // read and write
};

struct DriverConfig {
  DWORD version = 3;
  std::u16string environment = u"Windows x64";
  std::u16string driverPath;
  std::u16string dataFile;
  std::u16string configFile;
  std::u16string helpFile;
  std::vector<std::u16string> dependentFiles;  // full paths
  std::u16string monitor;
  std::u16string defaultDatatype = u"RAW";
};

struct JobConfig {
  std::u16string machineName;
  std::u16string userName;
  std::u16string document;
  std::u16string notifyName;
  std::u16string datatype = u"RAW";
  std::u16string printProcessor = u"winprint";
  std::u16string parameters;
  std::u16string statusText;
  DWORD status = 0;
  DWORD priority = 1;
  DWORD position = 1;
  DWORD totalPages = 0;
  DWORD size = 0;
  SYSTEMTIME submitted{};  // UTC
  DWORD time = 0;
  DWORD pagesPrinted = 0;
};

struct DeviceCapsConfig {
  std::vector<WORD> papers;
  std::vector<std::u16string> paperNames;
  std::vector<std::u16string> mediaTypeNames;
  std::vector<DWORD> mediaTypes;
};

// One DeviceCapabilitiesW call as the driver saw it.
struct DeviceCapsCall {
  WORD capability = 0;
  bool withOutput = false;
  bool withDevMode = false;
  std::u16string port;
};

// The next calls of a capability that fail, counting and data calls apart.
struct DeviceCapsFailures {
  int countCalls = 0;
  int dataCalls = 0;
};

using NameLess = platform::CaseInsensitiveLess;

struct SpoolerState {
  std::vector<FormConfig> forms;
  std::map<std::u16string, std::vector<PortConfig>, NameLess> ports{{u"", {}}};  // by server
  std::map<std::u16string, std::vector<std::u16string>, NameLess> datatypes{
      {u"winprint", {u"RAW", u"RAW [FF appended]", u"RAW [FF auto]", u"NT EMF 1.008", u"TEXT"}}};
  std::map<std::u16string, DriverConfig, NameLess> drivers;             // by driver name
  std::map<std::u16string, std::map<DWORD, JobConfig>, NameLess> jobs;  // by printer name
  std::map<std::u16string, DeviceCapsConfig, NameLess> deviceCaps;      // by printer name
  std::map<WORD, DeviceCapsFailures> capsFailures;
  DWORD capsFailureError = RPC_S_SERVER_UNAVAILABLE;
  std::vector<DeviceCapsCall> capsCalls;
};

}  // namespace sim
