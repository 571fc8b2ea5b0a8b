// Which settings of the model make the labels printed on each sheet. The
// stamp text page offers the labels as "Print the stamp text", "Print the
// date" and "Print the time", placed at the stamp's position: the printed
// label is the text of the page's sample, in the stamp's colour. Both
// libraries read this one table, so the label the driver is told about and
// the label drawn cannot disagree.
#pragma once

#include <cstdint>

#include "settings/services/escape_records.h"

// A label item's settings: the flag that turns it on (0: no setting of the
// model asks for it, so it never prints) and the setting of its position.
struct LabelItemSettings {
  uint16_t on;
  uint16_t position;
};

// In the order of LabelItem. The page number has no setting that means it;
// the binding margin and the image offsets are never label positions.
inline constexpr LabelItemSettings kLabelItemSettings[6] = {
    {464, 303},  // kLabelUser
    {465, 303},  // kLabelComputer
    {467, 303},  // kLabelText: the stamp text
    {0, 0},      // kLabelPageNumber
    {468, 303},  // kLabelDate
    {469, 303},  // kLabelTime
};

inline constexpr uint16_t kLabelTextSetting = 299;    // the stamp text
inline constexpr uint16_t kLabelColourSetting = 301;  // the stamp colour
inline constexpr uint16_t kLabelFontSetting = 357;    // the label font

// A label has no "repeat over the page": position 0, which means that for a
// stamp, puts the label in the corner the printer's own label takes then
// (LABELCORNER of the PJL head).
inline constexpr uint16_t kLabelCornerForTile = 0x303;

// The date and time items as the stamp text page's sample shows them.
inline constexpr char16_t kLabelDateFormat[] = u"%02d/%02d/%02d";  // yy/mm/dd
inline constexpr char16_t kLabelTimeFormat[] = u"%02d:%02d";       // hh:mm
