// The favourite exchange file: one favourite's working DEVMODE, name and
// comment in exactly 5280 bytes, with no header, magic or checksum. Its
// identity is its size and the model name inside the DEVMODE, so a file is
// outside input: an application's or another user's DEVMODE. Reading checks
// the size, the DEVMODE's identity settings and the model name, and takes the
// texts only within their fields.
#pragma once

#include <cstddef>

#include "platform/win/base/win_types.h"
#include "settings/access/devmode_layout.h"

constexpr DWORD kFavoriteFileSize = 5280;
constexpr int kFavoriteFileNameUnits = 33;
constexpr int kFavoriteFileCommentUnits = 256;
// Characters kept of the texts: a name has at most 32, a comment 255.
constexpr int kFavoriteFileNameChars = kFavoriteFileNameUnits - 1;
constexpr int kFavoriteFileCommentChars = kFavoriteFileCommentUnits - 1;
// The model name is a 32-character field of the DEVMODE's private part that
// need not be terminated.
constexpr int kModelNameFieldChars = 32;

struct FavoriteFile {
  BYTE devMode[kWorkingDevModeSize];  // DriverDevMode followed by DevModeExtension
  WCHAR name[kFavoriteFileNameUnits];
  WCHAR comment[kFavoriteFileCommentUnits];
  WORD reserved;  // zero
};
static_assert(sizeof(FavoriteFile) == kFavoriteFileSize && offsetof(FavoriteFile, devMode) == 0 &&
              offsetof(FavoriteFile, name) == 4700 && offsetof(FavoriteFile, comment) == 4766 &&
              offsetof(FavoriteFile, reserved) == 5278);

// A zeroed image with the DEVMODE (4700 bytes), the name (at most 32
// characters) and the comment (at most 255), each ended by a 0 unit: 1, or
// 0 without an image or DEVMODE.
int BuildFavoriteFileImage(FavoriteFile* image, const void* devMode, LPCWSTR name, LPCWSTR comment);
// Writes the image to the path, replacing a file that is there, so that the
// file holds exactly the 5280 bytes: 1 when all were written.
int WriteFavoriteFile(LPCWSTR path, const FavoriteFile* image);
// Reads a file of exactly 5280 bytes, whole: 1, else 0.
int ReadFavoriteFile(LPCWSTR path, FavoriteFile* image);
// 1 when the image's DEVMODE passes the identity checks (sizes, versions,
// signature) and its model name equals the current DEVMODE's within the
// field; 0 otherwise.
int CheckFavoriteFileImage(const FavoriteFile* image, const void* currentDevMode, const void* settings);
// The name (up to 32 characters) and the comment (up to 255), each taken up
// to its terminator and never beyond its field, always terminated. `name`
// holds kFavoriteFileNameUnits characters, `comment` kFavoriteFileCommentUnits.
void ReadFavoriteFileTexts(const FavoriteFile* image, WCHAR* name, WCHAR* comment);
// The bytes of a file as read: exactly 5280 of them, copied into the image
// and checked against the current DEVMODE. 1 accepted, 0 refused.
int ParseFavoriteFile(const void* bytes, size_t size, const void* currentDevMode, const void* settings,
                      FavoriteFile* image);
