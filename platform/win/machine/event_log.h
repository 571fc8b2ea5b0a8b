// The machine's event log as a person running a program sees it: warnings go
// to standard error, each text once per process (a driver and its interface
// library that meet the same damaged store in one run say it once).
#pragma once

#include <string>
#include <vector>

#include "platform/win/base/win_types.h"

// Writes "warning: TEXT" to standard error unless this process logged the
// same text before.
PKAPI void PkLogWarning(const std::string& text);
// While `into` is not null, the warnings this thread asks to log are kept
// there instead (a step tried again keeps its warnings only when it works);
// null ends it.
PKAPI void PkCaptureWarnings(std::vector<std::string>* into);
// The texts this process logged, oldest first (for tests).
PKAPI std::vector<std::string> PkLoggedWarnings();
// Forgets the texts logged (pk::seams::ResetAll does too).
PKAPI void PkClearLoggedWarnings();

// A run that stores damaged stores again (spoolctl upgrade-driver) holds the
// warnings of what stands in for a store until it ends: a store the run
// repairs is then named once, by its repair, never also with the command
// that would repair it.
PKAPI void PkHoldStandInWarnings();
// While held: keeps TEXT under KEY (the printer and store it names) to log
// at the release; otherwise logs it at once.
PKAPI void PkLogStandInWarning(const std::string& key, const std::string& text);
// Forgets the held warning of KEY: its store was repaired.
PKAPI void PkDropStandInWarning(const std::string& key);
// Logs the warnings still held, oldest first, and holds no more.
PKAPI void PkReleaseStandInWarnings();
