// Notes on job features a DEVMODE asks for that this system prints without
// their effect: the job is the plain job, so the user is told, one line per
// feature in force.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pkhost {

std::vector<std::string> SettingNotes(const std::vector<uint8_t>& devMode);

}  // namespace pkhost
