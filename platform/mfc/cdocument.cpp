// The framework's document (see cdocument.h).
#include "platform/mfc/cdocument.h"

#include <algorithm>

#include "platform/mfc/cview.h"
#include "platform/win/files/win_file.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/files/win_path.h"

// Holds a document's path, modified flag and views. Document and views point at each other without
// ownership: AddView and RemoveView change both sides together, and the destructor clears the
// views' pointers so that none is left dangling. The default OnOpenDocument leaves the path alone;
// OpenDocumentFile stores it after success.
CDocument::~CDocument() {
  for (CView* view : m_viewList) view->m_pDocument = nullptr;
}

void CDocument::SetPathName(LPCSTR lpszPathName) { m_strPathName = lpszPathName ? lpszPathName : ""; }

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCSTR lpszPathName) {
  const std::u16string path = PkWidePath(lpszPathName);
  // An empty converted path counts as a failed open and never reaches CreateFileW.
  HANDLE file = path.empty() ? INVALID_HANDLE_VALUE
                             : CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::u16string text = u"Não foi possível abrir o documento.\n" + path;
    MessageBoxW(nullptr, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  CloseHandle(file);
  // Contents are dropped only once the file has proved readable, so a failed open keeps the
  // current ones.
  DeleteContents();
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::DeleteContents() {}

BOOL CDocument::OpenDocumentFile(LPCSTR lpszPathName) {
  if (!OnOpenDocument(lpszPathName)) return FALSE;
  SetPathName(lpszPathName);
  return TRUE;
}

void CDocument::AddView(CView* pView) {
  // Refusing null and repeated views means UpdateAllViews can call through each entry and updates
  // a view once.
  if (!pView || std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end()) return;
  // A view belongs to one document at a time, so it leaves its former one first.
  if (pView->m_pDocument && pView->m_pDocument != this) pView->m_pDocument->RemoveView(pView);
  m_viewList.push_back(pView);
  pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView) {
  auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
  if (it == m_viewList.end()) return;
  m_viewList.erase(it);
  pView->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
  // A copy: an update may add or remove views.
  std::vector<CView*> views = m_viewList;
  // A null sender matches no entry, so every view is updated.
  for (CView* view : views)
    if (view != pSender) view->OnUpdate(pSender, lHint, pHint);
}
