// Machine and job descriptions (JSON) as the kvrend command reads them. The first byte chooses
// which; a machine that loads is also described back, as `kvrend machine show` does.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/describe/job_description.h"
#include "host/describe/machine_description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string error;
  if (data[0] & 1) {
    host::JobDescription job;
    host::ParseJobDescription(text, &job, &error);
    return 0;
  }
  host::MachineSetup setup;
  if (host::LoadMachineDescription(text, &setup, &error)) host::DescribeMachine(setup).dump();
  return 0;
}
