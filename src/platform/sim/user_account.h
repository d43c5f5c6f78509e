// The user the simulated process runs for: account, groups and the open token handles. The
// user's locale and interface language are in LocaleState.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace sim {

struct Account {
  std::u16string name;
  std::u16string domain;
  std::u16string sid;  // text form, "S-1-5-21-..."
};

struct UserAccount {
  Account user{u"jdoe", u"OFFICE", u"S-1-5-21-1004336348-1177238915-682003330-1001"};
  std::vector<Account> groups;  // resolvable by SID, as groups
  bool tokenOpens = true;       // false: opening the process's token is denied
  bool userSidResolves = true;  // false: the user's SID maps to no account (domain unreachable)
};

struct UserState {
  UserAccount account;
  std::map<HANDLE, DWORD> tokens;  // open token handles and their access
  ULONG_PTR nextToken = 0x7000;
  bool remoteSession = false;  // the process runs in a remote desktop session
};

}  // namespace sim
