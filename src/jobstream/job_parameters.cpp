/*
 * Extracts a PIN from a spooler job's parameter text. It takes the digits after the first
 * kPinMarker, past any spaces or tabs. The result is -1 when the job, the marker or the digits are
 * missing, or when the value exceeds INT32_MAX.
 */
#include "jobstream/job_parameters.h"

#include "jobstream/spooler_job.h"

namespace kv {

std::optional<std::u16string_view> TextAfterMarker(std::u16string_view parameters,
                                                   std::u16string_view marker) {
  const size_t at = parameters.find(marker);
  if (at == std::u16string_view::npos) return std::nullopt;
  return parameters.substr(at + marker.size());
}

int32_t PinFromParameters(std::u16string_view parameters) {
  const auto after = TextAfterMarker(parameters, kPinMarker);
  if (!after) return -1;
  size_t i = 0;
  while (i < after->size() && ((*after)[i] == u' ' || (*after)[i] == u'\t')) ++i;
  int64_t value = 0;
  size_t digits = 0;
  for (; i < after->size() && (*after)[i] >= u'0' && (*after)[i] <= u'9'; ++i, ++digits) {
    value = value * 10 + ((*after)[i] - u'0');
    // The check runs after each digit, so the 64-bit value never overflows. For example, "12ab"
    // gives 12.
    if (value > INT32_MAX) return -1;
  }
  return digits ? static_cast<int32_t>(value) : -1;
}

int32_t PinFromJob(HANDLE printer, DWORD jobId) {
  SpoolerJob job;
  if (!job.Read(printer, jobId)) return -1;
  return PinFromParameters(job.Parameters());
}

}  // namespace kv
