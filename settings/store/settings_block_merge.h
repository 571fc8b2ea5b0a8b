// Merging the changes one device sheet made to the printer settings block
// into what the store holds when it presses OK: another sheet open at the
// same time may have stored its own changes since this one opened, and a
// whole-block write would drop them without a word.
#pragma once

#include <vector>

#include "platform/win/base/win_types.h"
#include "settings/access/setting_ids.h"

// Puts into `stored` each setting that `ours` changed from `base` (the block
// the sheet opened on): whole fields setting by setting, the flag word bit by
// bit, bytes no setting names byte by byte. Settings `stored` changed too, to
// another value than ours, are listed in `overridden` (ours wins). Each block
// is kPrinterSettingsBlockSize bytes.
void MergeSettingsBlockChanges(const BYTE* base, const BYTE* ours, BYTE* stored, std::vector<SettingId>* overridden);
