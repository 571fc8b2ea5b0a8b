// Folder listing by Windows pattern ("C:\Temp\*.tmp"): FindFirstFileW,
// FindNextFileW, FindClose. Names match case-insensitively with * and ?.
#pragma once

#include "platform/win/base/win_types.h"

#pragma pack(push, 4)
// Fixes the memory layout of one listing entry, which the find calls fill in for the caller.
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
#pragma pack(pop)
// 44 bytes of attributes, times, sizes and reserved fields, 520 for the name and 28 for the short
// name make 592; a changed field or packing stops the build.
static_assert(sizeof(WIN32_FIND_DATAW) == 592);
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

extern "C" {
PKAPI HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
PKAPI BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
PKAPI BOOL FindClose(HANDLE hFindFile);
}
