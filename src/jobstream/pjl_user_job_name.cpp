// The job-by-job override: the user name and job name the printer files the job under.
#include <string>

#include "frame/per_job_record.h"
#include "jobstream/pjl_fragments.h"
#include "jobstream/pjl_line.h"
#include "jobstream/pjl_text.h"
#include "jobstream/spooler_job.h"
#include "jobstream/stream_writers.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"

namespace kv {

void WritePjlUserAndJobName(InjectionContext& ctx) {
  const auto& s = ctx.settings;
  const PerJobRecord& r = ctx.record;
  const uint32_t retention = s.Get<"jobRetentionInstalled">();
  const uint32_t mode = s.Get<"jobStorageMode">();
  if (!(retention == 0 || (retention == 1 && mode == 0))) return;

  HANDLE printer = ctx.pdevobj->hPrinter;
  SpoolerJob job;
  std::optional<std::string> user;
  if (job.Read(printer, r.jobId) && job.HasUserName()) {
    const std::u16string name(job.UserName());
    user = ResolvePjlUserName(&r, name.c_str(), printer);
  }
  if (!user)
    user = platform::Utf8(
        std::u16string_view(r.pjlUserName, platform::BoundedLength(r.pjlUserName, 16)));
  PjlLines lines;
  lines.Text(pjl::kUserName).Value(*user).Text("\"\n");
  if (s.Get<"jobStorageEnabled">() == 0 || mode == 0) {
    // The name as the job name line left it, in UTF-8.
    lines.Text(pjl::kJobNameSet)
        .Value(platform::Utf8(
            std::u16string_view(r.documentName, platform::BoundedLength(r.documentName, 255))))
        .Text("\"\n");
  }
  Fragment out;
  if (lines.AppendTo(out)) ctx.routes.JobData(out);
}

}  // namespace kv
