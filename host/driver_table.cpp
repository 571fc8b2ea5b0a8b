// Binding a graphics driver like the engine does: DrvEnableDriver hands over
// the DRVFN rows, which are kept by index; every entry the host needs must be
// there, or the driver is refused with the missing entry's name.
#include "host/driver_table.h"

#include <cerrno>
#include <map>

#include "host/text_utf.h"
#include "platform/win/error_text.h"
#include "platform/win/base/win_error.h"

namespace pkhost {

// Closes the file only if CloseTraceFile has not already done so; an error from this close is not
// reported.
RunLog::~RunLog() {
  if (file_) std::fclose(file_);
}

bool RunLog::OpenTraceFile(const std::string& path) {
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

// Returns the first error kept in fileError_, so a write that failed in Trace takes precedence
// over a later flush or close error. With no file open it returns the stored value, so a second
// call gives the same answer.
int RunLog::CloseTraceFile() {
  if (!file_) return fileError_;
  if (std::fflush(file_) != 0 && !fileError_) fileError_ = errno;
  if (std::fclose(file_) != 0 && !fileError_) fileError_ = errno;
  file_ = nullptr;
  return fileError_;
}

// The line is kept in memory even after the file has failed; fileDetail goes to the file only.
void RunLog::Trace(const std::string& line, const std::string& fileDetail) {
  trace_.push_back(line);
  if (file_ && !fileError_) {
    const std::string text = line + fileDetail + "\n";
    // A short write may leave errno at 0, which in fileError_ would mean success, so EIO stands in
    // for it.
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fileError_ = errno ? errno : EIO;
  }
}

namespace {

const std::map<ULONG, const char*>& Names() {
  static const std::map<ULONG, const char*> names = {
      {INDEX_DrvEnablePDEV, "DrvEnablePDEV"},
      {INDEX_DrvCompletePDEV, "DrvCompletePDEV"},
      {INDEX_DrvDisablePDEV, "DrvDisablePDEV"},
      {INDEX_DrvEnableSurface, "DrvEnableSurface"},
      {INDEX_DrvDisableSurface, "DrvDisableSurface"},
      {INDEX_DrvResetPDEV, "DrvResetPDEV"},
      {INDEX_DrvRealizeBrush, "DrvRealizeBrush"},
      {INDEX_DrvStrokePath, "DrvStrokePath"},
      {INDEX_DrvFillPath, "DrvFillPath"},
      {INDEX_DrvStrokeAndFillPath, "DrvStrokeAndFillPath"},
      {INDEX_DrvBitBlt, "DrvBitBlt"},
      {INDEX_DrvCopyBits, "DrvCopyBits"},
      {INDEX_DrvStretchBlt, "DrvStretchBlt"},
      {INDEX_DrvTextOut, "DrvTextOut"},
      {INDEX_DrvEscape, "DrvEscape"},
      {INDEX_DrvQueryFont, "DrvQueryFont"},
      {INDEX_DrvQueryFontTree, "DrvQueryFontTree"},
      {INDEX_DrvQueryFontData, "DrvQueryFontData"},
      {INDEX_DrvSendPage, "DrvSendPage"},
      {INDEX_DrvStartPage, "DrvStartPage"},
      {INDEX_DrvEndDoc, "DrvEndDoc"},
      {INDEX_DrvStartDoc, "DrvStartDoc"},
      {INDEX_DrvGetGlyphMode, "DrvGetGlyphMode"},
      {INDEX_DrvQueryAdvanceWidths, "DrvQueryAdvanceWidths"},
      {INDEX_DrvStartBanding, "DrvStartBanding"},
      {INDEX_DrvNextBand, "DrvNextBand"},
      {INDEX_DrvStretchBltROP, "DrvStretchBltROP"},
  };
  return names;
}

// The entries without which the host cannot run a document.
constexpr ULONG kRequired[] = {
    INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvDisablePDEV, INDEX_DrvEnableSurface, INDEX_DrvDisableSurface,
    INDEX_DrvStartDoc,   INDEX_DrvEndDoc,       INDEX_DrvStartPage,   INDEX_DrvSendPage,
};

}  // namespace

std::string EntryName(ULONG index) {
  auto it = Names().find(index);
  return it != Names().end() ? it->second : "entry " + std::to_string(index);
}

// Frees the module without calling DrvDisableDriver; only Unload makes that call, so an orderly
// shutdown goes through Unload first.
DriverTable::~DriverTable() {
  if (module_) FreeLibrary(module_);
}

bool DriverTable::Load(const std::u16string& path, RunLog& log, std::string* error) {
  std::string name = Utf16ToUtf8(path);
  module_ = LoadLibraryW(path.c_str());
  if (!module_) {
    *error = "cannot load the driver " + name + ": " + PkErrorText(GetLastError());
    return false;
  }
  // The function pointers and disable_ point into the module, so they are cleared along with it;
  // at() then returns null instead of an address in unloaded code.
  auto fail = [&](const std::string& why) {
    *error = why;
    FreeLibrary(module_);
    module_ = nullptr;
    fns_.fill(nullptr);
    rows_.clear();
    disable_ = nullptr;
    return false;
  };
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(module_, "DrvEnableDriver"));
  if (!enable) return fail(name + " has no DrvEnableDriver");
  // This export is optional: a null result is accepted here and Unload skips the call.
  disable_ = reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(module_, "DrvDisableDriver"));
  DRVENABLEDATA ded{};
  log.Trace("DrvEnableDriver");
  if (!enable(DDI_DRIVER_VERSION_NT4, sizeof(DRVENABLEDATA), &ded)) return fail(name + ": DrvEnableDriver failed");
  // The table is the driver's; read it within bounds only.
  if (!ded.pdrvfn || ded.c == 0 || ded.c > 256) return fail(name + ": DrvEnableDriver gave no function table");
  for (ULONG i = 0; i < ded.c; ++i) {
    const DRVFN& row = ded.pdrvfn[i];
    rows_.push_back(row);
    // A row with an index of kSlots or more, or with a null function, stays in rows_ but gets no
    // slot. If an index appears twice, the later non-null row wins.
    if (row.iFunc < kSlots && row.pfn) fns_[row.iFunc] = row.pfn;
  }
  // Checked only after all rows are bound, so the driver may list them in any order; the first gap
  // in kRequired order is the one reported.
  for (ULONG index : kRequired)
    if (!fns_[index]) return fail(name + " lacks " + EntryName(index));
  return true;
}

// Replaces any earlier binding and, unlike Load, does not check kRequired, so a caller may find
// null entries through at().
void DriverTable::BindRows(const DRVFN* rows, ULONG count) {
  fns_.fill(nullptr);
  rows_.assign(rows, rows + count);
  for (const DRVFN& row : rows_)
    if (row.iFunc < kSlots && row.pfn) fns_[row.iFunc] = row.pfn;
}

// DrvDisableDriver must run before FreeLibrary because its code lives in the module. Clearing
// module_ makes a second call, and the destructor, do nothing; a table bound only by BindRows
// returns at once and keeps its rows.
void DriverTable::Unload(RunLog& log) {
  if (!module_) return;
  if (disable_) {
    log.Trace("DrvDisableDriver");
    disable_();
  }
  FreeLibrary(module_);
  module_ = nullptr;
  fns_.fill(nullptr);
  rows_.clear();
}

}  // namespace pkhost
