// The user the simulated process runs for: account, groups, locale, and the open token handles.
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
  DWORD countryCode = 1;        // the locale's country code (1: United States)
  WORD uiLanguage = 0x0409;     // the default user interface language
  bool tokenOpens = true;       // false: opening the process's token is denied
  bool userSidResolves = true;  // false: the user's SID maps to no account (domain unreachable)
};

struct UserState {
  UserAccount account;
  std::map<HANDLE, DWORD> tokens;  // open token handles and their access
  ULONG_PTR nextToken = 0x7000;
};

}  // namespace sim
