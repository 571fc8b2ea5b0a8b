// Tooltips (tools by window or id with their texts) and tree views (items
// inserted under a parent, deleted with their subtrees, a selected item and
// the first row shown, scrolled by the wheel, the scroll bar and the keys).
#include <algorithm>

#include "platform/ui/user.h"
#include "platform/ui/win_common_controls.h"
#include "platform/ui/win_paint.h"
#include "platform/ui/window_internal.h"
#include "platform/win/text/name_text.h"
#include "platform/win/module/win_resource.h"

namespace pk::ui {
namespace {

// A tool's text; a callback text (-1) is kept as empty.
std::u16string ToolText(LPCWSTR text) {
  // The marker values are tested before the pointer is read, since neither -1 nor a resource id
  // points to text.
  if (!text || reinterpret_cast<intptr_t>(text) == -1 || IS_INTRESOURCE(text)) return u"";
  return std::u16string(pk::WideView(text));
}

// A tool is known by its window and id together; its flags and text play no part.
bool SameTool(const Window::Tool& t, const TTTOOLINFOW* info) { return t.hwnd == info->hwnd && t.id == info->uId; }

// Id 0 stands for no item and never matches, so an empty caret gives -1.
int TreeIndex(const Window* w, uintptr_t id) {
  for (size_t i = 0; id && i < w->treeItems.size(); ++i)
    if (w->treeItems[i].first == id) return static_cast<int>(i);
  return -1;
}

uintptr_t TreeItemAt(const Window* w, int i) {
  return i >= 0 && i < static_cast<int>(w->treeItems.size()) ? w->treeItems[static_cast<size_t>(i)].first : 0;
}

// The first row shown stays where the box is full, or at the top.
void ClampTreeTop(Window* w) {
  // With 30 items and 10 rows the top can be at most 20; when all items fit it is 0. Callers may
  // therefore set topIndex freely and clamp afterwards.
  const int last = std::max(0, static_cast<int>(w->treeItems.size()) - TreeRows(w));
  w->topIndex = std::clamp(w->topIndex, 0, last);
}

void ShowTreeRow(Window* w, int i) {
  if (i < 0) return;
  const int rows = TreeRows(w);
  // Scrolls just far enough: a row above the view becomes the first, a row below it the last. With
  // 10 rows from 0, showing row 12 sets the top to 12 - 10 + 1 = 3.
  if (i < w->topIndex) w->topIndex = i;
  else if (i >= w->topIndex + rows) w->topIndex = i - rows + 1;
  ClampTreeTop(w);
}

// A scroll bar's code as a tree moves its rows.
void ScrollTree(Window* w, UINT code, int thumb) {
  const int rows = TreeRows(w);
  switch (code) {
    case SB_LINEUP: --w->topIndex; break;
    case SB_LINEDOWN: ++w->topIndex; break;
    case SB_PAGEUP: w->topIndex -= rows; break;
    case SB_PAGEDOWN: w->topIndex += rows; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: w->topIndex = thumb; break;
    case SB_TOP: w->topIndex = 0; break;
    // Aims past the end on purpose; the clamp below turns it into the last full view.
    case SB_BOTTOM: w->topIndex = static_cast<int>(w->treeItems.size()); break;
    default: return;
  }
  ClampTreeTop(w);
}

}  // namespace

int TreeRows(const Window* w) {
  // Two pixels of the height are kept off the rows. The result is at least 1, so paging and
  // clamping work even for a tiny tree.
  return std::max<int>(1, static_cast<int>(w->rect.bottom - w->rect.top - 2) / kTreeLine);
}

LRESULT ToolTipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Find(h);
  if (!w) return 0;
  auto* info = reinterpret_cast<TTTOOLINFOW*>(lp);
  switch (msg) {
    case TTM_ADDTOOLW:
      if (!info) return FALSE;
      // Adding a tool that is already known replaces it, so each window and id pair has one entry.
      w->tools.erase(std::remove_if(w->tools.begin(), w->tools.end(), [&](const auto& t) { return SameTool(t, info); }),
                     w->tools.end());
      w->tools.push_back({info->hwnd, info->uId, info->uFlags, ToolText(info->lpszText)});
      return TRUE;
    case TTM_DELTOOLW:
      if (info)
        w->tools.erase(
            std::remove_if(w->tools.begin(), w->tools.end(), [&](const auto& t) { return SameTool(t, info); }),
            w->tools.end());
      return 0;
    case TTM_UPDATETIPTEXTW:
      if (info)
        for (auto& t : w->tools)
          if (SameTool(t, info)) t.text = ToolText(info->lpszText);
      return 0;
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(w->tools.size());
    case TTM_SETMAXTIPWIDTH: {
      int old = w->maxTipWidth;
      w->maxTipWidth = static_cast<int>(static_cast<LONG>(lp));
      return old;
    }
    case TTM_GETMAXTIPWIDTH: return w->maxTipWidth;
    case TTM_ACTIVATE: return 0;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

namespace {

// TVM_INSERTITEMW: the new item's id, 0 when its parent is unknown.
LRESULT InsertTreeItem(Window* w, const TVINSERTSTRUCTW* ins) {
  auto& items = w->treeItems;
  if (!ins) return 0;
  // TVI_ROOT and null both mean a top-level item, which is stored with parent 0.
  uintptr_t parent = ins->hParent == TVI_ROOT || !ins->hParent ? 0 : reinterpret_cast<uintptr_t>(ins->hParent);
  if (parent && std::none_of(items.begin(), items.end(), [&](const auto& i) { return i.first == parent; })) return 0;
  Window::TreeItem item{parent, u"", 0};
  if (ins->itemex.mask & TVIF_TEXT) item.text = ToolText(ins->itemex.pszText);
  if (ins->itemex.mask & TVIF_PARAM) item.data = ins->itemex.lParam;
  // In walk order: after the parent's last descendant (TVI_LAST and the others).
  size_t at = items.size();
  if (parent) {
    auto p = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.first == parent; });
    at = static_cast<size_t>(p - items.begin()) + 1;
    // Follows the parent links upwards; reaching the parent itself counts, so its direct children
    // are included. With rows A, B (child of A) and C, a new child of A starts at 1, passes B and
    // stops at C, giving 2.
    auto descends = [&](uintptr_t id) {
      for (uintptr_t a = id; a;) {
        if (a == parent) return true;
        auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.first == a; });
        a = it == items.end() ? 0 : it->second.parent;
      }
      return false;
    };
    while (at < items.size() && descends(items[at].second.parent)) ++at;
  }
  // Ids come from a counter rather than the row, so they stay valid when rows move.
  uintptr_t id = w->nextTreeItem++;
  items.insert(items.begin() + static_cast<long>(at), {id, std::move(item)});
  return static_cast<LRESULT>(id);
}

// TVM_DELETEITEM: the item and its descendants, or every item for the root.
LRESULT DeleteTreeItem(Window* w, HTREEITEM target) {
  auto& items = w->treeItems;
  if (target == TVI_ROOT || !target) {
    items.clear();
    return TRUE;
  }
  uintptr_t id = reinterpret_cast<uintptr_t>(target);
  std::vector<uintptr_t> gone{id};
  bool found = false;
  // One pass is enough because the items are in walk order: a parent comes before its descendants,
  // so it is already in gone when they are reached.
  for (const auto& i : items) {
    if (i.first == id) found = true;
    if (std::find(gone.begin(), gone.end(), i.second.parent) != gone.end()) gone.push_back(i.first);
  }
  if (!found) return FALSE;
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const auto& i) { return std::find(gone.begin(), gone.end(), i.first) != gone.end(); }),
              items.end());
  // If the selected item was deleted, nothing is selected. The clamp then keeps the view full with
  // fewer rows.
  if (TreeIndex(w, w->treeCaret) < 0) w->treeCaret = 0;
  ClampTreeTop(w);
  return TRUE;
}

// WM_KEYDOWN: the keys move the selection; the rows follow it into view.
LRESULT TreeKeyDown(HWND h, Window* w, WPARAM wp) {
  auto& items = w->treeItems;
  const int count = static_cast<int>(items.size());
  if (count == 0) return 0;
  const int cur = TreeIndex(w, w->treeCaret), rows = TreeRows(w);
  int target = cur;
  switch (wp) {
    case VK_UP: target = cur < 0 ? 0 : std::max(cur - 1, 0); break;
    case VK_DOWN: target = cur < 0 ? 0 : std::min(cur + 1, count - 1); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = count - 1; break;
    // A page moves by one row less than the box holds, so one row stays in view as a guide. With
    // nothing selected it counts from row 0: with 8 rows, VK_NEXT then selects row 7.
    case VK_PRIOR: target = std::max(std::max(cur, 0) - (rows - 1), 0); break;
    case VK_NEXT: target = std::min(std::max(cur, 0) + (rows - 1), count - 1); break;
    default: return 0;
  }
  w->treeCaret = TreeItemAt(w, target);
  ShowTreeRow(w, target);
  InvalidateRect(h, nullptr, TRUE);
  return 0;
}

}  // namespace

LRESULT TreeViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Find(h);
  if (!w) return 0;
  auto& items = w->treeItems;
  switch (msg) {
    case TVM_INSERTITEMW: return InsertTreeItem(w, reinterpret_cast<TVINSERTSTRUCTW*>(lp));
    case TVM_DELETEITEM: return DeleteTreeItem(w, reinterpret_cast<HTREEITEM>(lp));
    case TVM_GETCOUNT: return static_cast<LRESULT>(items.size());
    case TVM_GETVISIBLECOUNT: return TreeRows(w);
    case TVM_GETNEXTITEM: {
      const int at = TreeIndex(w, static_cast<uintptr_t>(lp));
      switch (wp) {
        case TVGN_ROOT: return static_cast<LRESULT>(TreeItemAt(w, 0));
        case TVGN_CARET: return static_cast<LRESULT>(w->treeCaret);
        case TVGN_FIRSTVISIBLE: return static_cast<LRESULT>(TreeItemAt(w, w->topIndex));
        case TVGN_NEXTVISIBLE: return at < 0 ? 0 : static_cast<LRESULT>(TreeItemAt(w, at + 1));
        case TVGN_PREVIOUSVISIBLE: return at < 0 ? 0 : static_cast<LRESULT>(TreeItemAt(w, at - 1));
        case TVGN_NEXT: {
          if (at < 0) return 0;
          // The next sibling is the first later row with the same parent; the rows between belong
          // to the item's own subtree and have another parent.
          for (size_t i = static_cast<size_t>(at) + 1; i < items.size(); ++i)
            if (items[i].second.parent == items[static_cast<size_t>(at)].second.parent)
              return static_cast<LRESULT>(items[i].first);
          return 0;
        }
        default: return 0;
      }
    }
    case TVM_SELECTITEM: {
      const uintptr_t id = static_cast<uintptr_t>(lp);
      const int at = TreeIndex(w, id);
      // An unknown id is refused, but 0 passes: with TVGN_CARET it clears the selection, and
      // ShowTreeRow ignores the -1.
      if (id && at < 0) return FALSE;
      if (wp == TVGN_CARET) {
        w->treeCaret = id;
        ShowTreeRow(w, at);
      } else if (wp == TVGN_FIRSTVISIBLE && at >= 0) {
        w->topIndex = at;
        ClampTreeTop(w);
      } else {
        return FALSE;
      }
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TVM_ENSUREVISIBLE: {
      const int at = TreeIndex(w, static_cast<uintptr_t>(lp));
      ShowTreeRow(w, at);
      InvalidateRect(h, nullptr, TRUE);
      return at >= 0;
    }
    case WM_VSCROLL:
      // The thumb position arrives as a signed 16-bit row number; the line and page codes do not
      // use it.
      ScrollTree(w, LOWORD(wp), static_cast<SHORT>(HIWORD(wp)));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_MOUSEWHEEL: {
      // Three rows a notch; a turn away from the person shows earlier rows.
      const int delta = static_cast<SHORT>(HIWORD(wp));
      // Multiplying before dividing keeps part notches: 120 gives 3 rows, 40 gives 1, and 30
      // rounds to 0.
      w->topIndex -= delta * 3 / WHEEL_DELTA;
      ClampTreeTop(w);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_KEYDOWN: return TreeKeyDown(h, w, wp);
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

std::u16string TooltipText(HWND tooltip, HWND tool, UINT_PTR id) {
  Window* w = Find(tooltip);
  if (!w) return u"";
  // A tool flagged TTF_IDISHWND holds the window handle in its id, so the id argument is ignored
  // for it; other tools need both to match. The first match wins.
  for (const auto& t : w->tools)
    if ((t.flags & TTF_IDISHWND) ? t.id == reinterpret_cast<UINT_PTR>(tool) : (t.hwnd == tool && t.id == id))
      return t.text;
  return u"";
}

std::vector<TreeLine> TreeItems(HWND tree) {
  std::vector<TreeLine> out;
  Window* w = Find(tree);
  if (!w) return out;
  for (const auto& [id, item] : w->treeItems) {
    int depth = 0;
    // The walk ends because InsertTreeItem accepts only a parent that already exists and gives the
    // new item a fresh id, so the links lead back to 0.
    for (uintptr_t p = item.parent; p; ++depth) {
      auto it = std::find_if(w->treeItems.begin(), w->treeItems.end(), [&](const auto& i) { return i.first == p; });
      p = it == w->treeItems.end() ? 0 : it->second.parent;
    }
    out.push_back({depth, item.text, item.data});
  }
  return out;
}

}  // namespace pk::ui
