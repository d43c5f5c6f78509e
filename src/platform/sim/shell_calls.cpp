/*
 * Records each shell open request in the machine's shell state under the machine lock. It answers
 * with the state's configured result, so the requests stay available for inspection.
 */
#include "platform/shell.h"
#include "platform/sim/machine.h"
#include "platform/wide_text.h"

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT show) {
  auto guard = sim::machine().lock();
  sim::ShellState& shell = sim::machine().Shell();
  // Nothing is recorded for a missing or empty file.
  if (!file || !*file) return reinterpret_cast<HINSTANCE>(ULONG_PTR{2});  // file not found
  shell.opens.push_back({std::u16string(platform::View(verb)), std::u16string(file),
                         std::u16string(platform::View(parameters)), show});
  return reinterpret_cast<HINSTANCE>(shell.result);
}
