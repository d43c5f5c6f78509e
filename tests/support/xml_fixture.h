// XML helper configurations from tests/fixtures/xml, installed as driver files of a queue.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "platform/sim/machine.h"
#include "platform/spooler.h"
#include "support/test_paths.h"

inline std::string XmlFixture(const char* name) {
  std::ifstream in(SourcePath("/tests/fixtures/xml/") + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Adds queue "Office" whose driver lists the given file among its dependent files, with the
// fixture's bytes; returns an open handle (closed by the caller).
inline HANDLE QueueWithDriverFile(const std::u16string& fileName, const char* fixture) {
  const std::u16string dir = sim::machine().DriverDirectory();
  sim::PrinterConfig printer;
  printer.name = u"Office";
  sim::machine().AddPrinter(printer);
  sim::DriverConfig driver;
  driver.dependentFiles = {dir + u"\\KVREND01.DLL", dir + u"\\" + fileName};
  sim::machine().Spooler().drivers[printer.driverName] = driver;
  if (fixture) sim::machine().PutFile(dir + u"\\" + fileName, XmlFixture(fixture));
  HANDLE h = nullptr;
  OpenPrinterW(u"Office", &h, nullptr);
  return h;
}
