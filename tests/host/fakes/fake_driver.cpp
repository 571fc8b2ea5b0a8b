// A recording graphics driver for the host's tests: the 24-row binding table,
// a device surface drawn through the engine's objects (brush realisation on
// first use, full clip enumeration, path and string enumeration), configured
// page, surface, band origins and hooks, a chosen failing call, and a trace of
// every call with what it was handed.
//
// Configuration lines (FakeDriverConfigure, or FakeDriver.cfg beside the
// module when DrvEnableDriver runs): "surface W H", "page W H", "dpi X Y",
// "bands x,y x,y ..." or "bands none" (unbanded), "hooks MASK", "fail NAME N"
// (the Nth call fails, 0 every one), "endless" (bands never end), "trace FILE"
// (the trace also goes to a host file), "write TEXT" (each page writes TEXT
// to the printer's job), "ownjob TEXT" (the driver opens a job of its own on
// the same printer at DrvStartDoc, writes TEXT and ends it at DrvEndDoc),
// "drop INDEX" (the table lacks that row), "fallback" (DrvBitBlt hands its
// work back to EngBitBlt), "meanwhile COMMAND" (DrvStartDoc runs COMMAND in a
// shell and waits for it: another program printing while the job is open).
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/eng_services.h"
#include "platform/spooler/winspool.h"
#include "tests/support/simple_command.h"

namespace {

// Plays the part of a printer graphics driver and writes down what the engine hands it.
// DrvEnableDriver reads the settings and gives out the entry table; each PDEV then carries its own
// Pdev through surface, document, page and band calls. Most entries build a text line from their
// arguments, pass it to Trace and let Fails decide their answer, so a call told to fail is still
// in the trace. Settings, trace, call counts and PDEV count are globals shared by all PDEVs until
// FakeDriverReset clears them.
struct Config {
  SIZEL surface{800, 500};
  SIZEL page{800, 1000};
  ULONG dpiX = 300, dpiY = 300;
  // The defaults fit together: two bands at y 0 and y 500, each on a surface 500 high, cover the
  // page height of 1000.
  std::vector<POINTL> bands{{0, 0}, {0, 500}};
  bool banded = true;
  FLONG hooks = 0x42B;
  std::map<std::string, int> fail;  // entry name -> call number (0: every)
  bool endless = false;
  std::string traceFile;
  std::string write;
  std::string ownJob;
  std::string meanwhile;
  std::vector<ULONG> drop;
  bool fallback = false;
};

// State of one PDEV, allocated in FakeEnablePDEV and deleted in FakeDisablePDEV. The engine holds
// its address as the DHPDEV, so it must stay in place in between.
struct Pdev {
  int serial = 0;
  HDEV hdev = nullptr;
  HSURF hsurf = nullptr;
  // The handle the engine passed to DrvEnablePDEV; it is only written to here, neither opened nor
  // closed.
  HANDLE hPrinter = nullptr;
  // The driver's own handle for "ownjob", non-null only from DrvStartDoc to DrvEndDoc.
  HANDLE ownPrinter = nullptr;
  std::u16string name;
  // Index of the next entry of the configured bands to hand out; FakeStartBanding sets it back to
  // 0.
  size_t band = 0;
};

Config g_config;
std::string g_trace;
std::map<std::string, int> g_calls;
int g_pdevs = 0;

// Applies the lines on top of the settings already in force: single values are overwritten, "fail"
// and "drop" entries add up, and "bands" replaces the whole list. Unknown keys are passed over
// without a message, so a misspelt one changes nothing.
void ParseConfig(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    if (key == "surface") ls >> g_config.surface.cx >> g_config.surface.cy;
    else if (key == "page") ls >> g_config.page.cx >> g_config.page.cy;
    else if (key == "dpi") ls >> g_config.dpiX >> g_config.dpiY;
    else if (key == "hooks") {
      std::string v;
      ls >> v;
      // Base 0 lets the mask be written in decimal or as 0x hexadecimal, but a leading zero makes
      // it octal: "010" is 8. Text that is no number throws.
      g_config.hooks = std::stoul(v, nullptr, 0);
    } else if (key == "fail") {
      std::string name;
      int n = 0;
      ls >> name >> n;
      g_config.fail[name] = n;
    } else if (key == "endless") g_config.endless = true;
    else if (key == "trace") ls >> g_config.traceFile;
    else if (key == "write") std::getline(ls >> std::ws, g_config.write);
    else if (key == "ownjob") std::getline(ls >> std::ws, g_config.ownJob);
    else if (key == "meanwhile") std::getline(ls >> std::ws, g_config.meanwhile);
    else if (key == "fallback") g_config.fallback = true;
    else if (key == "drop") {
      ULONG index = 0;
      ls >> index;
      g_config.drop.push_back(index);
    } else if (key == "bands") {
      // The default origins must go first, or the configured ones would be added after them.
      // "bands" with nothing behind it leaves a banded surface whose first origin is already the
      // end mark.
      g_config.bands.clear();
      std::string b;
      g_config.banded = true;
      while (ls >> b) {
        if (b == "none") {
          g_config.banded = false;
          break;
        }
        POINTL p{};
        std::sscanf(b.c_str(), "%d,%d", &p.x, &p.y);
        g_config.bands.push_back(p);
      }
    }
  }
}

// Adds the line to the trace in memory and, when a trace file is set, to that file. The file is
// opened for appending and closed again for each line, so it is complete up to the last call even
// if the process ends abruptly. FakeDriverReset does not empty it.
void Trace(const std::string& line) {
  g_trace += line;
  g_trace += '\n';
  if (!g_config.traceFile.empty()) {
    if (FILE* f = std::fopen(g_config.traceFile.c_str(), "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
}

// Counts the call and answers whether it is the one told to fail.
bool Fails(const std::string& name) {
  // Counted from 1 for every name asked about, configured or not, and across all PDEVs. With "fail
  // DrvStartPage 2" the first page starts, the second fails and the third starts again.
  int n = ++g_calls[name];
  auto it = g_config.fail.find(name);
  return it != g_config.fail.end() && (it->second == 0 || it->second == n);
}

std::string Rect(const RECTL* r) {
  if (!r) return "none";
  return "(" + std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) + "," +
         std::to_string(r->bottom) + ")";
}

// The digit count is a minimum, not a limit: with 4 digits 0xAA becomes 00AA, while 0x12345 keeps
// all five.
std::string Hex(ULONG v, int digits = 4) {
  char b[16];
  std::snprintf(b, sizeof b, "%0*X", digits, v);
  return b;
}

// The clip as the driver sees it: its complexity and every rectangle.
std::string Clip(CLIPOBJ* pco) {
  if (!pco) return "clip=none";
  if (pco->iDComplexity == DC_TRIVIAL) return "clip=DC_TRIVIAL";
  std::string s = pco->iDComplexity == DC_RECT ? "clip=DC_RECT" : "clip=DC_COMPLEX";
  // A single rectangle is the bounds themselves, so no enumeration is needed.
  if (pco->iDComplexity == DC_RECT) return s + " " + Rect(&pco->rclBounds);
  CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  ENUMRECTS50 er;
  BOOL more;
  do {
    // The engine fills one batch of at most 50 rectangles per call and returns whether more
    // follow. The batch that comes with FALSE still counts, which is why it is added before the
    // loop tests the result.
    more = CLIPOBJ_bEnum(pco, sizeof er, reinterpret_cast<ULONG*>(&er));
    for (ULONG i = 0; i < er.c && i < 50; ++i) s += " " + Rect(&er.arcl[i]);
  } while (more);
  return s;
}

std::string Brush(BRUSHOBJ* pbo) {
  if (!pbo) return "brush=none";
  // A solid colour of 0xFFFFFFFF is the DDI's mark for a brush that is not solid and has to be
  // realised.
  if (pbo->iSolidColor != 0xFFFFFFFF) return "brush=" + Hex(pbo->iSolidColor, 6);
  // May call back into FakeRealizeBrush. As callers trace their own line only after building it,
  // the DrvRealizeBrush line then stands before that of the drawing call which needed the brush.
  void* rb = BRUSHOBJ_pvGetRbrush(pbo);
  return rb ? "brush=realized" : "brush=unrealized";
}

const char* Format(ULONG f) {
  switch (f) {
    case BMF_1BPP: return "BMF_1BPP";
    case BMF_8BPP: return "BMF_8BPP";
    case BMF_24BPP: return "BMF_24BPP";
    default: return "BMF_OTHER";
  }
}

// A source bitmap: format, size, its rows in hex and its colour table.
std::string Source(SURFOBJ* pso, XLATEOBJ* pxlo) {
  std::string s = std::string("src=") + Format(pso->iBitmapFormat) + " " + std::to_string(pso->sizlBitmap.cx) + "x" +
                  std::to_string(pso->sizlBitmap.cy) + " bits=";
  ULONG bits = pso->iBitmapFormat == BMF_1BPP ? 1 : pso->iBitmapFormat == BMF_8BPP ? 8 : 24;
  // Whole bytes holding pixels, without the padding up to the row stride: 3 pixels at 24 bits give
  // 9 bytes, 3 pixels at 1 bit give 1.
  size_t rowBytes = (size_t(pso->sizlBitmap.cx) * bits + 7) / 8;
  // At most 8 rows of 32 bytes are printed, which keeps the line short for large images; the size
  // before it is still the full one.
  for (LONG y = 0; y < pso->sizlBitmap.cy && y < 8; ++y) {
    // The offset is computed signed because lDelta is negative for a bitmap stored bottom-up.
    const uint8_t* row = static_cast<const uint8_t*>(pso->pvScan0) + ptrdiff_t(y) * pso->lDelta;
    if (y) s += "/";
    for (size_t i = 0; i < rowBytes && i < 32; ++i) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X", row[i]);
      s += b;
    }
  }
  // Only tables of up to two entries are printed, which covers the two colours of a 1-bit source;
  // longer ones are left out.
  if (pxlo && pxlo->pulXlate && pxlo->cEntries <= 2) {
    s += " table=";
    for (ULONG i = 0; i < pxlo->cEntries; ++i) s += (i ? "," : "") + Hex(pxlo->pulXlate[i], 6);
  }
  return s;
}

// Relies on the surface's dhpdev being the pointer that FakeEnablePDEV returned. It gives null
// only for a null surface, and the callers use the result unchecked.
Pdev* PdevOf(SURFOBJ* pso) { return pso ? reinterpret_cast<Pdev*>(pso->dhpdev) : nullptr; }

// ---- Entry points -----------------------------------------------------------

DHPDEV FakeEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG, HSURF*, ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo,
                      DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName, HANDLE hDriver) {
  // The serial is shown before it is taken: a failed call leaves g_pdevs alone, so the next
  // attempt is traced under the same number.
  std::string line = "DrvEnablePDEV pdev=" + std::to_string(g_pdevs + 1);
  if (pdm) {
    line += " extra=" + std::to_string(pdm->dmDriverExtra) + " paper=" + std::to_string(pdm->dmPaperSize);
    // Prints up to ten bytes from offset 2628, and only when the public and private parts together
    // reach past it: a total of 2632 bytes shows four, 2628 to 2631.
    if (pdm->dmSize + pdm->dmDriverExtra > 2628) {
      line += " tail=";
      const uint8_t* b = reinterpret_cast<const uint8_t*>(pdm);
      for (int i = 2628; i < pdm->dmSize + pdm->dmDriverExtra && i < 2638; ++i) {
        char h[4];
        std::snprintf(h, sizeof h, "%02X", b[i]);
        line += h;
      }
    }
  }
  Trace(line);
  if (Fails("DrvEnablePDEV")) return nullptr;
  GDIINFO gi{};
  gi.ulVersion = 0x5000;
  gi.ulTechnology = DT_RASPRINTER;
  gi.ulHorzRes = static_cast<ULONG>(g_config.page.cx);
  // The resolution is that of the page, not of the surface, which may be only one band high.
  gi.ulVertRes = static_cast<ULONG>(g_config.page.cy);
  gi.ulLogPixelsX = g_config.dpiX;
  gi.ulLogPixelsY = g_config.dpiY;
  gi.cBitsPixel = 24;
  gi.cPlanes = 1;
  gi.szlPhysSize = g_config.page;
  // The caller states its buffer size; copying the smaller of the two neither overruns a shorter
  // buffer nor reads past gi. The same holds for DEVINFO below.
  std::memcpy(pdevcaps, &gi, std::min<size_t>(cjCaps, sizeof gi));
  DEVINFO di{};
  di.flGraphicsCaps = GCAPS_HALFTONE;
  std::memcpy(pdi, &di, std::min<size_t>(cjDevInfo, sizeof di));
  Pdev* p = new Pdev();
  p->serial = ++g_pdevs;
  p->hdev = hdev;
  p->hPrinter = hDriver;
  // Kept as a copy because FakeStartDoc opens the printer by this name long after this call has
  // returned.
  if (pwszDeviceName) p->name = pwszDeviceName;
  return reinterpret_cast<DHPDEV>(p);
}

void FakeCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  Trace("DrvCompletePDEV");
  // The handle stored here is the one FakeEnableSurface associates the surface with, so this call
  // belongs before it.
  reinterpret_cast<Pdev*>(dhpdev)->hdev = hdev;
}

void FakeDisablePDEV(DHPDEV dhpdev) {
  Trace("DrvDisablePDEV");
  // Frees only the Pdev. The surface is deleted in FakeDisableSurface, which needs the Pdev and so
  // has to run first.
  delete reinterpret_cast<Pdev*>(dhpdev);
}

HSURF FakeEnableSurface(DHPDEV dhpdev) {
  Trace("DrvEnableSurface");
  if (Fails("DrvEnableSurface")) return nullptr;
  Pdev* p = reinterpret_cast<Pdev*>(dhpdev);
  p->hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), g_config.surface, BMF_24BPP);
  // The hook mask tells the engine which drawing calls come to this driver; the rest it handles
  // itself.
  EngAssociateSurface(p->hsurf, p->hdev, g_config.hooks);
  if (g_config.banded) EngMarkBandingSurface(p->hsurf);
  return p->hsurf;
}

void FakeDisableSurface(DHPDEV dhpdev) {
  Trace("DrvDisableSurface");
  Pdev* p = reinterpret_cast<Pdev*>(dhpdev);
  if (p->hsurf) EngDeleteSurface(p->hsurf);
  // Cleared so that a second call does not delete the same surface again.
  p->hsurf = nullptr;
}

BOOL FakeResetPDEV(DHPDEV, DHPDEV) {
  Trace("DrvResetPDEV");
  return !Fails("DrvResetPDEV");
}

BOOL FakeStartDoc(SURFOBJ* pso, LPWSTR, DWORD jobId) {
  Trace("DrvStartDoc job=" + std::to_string(jobId) + " surface=" + std::to_string(pso->sizlBitmap.cx) + "x" +
        std::to_string(pso->sizlBitmap.cy));
  Pdev* p = PdevOf(pso);
  // Opened on a separate handle so that the job exists beside the one on hPrinter. An already open
  // handle is kept, so a repeated DrvStartDoc starts no second job.
  if (!g_config.ownJob.empty() && !p->ownPrinter && OpenPrinterW(p->name.c_str(), &p->ownPrinter, nullptr)) {
    DOC_INFO_1W di{u"own job", nullptr, u"RAW"};
    StartDocPrinterW(p->ownPrinter, 1, reinterpret_cast<const BYTE*>(&di));
  }
  // Blocks until the command ends, with the own job already open. A non-zero result is only
  // traced; the document goes on.
  if (!g_config.meanwhile.empty() && pk::test::System(g_config.meanwhile.c_str()) != 0) Trace("meanwhile failed");
  return !Fails("DrvStartDoc");
}

BOOL FakeEndDoc(SURFOBJ* pso, FLONG fl) {
  Trace("DrvEndDoc " + std::to_string(fl));
  Pdev* p = PdevOf(pso);
  if (p->ownPrinter) {
    DWORD written = 0;
    // The text is written before the job is ended, and the handle is closed last; setting it to
    // null lets a later document open a new one.
    WritePrinter(p->ownPrinter, g_config.ownJob.data(), static_cast<DWORD>(g_config.ownJob.size()), &written);
    EndDocPrinter(p->ownPrinter);
    ClosePrinter(p->ownPrinter);
    p->ownPrinter = nullptr;
  }
  return !Fails("DrvEndDoc");
}

BOOL FakeStartPage(SURFOBJ* pso) {
  Trace("DrvStartPage pdev=" + std::to_string(PdevOf(pso)->serial));
  return !Fails("DrvStartPage");
}

BOOL FakeSendPage(SURFOBJ* pso) {
  Trace("DrvSendPage");
  if (!g_config.write.empty()) {
    DWORD written = 0;
    // Goes through the handle received at DrvEnablePDEV, once per DrvSendPage, so the text lands
    // in the job open on that handle.
    WritePrinter(PdevOf(pso)->hPrinter, g_config.write.data(), static_cast<DWORD>(g_config.write.size()), &written);
  }
  return !Fails("DrvSendPage");
}

// Hands out the configured origins in turn, then (-1,-1), which tells the engine that no band is
// left. With the defaults a page sees (0,0), (0,500) and (-1,-1). With "endless" the end mark
// never comes.
BOOL NextOrigin(SURFOBJ* pso, POINTL* pptl) {
  Pdev* p = PdevOf(pso);
  if (g_config.endless) {
    *pptl = POINTL{0, 0};
  } else if (p->band < g_config.bands.size()) {
    *pptl = g_config.bands[p->band++];
  } else {
    *pptl = POINTL{-1, -1};
  }
  return TRUE;
}

BOOL FakeStartBanding(SURFOBJ* pso, POINTL* pptl) {
  // Starts the list over, so each page gets every band again.
  PdevOf(pso)->band = 0;
  NextOrigin(pso, pptl);
  Trace("DrvStartBanding (" + std::to_string(pptl->x) + "," + std::to_string(pptl->y) + ")");
  return !Fails("DrvStartBanding");
}

BOOL FakeNextBand(SURFOBJ* pso, POINTL* pptl) {
  NextOrigin(pso, pptl);
  Trace("DrvNextBand (" + std::to_string(pptl->x) + "," + std::to_string(pptl->y) + ")");
  return !Fails("DrvNextBand");
}

BOOL FakeRealizeBrush(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ*, ULONG iHatch) {
  Trace("DrvRealizeBrush hatch=" + std::to_string(iHatch) +
        " pattern=" + std::to_string(psoPattern ? psoPattern->sizlBitmap.cx : 0));
  if (Fails("DrvRealizeBrush")) return FALSE;
  // The 16 bytes belong to the engine's brush object and are left unfilled; Brush only looks at
  // whether the pointer is null.
  pbo->pvRbrush = BRUSHOBJ_pvAllocRbrush(pbo, 16);
  return pbo->pvRbrush != nullptr;
}

BOOL FakeBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ*, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                POINTL* pptlSrc, POINTL*, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  std::string line = "DrvBitBlt rop=" + Hex(rop4) + " trg=" + Rect(prclTrg) + " " + Clip(pco) + " " + Brush(pbo);
  if (psoSrc) line += " " + Source(psoSrc, pxlo);
  Trace(line);
  // The result is then the engine's own, and Fails is not asked: under "fallback" a "fail
  // DrvBitBlt" has no effect and the call is not counted.
  if (g_config.fallback)
    return EngBitBlt(psoTrg, psoSrc, nullptr, pco, pxlo, prclTrg, pptlSrc, nullptr, pbo, pptlBrush, rop4);
  return !Fails("DrvBitBlt");
}

BOOL FakeCopyBits(SURFOBJ*, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL*) {
  Trace("DrvCopyBits dest=" + Rect(prclDest) + " " + Clip(pco) + " " + Source(psoSrc, pxlo));
  return !Fails("DrvCopyBits");
}

BOOL FakeStretchBlt(SURFOBJ*, SURFOBJ* psoSrc, SURFOBJ*, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT*, POINTL*,
                    RECTL* prclDest, RECTL* prclSrc, POINTL*, ULONG iMode) {
  Trace("DrvStretchBlt dest=" + Rect(prclDest) + " srcrect=" + Rect(prclSrc) + " mode=" + std::to_string(iMode) + " " +
        Clip(pco) + " " + Source(psoSrc, pxlo));
  return !Fails("DrvStretchBlt");
}

BOOL FakeStrokePath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ*, BRUSHOBJ* pbo, POINTL*, LINEATTRS* pla, MIX mix) {
  std::string line = "DrvStrokePath pts=";
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  BOOL more;
  do {
    // Points come in batches, the last of them with FALSE. Coordinates are printed raw in the
    // DDI's 28.4 fixed point, so 10 dots read as 160. The batch flags are not printed, so curve
    // points look like line points.
    more = PATHOBJ_bEnum(ppo, &pd);
    for (ULONG i = 0; i < pd.count; ++i)
      line += "(" + std::to_string(pd.pptfx[i].x) + "," + std::to_string(pd.pptfx[i].y) + ")";
  } while (more);
  RECTFX b{};
  PATHOBJ_vGetBounds(ppo, &b);
  line += " bounds=(" + std::to_string(b.xLeft) + "," + std::to_string(b.yTop) + "," + std::to_string(b.xRight) + "," +
          std::to_string(b.yBottom) + ") " + Clip(pco) + " " + Brush(pbo) + " mix=" + Hex(mix) +
          " style=" + std::to_string(pla ? pla->cstyle : 0);
  Trace(line);
  return !Fails("DrvStrokePath");
}

BOOL FakeTextOut(SURFOBJ*, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                 BRUSHOBJ* pboFore, BRUSHOBJ*, POINTL*, MIX) {
  std::string line = "DrvTextOut glyphs=" + std::to_string(pstro->cGlyphs);
  STROBJ_vEnumStart(pstro);
  ULONG c = 0;
  GLYPHPOS* gp = nullptr;
  BOOL more;
  bool first = true;
  do {
    // Every batch is fetched to exercise the enumeration, but only the first glyph's position is
    // printed; the test of c skips an empty batch.
    more = STROBJ_bEnum(pstro, &c, &gp);
    if (c && first) {
      line += " at=(" + std::to_string(gp[0].ptl.x) + "," + std::to_string(gp[0].ptl.y) + ")";
      first = false;
    }
  } while (more);
  int extras = 0;
  // The extra rectangles carry no count; the list ends at one whose four sides are all zero.
  for (RECTL* r = prclExtra; r && (r->left || r->right || r->top || r->bottom); ++r) ++extras;
  line += " font=" + std::string(pfo ? "yes" : "no") + " " + Clip(pco) + " opaque=" + Rect(prclOpaque) +
          " extra=" + std::to_string(extras) + " " + Brush(pboFore);
  Trace(line);
  return !Fails("DrvTextOut");
}

ULONG FakeEscape(SURFOBJ*, ULONG iEsc, ULONG cjIn, PVOID, ULONG cjOut, PVOID pvOut) {
  Trace("DrvEscape " + Hex(iEsc) + " in=" + std::to_string(cjIn) + " out=" + std::to_string(cjOut));
  // Fills the whole output buffer with one byte value, so a caller can tell that its buffer was
  // reached and how far. This entry does not ask Fails and answers 1 every time.
  if (pvOut && cjOut) std::memset(pvOut, 0x5A, cjOut);
  return 1;
}

// Font queries and the rest are present for the table, never needed here.
IFIMETRICS* FakeQueryFont(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*) { return nullptr; }
PVOID FakeQueryFontTree(DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR*) { return nullptr; }
LONG FakeQueryFontData(DHPDEV, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG) { return FD_ERROR; }
ULONG FakeGetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }
BOOL FakeQueryAdvanceWidths(DHPDEV, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG) { return FALSE; }

template <typename F>
PFN Fn(F f) {
  // The cast drops the signature, so the compiler cannot notice a function set beside the wrong
  // index in the table.
  return reinterpret_cast<PFN>(f);
}

// Each row carries its own index, so the order of the rows does not matter.
DRVFN g_table[] = {
    {INDEX_DrvEnablePDEV, Fn(&FakeEnablePDEV)},
    {INDEX_DrvCompletePDEV, Fn(&FakeCompletePDEV)},
    {INDEX_DrvDisablePDEV, Fn(&FakeDisablePDEV)},
    {INDEX_DrvEnableSurface, Fn(&FakeEnableSurface)},
    {INDEX_DrvDisableSurface, Fn(&FakeDisableSurface)},
    {INDEX_DrvResetPDEV, Fn(&FakeResetPDEV)},
    {INDEX_DrvRealizeBrush, Fn(&FakeRealizeBrush)},
    {INDEX_DrvStrokePath, Fn(&FakeStrokePath)},
    {INDEX_DrvBitBlt, Fn(&FakeBitBlt)},
    {INDEX_DrvCopyBits, Fn(&FakeCopyBits)},
    {INDEX_DrvStretchBlt, Fn(&FakeStretchBlt)},
    {INDEX_DrvTextOut, Fn(&FakeTextOut)},
    {INDEX_DrvEscape, Fn(&FakeEscape)},
    {INDEX_DrvQueryFont, Fn(&FakeQueryFont)},
    {INDEX_DrvQueryFontTree, Fn(&FakeQueryFontTree)},
    {INDEX_DrvQueryFontData, Fn(&FakeQueryFontData)},
    {INDEX_DrvSendPage, Fn(&FakeSendPage)},
    {INDEX_DrvStartPage, Fn(&FakeStartPage)},
    {INDEX_DrvEndDoc, Fn(&FakeEndDoc)},
    {INDEX_DrvStartDoc, Fn(&FakeStartDoc)},
    {INDEX_DrvGetGlyphMode, Fn(&FakeGetGlyphMode)},
    {INDEX_DrvQueryAdvanceWidths, Fn(&FakeQueryAdvanceWidths)},
    {INDEX_DrvStartBanding, Fn(&FakeStartBanding)},
    {INDEX_DrvNextBand, Fn(&FakeNextBand)},
};
// Stops the build when a row is added or lost. Rows left out by "drop" are taken from a copy at
// run time and do not touch this count.
static_assert(sizeof(g_table) / sizeof(g_table[0]) == 24);

// The configuration file beside the module, when there is one.
void ReadConfigFile() {
  Dl_info info{};
  // Asks the loader which file holds this very function, which gives the module's path wherever it
  // was loaded from.
  if (!dladdr(reinterpret_cast<void*>(&ReadConfigFile), &info) || !info.dli_fname) return;
  std::string path = info.dli_fname;
  // "/x/FakeDriver.so" gives "/x/FakeDriver.cfg". Without a slash the search yields npos, which
  // plus 1 wraps to 0, so the name alone is left and is looked up in the working directory.
  path = path.substr(0, path.find_last_of('/') + 1) + "FakeDriver.cfg";
  std::ifstream f(path);
  if (!f) return;
  std::stringstream ss;
  ss << f.rdbuf();
  ParseConfig(ss.str());
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL DrvEnableDriver(ULONG, ULONG cj, DRVENABLEDATA* pded) {
  // Comes before the first Trace so that a trace file named there receives that line too, and
  // before the table is built so that "drop" takes effect.
  ReadConfigFile();
  Trace("DrvEnableDriver");
  if (cj < sizeof(DRVENABLEDATA) || !pded) return FALSE;
  // Static because the engine keeps using the rows after this function returns. Another call
  // refills the same vector, so a table handed out earlier must no longer be used then.
  static std::vector<DRVFN> rows;
  rows.clear();
  for (const DRVFN& row : g_table)
    if (std::find(g_config.drop.begin(), g_config.drop.end(), row.iFunc) == g_config.drop.end()) rows.push_back(row);
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  pded->c = static_cast<ULONG>(rows.size());
  pded->pdrvfn = rows.data();
  return TRUE;
}

__attribute__((visibility("default"))) void DrvDisableDriver() { Trace("DrvDisableDriver"); }

__attribute__((visibility("default"))) void FakeDriverConfigure(const char* text) { ParseConfig(text); }

// Puts back the defaults and starts trace, call counts and PDEV serials afresh. PDEVs still alive
// are not touched and keep their old serials.
__attribute__((visibility("default"))) void FakeDriverReset() {
  g_config = Config{};
  g_trace.clear();
  g_calls.clear();
  g_pdevs = 0;
}

// Points into the trace itself: the next traced call or a reset can invalidate it, so callers
// should copy the text.
__attribute__((visibility("default"))) const char* FakeDriverTrace() { return g_trace.c_str(); }

}  // extern "C"
