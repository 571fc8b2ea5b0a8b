// The spooler's forms: the built-in set, one for each paper-size code 1 to
// 118 at the position of its code, then the forms users added.
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>

#include "platform/spooler/spooler_internal.h"
#include "platform/win/machine/machine_db.h"
#include "platform/win/text/name_text.h"

namespace pk::spooler {
namespace {

// One row of the table below. Sizes stand in the unit in which the paper is usually given, and
// Builtin turns them into the thousandths of a millimetre that a form record holds.
struct BuiltinForm {
  const char16_t* name;
  double width;  // in the unit below
  double height;
  bool inches;  // else millimetres
};

// Position n is paper-size code n. Codes 48 and 49 name no paper; their
// positions hold placeholders so that the later positions keep their codes.
const BuiltinForm kBuiltinForms[] = {
    {u"Letter", 8.5, 11, true},  // 1
    {u"Letter Small", 8.5, 11, true},
    {u"Tabloid", 11, 17, true},
    {u"Ledger", 17, 11, true},
    {u"Legal", 8.5, 14, true},  // 5
    {u"Statement", 5.5, 8.5, true},
    {u"Executive", 7.25, 10.5, true},
    {u"A3", 297, 420, false},
    {u"A4", 210, 297, false},
    {u"A4 Small", 210, 297, false},  // 10
    {u"A5", 148, 210, false},
    {u"B4 (JIS)", 257, 364, false},
    {u"B5 (JIS)", 182, 257, false},
    {u"Folio", 8.5, 13, true},
    {u"Quarto", 215, 275, false},  // 15
    {u"10x14", 10, 14, true},
    {u"11x17", 11, 17, true},
    {u"Note", 8.5, 11, true},
    {u"Envelope #9", 3.875, 8.875, true},
    {u"Envelope #10", 4.125, 9.5, true},  // 20
    {u"Envelope #11", 4.5, 10.375, true},
    {u"Envelope #12", 4.75, 11, true},
    {u"Envelope #14", 5, 11.5, true},
    {u"C size sheet", 17, 22, true},
    {u"D size sheet", 22, 34, true},  // 25
    {u"E size sheet", 34, 44, true},
    {u"Envelope DL", 110, 220, false},
    {u"Envelope C5", 162, 229, false},
    {u"Envelope C3", 324, 458, false},
    {u"Envelope C4", 229, 324, false},  // 30
    {u"Envelope C6", 114, 162, false},
    {u"Envelope C65", 114, 229, false},
    {u"Envelope B4", 250, 353, false},
    {u"Envelope B5", 176, 250, false},
    {u"Envelope B6", 176, 125, false},  // 35
    {u"Envelope", 110, 230, false},
    {u"Envelope Monarch", 3.875, 7.5, true},
    {u"6 3/4 Envelope", 3.625, 6.5, true},
    {u"US Std Fanfold", 14.875, 11, true},
    {u"German Std Fanfold", 8.5, 12, true},  // 40
    {u"German Legal Fanfold", 8.5, 13, true},
    {u"B4 (ISO)", 250, 353, false},
    {u"Japanese Postcard", 100, 148, false},
    {u"9x11", 9, 11, true},
    {u"10x11", 10, 11, true},  // 45
    {u"15x11", 15, 11, true},
    {u"Envelope Invite", 220, 220, false},
    {u"Reserved48", 1, 1, false},
    {u"Reserved49", 1, 1, false},
    {u"Letter Extra", 9.5, 12, true},  // 50
    {u"Legal Extra", 9.5, 15, true},
    {u"Tabloid Extra", 11.69, 18, true},
    {u"A4 Extra", 235, 322, false},
    {u"Letter Transverse", 8.5, 11, true},
    {u"A4 Transverse", 210, 297, false},  // 55
    {u"Letter Extra Transverse", 9.5, 12, true},
    {u"Super A", 227, 356, false},
    {u"Super B", 305, 487, false},
    {u"Letter Plus", 8.5, 12.69, true},
    {u"A4 Plus", 210, 330, false},  // 60
    {u"A5 Transverse", 148, 210, false},
    {u"B5 (JIS) Transverse", 182, 257, false},
    {u"A3 Extra", 322, 445, false},
    {u"A5 Extra", 174, 235, false},
    {u"B5 (ISO) Extra", 201, 276, false},  // 65
    {u"A2", 420, 594, false},
    {u"A3 Transverse", 297, 420, false},
    {u"A3 Extra Transverse", 322, 445, false},
    {u"Japanese Double Postcard", 200, 148, false},
    {u"A6", 105, 148, false},  // 70
    {u"Japanese Envelope Kaku #2", 240, 332, false},
    {u"Japanese Envelope Kaku #3", 216, 277, false},
    {u"Japanese Envelope Chou #3", 120, 235, false},
    {u"Japanese Envelope Chou #4", 90, 205, false},
    {u"Letter Rotated", 11, 8.5, true},  // 75
    {u"A3 Rotated", 420, 297, false},
    {u"A4 Rotated", 297, 210, false},
    {u"A5 Rotated", 210, 148, false},
    {u"B4 (JIS) Rotated", 364, 257, false},
    {u"B5 (JIS) Rotated", 257, 182, false},  // 80
    {u"Japanese Postcard Rotated", 148, 100, false},
    {u"Double Japan Postcard Rotated", 148, 200, false},
    {u"A6 Rotated", 148, 105, false},
    {u"Japanese Envelope Kaku #2 Rotated", 332, 240, false},
    {u"Japanese Envelope Kaku #3 Rotated", 277, 216, false},  // 85
    {u"Japanese Envelope Chou #3 Rotated", 235, 120, false},
    {u"Japanese Envelope Chou #4 Rotated", 205, 90, false},
    {u"B6 (JIS)", 128, 182, false},
    {u"B6 (JIS) Rotated", 182, 128, false},
    {u"12x11", 12, 11, true},  // 90
    {u"Japanese Envelope You #4", 105, 235, false},
    {u"Japanese Envelope You #4 Rotated", 235, 105, false},
    {u"PRC 16K", 146, 215, false},
    {u"PRC 32K", 97, 151, false},
    {u"PRC 32K(Big)", 97, 151, false},  // 95
    {u"PRC Envelope #1", 102, 165, false},
    {u"PRC Envelope #2", 102, 176, false},
    {u"PRC Envelope #3", 125, 176, false},
    {u"PRC Envelope #4", 110, 208, false},
    {u"PRC Envelope #5", 110, 220, false},  // 100
    {u"PRC Envelope #6", 120, 230, false},
    {u"PRC Envelope #7", 160, 230, false},
    {u"PRC Envelope #8", 120, 309, false},
    {u"PRC Envelope #9", 229, 324, false},
    {u"PRC Envelope #10", 324, 458, false},  // 105
    {u"PRC 16K Rotated", 215, 146, false},
    {u"PRC 32K Rotated", 151, 97, false},
    {u"PRC 32K(Big) Rotated", 151, 97, false},
    {u"PRC Envelope #1 Rotated", 165, 102, false},
    {u"PRC Envelope #2 Rotated", 176, 102, false},  // 110
    {u"PRC Envelope #3 Rotated", 176, 125, false},
    {u"PRC Envelope #4 Rotated", 208, 110, false},
    {u"PRC Envelope #5 Rotated", 220, 110, false},
    {u"PRC Envelope #6 Rotated", 230, 120, false},
    {u"PRC Envelope #7 Rotated", 230, 160, false},  // 115
    {u"PRC Envelope #8 Rotated", 309, 120, false},
    {u"PRC Envelope #9 Rotated", 324, 229, false},
    {u"PRC Envelope #10 Rotated", 458, 324, false},  // 118
};
// A row too many or too few stops the build. Two rows in the wrong order do not, and would give
// both papers the other's code, so the order has to be kept by hand.
static_assert(std::size(kBuiltinForms) == 118);

// The shape that built-in and user forms share before they are written to a caller's block. Sizes
// and area are in thousandths of a millimetre.
struct Form {
  DWORD flags = FORM_USER;
  std::u16string name;
  LONG cx = 0, cy = 0;
  RECTL area{};
};

// The built-in sizes are all positive.
LONG Micrometres(double value, bool inches) { return std::lround(value * (inches ? 25400.0 : 1000.0)); }

// Takes the index from 0, one less than the paper-size code: index 8 is A4, code 9. The index is
// not tested, so callers must stay below 118.
Form Builtin(size_t i) {
  const BuiltinForm& b = kBuiltinForms[i];
  Form f;
  f.flags = FORM_BUILTIN;
  f.name = b.name;
  // Inches count 25400 and millimetres 1000. Letter becomes 215900 x 279400, and the 11.69 inches
  // of Tabloid Extra 296926.
  f.cx = Micrometres(b.width, b.inches);
  f.cy = Micrometres(b.height, b.inches);
  // A built-in form has no margins: its imageable area is the whole sheet.
  f.area = {0, 0, f.cx, f.cy};
  return f;
}

// Reads the users' forms inside the caller's transaction: all of them in id order when `only` is
// null, else those with that key. The key must come from NameKey, as the fold column holds what
// AddFormW stored from it.
std::vector<Form> UserForms(sqlite3* db, const std::string* only) {
  Statement st(db, only ? "SELECT flags, name, cx, cy, left, top, right, bottom FROM spl_forms WHERE fold = ?1"
                        : "SELECT flags, name, cx, cy, left, top, right, bottom FROM spl_forms ORDER BY id");
  // The statement without a filter has no parameter, so there is nothing to bind.
  if (only) st.bind(1, *only);
  std::vector<Form> forms;
  while (st.step() == SQLITE_ROW) {
    // The column numbers follow the SELECT lists above. Both lists must name the same columns in
    // the same order.
    Form f;
    f.flags = static_cast<DWORD>(st.integer(0));
    f.name = st.text(1);
    f.cx = static_cast<LONG>(st.integer(2));
    f.cy = static_cast<LONG>(st.integer(3));
    f.area = {static_cast<LONG>(st.integer(4)), static_cast<LONG>(st.integer(5)), static_cast<LONG>(st.integer(6)),
              static_cast<LONG>(st.integer(7))};
    forms.push_back(std::move(f));
  }
  return forms;
}

// The built-in form of a name, or -1. The folded names are made once: every
// paper look-up of the driver asks here first.
int BuiltinIndex(const std::string& key) {
  // A static local is initialised once, at the first call, and the language makes other threads
  // wait until that is done. Afterwards the map is only read.
  static const std::unordered_map<std::string, int> index = [] {
    std::unordered_map<std::string, int> map;
    // Runs from the last row to the first, so that if two names had the same key, the lower
    // position would overwrite the higher and win.
    for (size_t i = std::size(kBuiltinForms); i-- > 0;) map[NameKey(kBuiltinForms[i].name)] = static_cast<int>(i);
    return map;
  }();
  // The answer is an index from 0 for Builtin, not a paper-size code: the key of "A4" gives 8.
  auto it = index.find(key);
  return it == index.end() ? -1 : it->second;
}

// The name is not put into rec, where the pointer stays null. It is handed over separately, with
// the offset of the field it belongs to.
void AddFormRecord(BlockBuilder& b, size_t i, const Form& f) {
  FORM_INFO_1W rec{};
  rec.Flags = f.flags;
  rec.Size = {f.cx, f.cy};
  rec.ImageableArea = f.area;
  b.setRecord(i, &rec);
  b.setText(i, offsetof(FORM_INFO_1W, pName), f.name);
}

}  // namespace
}  // namespace pk::spooler

using namespace pk::spooler;

extern "C" {

// Lists the built-in forms and then the users', so that a caller can take a position as a
// paper-size code. Callers usually come twice, first for the size and then with a buffer; the list
// is built anew each time and may have grown in between.
BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  // The handle has to be that of an open printer, but nothing else is taken from it: the list is
  // the same for every printer.
  if (!LookupPrinter(hPrinter)) return FALSE;
  if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  // A set seam error is answered after the arguments are tested and before the database is opened.
  if (DWORD error = SeamEnumFormsError()) return Fail(error);
  std::vector<Form> forms;
  // These must come first: they fill positions 1 to 118, and the first user form follows at 119.
  for (size_t i = 0; i < std::size(kBuiltinForms); ++i) forms.push_back(Builtin(i));
  {
    // The block around the transaction ends it as soon as the forms are copied, before the answer
    // is built.
    PkMachineDbTransaction tx(false);
    if (!tx.ok()) return Fail(ERROR_GEN_FAILURE);
    for (auto& f : UserForms(tx.db(), nullptr)) forms.push_back(std::move(f));
  }
  BlockBuilder b(forms.size(), sizeof(FORM_INFO_1W));
  for (size_t i = 0; i < forms.size(); ++i) AddFormRecord(b, i, forms[i]);
  // When the answer cannot be delivered, as with a buffer that is too small, the count stays at
  // the 0 set above. It gets its value only along with a filled buffer.
  if (!b.deliver(pForm, cbBuf, pcbNeeded)) return FALSE;
  *pcReturned = static_cast<DWORD>(forms.size());
  return TRUE;
}

// Looks one form up by name, first in the built-in table and then among the users' forms, and
// delivers a block with a single record.
BOOL GetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (!LookupPrinter(hPrinter)) return FALSE;
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  std::u16string_view name = pk::WideView(pFormName);
  if (name.empty()) return Fail(ERROR_INVALID_FORM_NAME);
  std::string key = NameKey(name);
  Form form;
  int builtin = BuiltinIndex(key);
  // A built-in name is answered without opening the database. No user form is hidden by this,
  // because AddFormW refuses names that are built in.
  if (builtin >= 0) {
    form = Builtin(static_cast<size_t>(builtin));
  } else {
    PkMachineDbTransaction tx(false);
    if (!tx.ok()) return Fail(ERROR_GEN_FAILURE);
    std::vector<Form> found = UserForms(tx.db(), &key);
    if (found.empty()) return Fail(ERROR_INVALID_FORM_NAME);
    // AddFormW refuses a key that is already stored, so the first match is the one to take.
    form = found.front();
  }
  BlockBuilder b(1, sizeof(FORM_INFO_1W));
  AddFormRecord(b, 0, form);
  return b.deliver(pForm, cbBuf, pcbNeeded);
}

// Tests the arguments first, then the user's rights, then whether the name is free. An invalid
// form is therefore reported as such even to a user who may not add one.
BOOL AddFormW(HANDLE hPrinter, DWORD Level, const BYTE* pForm) {
  if (!LookupPrinter(hPrinter)) return FALSE;
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!pForm) return Fail(ERROR_INVALID_PARAMETER);
  FORM_INFO_1W in;
  // Copied because a byte pointer promises no alignment for the structure. The name in the copy
  // still points to the caller's memory, so it is usable during this call only.
  std::memcpy(&in, pForm, sizeof in);
  std::u16string_view name = pk::WideView(in.pName);
  if (name.empty()) return Fail(ERROR_INVALID_FORM_NAME);
  // Both sides must be at least 1; the imageable area is not compared with the size.
  if (in.Size.cx <= 0 || in.Size.cy <= 0) return Fail(ERROR_INVALID_FORM_SIZE);
  if (!SeamUserIsAdministrator()) return Fail(ERROR_ACCESS_DENIED);
  std::string key = NameKey(name);
  // Built-in names are not in the table spl_forms, so they need this test of their own. It is made
  // before a transaction is opened.
  if (BuiltinIndex(key) >= 0) return Fail(ERROR_FILE_EXISTS);
  // The search for the name and the insert share this one transaction, so the insert rests on the
  // same state of the table that the search saw.
  PkMachineDbTransaction tx(true);
  if (!tx.ok()) return Fail(ERROR_GEN_FAILURE);
  if (!UserForms(tx.db(), &key).empty()) return Fail(ERROR_FILE_EXISTS);
  // A user's form is always FORM_USER; its imageable area is kept as given.
  Statement st(tx.db(),
               "INSERT INTO spl_forms(name, fold, flags, cx, cy, left, top, right, bottom)"
               " VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)");
  // The numbers follow the column list of the INSERT. The name is stored as typed, for listings,
  // and next to it the key by which UserForms finds it.
  st.bind(1, std::u16string(name)).bind(2, key).bind(3, FORM_USER).bind(4, in.Size.cx).bind(5, in.Size.cy);
  st.bind(6, in.ImageableArea.left).bind(7, in.ImageableArea.top).bind(8, in.ImageableArea.right);
  st.bind(9, in.ImageableArea.bottom);
  // The commit is tried only after the insert is done, and the form counts as added only when both
  // succeed.
  if (st.step() != SQLITE_DONE || !tx.commit()) return Fail(PkMachineDbFailure());
  return TRUE;
}

}  // extern "C"
