// Which settings of the model make the labels printed on each sheet. The
// stamp text page offers the labels as "Print the stamp text", "Print the
// date" and "Print the time", placed at the stamp's position: the printed
// label is the text of the page's sample, in the stamp's colour. Both
// libraries read this one table, so the label the driver is told about and
// the label drawn cannot disagree.
#pragma once

#include <cstdint>

#include "settings/access/setting_names.h"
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
    {setting_id::kLabelUserName, setting_id::kLabelCorner},      // kLabelUser
    {setting_id::kLabelComputerName, setting_id::kLabelCorner},  // kLabelComputer
    {setting_id::kLabelTextOn, setting_id::kLabelCorner},        // kLabelText: the stamp text
    {0, 0},                                                      // kLabelPageNumber
    {setting_id::kLabelDateOn, setting_id::kLabelCorner},        // kLabelDate
    {setting_id::kLabelTimeOn, setting_id::kLabelCorner},        // kLabelTime
};

// A label has no "repeat over the page": position 0, which means that for a
// stamp, puts the label in the corner the printer's own label takes then
// (LABELCORNER of the PJL head).
inline constexpr uint16_t kLabelCornerForTile = 0x303;

// The corner a label is drawn in for the position setting's value: the
// corner the PJL head names (LABELCORNER), which knows only the four
// corners. Any other position (the stamp's centre, an edge) is the bottom
// right, as the head says, never a place over the page's content.
inline constexpr uint16_t LabelCornerCode(uint16_t position) {
  return position == 0x101 || position == 0x301 || position == 0x103 ? position : kLabelCornerForTile;
}

// The date and time items as the stamp text page's sample shows them.
inline constexpr char16_t kLabelDateFormat[] = u"%02d/%02d/%02d";  // yy/mm/dd
inline constexpr char16_t kLabelTimeFormat[] = u"%02d:%02d";       // hh:mm
