// The user fields of the printer settings block kept per user and printer: the
// "UserSettingInfo" record of the printer id's key, its build from a settings
// block, its application to one, its defaults, and its reading and saving.
#pragma once

#include <cstddef>

#include "platform/win/base/win_types.h"

// How a warning names the store.
constexpr char kUserSettingInfoStore[] = "the user's setting info (per-user value \"UserSettingInfo\")";

// The resource string that names the user by default.
constexpr UINT kDefaultUserNameString = 5052;

struct UserSettingInfo {
  WORD format;         // 1
  WORD driverVersion;  // setting 1298
  WORD formatVersion;  // setting 1307
  WORD identityKey;
  WCHAR modelName[32];  // the model name of the primary file's head
  WCHAR ownerName2[33];
  WCHAR ownerCode[13];
  WCHAR outputFolderText[25];
  WCHAR userCodePassword[5];
  WORD saveToFileOn;
  BYTE reserved[258];
};
static_assert(sizeof(UserSettingInfo) == 484);
static_assert(offsetof(UserSettingInfo, modelName) == 8 && offsetof(UserSettingInfo, ownerName2) == 72);
static_assert(offsetof(UserSettingInfo, ownerCode) == 138 && offsetof(UserSettingInfo, outputFolderText) == 164);
static_assert(offsetof(UserSettingInfo, userCodePassword) == 214 && offsetof(UserSettingInfo, saveToFileOn) == 224);

// Zeroes the record and fills it from the settings block and the printer's
// model: 1 / 0.
int BuildUserSettingInfo(HANDLE printer, const void* settings, UserSettingInfo* record);
// Writes the user texts and setting 1050 into the settings block: 1, or 0
// when a write fails or a text slot has no terminator (nothing is written).
int ApplyUserSettingInfo(void* settings, const UserSettingInfo* record);
// The defaults: slot 1054 the default user name, the other texts empty, 1050
// zero; the other bytes stay. 1.
int InitUserSettingInfo(UserSettingInfo* record);
// The stored record, or the defaults when none of the record's full size is
// stored (a value of another size is named as damaged): 1; 0 when the model
// cannot be read.
int ReadUserSettingInfo(HANDLE printer, UserSettingInfo* record);
// The same, noting in *damaged (may be null) that a record is stored but
// damaged: the caller then keeps the user fields it has.
int ReadUserSettingInfoNoting(HANDLE printer, UserSettingInfo* record, bool* damaged);
// Stores the record under the printer's key: 1 / 0.
int SaveUserSettingInfo(HANDLE printer, const UserSettingInfo* record);
