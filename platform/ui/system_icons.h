// The system's icons of message boxes, which LoadIconW gives for a null
// module by their numbers (IDI_ERROR and the others).
#pragma once

#include "platform/win/base/win_types.h"

constexpr WORD kSystemIconError = 32513;        // IDI_ERROR, IDI_HAND
constexpr WORD kSystemIconQuestion = 32514;     // IDI_QUESTION
constexpr WORD kSystemIconWarning = 32515;      // IDI_WARNING, IDI_EXCLAMATION
constexpr WORD kSystemIconInformation = 32516;  // IDI_INFORMATION, IDI_ASTERISK

// The shared icon of that number, or null for another number.
HICON LoadSystemIcon(WORD id);
