// The job accounting attributes the printer's accounting wants: who sent the job, from where,
// when, under which identifier and from which application.
#pragma once

#include <optional>
#include <string>

#include "jobstream/injection_context.h"

namespace kv {

// The values as they go between quotes (UTF-8, made safe for PJL); an attribute that could not
// be gathered is empty in its optional.
struct AccountingAttributes {
  std::string user;                           // JobAcct1
  std::optional<std::string> machine;         // JobAcct2
  std::optional<std::string> domain;          // JobAcct3
  std::optional<std::string> time;            // JobAcct4, local time as 14 digits
  std::optional<std::string> guid;            // JobAcct5
  std::optional<std::string> appDescription;  // JobAcct6
  std::optional<std::string> appFile;         // JobAcct7, absent without a folder
  std::string account;                        // JobAcct8
};

// The domain text as sent: without a leading pair of backslashes; a dotted IPv4 address
// replaced by the host name a reverse lookup gives.
std::u16string AccountingDomain(std::u16string_view domain);

// Writes the status-notification record of the job when the printer asks for one.
void WriteNotificationRecord(HANDLE printer, DWORD jobId, const AccountingAttributes& a);

}  // namespace kv
