// The wxWidgets back end (see wx_backend.h).
#include "platform/mfc/wx/wx_backend.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/thread.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/mfc/afx_backend.h"
#include "platform/mfc/cdialog.h"
#include "platform/mfc/cframewnd.h"
#include "platform/mfc/cscrollview.h"
#include "platform/mfc/cwinapp.h"
#include "platform/ui/user.h"
#include "platform/win/text/name_text.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/base/win_seams.h"

namespace pk::mfc {
namespace {

// Takes UTF-8 and stops at the first NUL, since it passes c_str. Bytes that are not valid UTF-8
// give an empty string.
wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

// Ids of accelerator entries: each stands for its table row.
constexpr int kAccelBase = wxID_HIGHEST + 1000;

// wx takes item ids below 0x7FFF only; commands go over under ids of their own.
std::vector<UINT>& CommandIds() {
  // Entries are only ever appended: a position in this table is part of an id already handed to
  // wx, so removing or reordering one would send menu and toolbar clicks to the wrong command.
  static std::vector<UINT> ids;
  return ids;
}
// Accelerator rows count up from kAccelBase, below this number. The rows must end before it,
// because OnMenu tests the accelerator range first and would take a command for a key.
constexpr int kCommandBase = 10000;
// Finds the command or gives it the next number: the first command asked for becomes 10000, the
// third new one 10002. Asking again gives the same id, so the menu item, the toolbar button and
// the context menu entry of one command share it.
int WxId(UINT id) {
  auto& ids = CommandIds();
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return kCommandBase + static_cast<int>(i);
  ids.push_back(id);
  return kCommandBase + static_cast<int>(ids.size() - 1);
}
// The command of a wx id; 0 for none.
UINT CoreId(int wxId) {
  auto& ids = CommandIds();
  // The sign is tested before the cast to size_t. 10002 gives index 2; 9999 gives -1 and so 0,
  // which callers read as not a command.
  int i = wxId - kCommandBase;
  return i >= 0 && static_cast<size_t>(i) < ids.size() ? ids[static_cast<size_t>(i)] : 0;
}

class WxBackend;
WxBackend* g_wx = nullptr;

// A 24-bit image of the resources as a wxImage (RGB, top row first).
wxImage ImageOf(const AfxImage& img, int x0, int w, int h) {
  wxImage out(w, h);
  unsigned char* d = out.GetData();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are packed at three bytes a pixel and as long as the whole source image, of which x0
      // picks a column. With a 64-pixel-wide strip, x0 16 and w 16, pixel (2, 1) is read at (64 +
      // 16 + 2) * 3 = 246 and written at (16 + 2) * 3 = 54. The caller keeps x0 + w and h inside
      // the image.
      const unsigned char* s = img.rgb + (static_cast<size_t>(y) * img.width + x0 + x) * 3;
      unsigned char* p = d + (static_cast<size_t>(y) * w + x) * 3;
      p[0] = s[0];
      p[1] = s[1];
      p[2] = s[2];
    }
  return out;
}

// A modal message box over the main window (or alone before it exists);
// the text also goes to standard error, where logs of a run keep it.
int ShowMessageBox(const std::string& text, const std::string& caption, UINT type) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  long style = wxCENTRE;
  // The low four bits choose the buttons and the next four the icon. MB_YESNO with MB_ICONQUESTION
  // is 0x24: 4 picks Yes and No, 0x20 the question mark.
  switch (type & 0xF) {
    case MB_OKCANCEL:
    case MB_RETRYCANCEL: style |= wxOK | wxCANCEL; break;
    case MB_YESNO: style |= wxYES_NO; break;
    case MB_YESNOCANCEL: style |= wxYES_NO | wxCANCEL; break;
    default: style |= wxOK; break;
  }
  switch (type & 0xF0) {
    case MB_ICONERROR: style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONWARNING: style |= wxICON_WARNING; break;
    case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
    default: break;
  }
  CFrameWnd* main = AfxGetMainWnd();
  wxWindow* parent = main ? static_cast<wxWindow*>(main->m_peer) : nullptr;
  // A box whose parent is hidden could be hidden or misplaced with it, so before the main window
  // is shown the box stands alone.
  if (parent && !parent->IsShown()) parent = nullptr;
  wxMessageDialog box(parent, W(text), W(caption), style);
  switch (box.ShowModal()) {
    case wxID_CANCEL: return IDCANCEL;
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    // Retry/Cancel was shown as OK/Cancel, so an OK is turned back here into the answer the caller
    // asked about.
    default: return (type & 0xF) == MB_RETRYCANCEL ? IDRETRY : IDOK;
  }
}

// The platform's MessageBoxW on screen: a box from the window's thread is
// shown and answered there; from another thread it takes the stopping answer.
int ShowPlatformMessageBox(const pk::seams::MessageBoxCall& call, void*) {
  // wx windows may be used from the main thread only, so a call from another thread returns 0 at
  // once, with nothing shown or printed.
  if (!wxIsMainThread()) return 0;
  return ShowMessageBox(pk::Utf16ToUtf8(call.text), pk::Utf16ToUtf8(call.caption), call.style);
}

class ViewWindow;

// The wx side of a CFrameWnd. It turns wx events into calls on core_ and keeps the restored
// rectangle that WxBackend::GetPlacement reports. The layer makes the decisions; this window does
// not close itself on the close box.
class FrameWindow : public wxFrame {
 public:
  // Each coordinate is defaulted on its own: CW_USEDEFAULT leaves a position to wx and turns a
  // width into 800 or a height into 600, while the others keep their values.
  FrameWindow(CFrameWnd* core, const CREATESTRUCT& cs)
      : wxFrame(nullptr, wxID_ANY, W(cs.lpszName ? cs.lpszName : ""),
                wxPoint(cs.x == CW_USEDEFAULT ? wxDefaultCoord : cs.x, cs.y == CW_USEDEFAULT ? wxDefaultCoord : cs.y),
                wxSize(cs.cx == CW_USEDEFAULT ? 800 : cs.cx, cs.cy == CW_USEDEFAULT ? 600 : cs.cy)),
        core_(core) {
    // Only a starting value: known_ stays false until Track has seen the window shown in its
    // normal state, and until then GetPlacement answers false.
    normal_ = GetRect();
    BuildMenu();
    BuildAccelerators();
    if (const AfxImage* icon = AfxFindBitmap(core->m_nIDHelp)) {
      wxIcon i;
      i.CopyFromBitmap(wxBitmap(ImageOf(*icon, 0, icon->width, icon->height)));
      SetIcon(i);
    }
    Bind(wxEVT_MENU, &FrameWindow::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &FrameWindow::OnUpdateUI, this);
    Bind(wxEVT_CLOSE_WINDOW, &FrameWindow::OnCloseWindow, this);
    Bind(wxEVT_SIZE, &FrameWindow::OnGeometry, this);
    Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
      Track();
      e.Skip();
    });
    Bind(wxEVT_IDLE, &FrameWindow::OnIdle, this);
  }

  void Track() {
    // The restored rectangle: taken only while the window is neither
    // maximised nor minimised.
    if (IsShown() && !IsMaximized() && !IsIconized()) {
      normal_ = GetRect();
      known_ = true;
    }
  }

  CFrameWnd* core_;
  wxRect normal_;
  bool known_ = false;
  // This pointer and the three after it stay null until the matching Create method of WxBackend
  // fills them. The windows are children of the frame, and wx destroys them with it.
  ViewWindow* view_ = nullptr;
  wxToolBar* toolbar_ = nullptr;
  wxComboBox* combo_ = nullptr;
  wxStatusBar* status_ = nullptr;

 private:
  void BuildMenu() {
    const AfxMenu* menu = core_->m_menu;
    if (!menu) return;
    auto* bar = new wxMenuBar;
    // The menu is a flat list in which kPopup opens a popup and kEndPopup appends it to the bar.
    // One popup is held at a time, so the list must be one level deep; commands and separators
    // outside a popup are skipped.
    wxMenu* popup = nullptr;
    std::string title;
    for (int i = 0; i < menu->count; ++i) {
      const AfxMenuItem& it = menu->items[i];
      switch (it.kind) {
        case AfxMenuItem::kPopup:
          popup = new wxMenu;
          title = it.text;
          break;
        case AfxMenuItem::kEndPopup:
          if (popup) bar->Append(popup, W(title));
          popup = nullptr;
          break;
        case AfxMenuItem::kSeparator:
          if (popup) popup->AppendSeparator();
          break;
        case AfxMenuItem::kCommand: {
          if (!popup) break;
          std::string label = it.text;
          std::string help;
          AfxPromptParts(it.id, &help, nullptr);
          // The toolbar command alone gets a check mark here, and OnUpdateUI sets marks just on
          // items made checkable.
          popup->Append(WxId(it.id), W(label), W(help), it.id == ID_VIEW_TOOLBAR ? wxITEM_CHECK : wxITEM_NORMAL);
          break;
        }
      }
    }
    SetMenuBar(bar);
  }

  void BuildAccelerators() {
    const AfxAccelTable* table = core_->m_accel;
    if (!table) return;
    std::vector<wxAcceleratorEntry> entries;
    for (int i = 0; i < table->count; ++i) {
      const AfxAccel& a = table->entries[i];
      int flags = ((a.fVirt & FCONTROL) ? wxACCEL_CTRL : 0) | ((a.fVirt & FSHIFT) ? wxACCEL_SHIFT : 0) |
                  ((a.fVirt & FALT) ? wxACCEL_ALT : 0);
      int key = a.key;
      // The layer's table holds Windows virtual key codes. These four keys have other codes in wx;
      // the remaining keys are handed over with their number unchanged, which fits letters and
      // digits, whose virtual codes are their ASCII capitals.
      switch (a.key) {
        case VK_NEXT: key = WXK_PAGEDOWN; break;
        case VK_PRIOR: key = WXK_PAGEUP; break;
        case VK_HOME: key = WXK_HOME; break;
        case VK_END: key = WXK_END; break;
        default: break;
      }
      // The id carries the row, not the command: row 3 becomes kAccelBase + 3, from which OnMenu
      // finds the entry again.
      entries.emplace_back(flags, key, kAccelBase + i);
    }
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
  }

  void OnMenu(wxCommandEvent& e) {
    int id = e.GetId();
    const AfxAccelTable* table = core_->m_accel;
    // A key goes back to the layer as a key with its modifiers, so that TranslateKey decides what
    // it means, instead of being turned into a command here. Menu and toolbar ids fall through to
    // CoreId.
    if (table && id >= kAccelBase && id < kAccelBase + table->count) {
      const AfxAccel& a = table->entries[id - kAccelBase];
      core_->TranslateKey(a.key, a.fVirt);
      return;
    }
    if (UINT cmd = CoreId(id)) core_->OnCommand(MAKEWPARAM(cmd, 0), 0);
  }

  void OnUpdateUI(wxUpdateUIEvent& e) {
    // wx asks about windows and items of its own as well; an id that stands for no command gives 0
    // and is left as it is.
    UINT id = CoreId(e.GetId());
    if (!id) return;
    BOOL on = FALSE;
    int check = 0;
    core_->UpdateCmdUI(id, &on, &check);
    e.Enable(on != FALSE);
    if (e.IsCheckable()) e.Check(check != 0);
  }

  void OnIdle(wxIdleEvent& e);

  void OnCloseWindow(wxCloseEvent& e) {
    // A close that cannot be vetoed goes to wx's default handling, which destroys the window
    // without asking the layer.
    if (!e.CanVeto()) {
      e.Skip();
      return;
    }
    // The close box is WM_CLOSE: the program decides, and destroys.
    e.Veto();
    // The message is sent after this event has returned, because the layer may destroy the frame
    // in answer. Queued on the frame itself, it is dropped if the frame goes first.
    CallAfter([this] { core_->SendMessage(WM_CLOSE); });
  }

  void OnGeometry(wxSizeEvent& e) {
    Track();
    // Without Skip the frame would not lay out the view and the bars for the new size.
    e.Skip();
  }
};

// The view: paints through the layer, scrolls, takes drops.
class ViewWindow : public wxScrolledWindow {
 public:
  ViewWindow(FrameWindow* parent, CScrollView* core)
      : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL), core_(core) {
    // wx no longer erases the background before a paint, which avoids flicker; what Paint leaves
    // undrawn is not filled in by wx.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ViewWindow::OnPaint, this);
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
      AfxContain("CView::OnContextMenu", [this] { core_->OnContextMenu(POINT{0, 0}); });
    });
    // ContextMenu pops its menu up on this window, so the choice arrives here first. It is passed
    // to the frame's layer object and not skipped; skipped, it would travel on to
    // FrameWindow::OnMenu and run twice.
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
      UINT id = CoreId(e.GetId());
      if (id && core_->m_pFrame) core_->m_pFrame->OnCommand(MAKEWPARAM(id, 0), 0);
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
      AfxFocusChanged(static_cast<CWnd*>(core_));
      e.Skip();
    });
    // A run of size events (a drag, a maximise) reaches the layer once, with
    // the size it ended at.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
      e.Skip();
      if (sizePending_) return;
      sizePending_ = true;
      CallAfter([this] {
        // Cleared before OnSize runs, so that a size change caused by OnSize queues a delivery of
        // its own. The size is read now, not taken from the event that queued this call.
        sizePending_ = false;
        const wxSize size = GetClientSize();
        auto* frame = dynamic_cast<wxFrame*>(GetParent());
        const UINT type = frame && frame->IsIconized()    ? SIZE_MINIMIZED
                          : frame && frame->IsMaximized() ? SIZE_MAXIMIZED
                                                          : SIZE_RESTORED;
        CWnd* view = core_;
        AfxContain("CWnd::OnSize", [&] { view->OnSize(type, size.x, size.y); });
      });
    });
  }

  // Takes the layer's total size as the scrolling area. The scroll unit is 16 pixels both ways,
  // which OnPaint multiplies back into pixels.
  void SizesChanged() {
    CSize total = core_->GetTotalSize();
    SetScrollRate(16, 16);
    SetVirtualSize(total.cx, total.cy);
    // DrawDib knows its cached bitmap by size and by the address of the bits. A new render can
    // have the same size and land at the same address, so the cache must be dropped here or the
    // old picture would stay.
    bitmap_ = wxBitmap();  // a new render makes a new bitmap
    Refresh();
  }

  CScrollView* core_;
  wxBitmap bitmap_;
  // Address of the pixels bitmap_ was made from. It is compared but never read through, so it may
  // outlive the pixels.
  const BYTE* bitmapBits_ = nullptr;
  bool sizePending_ = false;

 private:
  // What the layer draws on during one paint. It lives inside OnPaint, while the converted bitmap
  // is kept in the ViewWindow so that scrolling does not convert it again.
  class Surface : public AfxSurface {
   public:
    Surface(ViewWindow* w, wxDC* dc, RECT clip) : w_(w), dc_(dc), clip_(clip) {}
    void DrawDib(int x, int y, int width, int height, const BYTE* bits, int stride) override {
      // Converts only when there is no cached bitmap, or when the size or the source address
      // differs.
      if (!w_->bitmap_.IsOk() || w_->bitmap_.GetWidth() != width || w_->bitmap_.GetHeight() != height ||
          w_->bitmapBits_ != bits) {
        wxImage img(width, height);
        unsigned char* d = img.GetData();
        for (int row = 0; row < height; ++row) {
          // DIB rows run bottom-up and wx wants the top row first: with height 100, row 0 is read
          // from source row 99. The source steps by stride, since DIB rows are padded (5 pixels
          // take 15 bytes, stored as 16), and the loop below swaps BGR to RGB.
          const BYTE* s = bits + static_cast<size_t>(height - 1 - row) * stride;
          unsigned char* p = d + static_cast<size_t>(row) * width * 3;
          for (int c = 0; c < width; ++c) {
            p[c * 3] = s[c * 3 + 2];
            p[c * 3 + 1] = s[c * 3 + 1];
            p[c * 3 + 2] = s[c * 3];
          }
        }
        w_->bitmap_ = wxBitmap(img, 24);
        w_->bitmapBits_ = bits;
      }
      dc_->DrawBitmap(w_->bitmap_, x, y, false);
      drawn = wxRect(x, y, width, height);
    }
    void FillRect(const RECT& r, COLORREF c) override {
      // Without a transparent pen wx would draw an outline in the pen's own colour. The right and
      // bottom edges of a RECT are exclusive, so 10,10,30,20 fills 20 by 10 pixels.
      dc_->SetPen(*wxTRANSPARENT_PEN);
      dc_->SetBrush(wxBrush(wxColour(GetRValue(c), GetGValue(c), GetBValue(c))));
      dc_->DrawRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    RECT ClipBox() const override { return clip_; }
    wxRect drawn;

   private:
    ViewWindow* w_;
    wxDC* dc_;
    RECT clip_;
  };

  void OnPaint(wxPaintEvent&) {
    // The paint DC has to be made in each paint event, even if nothing is drawn, as it is what
    // marks the region as painted.
    wxPaintDC dc(this);
    int sx = 0, sy = 0;
    GetViewStart(&sx, &sy);
    int ux = 1, uy = 1;
    GetScrollPixelsPerUnit(&ux, &uy);
    // The view start counts scroll units: 5 units of 16 pixels give 80. It is stored before Paint
    // so that the layer can place its drawing by it; the DC is not shifted, so the coordinates
    // coming back are those of the window.
    core_->m_ptScroll = POINT{sx * ux, sy * uy};
    wxSize client = GetClientSize();
    wxRect box = GetUpdateRegion().GetBox();
    if (box.IsEmpty()) box = wxRect(client);
    Surface surface(this, &dc, RECT{box.x, box.y, box.x + box.width, box.y + box.height});
    core_->Paint(&surface);
    Trace(surface.drawn, client);
  }

  // The test seam: a line per paint with the visible part of the bitmap.
  void Trace(const wxRect& drawn, const wxSize& client) {
    const std::string& path = AfxPaintTracePath();
    if (path.empty()) return;
    // A 400 by 600 bitmap drawn at -80,0 in a 300 by 200 window is visible as 0,0,300,200, and the
    // line ends in 80 0, the bitmap's pixel at the visible corner. A paint that drew no bitmap
    // writes a zero size.
    wxRect visible = drawn.IsEmpty() ? wxRect() : drawn.Intersect(wxRect(client));
    wxPoint screen = ClientToScreen(visible.GetTopLeft());
    std::ofstream out(path, std::ios::app);
    out << AfxPaintTraceDescription() << ' ' << screen.x << ' ' << screen.y << ' ' << visible.width << ' '
        << visible.height << ' ' << (visible.x - drawn.x) << ' ' << (visible.y - drawn.y) << '\n';
  }
};

class DropTarget : public wxFileDropTarget {
 public:
  explicit DropTarget(CFrameWnd* frame) : frame_(frame) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
    std::vector<std::string> paths;
    for (const wxString& n : names) paths.push_back(U(n));
    // The open runs once the drop has returned to the loop.
    CFrameWnd* frame = frame_;
    // The call holds the frame and a copy of the paths, not this target, because Changed may
    // replace the target before the call runs.
    wxTheApp->CallAfter([frame, paths] { frame->OnDropFiles(paths); });
    return true;
  }

 private:
  CFrameWnd* frame_;
};

void FrameWindow::OnIdle(wxIdleEvent& e) {
  if (combo_ && core_->m_pCombo) {
    BOOL on = FALSE;
    // The combo box has its rule asked on idle. Enable is called only on a difference, since idle
    // events come often and each call could cause a repaint.
    core_->UpdateCmdUI(core_->m_pCombo->m_nID, &on, nullptr);
    if (combo_->IsEnabled() != (on != FALSE)) combo_->Enable(on != FALSE);
  }
  e.Skip();
}

// Each layer object finds its wx window through m_peer, which the Create methods set. The windows
// belong to wx; the one this class deletes itself is the progress dialog. The frame must be
// created before the view and the bars, and the toolbar before its combo box.
class WxBackend : public AfxBackend {
 public:
  bool CreateFrame(CFrameWnd* frame, const CREATESTRUCT& cs) override {
    auto* w = new FrameWindow(frame, cs);
    frame->m_peer = w;
    return true;
  }
  bool CreateView(CScrollView* view) override {
    auto* f = static_cast<FrameWindow*>(view->m_pFrame->m_peer);
    auto* v = new ViewWindow(f, view);
    f->view_ = v;
    static_cast<CWnd*>(view)->m_peer = v;
    return true;
  }
  bool CreateToolBar(CToolBar* bar) override {
    // Null, and so a failed creation, when the parent is not a frame or has no window yet.
    auto* f = Frame(bar->GetParent());
    if (!f) return false;
    wxToolBar* tb = f->CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL | wxTB_DOCKABLE);
    tb->SetToolBitmapSize(wxSize(bar->m_sizeImage.cx, bar->m_sizeImage.cy));
    for (const CToolBar::Slot& s : bar->m_slots) {
      if (s.id == ID_SEPARATOR) {
        tb->AddSeparator();
        continue;
      }
      std::string fly, tip;
      AfxPromptParts(s.id, &fly, &tip);
      // The pictures stand side by side in one strip: with 16-pixel images, number 3 starts at
      // column 48.
      wxBitmap bmp(ImageOf(*bar->m_images, s.image * bar->m_sizeImage.cx, bar->m_sizeImage.cx, bar->m_sizeImage.cy));
      tb->AddTool(WxId(s.id), W(tip), bmp, W(tip), wxITEM_NORMAL);
      tb->SetToolLongHelp(WxId(s.id), W(fly));
    }
    // wx lays out the added tools only on Realize, so it follows the last of them; CreateCombo
    // calls it again after its change.
    tb->Realize();
    f->toolbar_ = tb;
    bar->m_peer = tb;
    return true;
  }
  bool CreateStatusBar(CStatusBar* bar) override {
    auto* f = Frame(bar->GetParent());
    if (!f) return false;
    f->status_ = f->CreateStatusBar(1);
    // The help texts of menu items and tools go to the first pane.
    f->SetStatusBarPane(0);
    bar->m_peer = f->status_;
    if (!AfxPaintTracePath().empty()) {
      // The test seam of the paint trace: after each paint of the status
      // bar, a line in TRACE.status with each pane's text as GTK showed it,
      // "cut" where it was shortened to fit.
      wxStatusBar* status = f->status_;
      status->Bind(wxEVT_PAINT, [status](wxPaintEvent& event) {
        // Skip lets the bar draw itself. The trace waits until that is over, because a field is
        // marked as shortened while it is being drawn.
        event.Skip();
        // Queued on the bar itself, so that a bar destroyed meanwhile drops it.
        status->CallAfter([status] {
          std::ofstream out(AfxPaintTracePath() + ".status", std::ios::app);
          for (int i = 0; i < status->GetFieldsCount(); ++i)
            out << (i ? "\t" : "") << U(status->GetStatusText(i)) << (status->GetField(i).IsEllipsized() ? " cut" : "");
          out << '\n';
        });
      });
    }
    // Sets the pane count, widths and texts. It has to come after m_peer is set, since Changed
    // finds the bar through it.
    Changed(bar);
    return true;
  }
  bool CreateCombo(CComboBox* combo, CToolBar* bar, int slot) override {
    auto* f = Frame(bar->GetParent());
    if (!f || !f->toolbar_) return false;
    wxToolBar* tb = f->toolbar_;
    auto* box = new wxComboBox(tb, WxId(combo->m_nID), wxEmptyString, wxDefaultPosition,
                               wxSize(bar->m_slots[static_cast<size_t>(slot)].width, -1), 0, nullptr,
                               wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    // CreateToolBar made one tool for each slot, separators included, so a slot number is also a
    // tool position. The plain button with the combo's id is removed and the box put in its place;
    // leaving it would shift the box and show both.
    tb->DeleteTool(WxId(combo->m_nID));
    tb->InsertControl(static_cast<size_t>(slot), box);
    tb->Realize();
    box->Bind(wxEVT_COMBOBOX, [combo, box](wxCommandEvent&) {
      int sel = box->GetSelection();
      AfxContain("CComboBox::OnSelEndOk", [&] { combo->UserPicked(sel); });
    });
    box->Bind(wxEVT_TEXT, [combo, box](wxCommandEvent&) { combo->UserTyped(U(box->GetValue())); });
    box->Bind(wxEVT_TEXT_ENTER, [combo, box](wxCommandEvent&) {
      // The text is handed over once more before IDOK, so the command acts on exactly what the box
      // shows when Enter is pressed.
      combo->UserTyped(U(box->GetValue()));
      if (CWnd* parent = combo->GetParent()) parent->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    });
    box->Bind(wxEVT_SET_FOCUS, [combo](wxFocusEvent& e) {
      AfxFocusChanged(combo);
      e.Skip();
    });
    box->Bind(wxEVT_KILL_FOCUS, [combo](wxFocusEvent& e) {
      // The layer's focus is cleared only if it still names this box; another control may already
      // have reported itself, and that must not be undone.
      if (AfxGetFocus() == combo) AfxFocusChanged(nullptr);
      e.Skip();
    });
    f->combo_ = box;
    combo->m_peer = box;
    Changed(combo);
    return true;
  }
  void Destroy(CWnd* wnd) override {
    // Child windows go with their frame.
    if (auto* frame = dynamic_cast<CFrameWnd*>(wnd)) {
      // wx puts off the actual deletion of a top-level window, so event handlers still running on
      // it can finish.
      if (auto* f = static_cast<FrameWindow*>(frame->m_peer)) f->Destroy();
    }
  }
  void Show(CWnd* wnd, int cmd) override {
    auto* f = dynamic_cast<CFrameWnd*>(wnd) ? static_cast<FrameWindow*>(wnd->m_peer) : nullptr;
    if (!f) {
      if (auto* bar = dynamic_cast<CToolBar*>(wnd)) {
        if (auto* tb = static_cast<wxToolBar*>(bar->m_peer)) {
          tb->Show(cmd != SW_HIDE);
          // The frame lays itself out again, so the view gains or gives up the toolbar's space.
          if (auto* fw = Frame(bar->GetParent())) fw->SendSizeEvent();
        }
      }
      return;
    }
    switch (cmd) {
      case SW_HIDE: f->Hide(); break;
      case SW_SHOWMAXIMIZED:
        f->Show();
        f->Maximize(true);
        break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
        f->Show();
        f->Iconize(true);
        break;
      case SW_RESTORE:
        f->Show();
        f->Restore();
        break;
      default: f->Show(); break;
    }
    // The size and move events of creation came while the window was hidden and were not tracked,
    // so the rectangle is taken here once it is shown.
    f->Track();
    // The view takes the keys, as the active view of a frame does.
    if (f->view_) f->view_->SetFocus();
  }
  bool GetPlacement(const CWnd* wnd, WINDOWPLACEMENT* p) override {
    auto* f = Frame(wnd);
    if (!f) return false;
    f->Track();
    // A window first shown maximised has no restored rectangle yet, and false tells the caller
    // that the placement is not known.
    if (!f->known_) return false;
    p->flags = 0;
    p->showCmd = f->IsMaximized() ? SW_SHOWMAXIMIZED : f->IsIconized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    p->ptMinPosition = POINT{-1, -1};
    p->ptMaxPosition = POINT{-1, -1};
    // wx counts the right and bottom edges inclusively, a RECT exclusively: x 100 with width 800
    // gives GetRight 899, and 900 is stored.
    p->rcNormalPosition = RECT{f->normal_.x, f->normal_.y, f->normal_.GetRight() + 1, f->normal_.GetBottom() + 1};
    return true;
  }
  RECT GetWindowRect(const CWnd* wnd) override {
    auto* w = static_cast<wxWindow*>(wnd->m_peer);
    if (!w) return RECT{0, 0, 0, 0};
    wxRect r = w->GetScreenRect();
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
  }
  RECT GetClientRect(const CWnd* wnd) override {
    auto* w = static_cast<wxWindow*>(wnd->m_peer);
    if (!w) return RECT{0, 0, 0, 0};
    wxSize s = w->GetClientSize();
    return RECT{0, 0, s.x, s.y};
  }
  // Copies the layer's state of one object to its wx window, by the kind of object. Without a peer
  // nothing happens, so changes made before creation have to be picked up by the Create methods or
  // a later call.
  void Changed(CWnd* wnd) override {
    if (auto* frame = dynamic_cast<CFrameWnd*>(wnd)) {
      if (auto* f = static_cast<FrameWindow*>(frame->m_peer)) f->SetTitle(W(frame->GetWindowText()));
    } else if (auto* view = dynamic_cast<CScrollView*>(wnd)) {
      if (auto* v = static_cast<ViewWindow*>(static_cast<CWnd*>(view)->m_peer)) {
        v->SizesChanged();
        // The view owns its drop target: setting one deletes the one before, and null stops drops.
        v->SetDropTarget(view->IsAcceptingFiles() && view->m_pFrame ? new DropTarget(view->m_pFrame) : nullptr);
      }
    } else if (auto* sb = dynamic_cast<CStatusBar*>(wnd)) {
      if (auto* s = static_cast<wxStatusBar*>(sb->m_peer)) {
        int n = sb->GetCount();
        if (n == 0) return;
        // The field count is set before the widths and texts, which must match it.
        if (s->GetFieldsCount() != n) s->SetFieldsCount(n);
        std::vector<int> widths;
        wxClientDC dc(s);
        dc.SetFont(s->GetFont());
        for (int i = 0; i < n; ++i) {
          const CStatusBar::Pane& p = sb->m_panes[static_cast<size_t>(i)];
          // A pane is as wide as its indicator string, or its text where that
          // is wider (a page number of more digits), so that the text shows
          // whole; the message pane stretches. The size grip takes the right
          // end of the last pane, whose text GTK's status bar then cuts.
          if (p.id == ID_SEPARATOR) {
            widths.push_back(-1);
            continue;
          }
          const int indicator = dc.GetTextExtent(W(AfxLoadString(p.id))).x;
          const int text = dc.GetTextExtent(W(sb->GetPaneText(i))).x;
          // With an indicator of 40 pixels and a text of 55 the pane is 55 + 12 = 67 wide; as the
          // last pane of a bar 24 high with a size grip it becomes 91.
          int width = std::max(indicator, text) + 12;
          if (i == n - 1 && s->HasFlag(wxSTB_SIZEGRIP)) width += std::max(s->GetClientSize().y, s->GetBestSize().y);
          widths.push_back(width);
        }
        s->SetStatusWidths(n, widths.data());
        for (int i = 0; i < n; ++i) s->SetStatusText(W(sb->GetPaneText(i)), i);
      }
    } else if (auto* combo = dynamic_cast<CComboBox*>(wnd)) {
      if (auto* box = static_cast<wxComboBox*>(combo->m_peer)) {
        if (static_cast<int>(box->GetCount()) != combo->GetCount()) {
          box->Clear();
          for (const std::string& s : combo->m_items) box->Append(W(s));
        }
        // Done after the list, because Clear also empties the text. ChangeValue raises no text
        // event, so the layer is not told of its own change as if the user had typed it, and an
        // equal text is left alone to keep the caret.
        if (box->GetValue() != W(combo->GetWindowText())) box->ChangeValue(W(combo->GetWindowText()));
      }
    }
  }
  void Invalidate(CWnd* wnd) override {
    if (auto* w = static_cast<wxWindow*>(wnd->m_peer)) w->Refresh(false);
  }
  void SetFocus(CWnd* wnd) override {
    if (auto* w = static_cast<wxWindow*>(wnd->m_peer)) w->SetFocus();
  }
  void Wake() override {
    // Many posts before the loop turns lead to one delivery. The flag is cleared before
    // delivering, so a message posted during delivery queues another round.
    if (!pending_) {
      pending_ = true;
      wxTheApp->CallAfter([this] {
        pending_ = false;
        AfxDeliverPosted();
      });
    }
  }
  void Run(CWinApp*) override {
    // Messages posted during start-up are delivered before the loop begins; OnRun then returns
    // when the loop ends.
    AfxDeliverPosted();
    wxTheApp->OnRun();
  }

  int RunModal(CDialog* d) override;
  void DialogChanged(CDialog* d, int id) override;
  void DialogFocus(CDialog* d, int id) override {
    if (auto* dlg = static_cast<wxDialog*>(d->m_peer))
      if (wxWindow* c = dlg->FindWindow(id)) c->SetFocus();
  }

  int MessageBox(const std::string& text, const std::string& caption, UINT type) override {
    return ShowMessageBox(text, caption, type);
  }
  void WaitCursor(bool on) override {
    // wx counts nested busy cursors, so each start needs its own end. An end without a start is
    // ignored, as wx would assert on it.
    if (on) wxBeginBusyCursor();
    else if (wxIsBusy()) wxEndBusyCursor();
  }
  bool PromptOpenFile(std::string* path) override {
    CFrameWnd* main = AfxGetMainWnd();
    wxFileDialog dlg(main ? static_cast<wxWindow*>(main->m_peer) : nullptr);
    // On a cancel the caller's path is left untouched.
    if (dlg.ShowModal() != wxID_OK) return false;
    *path = U(dlg.GetPath());
    return true;
  }
  void BeginProgress(const std::string& caption, const std::string& text) override {
    // At most one progress dialog exists; starting another closes the first.
    EndProgress();
    CFrameWnd* main = AfxGetMainWnd();
    wxWindow* parent = main ? static_cast<wxWindow*>(main->m_peer) : nullptr;
    if (parent && !parent->IsShown()) parent = nullptr;
    // App-modal: the other windows are disabled, so their input is dropped.
    progress_ = new wxGenericProgressDialog(W(caption), W(text), 1000, parent,
                                            wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME);
    progressText_ = text;
    progressShown_ = std::chrono::steady_clock::now();
  }
  bool StepProgress(const std::string& text, int position) override {
    // Work that runs without a dialog is told to go on.
    if (!progress_) return true;
    // The screen is brought up to date a few dozen times a second, and at
    // once on a new text: often enough for a Cancel to answer at once,
    // rarely enough to cost the work nothing.
    const auto now = std::chrono::steady_clock::now();
    // With the same text and 20 ms since the last update only the Cancel state is answered; at 40
    // ms, or with a new text, the dialog is updated, which also lets it handle its input.
    if (text == progressText_ && now - progressShown_ < std::chrono::milliseconds(40))
      return !progress_->WasCancelled();
    progressShown_ = now;
    // The dialog's range is 1000, and on reaching it the dialog would count the work as finished
    // and wait for the user to close it. A position of 1000 or more is therefore held at 999, and
    // EndProgress closes the dialog.
    const int value = std::clamp(position, 0, 999);
    bool goes_on = true;
    if (text != progressText_) {
      progressText_ = text;
      goes_on = progress_->Update(value, W(text));
    } else {
      goes_on = progress_->Update(value);
    }
    return goes_on && !progress_->WasCancelled();
  }
  void EndProgress() override {
    if (!progress_) return;
    // Deleting the dialog enables the other windows again. The null set after it makes a second
    // EndProgress do nothing.
    delete progress_;
    progress_ = nullptr;
  }
  void ContextMenu(CWnd* wnd, const std::vector<std::pair<UINT, std::string>>& items) override {
    auto* w = static_cast<wxWindow*>(wnd->m_peer);
    auto* view = dynamic_cast<CScrollView*>(wnd);
    if (!w || !view || !view->m_pFrame) return;
    wxMenu menu;
    for (const auto& [id, text] : items) {
      BOOL on = FALSE;
      int check = 0;
      // The update rules are asked for each entry as the menu is built. All entries are made
      // checkable, so that Check may be called on each.
      view->m_pFrame->UpdateCmdUI(id, &on, &check);
      wxMenuItem* item = menu.AppendCheckItem(WxId(id), W(text));
      item->Check(check != 0);
      item->Enable(on != FALSE);
    }
    // Opens at the mouse and returns once the menu has closed, so the menu can live on the stack.
    // The choice goes to the menu handler of ViewWindow.
    w->PopupMenu(&menu);
  }

 private:
  static FrameWindow* Frame(const CWnd* wnd) {
    auto* frame = dynamic_cast<const CFrameWnd*>(wnd);
    return frame ? static_cast<FrameWindow*>(frame->m_peer) : nullptr;
  }
  bool pending_ = false;
  wxGenericProgressDialog* progress_ = nullptr;
  std::string progressText_;
  std::chrono::steady_clock::time_point progressShown_;
};

// ---- Dialogs ---------------------------------------------------------------------------

class DialogWindow : public wxDialog {
 public:
  DialogWindow(wxWindow* parent, CDialog* core) : wxDialog(parent, wxID_ANY, W(core->GetWindowText())), core_(core) {
    const AfxDialogTemplate* t = core->GetTemplate();
    wxFont font(wxFontInfo(t->pointSize).FaceName(W(t->fontFace)));
    // The font must be set before any conversion, because dialog units follow it: a quarter of the
    // average character width and an eighth of its height. With characters of 8 by 16 pixels a
    // template of 200 by 100 units becomes 400 by 200 pixels.
    SetFont(font);
    auto px = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto sz = [this](int x, int y) { return ConvertDialogToPixels(wxSize(x, y)); };
    SetClientSize(sz(t->cx, t->cy));
    for (int i = 0; i < t->count; ++i) {
      const AfxDialogControl& c = t->controls[i];
      wxWindow* w = nullptr;
      wxString text = W(c.text ? c.text : "");
      switch (c.kind) {
        case AfxControlKind::kGroupBox: w = new wxStaticBox(this, c.id, text, px(c.x, c.y), sz(c.cx, c.cy)); break;
        case AfxControlKind::kRadio:
          // WS_GROUP starts a new set of exclusive buttons and the radio buttons after it join
          // that set, so the controls must be created in template order.
          w = new wxRadioButton(this, c.id, text, px(c.x, c.y), sz(c.cx, c.cy), (c.style & WS_GROUP) ? wxRB_GROUP : 0);
          w->Bind(wxEVT_RADIOBUTTON, [this, id = c.id](wxCommandEvent&) { Click(id); });
          break;
        case AfxControlKind::kEdit: {
          long style = (c.style & ES_MULTILINE ? wxTE_MULTILINE : 0) | (c.style & ES_READONLY ? wxTE_READONLY : 0);
          w = new wxTextCtrl(this, c.id, wxEmptyString, px(c.x, c.y), sz(c.cx, c.cy), style);
          w->Bind(wxEVT_SET_FOCUS, [this, id = c.id](wxFocusEvent& e) {
            e.Skip();
            // The layer hears of the focus after wx has finished moving it, so it can move the
            // focus itself in answer.
            CallAfter([this, id] { core_->UserFocus(id); });
          });
          break;
        }
        case AfxControlKind::kStatic: w = new wxStaticText(this, c.id, text, px(c.x, c.y), sz(c.cx, c.cy)); break;
        case AfxControlKind::kButton:
        case AfxControlKind::kDefButton: {
          auto* b = new wxButton(this,
                                 c.id == IDOK       ? wxID_OK
                                 : c.id == IDCANCEL ? wxID_CANCEL
                                                    : c.id,
                                 text, px(c.x, c.y), sz(c.cx, c.cy));
          if (c.kind == AfxControlKind::kDefButton) b->SetDefault();
          b->Bind(wxEVT_BUTTON, [this, id = c.id](wxCommandEvent&) { Click(id); });
          w = b;
          break;
        }
        case AfxControlKind::kIcon:
          if (const AfxImage* icon = AfxFindBitmap(128))
            w = new wxStaticBitmap(this, c.id, wxBitmap(ImageOf(*icon, 0, icon->width, icon->height)), px(c.x, c.y));
          break;
      }
      // Where controls share an id the last one is kept, and Push and FocusFirst reach that one.
      if (w) byId_[c.id] = w;
    }
    // The close box counts as Cancel. The event is not skipped, so the dialog stays open unless
    // the layer ends it.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Click(IDCANCEL); });
  }

  wxWindow* Control(int id) {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
  }

  // Gives the keys to the control the dialog chose, else to the first of
  // the template that takes them (a field, a button, the checked button of
  // a radio group); a field's text is selected, so typing replaces it.
  void FocusFirst(int chosen) {
    const AfxDialogTemplate* t = core_->GetTemplate();
    int id = chosen;
    // Runs only while no control is chosen, so a nonzero choice of the dialog skips the search.
    for (int i = 0; !id && i < t->count; ++i) {
      const AfxDialogControl& c = t->controls[i];
      if (c.kind == AfxControlKind::kEdit || c.kind == AfxControlKind::kButton ||
          c.kind == AfxControlKind::kDefButton) {
        id = c.id;
      } else if (c.kind == AfxControlKind::kRadio) {
        id = c.id;
        // Looks through the rest of the group for the checked button. With buttons 101 (group
        // start), 102 (checked), 103 and 104 (next group start) the result is 102; with none
        // checked it stays 101. The first button carries WS_GROUP itself, hence the test for j >
        // i.
        for (int j = i; j < t->count && t->controls[j].kind == AfxControlKind::kRadio; ++j) {
          if (j > i && (t->controls[j].style & WS_GROUP)) break;
          if (CDialog::Control* r = core_->GetControl(t->controls[j].id); r && r->check) id = t->controls[j].id;
        }
      }
    }
    wxWindow* w = id ? Control(id) : nullptr;
    if (!w) return;
    w->SetFocus();
    if (auto* text = dynamic_cast<wxTextCtrl*>(w)) text->SelectAll();
  }

  // Shows the layer's state of one control.
  void Push(int id) {
    CDialog::Control* c = core_->GetControl(id);
    wxWindow* w = Control(id);
    if (!c || !w) return;
    if (auto* r = dynamic_cast<wxRadioButton*>(w)) r->SetValue(c->check != 0);
    else if (auto* t = dynamic_cast<wxTextCtrl*>(w)) {
      // The field stops typing at the layer's limit, as the control would.
      if (c->limit) t->SetMaxLength(static_cast<unsigned long>(c->limit));
      // ChangeValue raises no text event, so showing the layer's text is not mistaken for typing.
      t->ChangeValue(W(c->text));
    } else if (auto* s = dynamic_cast<wxStaticText*>(w)) s->SetLabel(W(c->text));
  }

 private:
  void Click(int id) {
    // The fields' texts go to the layer before it acts on the click.
    for (auto& [cid, w] : byId_)
      if (auto* t = dynamic_cast<wxTextCtrl*>(w)) core_->UserText(cid, U(t->GetValue()));
    // The layer may refuse to close, for instance over a bad field, so the modal loop is ended
    // only if the dialog says it has ended, with the dialog's own result.
    core_->UserClick(id);
    if (core_->IsEnded()) EndModal(core_->GetResult());
  }

  CDialog* core_;
  std::map<int, wxWindow*> byId_;
};

// Runs a dialog from its initialisation to its result. It is not shown if the initialisation
// fails, which gives IDCANCEL, or if it already ended the dialog, which gives the result set
// there.
int WxBackend::RunModal(CDialog* d) {
  CFrameWnd* main = AfxGetMainWnd();
  DialogWindow dlg(main ? static_cast<wxWindow*>(main->m_peer) : nullptr, d);
  // Set before OnInitDialog, so that DialogChanged and DialogFocus already reach the window while
  // the dialog initialises.
  d->m_peer = &dlg;
  bool ok = AfxContain("CDialog::OnInitDialog", [&] { d->OnInitDialog(); });
  // Brings each control to the state the initialisation left, including texts that were set
  // without a notice.
  for (int i = 0; i < d->GetTemplate()->count; ++i) dlg.Push(d->GetTemplate()->controls[i].id);
  int result = IDCANCEL;
  if (ok && !d->IsEnded()) {
    dlg.CentreOnParent();
    // Once shown, the keys go where a dialog sends them first.
    const int focus = d->GetFocusedControl();
    // ShowModal sets a focus of its own, so ours is queued to run inside its loop. The reference
    // to dlg holds because ShowModal returns before dlg goes out of scope.
    dlg.CallAfter([&dlg, focus] { dlg.FocusFirst(focus); });
    result = dlg.ShowModal();
  } else if (d->IsEnded()) {
    result = d->GetResult();
  }
  // The window is a local object; the dialog must not keep pointing at it after this return.
  d->m_peer = nullptr;
  return result;
}

void WxBackend::DialogChanged(CDialog* d, int id) {
  if (auto* dlg = static_cast<DialogWindow*>(d->m_peer)) dlg->Push(id);
}

// The application object wx needs. The base OnInit, which would parse the command line, is not
// called, so wx does not reject the program's arguments.
class LayerApp : public wxApp {
 public:
  bool OnInit() override {
    wxInitAllImageHandlers();
    return true;
  }
};

}  // namespace

int RunWithWx(int argc, char** argv, const std::function<int()>& body) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as missing. One usable display of either kind is
  // enough to go on.
  if ((!display || !*display) && (!wayland || !*wayland)) {
    std::fprintf(stderr, "%s: no display to show the window on\n", argc > 0 ? argv[0] : "program");
    return 0;
  }
  // A failed check of wx is reported, never a dialog that waits for a user.
  wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg) {
    std::fprintf(stderr, "wx: %s:%d: %s %s\n", U(file).c_str(), line, U(cond).c_str(), U(msg).c_str());
  });
  // Has to be in place before wxEntryStart, which otherwise creates an application object itself.
  // wx owns it and deletes it in wxEntryCleanup.
  wxApp::SetInstance(new LayerApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "%s: the display cannot be opened\n", argc > 0 ? argv[0] : "program");
    return 0;
  }
  int code = 0;
  if (wxTheApp->CallOnInit()) {
    // The program sizes its first window by the screen it shows on.
    const wxRect area = wxGetClientDisplayRect();
    // Set before body runs, since the program reads these sizes as it creates its window. The area
    // leaves out panels and docks where the desktop reports them.
    pk::ui::SetSystemMetric(SM_CXSCREEN, area.width);
    pk::ui::SetSystemMetric(SM_CYSCREEN, area.height);
    // Lives for the length of body. It is registered before body and unregistered after it, before
    // it goes out of scope, so the layer never keeps a pointer to a dead back end.
    WxBackend backend;
    g_wx = &backend;
    AfxSetBackend(&backend);
    pk::seams::SetMessageBoxHandler(&ShowPlatformMessageBox, nullptr);
    code = body();
    pk::seams::SetMessageBoxHandler(nullptr, nullptr);
    AfxSetBackend(nullptr);
    g_wx = nullptr;
  }
  wxTheApp->OnExit();
  // Last of all, as no wx object may be used after it.
  wxEntryCleanup();
  return code;
}

}  // namespace pk::mfc
