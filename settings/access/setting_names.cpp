// The name table built from the list of setting names, and lookup both ways.
#include "settings/access/setting_names.h"

#include <iterator>

#define SETTING_NAME_ROW(name, id, block) {id, block, #name + 1},
const SettingName kSettingNames[] = {SETTING_NAME_LIST(SETTING_NAME_ROW)};
#undef SETTING_NAME_ROW
const size_t kSettingNameCount = std::size(kSettingNames);

bool FindSettingIdByName(std::string_view name, SettingId* id) {
  for (const SettingName& row : kSettingNames) {
    if (name == row.name) {
      *id = row.id;
      return true;
    }
  }
  return false;
}

const char* SettingNameOf(SettingId id) {
  for (const SettingName& row : kSettingNames) {
    if (row.id == id) return row.name;
  }
  return nullptr;
}
