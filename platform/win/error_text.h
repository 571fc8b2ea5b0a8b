// Error codes as a person reads them: the few the spooler, the files and the
// modules give here, in words, with the code after them.
#pragma once

#include <string>

#include "platform/win/base/win_types.h"

// "WORDS (error N)" for a code with words here, else "error N".
PKAPI std::string PkErrorText(DWORD code);
