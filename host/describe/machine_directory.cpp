/*
 * Loads and shows the "directory" section. Loading puts each user's group names into the machine's
 * COM state. Showing returns those users together with the directory objects a job opened. Both
 * directions hold the machine lock while they touch that state.
 */
#include "host/describe/machine_directory.h"

#include <cstdio>
#include <iterator>
#include <string_view>

#include "platform/directory_service.h"
#include "platform/sim/machine.h"
#include "platform/text_codec.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;

struct InterfaceName {
  const IID* iid;
  const char* name;
};

const InterfaceName kInterfaces[] = {
    {&IID_IUnknown, "IUnknown"},
    {&IID_IDispatch, "IDispatch"},
    {&IID_IADs, "IADs"},
    {&IID_IADsUser, "IADsUser"},
    {&IID_IADsMembers, "IADsMembers"},
    {&IID_IEnumVARIANT, "IEnumVARIANT"},
};

// A known interface is shown by name. Any other IID falls back to braced GUID text, whose 38
// characters plus NUL fit the 40-byte buffer.
std::string InterfaceText(const IID& iid) {
  for (const auto& i : kInterfaces)
    if (*i.iid == iid) return i.name;
  char text[40];
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                static_cast<unsigned>(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0], iid.Data4[1],
                iid.Data4[2], iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7]);
  return text;
}

}  // namespace

void LoadDirectorySection(const Json& value, const DirectoryFail& fail) {
  if (!value.is_object()) fail({}, "expected an object");
  for (const auto& [key, item] : value.items()) {
    if (key == "users") {
      if (!item.is_object()) fail({key}, "expected an object of \"DOMAIN/user\" to group names");
      for (const auto& [user, groups] : item.items()) {
        // The key needs exactly one slash with text on both sides: "CORP/ann" passes, while
        // "/ann", "CORP/" and "CORP/ann/x" fail.
        const size_t slash = user.find('/');
        if (slash == 0 || slash == std::string::npos || slash + 1 == user.size() ||
            user.find('/', slash + 1) != std::string::npos)
          fail({key, user}, "expected a key \"DOMAIN/user\"");
        if (!groups.is_array()) fail({key, user}, "expected an array of group names");
        std::vector<std::u16string> names;
        for (size_t i = 0; i < groups.size(); ++i) {
          if (!groups[i].is_string()) fail({key, user}, "expected an array of group names");
          names.push_back(platform::FromUtf8(groups[i].get<std::string>()));
        }
        // Each user is stored as soon as it is read; an existing entry for the same user is
        // replaced, not merged.
        auto guard = sim::machine().lock();
        sim::machine().Com().directoryGroups[platform::FromUtf8(user)] = std::move(names);
      }
    } else if (key == "opens") {
      // What a job asked for, as shown after it: not set-up.
    } else {
      fail({key}, "unknown key");
    }
  }
}

Json ShowDirectorySection() {
  auto guard = sim::machine().lock();
  const sim::ComState& com = sim::machine().Com();
  // Null when both tables are empty, so the section drops out of the description.
  if (com.directoryGroups.empty() && com.directoryOpens.empty()) return Json();
  Json out = Json::object();
  if (!com.directoryGroups.empty()) {
    Json users = Json::object();
    for (const auto& [user, groups] : com.directoryGroups) {
      Json names = Json::array();
      for (const auto& g : groups) names.push_back(platform::Utf8(g));
      users[platform::Utf8(user)] = std::move(names);
    }
    out["users"] = std::move(users);
  }
  if (!com.directoryOpens.empty()) {
    Json opens = Json::array();
    for (const auto& o : com.directoryOpens)
      opens.push_back({{"path", platform::Utf8(o.path)},
                       {"flags", o.flags},
                       {"interface", InterfaceText(o.iid)},
                       {"ownCredentials", o.ownCredentials}});
    out["opens"] = std::move(opens);
  }
  return out;
}

}  // namespace host
