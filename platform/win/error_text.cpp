// Words for error codes (see error_text.h).
#include "platform/win/error_text.h"

#include "platform/win/base/win_error.h"
#include "platform/win/module/win_module.h"

// Looks up a phrase for the code and puts the number after it in brackets, so ERROR_DISK_FULL
// gives "the disk is full (error 112)". A code without a phrase leaves words null and yields the
// bare number, such as "error 0" for success.
std::string PkErrorText(DWORD code) {
  const char* words = nullptr;
  switch (code) {
    case ERROR_FILE_NOT_FOUND: words = "the file does not exist"; break;
    case ERROR_PATH_NOT_FOUND: words = "the folder does not exist"; break;
    case ERROR_ACCESS_DENIED: words = "access is denied"; break;
    // Both codes share one phrase; the number added below still tells them apart.
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: words = "not enough memory"; break;
    case ERROR_INVALID_PARAMETER: words = "a value given is not valid"; break;
    case ERROR_DISK_FULL: words = "the disk is full"; break;
    case ERROR_MOD_NOT_FOUND: words = "the library or one it needs does not exist"; break;
    case ERROR_PROC_NOT_FOUND: words = "the library lacks an entry point"; break;
    case ERROR_BAD_EXE_FORMAT: words = "the file is not a library of this machine"; break;
    case ERROR_ALREADY_EXISTS: words = "the name is in use"; break;
    case ERROR_UNKNOWN_PRINTER_DRIVER: words = "no printer uses that driver"; break;
    case ERROR_INVALID_PRINTER_NAME: words = "no printer has that name"; break;
    default: break;
  }
  // DWORD is unsigned, so a code with the high bit set prints as a large positive decimal, not a
  // negative one.
  const std::string number = "error " + std::to_string(code);
  return words ? std::string(words) + " (" + number + ")" : number;
}
