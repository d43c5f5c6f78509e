// The usage record handed to the outside usage-data component at the end of each document:
// serial number, model, application and pages.
#pragma once

#include <string>

#include "platform/usage_data.h"

namespace kv {

class CVesk {
 public:
  CVesk() = default;
  // Empties the texts, releases the component and undoes the COM start it made.
  virtual ~CVesk();
  CVesk(const CVesk&) = delete;
  CVesk& operator=(const CVesk&) = delete;

  // Sends the record to the component when there is one; true.
  virtual bool Send();
  // True when the component could be created.
  virtual bool Open();
  // Empty texts become "9999999999", "UnknownModel" and "UnknownAppName".
  virtual void SetSerial(std::u16string serial);
  virtual void SetModel(std::u16string model);
  virtual void SetAppName(std::u16string appName);
  virtual void SetPages(LONG pages);

 private:
  std::u16string serial_;
  std::u16string model_;
  std::u16string appName_;
  LONG pages_ = 0;
  IUsageData* component_ = nullptr;
  bool comStarted_ = false;
};

}  // namespace kv
