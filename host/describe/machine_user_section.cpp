/*
 * Loads and shows the user and process sections of a machine description. The user section merges
 * the account, the user fields and the locale into one JSON object, plus the groups, the country
 * code, the clock and the NetWare user name, which is kept in the process environment as
 * NWUSERNAME. The process section sets the program image, process id, ANSI encoding, platform
 * version and environment. It refuses NWUSERNAME as an environment entry and hides it when shown,
 * so that variable appears only under the user.
 */
#include "host/describe/description_values.h"
#include "host/describe/machine_sections.h"

namespace host::description {

void LoadUser(const Node& node, MachineSetup*) {
  // The accepted keys are the union of the three field tables and the extra keys handled below.
  node.ExpectObject(KeysOf(
      UserFields(), KeysOf(AccountFields(),
                           KeysOf(LocaleFields(), {"countryCode", "groups", "nwUserName",
                                                   "shortDateOverride", "timeZoneBias", "now"}))));
  auto guard = sim::machine().lock();
  sim::UserAccount& account = sim::machine().User().account;
  LoadFields(node, AccountFields(), &account.user);
  LoadFields(node, UserFields(), &account);
  sim::LocaleState& locale = sim::machine().Locale();
  LoadFields(node, LocaleFields(), &locale);
  // The country code belongs to the user's locale.
  if (const auto country = node.Field("countryCode"))
    locale.countryCodes[locale.userLocale] = platform::FromUtf8(std::to_string(country->Dword()));
  if (const auto groups = node.Field("groups")) {
    for (size_t i = 0; i < groups->Array().size(); ++i) {
      const Node entry = groups->Item(i);
      entry.ExpectObject(KeysOf(AccountFields()));
      sim::Account group;
      LoadFields(entry, AccountFields(), &group);
      // Groups are appended after those the account already holds.
      account.groups.push_back(group);
    }
  }
  // The clock and the user's own date format, shown only when set.
  if (const auto v = node.Field("shortDateOverride"))
    locale.shortDateOverride = ReadAs<std::u16string>(*v);
  if (const auto v = node.Field("timeZoneBias")) locale.timeZoneBias = v->Long();
  if (const auto v = node.Field("now")) locale.now = ReadTime(*v);
  if (const auto nw = node.Field("nwUserName"))
    sim::machine().SetEnvironmentVariable(u"NWUSERNAME", nw->Text());
}

Json ShowUser(const MachineSetup&) {
  auto guard = sim::machine().lock();
  const sim::UserAccount& account = sim::machine().User().account;
  Json user = Json::object();
  ShowFields(AccountFields(), account.user, &user);
  Json groups = Json::array();
  for (const auto& g : account.groups) {
    Json entry = Json::object();
    ShowFields(AccountFields(), g, &entry);
    groups.push_back(entry);
  }
  user["groups"] = groups;
  ShowFields(UserFields(), account, &user);
  const sim::LocaleState& locale = sim::machine().Locale();
  ShowFields(LocaleFields(), locale, &user);
  // Shown only when the user locale has a code.
  if (auto it = locale.countryCodes.find(locale.userLocale); it != locale.countryCodes.end())
    user["countryCode"] = std::strtoul(Utf8(it->second).c_str(), nullptr, 10);
  if (!locale.shortDateOverride.empty()) user["shortDateOverride"] = Utf8(locale.shortDateOverride);
  if (locale.timeZoneBias != 0) user["timeZoneBias"] = locale.timeZoneBias;
  // A zero year stands for a clock that was never set.
  if (locale.now.wYear != 0) user["now"] = ShowTime(locale.now);
  if (const auto nw = sim::machine().EnvironmentVariable(u"NWUSERNAME"))
    user["nwUserName"] = Utf8(*nw);
  return user;
}

void LoadProcess(const Node& node, MachineSetup*) {
  node.ExpectObject({"image", "processId", "ansiEncoding", "version", "environment"});
  if (const auto image = node.Field("image")) sim::machine().SetProcessImage(image->Text());
  if (const auto id = node.Field("processId")) sim::machine().SetProcessId(id->Dword());
  if (const auto enc = node.Field("ansiEncoding")) sim::machine().SetAnsiEncoding(enc->Utf8());
  if (const auto version = node.Field("version")) {
    version->ExpectObject(KeysOf(VersionFields()));
    sim::PlatformVersion v;
    LoadFields(*version, VersionFields(), &v);
    sim::machine().SetVersion(v);
  }
  if (const auto env = node.Field("environment")) {
    if (!env->value().is_object()) env->Fail("expected an object");
    for (const auto& [name, value] : env->value().items()) {
      const Node v = env->Child(name);
      // An empty name, or one containing '=' (which separates name from value in an environment
      // entry), is refused.
      if (name.empty() || name.find('=') != std::string::npos) v.Fail("not a variable name");
      // The comparison ignores case, so nwusername or NwUserName is refused too.
      if (platform::EqualsIgnoreCase(platform::FromUtf8(name), u"NWUSERNAME"))
        v.Fail("give the NetWare user name as user.nwUserName");
      sim::machine().SetEnvironmentVariable(platform::FromUtf8(name), v.Text());
    }
  }
}

Json ShowProcess(const MachineSetup&) {
  Json process = Json::object();
  process["image"] = Utf8(sim::machine().ProcessImage());
  process["processId"] = sim::machine().ProcessId();
  process["ansiEncoding"] = sim::machine().AnsiEncoding();
  Json version = Json::object();
  ShowFields(VersionFields(), sim::machine().Version(), &version);
  process["version"] = version;
  Json env = Json::object();
  for (const auto& [name, value] : sim::machine().EnvironmentVariables())
    if (!platform::EqualsIgnoreCase(name, u"NWUSERNAME")) env[Utf8(name)] = Utf8(value);
  process["environment"] = env;
  return process;
}

}  // namespace host::description
