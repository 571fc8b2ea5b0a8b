// The preview's main frame (see main_frame.h).
#include "preview/window/main_frame.h"

#include <algorithm>

#include "platform/mfc/cwinapp.h"
#include "preview/dravix_app.h"
#include "preview/dravix_settings.h"
#include "preview/window/lindvar_ids.h"
#include "preview/window/lindvar_resources.h"

// Builds the preview's main window and publishes its zoom box and status bar through two global
// pointers. The constructor sets the pointers, before the controls have windows, and the
// destructor clears them. PreCreateWindow then chooses the placement, OnCreate builds the bars and
// fills the box, and OnClose stores the placement for the next run.
CComboBox* g_pZoomCombo = nullptr;
CStatusBar* g_pStatusBar = nullptr;

namespace {

// The ID_SEPARATOR pane comes first, as the message pane; OnCreate passes the count 3 by hand.
const UINT kIndicators[] = {ID_SEPARATOR, IDS_INDICATOR_SIZE, IDS_INDICATOR_PAGE};

// Commands without menu item, button or key, offered in the view's context
// menu under their tooltip texts.
const UINT kContextCommands[] = {
    ID_VIEW_FIT_WINDOW,
    ID_VIEW_UNSCALED_1,
    ID_VIEW_UNSCALED_2,
    ID_VIEW_UNSCALED_4,
    ID_ZOOM_25,
    ID_ZOOM_50,
    ID_ZOOM_75,
    ID_ZOOM_100,
    ID_ZOOM_150,
    ID_ZOOM_200,
    ID_ZOOM_400,
    ID_ROTATE_RESET,
    ID_ROTATE_RIGHT_90,
    ID_ROTATE_LEFT_90,
    ID_ROTATE_180,
    ID_ROTATE_RIGHT_90_KEEP,
    ID_ROTATE_LEFT_90_KEEP,
    ID_ROTATE_180_KEEP,
    ID_VIEW_IMAGE_INFO,
    ID_APP_ABOUT,
    ID_FILE_EXPORT_MRC,
};

}  // namespace

// The base class paints first; filling the slot afterwards is what covers its separator line.
void CToolBarCmb::OnPaint(CDC* dc) {
  CToolBar::OnPaint(dc);
  RECT r;
  GetItemRect(2, &r);
  dc->FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
}

CMainFrame::CMainFrame() {
  g_pZoomCombo = &m_wndZoomCombo;
  g_pStatusBar = &m_wndStatusBar;
  for (UINT id : kContextCommands) {
    std::string tip;
    AfxPromptParts(id, nullptr, &tip);
    // The export has no prompt: its entry carries the dialog's caption.
    if (tip.empty() && id == ID_FILE_EXPORT_MRC) tip = "TIFF-FX Profile-M...";
    m_contextCommands.emplace_back(id, tip);
  }
}

CMainFrame::~CMainFrame() {
  // Cleared only while it still points to this frame's box, so a pointer published by another
  // frame stays.
  if (g_pZoomCombo == &m_wndZoomCombo) g_pZoomCombo = nullptr;
  if (g_pStatusBar == &m_wndStatusBar) g_pStatusBar = nullptr;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  // The title stays the program's; no document name is added.
  cs.style &= ~static_cast<LONG>(FWS_ADDTOTITLE);
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  // In this rectangle right and bottom hold the width and height, not edges, as the assignments to
  // cs below show.
  RECT r = dravix_settings::ReadWindowRect(theApp.GetIniPath());
  // Without a stored size the first window takes most of the screen's
  // height, a page's shape wide, rather than a fixed 768 dots.
  if (dravix_settings::Read(theApp.GetIniPath(), "YSIZE_WINDOW", -1) < 0 &&
      dravix_settings::Read(theApp.GetIniPath(), "XSIZE_WINDOW", -1) < 0) {
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    if (screenH > 0 && screenW > 0) {
      // On a screen 2560 by 1440 with the window at 0, 0 the height is 1440 * 85 / 100 = 1224 and
      // the width 1224 * 4 / 5 = 979. The height is cut to the screen last, so on a low screen the
      // width still follows the uncut height.
      r.bottom = std::max(dravix_settings::kDefaultWindowSize, screenH * 85 / 100 - r.top);
      r.right = std::min(std::max(dravix_settings::kDefaultWindowSize, r.bottom * 4 / 5), screenW - r.left);
      r.bottom = std::min(r.bottom, screenH - r.top);
    }
  }
  cs.x = r.left;
  cs.y = r.top;
  cs.cx = r.right;
  cs.cy = r.bottom;
  return TRUE;
}

// The order is fixed: the bar must exist before it is docked, and its slot before the box goes in.
// A return of -1 makes the window's creation fail.
int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  if (!CreateToolBar()) return -1;
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, 3)) return -1;
  m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  if (!CreateComboInToolBar(2, ID_ZOOM_COMBO, 150, 200, &m_wndZoomCombo, CBS_DROPDOWN)) return -1;
  FillZoomCombo();
  return 0;
}

BOOL CMainFrame::CreateToolBar() {
  if (!m_wndToolBar.CreateEx(
          this, TBSTYLE_FLAT,
          WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC))
    return FALSE;
  // A button must exceed its image by 7 dots in width and 6 in height: 24 + 7 = 31 and 24 + 6 =
  // 30.
  m_wndToolBar.SetSizes(CSize(31, 30), CSize(24, 24));
  return m_wndToolBar.LoadToolBar(IDB_TOOLBAR, kLindvarToolbar, 11);
}

BOOL CMainFrame::CreateComboInToolBar(int slot, UINT id, int width, int listHeight, CComboBox* control, DWORD style) {
  // Turning the slot into a separator makes the last argument its width in dots, which leaves a
  // gap for the box.
  m_wndToolBar.SetButtonInfo(slot, id, TBBS_SEPARATOR, width);
  return control->CreateInToolBar(&m_wndToolBar, slot, id, style | WS_VISIBLE | WS_VSCROLL, listHeight);
}

void CMainFrame::FillZoomCombo() {
  for (const char* text : {"25%", "50%", "75%", "100%"}) m_wndZoomCombo.AddString(text);
  m_wndZoomCombo.AddString(AfxLoadString(IDS_FIT_PAGE).c_str());
  // Index 4 is the fit-page entry, after the four percentages; an entry added before it shifts
  // this number.
  m_wndZoomCombo.SetCurSel(4);
}

void CMainFrame::OnClose() {
  WINDOWPLACEMENT placement{};
  BOOL known = GetWindowPlacement(&placement);
  RECT rect;
  GetWindowRect(&rect);
  // Saved before the base class closes the window, while its placement can still be read. If that
  // reading fails, null is passed and only the rectangle is left to go by.
  dravix_settings::SaveWindow(theApp.GetIniPath(), known ? &placement : nullptr, rect);
  CFrameWnd::OnClose();
}
