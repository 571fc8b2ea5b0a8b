// The one warning a damaged store of a printer gives: which store, and what
// stands in for it. Logged once per process through the event log.
#pragma once

#include "platform/win/win_types.h"

// "printer \"NAME\": STORE is missing or damaged; REMEDY".
void WarnDamagedStore(LPCWSTR printerName, const char* store, const char* remedy);
// The same for a printer handle (its name read from the spooler).
void WarnDamagedStoreOf(HANDLE printer, const char* store, const char* remedy);
