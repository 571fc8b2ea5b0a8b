// The one warning a damaged store of a printer gives: which store, and what
// stands in for it. Logged once per process through the event log. And why
// a printer's model cannot be opened, for the tools to name.
#pragma once

#include <string>

#include "platform/win/base/win_types.h"

// "printer \"NAME\": STORE is missing or damaged; REMEDY". A remedy that
// says what stands in is held in a run that repairs the stores (see
// PkHoldStandInWarnings); one starting "repaired" drops it.
void WarnDamagedStore(LPCWSTR printerName, const char* store, const char* remedy);
// The same for a printer handle (its name read from the spooler).
void WarnDamagedStoreOf(HANDLE printer, const char* store, const char* remedy);
// Why the printer's model file (its driver record's data file) gives no
// model or only part of one: "the printer's model file \"PATH\" does not
// exist", "... is damaged or no printer model" or "... is damaged: WHAT"
// (a record its readers cannot read); empty when the model reads whole or the
// record names no file.
std::string ModelFileFault(HANDLE printer);
