// The common library's failure report: where it was raised (CTandorDebugInfo) and the
// platform error code that the catching step reports (CTandorException). Thrown inside the
// plug-in only; every step that calls the library catches it before a platform interface.
#pragma once

#include "platform/win_errors.h"
#include "platform/win_types.h"

namespace kv {

class CTandorDebugInfo {
 public:
  CTandorDebugInfo(const char* function, int line)
      : function_(function ? function : ""), line_(line) {}
  virtual ~CTandorDebugInfo() = default;
  CTandorDebugInfo(const CTandorDebugInfo&) = default;
  CTandorDebugInfo& operator=(const CTandorDebugInfo&) = default;

  // A static text: the function that raised it.
  const char* Function() const { return function_; }
  int Line() const { return line_; }

 private:
  const char* function_;
  int line_;
};

class CTandorException : public CTandorDebugInfo {
 public:
  // ERROR_INVALID_PARAMETER (87), ERROR_INVALID_DATA (13) or ERROR_NOT_ENOUGH_MEMORY (8).
  CTandorException(DWORD error, const char* function, int line)
      : CTandorDebugInfo(function, line), error_(error) {}
  DWORD Error() const { return error_; }

 private:
  DWORD error_;
};

}  // namespace kv

// Raises a CTandorException with the calling function and line.
#define KV_RAISE(error) throw ::kv::CTandorException((error), __func__, __LINE__)
