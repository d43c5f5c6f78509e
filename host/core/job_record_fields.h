// The members of the spooler's job record that a job description may set (submission time,
// sending machine, user, parameters) and how they reach the simulated spooler's entry.
#pragma once

#include <optional>
#include <string>

#include "platform/sim/spooler_state.h"
#include "platform/win_types.h"

namespace host {

struct JobRecordFields {
  std::optional<SYSTEMTIME> submitted;  // UTC
  std::optional<std::u16string> machine;
  std::optional<std::u16string> user;
  std::optional<std::u16string> parameters;
};

// "YYYY-MM-DDThh:mm:ssZ" (with ".mmm" before the Z when wanted); false when not such a time.
bool ParseUtcTime(const std::string& text, SYSTEMTIME* time);

// The spooler's entry for the job: an entry the machine description made is kept where the
// job does not set a member; a new entry is sent from this machine by the machine's user, now.
void ApplyJobRecordFields(const JobRecordFields& fields, bool entryExisted, sim::JobConfig* entry);

}  // namespace host
