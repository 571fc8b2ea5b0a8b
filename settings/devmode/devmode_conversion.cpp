// Keeping, rebuilding or converting incoming DEVMODEs and printer settings
// blocks, and the worker of the DEVMODE conversion entry point.
#include "settings/devmode/devmode_conversion.h"

#include <cstring>

#include "platform/spooler/winspool.h"
#include "platform/win/base/win_error.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "platform/win/text/win_text.h"
#include "settings/access/setting_names.h"
#include "settings/devmode/devmode_buffer.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/model_queries.h"
#include "settings/access/setting_access.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/setting_value_io.h"
#include "settings/services/spooler_records.h"

namespace {

// The device name of defaults built for a settings block alone.
const WCHAR kDummyDeviceName[] = u"DummyName";

// What an incoming block's identity asks for.
enum class Decision { kCopy, kConvert, kDefaults };

// A private part shorter than this holds not even the two version words and
// the model name.
constexpr WORD kShortestIdentifiedPrivatePart = 68;
// In UTF-16 units without the terminator: 32 units are 64 bytes, which with the two version words
// ahead of them make the 68 bytes above.
constexpr UINT kModelNameUnits = 32;

// A model default of a u16 setting; false when the model has none.
bool DefaultWord(DeviceModel* model, SettingId id, WORD* value) {
  SettingValueType type = 0;
  INT size = 0;
  uint64_t v = 0;
  // Only 1 carries a value; 2 (the model has none) and -1 (any other failure) both end here, and
  // the word is left as it was.
  if (GetSettingDefault(model, id, &type, &size, &v) != 1) return false;
  *value = static_cast<WORD>(v);
  FreeSettingDefault(id, v, type);
  return true;
}

// Writes a number through the access layer; true when it was written.
bool WriteValue(SettingId id, void* devMode, void* settings, SettingValueType type, UINT size, uint64_t value) {
  return SetSettingValue(id, devMode, settings, type, size, &value) == kSettingOk;
}

// Model names compare without regard to letter case, at most 32 characters.
bool SameModelName(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, kModelNameUnits) == 0; }

// The order of the tests matters. Size, specification version and name must match and the driver
// must not be newer than the model's, or nothing of the block is used; only then does an older
// driver version lead to conversion.
Decision ClassifyDevMode(const DevModeIdentity& in, const DevModeIdentity& model) {
  if (in.dmSize != model.dmSize || in.dmSpecVersion != model.dmSpecVersion ||
      !SameModelName(in.modelName, model.modelName) || in.dmDriverVersion > model.dmDriverVersion) {
    return Decision::kDefaults;
  }
  // Tested before the private format and length, because an older DEVMODE may differ in both and
  // still be convertible.
  if (in.dmDriverVersion < model.dmDriverVersion) return Decision::kConvert;
  // The copy takes the source's whole private part, so it must be exactly
  // the model's; anything else is rebuilt as if it did not fit.
  if (in.formatVersion != model.formatVersion || in.dmDriverExtra != model.dmDriverExtra) {
    return Decision::kDefaults;
  }
  return Decision::kCopy;
}

// The key decides first, then the driver version: an older block is converted, a newer one
// replaced. With equal versions the format must match too. The block size takes no part here;
// ConvertSettingsBlockFields checks it.
Decision ClassifySettingsBlock(const SettingsBlockIdentity& in, const SettingsBlockIdentity& model) {
  if (in.identityKey != model.identityKey || in.driverVersion > model.driverVersion) return Decision::kDefaults;
  if (in.driverVersion < model.driverVersion) return Decision::kConvert;
  return in.formatVersion == model.formatVersion ? Decision::kCopy : Decision::kDefaults;
}

// Builds the model's default WorkingDevMode; null when that fails. The
// caller frees it with FreeDevModeBuffer.
BYTE* BuildDefaultDevMode(DeviceModel* model, LPCWSTR deviceName) {
  // Mode 2 gives the 4700 byte form, which BuildDefaultSettings clears and fills in full; a mode 1
  // buffer would be overrun.
  DevModeBufferPtr buffer(AllocDevModeBuffer(2));
  if (buffer == nullptr || BuildDefaultSettings(model, buffer.get(), nullptr, deviceName) != 1) return nullptr;
  return static_cast<BYTE*>(buffer.release());
}

// The model's default DriverDevMode into the destination; false when the
// defaults could not be built.
bool PutDefaultDevMode(DeviceModel* model, void* destination, LPCWSTR deviceName) {
  // The defaults are built in a working buffer and only their first 2628 bytes are handed on, so
  // the destination need be no larger than a DriverDevMode and stays untouched when the build
  // fails.
  const DevModeBufferPtr defaults(BuildDefaultDevMode(model, deviceName));
  if (defaults == nullptr) return false;
  CopyDevModeBuffer(destination, defaults.get(), 1);
  return true;
}

// ---- The conversion steps of an older DEVMODE -----------------------------------------

// Reads a setting of the incoming DEVMODE that must have this type and size.
bool ReadExact(SettingId id, const void* devMode, SettingValueType type, UINT size, uint64_t* value) {
  // The type and size are compared after the read, so the value may already be filled in when this
  // returns false; callers must not use it then.
  SettingValueType t = 0;
  UINT s = 0;
  return ReadSettingInto(id, devMode, nullptr, value, &t, &s) && t == type && s == size;
}

// One conversion step: `applies` is asked with the format version of the incoming DEVMODE, `run`
// reads the old fields from the source and writes to a destination that already holds defaults
// overlaid with the source's bytes. A false from `run` discards the whole conversion.
struct DevModeStep {
  bool (*applies)(WORD version);
  bool (*run)(WORD version, const void* source, void* destination);
};

// Pages per sheet from the older layout code of setting PagesPerSheetCode.
bool StepPagesPerSheet(WORD, const void* source, void* destination) {
  // Code 0 gives 1 page, 1 and 2 give 2, 3 to 6 give 4, and anything above falls back to 1; a
  // stored 5 thus becomes 4 pages. The result is written with the type and size the code was read
  // with.
  uint64_t code = 0;
  SettingValueType type = 0;
  UINT size = 0;
  if (!ReadSettingInto(setting_id::kPagesPerSheetCode, source, nullptr, &code, &type, &size)) return false;
  WORD pages = code == 0 ? 1 : code <= 2 ? 2 : code <= 6 ? 4 : 1;
  return WriteValue(setting_id::kPagesPerSheet, destination, nullptr, type, size, pages);
}

bool StepApplicabilitySwitchOf0x100(WORD, const void* source, void* destination) {
  uint64_t v = 0;
  SettingValueType type = 0;
  UINT size = 0;
  if (!ReadSettingInto(setting_id::kApplicabilitySwitch, source, nullptr, &v, &type, &size)) return false;
  // Only a 2 is reset to 0. Any other value was already carried over by CopyDevModeParts, so the
  // step succeeds without writing.
  return v != 2 || WriteValue(setting_id::kApplicabilitySwitch, destination, nullptr, type, size, 0);
}

bool StepPosterTiles(WORD, const void* source, void* destination) {
  uint64_t v = 0;
  if (!ReadExact(setting_id::kPosterTiles, source, kSettingTypeUInt16, 2, &v)) return false;
  // Zero tiles turn into the value 514 with layout mode 0; any other count stays as copied and
  // sets layout mode 1.
  if (v == 0) {
    return WriteValue(setting_id::kPosterTiles, destination, nullptr, kSettingTypeUInt16, 2, 514) &&
           WriteValue(setting_id::kLayoutMode, destination, nullptr, kSettingTypeUInt16, 2, 0);
  }
  return WriteValue(setting_id::kLayoutMode, destination, nullptr, kSettingTypeUInt16, 2, 1);
}

// Written again so that its dependent setting follows.
bool StepDocumentPaper(WORD, const void* source, void* destination) {
  uint64_t v = 0;
  SettingValueType type = 0;
  UINT size = 0;
  if (!ReadSettingInto(setting_id::kDocumentPaper, source, nullptr, &v, &type, &size)) return false;
  return WriteValue(setting_id::kDocumentPaper, destination, nullptr, type, size, v);
}

// Rounds to the nearest multiple of 10, halves up (within the u16 range).
bool RoundToTen(SettingId id, const void* source, void* destination) {
  uint64_t v = 0;
  if (!ReadExact(id, source, kSettingTypeUInt16, 2, &v)) return false;
  // 14 becomes 19 / 10 * 10 = 10 and 15 becomes 20. The sum is taken in 32 bits, so 65535 gives
  // 65540 instead of wrapping, and the next line brings it down to 65530, the largest multiple of
  // 10 a u16 holds.
  uint32_t rounded = (static_cast<uint32_t>(v) + 5) / 10 * 10;
  if (rounded > 0xFFFF) rounded = 65530;
  return WriteValue(id, destination, nullptr, kSettingTypeUInt16, 2, rounded);
}

bool StepRoundedSizes(WORD version, const void* source, void* destination) {
  // Each call stands before `&& ok`, so a failure on one margin does not keep the others from
  // being rounded.
  bool ok = RoundToTen(setting_id::kBindingMarginFront, source, destination);
  ok = RoundToTen(setting_id::kBindingMarginBack, source, destination) && ok;
  // The step table stops at 0x3002, so the gutter is rounded for formats 0x3000 to 0x3002 only.
  if (version >= 0x3000) ok = RoundToTen(setting_id::kGutter, source, destination) && ok;
  return ok;
}

// Needs nothing from the source: whatever value was copied over is replaced by 0.
bool StepClearLibraryConversionMode(WORD, const void*, void* destination) {
  return WriteValue(setting_id::kLibraryConversionMode, destination, nullptr, kSettingTypeUInt16, 2, 0);
}

bool StepPassedOn390(WORD, const void* source, void* destination) {
  uint64_t v = 0;
  if (!ReadExact(setting_id::kPassedOn390, source, kSettingTypeUInt16, 2, &v)) return false;
  // 3 and 5 are turned into 0; every other value is written back unchanged.
  return WriteValue(setting_id::kPassedOn390, destination, nullptr, kSettingTypeUInt16, 2, (v == 3 || v == 5) ? 0 : v);
}

// Derives one setting from another: 1 gives 150 and 8 gives 200. Any other value fails the step,
// and with it the conversion, so the caller ends up with the model's defaults.
bool StepPassedOn348(WORD, const void* source, void* destination) {
  uint64_t v = 0;
  if (!ReadExact(setting_id::kPreviewApplicability, source, kSettingTypeUInt16, 2, &v)) return false;
  if (v == 1) return WriteValue(setting_id::kPassedOn348, destination, nullptr, kSettingTypeUInt16, 2, 150);
  if (v == 8) return WriteValue(setting_id::kPassedOn348, destination, nullptr, kSettingTypeUInt16, 2, 200);
  return false;
}

bool StepFormSource(WORD, const void* source, void* destination) {
  uint64_t v = 0;
  if (!ReadExact(setting_id::kDmDefaultSource, source, kSettingTypeInt16, 2, &v)) return false;
  // Only source 263 is renumbered, to the standard DMBIN_FORMSOURCE; other paper sources are
  // written back as read.
  return WriteValue(setting_id::kDmDefaultSource, destination, nullptr, kSettingTypeInt16, 2,
                    v == 263 ? DMBIN_FORMSOURCE : v);
}

// The old flag is a 32-bit integer while dmCollate is a 16-bit one, so the value is reduced to 0
// or 1 rather than copied: a flag of -1 becomes 1.
bool StepCollate(WORD, const void* source, void* destination) {
  uint64_t flag = 0;
  if (!ReadExact(setting_id::kOldCollate, source, kSettingTypeInt32, 4, &flag)) return false;
  return WriteValue(setting_id::kDmCollate, destination, nullptr, kSettingTypeInt16, 2, flag ? 1 : 0);
}

bool StepApplicabilitySwitchOf0x4000(WORD, const void* source, void* destination) {
  uint64_t v = 0;
  SettingValueType type = 0;
  UINT size = 0;
  if (!ReadSettingInto(setting_id::kApplicabilitySwitch, source, nullptr, &v, &type, &size)) return false;
  // Here it is 3 that falls back to 0, unlike the step for format 0x100, which resets 2. The page
  // mode variant is set to 0 whatever the switch holds.
  return WriteValue(setting_id::kApplicabilitySwitch, destination, nullptr, type, size, v == 3 ? 0 : v) &&
         WriteValue(setting_id::kPageModeVariant, destination, nullptr, kSettingTypeInt32, 4, 0);
}

bool StepClearOutputModeAuto(WORD, const void* source, void* destination) {
  uint64_t v = 0;
  SettingValueType type = 0;
  UINT size = 0;
  // The old value itself is not used; the read supplies the type and size with which the 0 is
  // written.
  if (!ReadSettingInto(setting_id::kOutputModeAuto, source, nullptr, &v, &type, &size)) return false;
  return WriteValue(setting_id::kOutputModeAuto, destination, nullptr, type, size, 0);
}

// Steps run from top to bottom, and several can apply to one version. 0x2000 takes the poster,
// paper, rounding, library, 390 and 348 steps; 0x3001 skips the first two of these; 0x4001 takes
// the form source and switch steps. Since each step reads the untouched source, none sees
// another's result. The last two rows that compare with a named constant follow that constant when
// it changes.
const DevModeStep kDevModeSteps[] = {
    {[](WORD v) { return v == 0x100; }, StepPagesPerSheet},
    {[](WORD v) { return v == 0x100; }, StepApplicabilitySwitchOf0x100},
    {[](WORD v) { return v == 0x2000; }, StepPosterTiles},
    {[](WORD v) { return v <= 0x2000; }, StepDocumentPaper},
    {[](WORD v) { return v <= 0x3002; }, StepRoundedSizes},
    {[](WORD v) { return v <= 0x3002; }, StepClearLibraryConversionMode},
    {[](WORD v) { return v <= 0x3002; }, StepPassedOn390},
    {[](WORD v) { return v <= 0x3002; }, StepPassedOn348},
    {[](WORD v) { return v >= 0x4000 && v <= 0x4003; }, StepFormSource},
    {[](WORD v) { return v < kOldGenerationFormatLimit; }, StepCollate},
    {[](WORD v) { return v >= 0x4000 && v <= 0x4002; }, StepApplicabilitySwitchOf0x4000},
    {[](WORD v) { return v != kSettingsFormatVersion; }, StepClearOutputModeAuto},
};

// ---- The conversion steps of an older printer settings block --------------------------

struct FeatureLevelRow {
  // The model's identity key with its low four bits cleared, so keys 0x10 to 0x1F share one row
  // value.
  WORD key;
  // Compared with the kFeatureLevelKey setting found in the block being converted.
  WORD levelCode;
  // Written to kFeatureLevel as an unsigned 32-bit value when key and code both match.
  DWORD level;
};
// A pair that is not listed is no error: the level then stays as it was copied or defaulted.
const FeatureLevelRow kFeatureLevels[] = {
    {0x10, 0, 0x01010501},
    {0x10, 1, 0x01010702},
};

}  // namespace

// Collects what ClassifyDevMode compares, the model's side from its defaults and the incoming side
// from the buffer. A 0 means that no decision is possible, and ConvertIncomingDevMode then answers
// with defaults; the two structures may be partly filled by that time.
int ReadDevModeIdentity(DeviceModel* model, const void* devMode, DevModeIdentity* incoming,
                        DevModeIdentity* modelIdentity) {
  if (devMode == nullptr || incoming == nullptr || modelIdentity == nullptr) return 0;
  *incoming = DevModeIdentity{};
  *modelIdentity = DevModeIdentity{};
  if (!DefaultWord(model, setting_id::kDmSize, &modelIdentity->dmSize) ||
      !DefaultWord(model, setting_id::kDmSpecVersion, &modelIdentity->dmSpecVersion) ||
      !DefaultWord(model, setting_id::kDmDriverVersion, &modelIdentity->dmDriverVersion) ||
      !DefaultWord(model, setting_id::kDmDriverExtra, &modelIdentity->dmDriverExtra) ||
      !DefaultWord(model, setting_id::kPrivateFormatVersion, &modelIdentity->formatVersion)) {
    return 0;
  }
  SettingValueType type = 0;
  INT size = 0;
  uint64_t name = 0;
  if (GetSettingDefault(model, setting_id::kModelName, &type, &size, &name) != 1) return 0;
  if (name == 0) return 0;
  // The count of lstrcpynW includes the terminator, so 33 units keep up to 32 characters and a
  // longer name is cut to what SameModelName compares.
  lstrcpynW(modelIdentity->modelName, reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(name)),
            kModelNameUnits + 1);
  // The name arrives as the address of a block, so it can be released only after the copy above.
  FreeSettingDefault(setting_id::kModelName, name, type);

  // A private part of exactly 68 bytes is refused as well. That leaves room for the reads below,
  // which reach up to offset 4 + 64 = 68 of the private part.
  if (!ReadSettingWord(setting_id::kDmSize, devMode, nullptr, &incoming->dmSize) ||
      !ReadSettingWord(setting_id::kDmSpecVersion, devMode, nullptr, &incoming->dmSpecVersion) ||
      !ReadSettingWord(setting_id::kDmDriverVersion, devMode, nullptr, &incoming->dmDriverVersion) ||
      !ReadSettingWord(setting_id::kDmDriverExtra, devMode, nullptr, &incoming->dmDriverExtra) ||
      incoming->dmDriverExtra <= kShortestIdentifiedPrivatePart) {
    return 0;
  }
  // The private part starts at dmSize; its format word and model name are
  // read there, inside the source's own extent, and only when the public
  // part has the model's size (any other size is not this driver's layout).
  if (incoming->dmSize == modelIdentity->dmSize) {
    const BYTE* privatePart = static_cast<const BYTE*>(devMode) + incoming->dmSize;
    // Copied bytewise because dmSize comes from the caller and need not leave the private part
    // aligned for a WORD.
    std::memcpy(&incoming->formatVersion, privatePart, 2);
    std::memcpy(incoming->modelName, privatePart + 4, kModelNameUnits * sizeof(WCHAR));
    // A name that fills all 32 units has no terminator of its own.
    incoming->modelName[kModelNameUnits] = 0;
  }
  return 1;
}

// Lays the source's public and private parts over a destination that already holds a complete
// DEVMODE, while the destination keeps its own versions and sizes. Returns the number of bytes
// taken from the source, or -1 on failure, when the destination may be half overwritten.
int CopyDevModeParts(const void* source, void* destination) {
  // The destination's versions and sizes are read before anything is copied, since both moves
  // below run over the places where they are stored.
  WORD destSpecVersion = 0, destDriver = 0, destSize = 0, destExtra = 0, destFormat = 0, destPrivateDriver = 0;
  WORD sourceSize = 0, sourceExtra = 0;
  if (!ReadSettingWord(setting_id::kDmSpecVersion, destination, nullptr, &destSpecVersion) ||
      !ReadSettingWord(setting_id::kDmDriverVersion, destination, nullptr, &destDriver) ||
      !ReadSettingWord(setting_id::kDmSize, destination, nullptr, &destSize) ||
      !ReadSettingWord(setting_id::kDmDriverExtra, destination, nullptr, &destExtra) ||
      !ReadSettingWord(setting_id::kPrivateFormatVersion, destination, nullptr, &destFormat) ||
      !ReadSettingWord(setting_id::kPrivateDriverVersion, destination, nullptr, &destPrivateDriver) ||
      !ReadSettingWord(setting_id::kDmSize, source, nullptr, &sourceSize) ||
      !ReadSettingWord(setting_id::kDmDriverExtra, source, nullptr, &sourceExtra)) {
    return -1;
  }
  // The destination is a DriverDevMode: its own parts must lie inside it.
  if (static_cast<UINT>(destSize) + destExtra > kDriverDevModeSize) return -1;
  const BYTE* in = static_cast<const BYTE*>(source);
  BYTE* out = static_cast<BYTE*>(destination);
  // With a source part of 188 bytes and a destination part of 220, 188 bytes are copied and the
  // last 32 keep their defaults.
  UINT publicBytes = destSize < sourceSize ? destSize : sourceSize;
  std::memmove(out, in, publicBytes);
  // The move brought in the source's versions and sizes; putting the destination's back keeps the
  // header in line with the layout the private part is placed by.
  if (!WriteValue(setting_id::kDmSpecVersion, out, nullptr, kSettingTypeUInt16, 2, destSpecVersion) ||
      !WriteValue(setting_id::kDmDriverVersion, out, nullptr, kSettingTypeUInt16, 2, destDriver) ||
      !WriteValue(setting_id::kDmSize, out, nullptr, kSettingTypeUInt16, 2, destSize) ||
      !WriteValue(setting_id::kDmDriverExtra, out, nullptr, kSettingTypeUInt16, 2, destExtra)) {
    return -1;
  }
  UINT privateBytes = destExtra < sourceExtra ? destExtra : sourceExtra;
  // Each private part starts at its own side's dmSize, so the offsets differ when the public parts
  // differ in length.
  std::memmove(out + destSize, in + sourceSize, privateBytes);
  if (!WriteValue(setting_id::kPrivateFormatVersion, out, nullptr, kSettingTypeUInt16, 2, destFormat) ||
      !WriteValue(setting_id::kPrivateDriverVersion, out, nullptr, kSettingTypeUInt16, 2, destPrivateDriver)) {
    return -1;
  }
  // The caller compares this sum with the source's full length to learn whether anything was cut
  // off.
  return static_cast<int>(publicBytes + privateBytes);
}

// Puts defaults down first, overlays the source, then runs the steps for its format version. The
// source must not share memory with the destination, because the defaults are written before the
// source is read. Fails only on a missing argument or when the defaults cannot be built; any later
// trouble yields kReplacedByDefaults.
int ConvertDevModeFields(LPCWSTR deviceName, DeviceModel* model, const DevModeIdentity* incoming, const void* source,
                         const DevModeIdentity* modelIdentity, void* destination) {
  (void)modelIdentity;
  if (incoming == nullptr || source == nullptr || destination == nullptr) return kConversionFailed;
  const DevModeBufferPtr defaults(BuildDefaultDevMode(model, deviceName));
  if (defaults == nullptr) return kConversionFailed;
  CopyDevModeBuffer(destination, defaults.get(), 1);

  int result = kReplacedByDefaults;
  int copied = CopyDevModeParts(source, destination);
  UINT sourceBytes = static_cast<UINT>(incoming->dmSize) + incoming->dmDriverExtra;
  // Equal only if both parts fitted whole. A source of 220 + 1000 bytes against a model of 220 +
  // 900 copies 1120 of 1220, so it is given up in favour of the defaults instead of being kept
  // truncated.
  if (copied >= 0 && static_cast<UINT>(copied) == sourceBytes) {
    // The steps read the incoming fields from a zero-padded copy of the
    // source, so that no field beyond its own bytes is read.
    const DevModeBufferPtr held(AllocDevModeBuffer(2));
    // Without this buffer no step can run, and the result stays kReplacedByDefaults.
    if (auto* padded = static_cast<BYTE*>(held.get())) {
      std::memcpy(padded, source, sourceBytes < kDriverDevModeSize ? sourceBytes : kDriverDevModeSize);
      bool ok = true;
      for (const DevModeStep& step : kDevModeSteps) {
        // The step is called before `ok` is looked at, so a failed step does not stop the later
        // ones; it only spoils the final result.
        if (step.applies(incoming->formatVersion)) ok = step.run(incoming->formatVersion, padded, destination) && ok;
      }
      if (ok) result = kConvertedFields;
    }
  }
  // The overlay and some steps may already have changed the destination, so the untouched defaults
  // are put back whole.
  if (result != kConvertedFields) CopyDevModeBuffer(destination, defaults.get(), 1);
  return result;
}

// Leaves a usable DEVMODE in the destination whenever the model's defaults can be built, even for
// a missing source or one whose identity cannot be read. The result tells the caller which of the
// ways was taken.
int ConvertIncomingDevMode(const void* source, void* destination, LPCWSTR deviceName, DeviceModel* model) {
  if (destination == nullptr) return kConversionFailed;
  DevModeIdentity incoming, modelIdentity;
  if (source != nullptr && ReadDevModeIdentity(model, source, &incoming, &modelIdentity)) {
    switch (ClassifyDevMode(incoming, modelIdentity)) {
      case Decision::kCopy: CopyDevModeBuffer(destination, source, 1); return kCopiedUnchanged;
      case Decision::kDefaults:
        if (PutDefaultDevMode(model, destination, deviceName)) return kReplacedByDefaults;
        break;
      case Decision::kConvert: {
        int result = ConvertDevModeFields(deviceName, model, &incoming, source, &modelIdentity, destination);
        // A failed conversion is not passed on at once: control leaves the switch and tries plain
        // defaults.
        if (result != kConversionFailed) return result;
        break;
      }
    }
  }
  // Whatever went wrong, the model's defaults once more.
  return PutDefaultDevMode(model, destination, deviceName) ? kReplacedByDefaults : kConversionFailed;
}

int ReadSettingsBlockIdentity(const void* block, SettingsBlockIdentity* incoming, SettingsBlockIdentity* modelIdentity,
                              DeviceModel* model) {
  if (block == nullptr || incoming == nullptr || modelIdentity == nullptr) return 0;
  // The chain stops at the first setting that cannot be read or has no default, so both structures
  // are complete only when this returns 1.
  return ReadSettingWord(setting_id::kPrinterDriverVersion, nullptr, block, &incoming->driverVersion) &&
         ReadSettingWord(setting_id::kPrinterFormatVersion, nullptr, block, &incoming->formatVersion) &&
         ReadSettingWord(setting_id::kPrinterBlockSize, nullptr, block, &incoming->blockSize) &&
         DefaultWord(model, setting_id::kPrinterDriverVersion, &modelIdentity->driverVersion) &&
         DefaultWord(model, setting_id::kPrinterFormatVersion, &modelIdentity->formatVersion) &&
         DefaultWord(model, setting_id::kPrinterBlockSize, &modelIdentity->blockSize) &&
         DefaultWord(model, setting_id::kSettingsBlockKey, &modelIdentity->identityKey) &&
         ReadSettingWord(setting_id::kSettingsBlockKey, nullptr, block, &incoming->identityKey);
}

// Overlays the incoming block on defaults already in the destination and then restates the model's
// versions and size. The identity key is not restored here; it arrives with the source's bytes.
// Returns the bytes copied, or -1.
int CopySettingsBlockBytes(const SettingsBlockIdentity* incoming, const void* source,
                           const SettingsBlockIdentity* modelIdentity, void* destination) {
  // A block stating 400 bytes against a model size of 500 gives 400, and the remaining 100 keep
  // their defaults. The cap below holds the count to the real buffer whatever sizes are stated.
  UINT count = incoming->blockSize < modelIdentity->blockSize ? incoming->blockSize : modelIdentity->blockSize;
  if (count > kPrinterSettingsBlockSize) count = kPrinterSettingsBlockSize;
  std::memmove(destination, source, count);
  if (!WriteValue(setting_id::kPrinterDriverVersion, nullptr, destination, kSettingTypeUInt16, 2,
                  modelIdentity->driverVersion) ||
      !WriteValue(setting_id::kPrinterFormatVersion, nullptr, destination, kSettingTypeUInt16, 2,
                  modelIdentity->formatVersion) ||
      !WriteValue(setting_id::kPrinterBlockSize, nullptr, destination, kSettingTypeUInt16, 2,
                  modelIdentity->blockSize)) {
    return -1;
  }
  return static_cast<int>(count);
}

int ConvertSettingsBlockFields(const SettingsBlockIdentity* incoming, const void* source,
                               const SettingsBlockIdentity* modelIdentity, void* destination, DeviceModel* model) {
  // Kept until the end, since it serves as the starting content, as the source of setting 1309 and
  // as the fallback.
  const auto defaults = pk::GlobalNew<BYTE>(kPrinterSettingsBlockSize);
  if (defaults == nullptr || BuildDefaultSettings(model, nullptr, defaults.get(), kDummyDeviceName) != 1)
    return kConversionFailed;
  std::memcpy(destination, defaults.get(), kPrinterSettingsBlockSize);

  int result = kReplacedByDefaults;
  int copied = CopySettingsBlockBytes(incoming, source, modelIdentity, destination);
  // Fails when the incoming block states more bytes than the model's: 600 against 500 copies 500,
  // and the defaults are used instead.
  if (copied >= 0 && copied == incoming->blockSize) {
    WORD w = incoming->formatVersion;
    bool ok = true;
    if (w == 0x100 && model != nullptr &&
        IsPrinterFlagFree(model->primary, model->secondary, setting_id::kModelHeaderFlag) == 0) {
      ok = WriteValue(setting_id::kModelHeaderFlag, nullptr, destination, kSettingTypeInt32, 4, 1) && ok;
    }
    if (w == 0x4001 || w == 0x4002) {
      // Formats 0x4001 and 0x4002 get the model's key written explicitly, over whatever the copy
      // left there.
      ok = WriteValue(setting_id::kSettingsBlockKey, nullptr, destination, kSettingTypeUInt16, 2,
                      modelIdentity->identityKey) &&
           ok;
    }
    if (w <= 0x3000) {
      // Clearing the low four bits turns a key of 0x12 into 0x10, the form in which the table
      // lists it.
      WORD key = modelIdentity->identityKey & ~0xF;
      WORD levelCode = 0;
      // Read from the destination, so it is the incoming code where the copy reached that far and
      // the default code otherwise.
      if (!ReadSettingWord(setting_id::kFeatureLevelKey, nullptr, destination, &levelCode)) {
        ok = false;
      } else {
        for (const FeatureLevelRow& row : kFeatureLevels) {
          if (row.key == key && row.levelCode == levelCode) {
            ok = WriteValue(setting_id::kFeatureLevel, nullptr, destination, kSettingTypeUInt32, 4, row.level) && ok;
            break;
          }
        }
      }
    }
    if (w < kOldGenerationFormatLimit) {
      uint64_t v = 0;
      SettingValueType type = 0;
      UINT size = 0;
      // Older formats do not keep their own value of this setting: it is read from the defaults
      // and written over the copied one.
      ok = ReadSettingInto(setting_id::kPassedOn1309, nullptr, defaults.get(), &v, &type, &size) &&
           WriteValue(setting_id::kPassedOn1309, nullptr, destination, type, size, v) && ok;
    }
    if (ok) result = kConvertedFields;
  }
  // Drops a partial overlay, so the destination holds either a full conversion or the pure
  // defaults.
  if (result != kConvertedFields) std::memcpy(destination, defaults.get(), kPrinterSettingsBlockSize);
  return result;
}

// Unlike ConvertIncomingDevMode, a missing source is a failure here and not a request for
// defaults.
int ConvertIncomingSettingsBlock(const void* source, void* destination, DeviceModel* model) {
  if (source == nullptr || destination == nullptr || model == nullptr) return kConversionFailed;
  SettingsBlockIdentity incoming{}, modelIdentity{};
  if (ReadSettingsBlockIdentity(source, &incoming, &modelIdentity, model)) {
    switch (ClassifySettingsBlock(incoming, modelIdentity)) {
      // Copies the full fixed block size, not the size the block states, so the source buffer must
      // be that long.
      case Decision::kCopy: std::memmove(destination, source, kPrinterSettingsBlockSize); return kCopiedUnchanged;
      case Decision::kDefaults:
        if (BuildDefaultSettings(model, nullptr, destination, kDummyDeviceName) == 1) return kReplacedByDefaults;
        break;
      case Decision::kConvert: {
        int result = ConvertSettingsBlockFields(&incoming, source, &modelIdentity, destination, model);
        if (result != kConversionFailed) return result;
        break;
      }
    }
  }
  // Reached when the identity could not be read or when one of the ways above failed. If this
  // build fails too, the destination may already have been cleared and partly filled.
  return BuildDefaultSettings(model, nullptr, destination, kDummyDeviceName) == 1 ? kReplacedByDefaults
                                                                                  : kConversionFailed;
}

int BuildModelDefaultDevMode(DeviceModel* model, void* destination, LPCWSTR deviceName) {
  return model != nullptr && destination != nullptr && PutDefaultDevMode(model, destination, deviceName) ? 1 : 0;
}

// `size` goes both ways: the caller gives the room at the destination and gets back the 2628 bytes
// needed, for either supported mode. That makes a call with size 0 a way to ask for the size,
// answered by kWorkerTooSmall.
int ConvertDevModeWorker(LPCWSTR printerName, const void* source, void* destination, LONG* size, DWORD mode) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kWorkerFailed;
  }
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printerName, &printer, nullptr)) return kWorkerFailed;
  auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(printer, 2));
  // The name is copied because the printer information is freed before the name is used for the
  // defaults.
  LPWSTR name = info ? CopyModelText(info->pPrinterName) : nullptr;
  // Opened while the printer handle is still valid; the handle is closed right after.
  DeviceModel* model = info ? OpenDeviceModel(printer) : nullptr;
  if (info) GlobalFree(info);
  ClosePrinter(printer);

  int result = kWorkerFailed;
  // An unknown mode, or a printer whose name or model cannot be had, fails without touching
  // `size`.
  if (name != nullptr && model != nullptr && (mode == kConvertDevModeMode || mode == kDriverDefaultDevModeMode)) {
    // Compared as signed numbers, so a negative size counts as too small instead of as a huge one.
    if (*size < static_cast<LONG>(kDriverDevModeSize)) {
      *size = kDriverDevModeSize;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      result = kWorkerTooSmall;
    } else {
      *size = kDriverDevModeSize;
      if (destination == nullptr) {
        result = kWorkerFailed;
      } else if (mode == kConvertDevModeMode) {
        // Converting needs a source; without one the result stays kWorkerFailed, although the size
        // has been filled in.
        if (source != nullptr) {
          switch (ConvertIncomingDevMode(source, destination, name, model)) {
            case kConvertedFields: result = kWorkerConverted; break;
            case kCopiedUnchanged: result = kWorkerCopied; break;
            case kReplacedByDefaults: result = kWorkerDefaults; break;
            default: result = kWorkerFailed; break;
          }
        }
      } else {
        // The driver default mode does not look at the source at all.
        result = PutDefaultDevMode(model, destination, name) ? kWorkerDefaults : kWorkerFailed;
      }
    }
  }
  // Every path after the opening comes through here, so the model and the name are released once
  // each, whatever the result.
  if (model != nullptr) CloseDeviceModel(model);
  if (name != nullptr) GlobalFree(name);
  return result;
}
