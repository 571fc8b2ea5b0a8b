// Tables of the dependent settings and their lookups in both directions.
#include "settings/access/dependent_values.h"
#include "settings/access/setting_names.h"

#include <cstddef>
#include <iterator>

namespace {

// Translates a chosen setting value into its dependent value and back by table lookup. Orientation
// and pages per sheet are first reduced to a layout class, which picks one of two rows; the
// forward lookup indexes that row and the inverse one searches it. Values at both ends of the
// position tables skip the class. Results are written only on success, so callers must test for 0
// before reading them.
constexpr WORD kDocumentPaperToFollower[] = {0, 3, 4, 3, 2, 1, 1, 4, 2};

// Position codes of 326 by value of 320, one row per layout class (A, B).
constexpr WORD kPositionSource1ToCode1[2][10] = {
    {0, 0x303, 0x103, 0x101, 0x104, 0x404, 0x204, 0x202, 0x203, 0x606},
    {0, 0x202, 0x203, 0x303, 0x103, 0x101, 0x104, 0x404, 0x204, 0x606},
};

// Position codes of 344 by value of 341.
constexpr WORD kPositionSource2ToCode2[2][6] = {
    {0, 0x303, 0x101, 0x404, 0x202, 0x606},
    {0, 0x202, 0x303, 0x101, 0x404, 0x606},
};

// Value of 267 by value of 325 (1-4), per class.
constexpr WORD kFollowerToDocumentPaper[2][5] = {
    {0, 6, 8, 1, 2},
    {0, 5, 4, 3, 7},
};

// Both rows must have count entries and agree at index 0 and count - 1, because the lookups read
// those two from classA whatever the layout.
struct PositionTable {
  const WORD* classA;
  const WORD* classB;
  size_t count;  // the first and the last value map the same in every class
};

bool GetPositionTable(SettingId id, PositionTable* table) {
  if (id == setting_id::kPositionSource1) {
    *table = {kPositionSource1ToCode1[0], kPositionSource1ToCode1[1], 10};
    return true;
  }
  if (id == setting_id::kPositionSource2) {
    *table = {kPositionSource2ToCode2[0], kPositionSource2ToCode2[1], 6};
    return true;
  }
  return false;
}

const WORD* ClassRow(const PositionTable& table, DependentLayoutClass layout) {
  switch (layout) {
    case DependentLayoutClass::kA: return table.classA;
    case DependentLayoutClass::kB: return table.classB;
    default: return nullptr;
  }
}

}  // namespace

// Orientation 2 with 4 pages gives class B, while orientation 1 with 4 pages gives class A. An
// unlisted count such as 6, or another orientation, gives kNone, which makes class-dependent
// lookups fail.
DependentLayoutClass GetDependentLayoutClass(WORD orientation, WORD pagesPerSheet) {
  const bool oneOrFour = pagesPerSheet == 1 || pagesPerSheet == 4;
  const bool twoOrEight = pagesPerSheet == 2 || pagesPerSheet == 8;
  if ((orientation == 1 && oneOrFour) || (orientation == 2 && twoOrEight)) {
    return DependentLayoutClass::kA;
  }
  if ((orientation == 1 && twoOrEight) || (orientation == 2 && oneOrFour)) {
    return DependentLayoutClass::kB;
  }
  return DependentLayoutClass::kNone;
}

int MapSetting267To325(WORD value, WORD* result) {
  // Several inputs share a result: 1 and 3 both give 3. That is why the inverse,
  // LookupDependentValue, needs the layout class to choose between them.
  if (result == nullptr || value >= std::size(kDocumentPaperToFollower)) return 1;
  *result = kDocumentPaperToFollower[value];
  return 0;
}

int LookupDependentPosition(SettingId id, const DependentValueRecord* record, WORD* result) {
  PositionTable table;
  if (record == nullptr || result == nullptr || !GetPositionTable(id, &table)) return 1;
  const WORD value = record->value;
  // This bound must come before the row is indexed. For a ten-entry table it admits 0 to 9, and
  // only 1 to 8 go on to need a class.
  if (value >= table.count) return 1;
  // The first and last values need no class.
  if (value == 0 || value == table.count - 1) {
    *result = table.classA[value];
    return 0;
  }
  // For kPositionSource1, value 3 gives 0x101 in class A but 0x303 in class B.
  const WORD* row = ClassRow(table, GetDependentLayoutClass(record->orientation, record->pagesPerSheet));
  if (row == nullptr) return 1;
  *result = row[value];
  return 0;
}

int LookupDependentValueById(SettingId id, const DependentValueRecord* record, WORD* result) {
  PositionTable table;
  if (record == nullptr || result == nullptr || !GetPositionTable(id, &table)) return 1;
  const WORD position = record->dependentValue;
  const WORD last = static_cast<WORD>(table.count - 1);
  // These two codes are recognised before the class is computed, so 0 and 0x606 resolve even for a
  // layout without one; 0x606 gives 9 or 5, depending on the table.
  if (position == table.classA[0] || position == table.classA[last]) {
    *result = position == table.classA[0] ? 0 : last;
    return 0;
  }
  const WORD* row = ClassRow(table, GetDependentLayoutClass(record->orientation, record->pagesPerSheet));
  if (row == nullptr) return 1;
  // The end entries were handled above, so only the inner ones are searched. With
  // kPositionSource1, 0x303 is found at 1 in class A and at 3 in class B. A code absent from the
  // row falls through to 1.
  for (WORD v = 1; v < last; ++v) {
    if (row[v] == position) {
      *result = v;
      return 0;
    }
  }
  return 1;
}

int LookupDependentValue(const DependentValueRecord* record, WORD* result) {
  if (record == nullptr || result == nullptr) return 1;
  const WORD value = record->dependentValue;
  // Zero maps to zero in both rows, so it succeeds without a valid layout.
  if (value == 0) {
    *result = 0;
    return 0;
  }
  if (value >= std::size(kFollowerToDocumentPaper[0])) return 1;
  // A dependent value of 3 gives 1 in class A and 3 in class B; MapSetting267To325 turns both back
  // into 3. Keep the two tables consistent when editing either.
  switch (GetDependentLayoutClass(record->orientation, record->pagesPerSheet)) {
    case DependentLayoutClass::kA: *result = kFollowerToDocumentPaper[0][value]; return 0;
    case DependentLayoutClass::kB: *result = kFollowerToDocumentPaper[1][value]; return 0;
    default: return 1;
  }
}
