// Notes on job features a DEVMODE asks for that this system prints without
// their effect: the job is the plain job, so the user is told, one line per
// feature in force.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pkhost {

// `faxPrinter`: the printer's model makes it a fax device (IsFaxPrinter),
// whose cover sheet is described to no one and whose fax settings apply.
std::vector<std::string> SettingNotes(const std::vector<uint8_t>& devMode, bool faxPrinter);

// Notes on the printer's own settings (its properties) that no line of a job
// carries: one line each in force, as SettingNotes.
std::vector<std::string> PrinterSettingNotes(void* printer);

// Notes on the settings of the printer's model (its DEVMODE and printer
// settings) in force at another value than the model's default whose value
// changes neither the raster nor a line of the job, one each: "TITLE (ID =
// VALUE) changes nothing in this job", the title the model's. A setting one
// of the lines already `told` names is left out.
std::vector<std::string> ModelSettingNotes(void* printer, const std::vector<uint8_t>& devMode,
                                           const std::vector<std::string>& told);

// Whether the printer's model marks it as a fax device, as the driver reads it.
bool IsFaxPrinter(void* printer);

// Whether the job leaves the document's pages out: a fax printer asked for
// its cover sheet only.
bool FaxLeavesPagesOut(const std::vector<uint8_t>& devMode, bool faxPrinter);

// The settings asked for that the driver's merge of the application's
// DEVMODE replaces (a value the printer does not offer): one line each,
// "setting ID: asked A, used U". The merge is run here as the driver runs
// it at DrvEnablePDEV, on the printer's default and stored settings.
// The printer's own settings asked for (--printer-set) that the stored
// settings do not hold as asked, one line each as ReplacedSettings says.
std::vector<std::string> ReplacedPrinterSettings(void* printer, const std::vector<std::pair<int, long long>>& asked);

std::vector<std::string> ReplacedSettings(void* printer, const std::vector<uint8_t>& devMode,
                                          const std::vector<int>& askedIds);

}  // namespace pkhost
