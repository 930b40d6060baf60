// User roles from the role key files in the working folder.
#pragma once

// Returns 2 for a valid "designer.lic", else 1 for a valid "agents.lic", else 0. A file is
// valid when its first eight integers are the eight codes whose digest the settings file holds
// for its role. Reads the settings file "KT9M_Setup.ini" itself.
int User_check(void);
// After User_check: a request to renew the settings lines that were checked in their old, fast
// form ("" when none). The programs show it once per start.
const char* User_check_notice(void);
// After User_check: one line when a role key file above the role granted lies in the working
// folder but does not hold its role's codes ("" otherwise), so the lower role is not a silent
// surprise. English when lang is 0, Traditional Chinese when 1.
const char* User_check_mismatch(int lang);
