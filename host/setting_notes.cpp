// Notes on features without effect (see setting_notes.h).
#include "host/setting_notes.h"

#include "host/devmode_edit.h"
#include "settings/access/setting_access.h"

namespace pkhost {

namespace {

struct Feature {
  int id;
  long long from, to;  // the values in force: from <= value <= to, 0 never
  const char* name;
  const char* effect;
};

// Duplex, imposition, page order and the colour stages: the sheet hooks are
// empty and solid colours are copied unchanged.
constexpr Feature kFeatures[] = {
    {16, 2, 3, "duplex", "is not carried by this job"},
    {321, 1, 1, "poster", "is not tiled: the pages print as they are"},
    {321, 2, 2, "booklet", "is not imposed: the pages print as they are"},
    {480, 1, INT32_MAX, "reverse order", "is not applied: the pages print in document order"},
    {293, 2, 2, "colour mode", "leaves solid colours unchanged"},
    {293, 4, 4, "colour mode", "leaves solid colours unchanged"},
    {273, 1, INT32_MAX, "colour adjustments", "leave solid colours unchanged"},
    {286, 1, INT32_MAX, "ICC profiles", "leave solid colours unchanged"},
};

}  // namespace

std::vector<std::string> SettingNotes(const std::vector<uint8_t>& devMode) {
  std::vector<std::string> notes;
  if (devMode.size() < kDriverDevModeSize) return notes;
  // Settings of the extension are read from the working form.
  std::vector<uint8_t> work = devMode;
  if (work.size() < 4700) work.resize(4700, 0);
  for (const Feature& f : kFeatures) {
    const long long v = GetSettingInt(work.data(), nullptr, static_cast<SettingId>(f.id));
    if (v < f.from || v > f.to) continue;
    notes.push_back(std::string(f.name) + " (" + std::to_string(f.id) + " = " + std::to_string(v) + ") " + f.effect);
  }
  return notes;
}

}  // namespace pkhost
