// Notes on job features a DEVMODE asks for that this system prints without
// their effect: the job is the plain job, so the user is told, one line per
// feature in force.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pkhost {

std::vector<std::string> SettingNotes(const std::vector<uint8_t>& devMode);

// The settings asked for that the driver's merge of the application's
// DEVMODE replaces (a value the printer does not offer): one line each,
// "setting ID: asked A, used U". The merge is run here as the driver runs
// it at DrvEnablePDEV, on the printer's default and stored settings.
std::vector<std::string> ReplacedSettings(void* printer, const std::vector<uint8_t>& devMode,
                                          const std::vector<int>& askedIds);

}  // namespace pkhost
