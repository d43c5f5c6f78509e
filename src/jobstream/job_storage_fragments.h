// The job storage block's PJL lines, per kind of stored job, in the order they are written.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::fragments {

// When a line of the block is written, besides its kind of stored job.
enum class StorageWhen : uint8_t {
  Always,
  Model4,  // the printer model code is 4
  NotModel4,
  Pin,          // the job needs a PIN
  PinOrSecure,  // a PIN or an encrypted job
  NeitherPinNorSecure,
};
// What follows the line's text.
enum class StorageArg : uint8_t { None, User, Job, PinQuoted, PinBare };
// Which printers the line is for: multifunction devices (product class 1 or 2) or not.
enum class StorageDevice : uint8_t { Any, Mfd, NotMfd };

struct StorageLine {
  uint32_t mode;
  StorageDevice device;
  StorageWhen when;
  std::string_view text;
  StorageArg arg;
};

using D = StorageDevice;
using W = StorageWhen;
using A = StorageArg;

inline constexpr std::string_view kSetUserName = "@PJL SET USERNAME=";
inline constexpr std::string_view kSetJobName = "@PJL SET JOBNAME=";

inline constexpr StorageLine kStorageLines[] = {
    {0, D::NotMfd, W::Always, "@PJL SET HOLD=OFF", A::None},

    {1, D::Any, W::Model4, "@PJL SET HOLDJOB=ON", A::None},
    {1, D::Any, W::NotModel4, "@PJL SET HOLD=PROOF", A::None},
    {1, D::Any, W::Always, kSetUserName, A::User},
    {1, D::Any, W::Always, kSetJobName, A::Job},

    {2, D::Mfd, W::Pin, "@PJL COMMENT CANPJL SET USERNAME=", A::User},
    {2, D::Mfd, W::Pin, "@PJL COMMENT CANPJL SET DOCNAME=", A::Job},
    {2, D::Mfd, W::Pin, "@PJL COMMENT CANPJL SET SECUREPASSWD=", A::PinBare},
    {2, D::NotMfd, W::PinOrSecure, "@PJL SET HOLD=ON", A::None},
    {2, D::NotMfd, W::NeitherPinNorSecure, "@PJL SET HOLD=PROOF", A::None},
    {2, D::NotMfd, W::Always, "@PJL SET HOLDTYPE=PRIVATE", A::None},
    {2, D::NotMfd, W::Pin, "@PJL SET HOLDKEY=", A::PinQuoted},
    {2, D::Any, W::Always, kSetUserName, A::User},
    {2, D::Any, W::Always, kSetJobName, A::Job},

    {3, D::Any, W::Always, "@PJL SET HOLD=ON", A::None},
    {3, D::Any, W::Always, "@PJL SET HOLDTYPE=PUBLIC", A::None},
    {3, D::Any, W::Always, kSetUserName, A::User},
    {3, D::Any, W::Always, kSetJobName, A::Job},

    {4, D::Any, W::Always, "@PJL SET HOLD=STORE", A::None},
    {4, D::Any, W::PinOrSecure, "@PJL SET HOLDTYPE=PRIVATE", A::None},
    {4, D::Any, W::Pin, "@PJL SET HOLDKEY=", A::PinQuoted},
    {4, D::Any, W::Always, kSetUserName, A::User},
    {4, D::Any, W::Always, kSetJobName, A::Job},
};

// Spaces around "=" are part of the command.
inline constexpr std::string_view kDuplicateAppend = "@PJL SET DUPLICATEJOB = APPEND\n";
inline constexpr std::string_view kDuplicateReplace = "@PJL SET DUPLICATEJOB = REPLACE\n";

}  // namespace kv::fragments
