// Spooler forms against the model's papers (see form_matching.h).
#include "settings/services/form_matching.h"

#include <vector>

#include "platform/win/base/win_memory.h"
#include "platform/win/text/win_text.h"
#include "settings/model/model_queries.h"
#include "settings/model/model_records.h"
#include "settings/access/setting_values.h"
#include "settings/access/setting_names.h"
#include "settings/services/user_paper.h"

namespace {

// Form sizes are in micrometres, papers in tenths of a millimetre.
constexpr LONG kMicrometresPerTenth = 100;

// A missing name matches nothing, not even another missing name. The comparison is case-sensitive.
bool SameName(const WCHAR* a, const WCHAR* b) { return a && b && lstrcmpW(a, b) == 0; }

// The form of a position as a PaperMatch with a new copy of its name.
int FillFound(const FORM_INFO_1W* forms, DWORD position, PaperMatch* found) {
  // The name is checked and copied before `found` is touched, so a failure leaves it as it was.
  // The copy is needed because MatchPrinterForm frees the form array right after this call.
  if (forms[position].pName == nullptr) return 0;
  LPWSTR name = CopyModelText(forms[position].pName);
  if (name == nullptr) return 0;
  // Keys count from 1: the form at position 0 gets key 1, the inverse of the kFormByNumber lookup
  // in MatchPrinterForm.
  found->key = static_cast<WORD>(position + 1);
  // Integer division drops the rest: 210000 by 297000 micrometres becomes 2100 by 2970.
  found->width = static_cast<SHORT>(forms[position].Size.cx / kMicrometresPerTenth);
  found->height = static_cast<SHORT>(forms[position].Size.cy / kMicrometresPerTenth);
  found->name = name;
  found->further = nullptr;
  return 1;
}

// The candidate named `name`, if any.
bool CandidateNamed(const FORM_INFO_1W* forms, const std::vector<DWORD>& candidates, const WCHAR* name,
                    DWORD* position) {
  // The name is only borrowed for the comparison, so this query must not go to FreePaperMatch.
  PaperMatch query = {0, 0, 0, const_cast<WCHAR*>(name), nullptr};
  return MatchFormAmongCandidates(forms, candidates.data(), static_cast<DWORD>(candidates.size()), kFormByName, &query,
                                  position) == 1;
}

// Mode 2: the forms of the query's size, and the one among them that fits.
bool MatchBySize(DeviceModel* model, const FORM_INFO_1W* forms, DWORD count, const PaperMatch* query, DWORD* position) {
  // Several forms can share a size, so the candidates are narrowed by hints of falling strength:
  // the query's name, its number, the name of the model's paper, the user paper names, then plain
  // order. A failed attempt leaves `position` alone, so the next one can simply follow.
  std::vector<DWORD> candidates;
  // The form sizes are cut to tenths just as FillFound cuts them, so 215900 and 215950 micrometres
  // both match a width of 2159.
  for (DWORD i = 0; i < count; ++i)
    if (forms[i].Size.cx / kMicrometresPerTenth == query->width &&
        forms[i].Size.cy / kMicrometresPerTenth == query->height)
      candidates.push_back(i);
  if (candidates.empty()) return false;
  auto among = [&](int mode) {
    return MatchFormAmongCandidates(forms, candidates.data(), static_cast<DWORD>(candidates.size()), mode, query,
                                    position) == 1;
  };
  if (query->name && among(kFormByName)) return true;
  // The number counts only for a nameless query; a name that matched no candidate is not overruled
  // by the key.
  if (!query->name && query->key && among(kFormByNumber)) return true;
  // The model's paper of this size names the form.
  PaperMatch paper = {};
  ModelInterfaceStatus status = 0;
  if (FindPaperByKeySizeOrName(model, setting_id::kDmPaperSize, kPaperBySize, query, &paper, &status) == 1) {
    // The result is kept in a local because `paper.name` has to live through the comparison and be
    // released on both outcomes.
    bool named = CandidateNamed(forms, candidates, paper.name, position);
    FreePaperMatch(&paper);
    if (named) return true;
  }
  // A form named like a user paper slot.
  for (DWORD slot = 0; slot < kUserPaperSlotCount; ++slot) {
    WCHAR name[kUserPaperNameBytes / sizeof(WCHAR)];
    FormatUserPaperName(slot, name);
    if (CandidateNamed(forms, candidates, name, position)) return true;
  }
  *position = candidates.front();
  return true;
}

}  // namespace

// A built-in form's index is taken as the paper code itself. For other forms the name is the link:
// the code is the value of the model's paper option that carries the same name. `code` is written
// only on success.
FormStatus FormIndexToPaperCode(HANDLE printer, DWORD index, WORD* code) {
  if (code == nullptr) return kFormFailed;
  DWORD flags = 0;
  FormStatus status = GetFormFlagsAt(printer, index, &flags);
  if (status != kFormOk) return status;
  if (flags == FORM_BUILTIN) {
    *code = static_cast<WORD>(index);
    return kFormOk;
  }
  // From here on the name is owned by this function and is released on each way out that follows.
  LPWSTR name = nullptr;
  status = GetFormNameAt(printer, index, &name);
  if (status != kFormOk) return status;
  if (name == nullptr) return kFormFailed;
  DeviceModel* model = OpenDeviceModel(printer);
  if (model == nullptr) {
    GlobalFree(name);
    return kFormFailed;
  }
  // The paper options in order, until one carries the form's name.
  for (WORD option = 1;; ++option) {
    ModelValue* value = nullptr;
    ModelInterfaceStatus query = kModelFailed;
    // This is also how the search ends without a match: the first option number the model does not
    // answer stops the loop, and the query's status becomes the result.
    if (GetModelFeatureOption(model, setting_id::kDmPaperSize, option, &value, &query) != 1) {
      status = query;
      break;
    }
    BYTE* data = nullptr;
    WCHAR* optionName = nullptr;
    WORD type = 0;
    bool match = UnpackModelValue(value, &data, &optionName, &type, nullptr) && SameName(optionName, name);
    // The value is read before FreeModelValue, and `match` is kept in a local so that the test
    // after the release needs nothing from it.
    if (match) *code = static_cast<WORD>(ReadValueAsUInt32(type, data));
    FreeModelValue(value);
    if (match) {
      status = kFormOk;
      break;
    }
  }
  CloseDeviceModel(model);
  GlobalFree(name);
  return status;
}

// `candidates` holds positions in `forms`, each of which must be within that array, and the answer
// is such a position, not an index into `candidates`. The first hit in candidate order wins. Modes
// other than name and number match nothing.
int MatchFormAmongCandidates(const FORM_INFO_1W* forms, const DWORD* candidates, DWORD candidateCount, int mode,
                             const PaperMatch* query, DWORD* position) {
  if (forms == nullptr || candidates == nullptr || query == nullptr || position == nullptr) return 0;
  for (DWORD i = 0; i < candidateCount; ++i) {
    DWORD at = candidates[i];
    bool match = mode == kFormByName     ? SameName(forms[at].pName, query->name)
                 : mode == kFormByNumber ? at + 1 == query->key
                                         : false;
    if (match) {
      *position = at;
      return 1;
    }
  }
  return 0;
}

// The model is used for the size mode only. On 1 the caller owns the name in `found`; on 0 `found`
// is unchanged.
int MatchPrinterForm(DeviceModel* model, void*, void*, HANDLE printer, int mode, const PaperMatch* query,
                     PaperMatch* found) {
  if (query == nullptr || found == nullptr) return 0;
  if (mode == kFormByName && query->name == nullptr) return 0;
  FORM_INFO_1W* forms = nullptr;
  DWORD count = 0;
  if (EnumPrinterForms(printer, &forms, nullptr, &count) != kFormOk) return 0;
  DWORD position = 0;
  bool matched = false;
  switch (mode) {
    case kFormByName:
      for (DWORD i = 0; i < count && !matched; ++i)
        if (SameName(forms[i].pName, query->name)) {
          position = i;
          matched = true;
        }
      break;
    case kFormByNumber:
      // Keys run from 1 to `count`. The range is checked before 1 is subtracted, as key 0 would
      // otherwise wrap to a huge position.
      matched = query->key >= 1 && query->key <= count;
      position = matched ? query->key - 1u : 0;
      break;
    case kFormBySize: matched = MatchBySize(model, forms, count, query, &position); break;
    default: break;
  }
  // The array is freed only after FillFound has copied the name out of it.
  int result = matched ? FillFound(forms, position, found) : 0;
  GlobalFree(forms);
  return result;
}

// The name and size modes only ask whether the model has such a paper. The number mode can also
// rewrite `record`, so its name must be one that FreePaperMatch may release.
int ResolvePaperForm(DeviceModel* model, void* reserved1, void* reserved2, HANDLE printer, int mode,
                     PaperMatch* record) {
  if (record == nullptr) return 0;
  PaperMatch paper = {};
  ModelInterfaceStatus status = 0;
  // Reports only whether a paper exists: the details are released at once, which leaves `paper`
  // free for the further lookup in the number mode.
  auto modelHas = [&](int paperMode) {
    int found = FindPaperByKeySizeOrName(model, setting_id::kDmPaperSize, paperMode, record, &paper, &status);
    FreePaperMatch(&paper);
    return found == 1 ? 1 : 0;
  };
  switch (mode) {
    case kFormByName: return modelHas(kPaperByName);
    case kFormBySize: return modelHas(kPaperBySize);
    case kFormByNumber: {
      // A built-in form is accepted by its key alone, without asking the model.
      if (GetFormFlags(printer, record->key) == FORM_BUILTIN) return 1;
      if (record->name && modelHas(kPaperByName)) return 1;
      // The model's paper of this size names the spooler form that replaces the record.
      if (FindPaperByKeySizeOrName(model, setting_id::kDmPaperSize, kPaperBySize, record, &paper, &status) != 1)
        return 0;
      // A shallow copy whose name is borrowed from `paper`; `paper` may therefore be released only
      // after the form lookup, and `byName` not at all.
      PaperMatch byName = *record;
      byName.name = paper.name;
      PaperMatch form = {};
      int found = MatchPrinterForm(model, reserved1, reserved2, printer, kFormByName, &byName, &form);
      FreePaperMatch(&paper);
      if (!found) return 0;
      // The old name is released only now that a replacement is in hand; the earlier failure
      // returns leave the record intact. The assignment then hands the form's name over to the
      // record. A nameless record of 2100 by 2970 whose model paper is called "A4" thus becomes
      // the spooler form "A4", with that form's position + 1 as key.
      FreePaperMatch(record);
      *record = form;
      return 1;
    }
    default: return 0;
  }
}
