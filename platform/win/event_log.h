// The machine's event log as a person running a program sees it: warnings go
// to standard error, each text once per process (a driver and its interface
// library that meet the same damaged store in one run say it once).
#pragma once

#include <string>
#include <vector>

#include "platform/win/win_types.h"

// Writes "warning: TEXT" to standard error unless this process logged the
// same text before.
PKAPI void PkLogWarning(const std::string& text);
// The texts this process logged, oldest first (for tests).
PKAPI std::vector<std::string> PkLoggedWarnings();
// Forgets the texts logged (pk::seams::ResetAll does too).
PKAPI void PkClearLoggedWarnings();
