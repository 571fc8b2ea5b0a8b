// Built-in values of the settings no job can run without (paper, orientation,
// scale, resolution, copies, paper source, colour, ...), standing in for the
// defaults a model file damaged in place has lost or reads outside the values
// the driver accepts. A value the model still offers comes first.
#pragma once

#include <cstdint>

#include "platform/win/base/win_types.h"
#include "settings/access/setting_ids.h"
#include "settings/model/device_model.h"

// Where a stand-in is taken from before the built-in value.
enum BuiltinSource : BYTE {
  kBuiltinOnly,      // a number of a range (scale, copies): the built-in value
  kFirstOption,      // the first option of the setting's feature
  kModelPaper,       // the paper record of the paper size written so far
  kFirstDeviceFont,  // the key of the model's first device font
};

// One setting a job needs: its type, built-in value and the values the
// driver accepts (for a pair of 16-bit halves, each half's).
struct BuiltinDefault {
  SettingId id;
  SettingValueType type;
  uint64_t value;
  int64_t least;
  int64_t most;
  BuiltinSource source;
  bool pair;  // two 16-bit halves (print quality and y resolution)
};

// The table's row of the setting; null for a setting a job can go without.
const BuiltinDefault* FindBuiltinDefault(SettingId id);

// Whether a default of the type can stand for the row: a number of the
// values the driver accepts.
bool IsAcceptedDefault(const BuiltinDefault& row, SettingValueType type, uint64_t value);

// Writes the stand-in of the row into the blocks: the model's own value
// where it still reads one the driver accepts (the paper record of the paper
// size written so far, else the model's first paper of a fixed size; the
// first option of the setting; the first device font), else the built-in
// value. 1 when written.
int WriteBuiltinDefault(DeviceModel* model, const BuiltinDefault& row, void* devMode, void* settings);
