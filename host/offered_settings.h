// The settings given on the command line checked against their own choice
// lists in the printer's model, before anything is printed: a value no list
// item or range allows is refused at once, naming the setting, its title,
// the value and what the printer offers. Combinations of settings are left
// to the driver, as are the fields its merge replaces (with a warning).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pkhost {

// Reads the model's texts from the folder of the printer's data file.
void UseModelFolderOf(void* printer);

// False with the refusal, "the printer does not offer setting 295 (Pages
// per sheet) = 3; it offers 1, 2, 4, 8", for the first value its list does
// not allow; true when every value is offered or has no list to judge it.
bool CheckOfferedSettings(void* printer, const std::vector<uint8_t>& devMode,
                          const std::vector<std::pair<int, long long>>& settings, std::string* error);

}  // namespace pkhost
