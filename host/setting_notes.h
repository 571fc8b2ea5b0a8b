// Notes on job features a DEVMODE asks for that this system prints without
// their effect: the job is the plain job, so the user is told, one line per
// feature in force.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pkhost {

// `faxPrinter`: the printer's model makes it a fax device (IsFaxPrinter),
// whose cover sheet is described to no one and whose fax settings apply.
std::vector<std::string> SettingNotes(const std::vector<uint8_t>& devMode, bool faxPrinter);

// Notes on the printer's own settings (its properties) that no line of a job
// carries: one line each in force, as SettingNotes.
std::vector<std::string> PrinterSettingNotes(void* printer);

// Whether the printer's model marks it as a fax device, as the driver reads it.
bool IsFaxPrinter(void* printer);

// Whether the job leaves the document's pages out: a fax printer asked for
// its cover sheet only.
bool FaxLeavesPagesOut(const std::vector<uint8_t>& devMode, bool faxPrinter);

// The settings asked for that the driver's merge of the application's
// DEVMODE replaces (a value the printer does not offer): one line each,
// "setting ID: asked A, used U". The merge is run here as the driver runs
// it at DrvEnablePDEV, on the printer's default and stored settings.
std::vector<std::string> ReplacedSettings(void* printer, const std::vector<uint8_t>& devMode,
                                          const std::vector<int>& askedIds);

}  // namespace pkhost
