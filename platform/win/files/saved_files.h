// The files a process's print jobs saved for the user, each named by the save
// route that wrote it once the file is complete under its final name. A host
// reports these as saved, and never a file another program made or changed
// in the machine root meanwhile.
#pragma once

#include <string>
#include <vector>

#include "platform/win/base/win_types.h"

// Records a saved file (a Windows path); null or empty paths are ignored.
PKAPI void PkNoteSavedFile(const WCHAR* path);
// The files recorded since the last clear, in the order they were saved,
// each once.
PKAPI std::vector<std::u16string> PkSavedFiles();
PKAPI void PkClearSavedFiles();
