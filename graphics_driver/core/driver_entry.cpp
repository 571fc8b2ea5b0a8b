// The library entry, the driver-wide DDI functions, the DRVFN table and the
// PDEV check (see driver_entry.h).
#include "graphics_driver/core/driver_entry.h"

#include "graphics_driver/core/fonts/glyph_set_cache.h"
#include "platform/win/base/win_error.h"
#include "platform/win/module/win_module.h"
#include "settings/services/module_state.h"

namespace {

// Hands GDI the table of driver functions and owns the driver-wide locks. DrvEnableDriver checks
// the engine version, fills in the caller's record, sets up the locks and then the glyph set
// cache; DrvDisableDriver takes these down again. The lock from GetModelLoadLock is therefore
// usable only between those two calls. DDI functions get from a surface to its PDEV with
// PdevOfSurface and check the result with IsValidPdev.
CRITICAL_SECTION gModelLoadLock;
// Set up and deleted with the model lock; nothing enters it.
CRITICAL_SECTION gSpareDriverLock;

template <typename F>
PFN Row(F f) {
  // The entries have different signatures, so each is stored as the generic PFN; GDI picks the
  // real signature by the row's index.
  return reinterpret_cast<PFN>(f);
}

// GDI calls only what is listed here. The array size is also the count reported to GDI, so a new
// row needs kDriverFunctionCount raised; a removed row without lowering it would leave a zeroed
// entry at the end.
DRVFN gDriverFunctions[kDriverFunctionCount] = {
    {INDEX_DrvEnablePDEV, Row(&DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, Row(&DrvResetPDEV)},
    {INDEX_DrvCompletePDEV, Row(&DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, Row(&DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, Row(&DrvEnableSurface)},
    {INDEX_DrvDisableSurface, Row(&DrvDisableSurface)},
    {INDEX_DrvBitBlt, Row(&DrvBitBlt)},
    {INDEX_DrvStretchBlt, Row(&DrvStretchBlt)},
    {INDEX_DrvCopyBits, Row(&DrvCopyBits)},
    {INDEX_DrvTextOut, Row(&DrvTextOut)},
    {INDEX_DrvQueryFont, Row(&DrvQueryFont)},
    {INDEX_DrvQueryFontTree, Row(&DrvQueryFontTree)},
    {INDEX_DrvQueryFontData, Row(&DrvQueryFontData)},
    {INDEX_DrvQueryAdvanceWidths, Row(&DrvQueryAdvanceWidths)},
    {INDEX_DrvSendPage, Row(&DrvSendPage)},
    {INDEX_DrvStrokePath, Row(&DrvStrokePath)},
    {INDEX_DrvRealizeBrush, Row(&DrvRealizeBrush)},
    {INDEX_DrvStartPage, Row(&DrvStartPage)},
    {INDEX_DrvStartDoc, Row(&DrvStartDoc)},
    {INDEX_DrvEscape, Row(&DrvEscape)},
    {INDEX_DrvEndDoc, Row(&DrvEndDoc)},
    {INDEX_DrvGetGlyphMode, Row(&DrvGetGlyphMode)},
    {INDEX_DrvStartBanding, Row(&DrvStartBanding)},
    {INDEX_DrvNextBand, Row(&DrvNextBand)},
};

}  // namespace

int IsValidPdev(const PdevState* pdev) {
  // Both ends of the record must carry the signature, so damage to either one is noticed. The
  // pointer is read, so it must be null or point to readable memory.
  return pdev && pdev->signature == kPdevSignature && pdev->trailerSignature == kPdevSignature ? 1 : 0;
}

// The handle is only cast, not checked; that is left to IsValidPdev.
PdevState* PdevOfSurface(const SURFOBJ* pso) { return pso ? reinterpret_cast<PdevState*>(pso->dhpdev) : nullptr; }

CRITICAL_SECTION* GetModelLoadLock() { return &gModelLoadLock; }

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) InitModule(instance, nullptr);
  else if (reason == DLL_PROCESS_DETACH) ReleaseModule();
  return TRUE;
}

BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < sizeof(DRVENABLEDATA) || !pded) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  pded->c = kDriverFunctionCount;
  // GDI receives the address of the static table, not a copy.
  pded->pdrvfn = gDriverFunctions;
  InitializeCriticalSection(&gModelLoadLock);
  InitializeCriticalSection(&gSpareDriverLock);
  return InitGlyphSetCache() ? TRUE : FALSE;
}

void DrvDisableDriver() {
  DeleteCriticalSection(&gModelLoadLock);
  DeleteCriticalSection(&gSpareDriverLock);
  ReleaseGlyphSetCache();
  // DllMain calls ReleaseModule too at process detach, so it can run twice in one load.
  ReleaseModule();
}

BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
  if (dwMode != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The size is stored before the buffer is checked, so a caller can ask with an empty buffer and
  // retry with 4 bytes.
  if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
  if (cbBuf < sizeof(DWORD) || !pBuffer) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *static_cast<DWORD*>(pBuffer) = 1;  // a user-mode driver
  return TRUE;
}

// Asks GDI for glyphs as bitmaps, whatever the font.
ULONG DrvGetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }
