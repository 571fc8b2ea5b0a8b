// The whole-file check of the device description files (see model_check.h).
#include "settings/model/model_check.h"

#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "platform/spooler/spooler_admin.h"
#include "platform/win/machine/event_log.h"
#include "platform/win/text/name_text.h"
#include "platform/win/files/shared_file_bytes.h"
#include "platform/win/base/win_memory.h"
#include "settings/model/model_records.h"

namespace {

// Loads the records a model's type indexes list through the ordinary record readers and turns the
// first failure into a short phrase. NoteModelDamage drops contents already seen and hands the
// rest to FindModelDamage, which runs FileDamage on the primary file and then, if that passes, on
// the secondary. FileDamage checks the header, the directory and each index in turn, and each
// level puts its own words before the phrase from below. An empty string means no damage was
// found. The seeks move the read positions stored in the files, so FindModelDamage saves and
// restores them.
const char* KindOf(WORD type) {
  switch (type) {
    case kRecordFlagFeature: return "on/off feature";
    case kRecordSettingFeature: return "feature";
    case kRecordRangeA:
    case kRecordRangeB: return "range";
    case kRecordPointPair: return "point pair";
    case kRecordConstraintA:
    case kRecordConstraintB: return "constraint";
    case kRecordConditionalPicture: return "picture";
    case kRecordPaper: return "paper";
    case kRecordDeviceFont: return "device font";
    case kRecordBitmap: return "bitmap";
    case kRecordFlagOption: return "on/off option";
    case kRecordSettingOption: return "option";
    case kRecordConditionalTexts: return "text";
    case kRecordConditionalData: return "data";
    case kRecordValueBlob: return "value block";
    case kRecordNamedByte: return "named value";
    case kRecordValueTable: return "value table";
    case kRecordValueList: return "value list";
    default: return "record";
  }
}

// What is wrong with the records one file's index of `type` lists, or empty.
std::string IndexDamage(ModelFile* primary, ModelFile* secondary, ModelFile* owner, WORD type) {
  // KindOf gives both range types and both constraint types the same word, so the B types get a
  // prefix: kRecordRangeB reads "second range".
  const std::string kind =
      std::string(type == kRecordRangeB || type == kRecordConstraintB ? "second " : "") + KindOf(type);
  WORD count = 0;
  // The count is held against the bytes left before the loop trusts it: with 20 bytes left, 2
  // entries of 7 bytes fit and a count of 3 is refused.
  if (SeekTypeIndex(owner, type, kModelIndexCountOffset) || ReadModelU16(owner, &count) ||
      count > (owner->size - owner->position) / kModelIndexEntrySize)
    return kind + " index lies outside the file";
  for (WORD n = 1; n <= count; ++n) {
    const std::string which = " " + std::to_string(n) + " (of " + std::to_string(count) + ")";
    if (FindIndexEntryByPosition(owner, type, n)) return kind + " index lies outside the file";
    const BYTE* entry = owner->data + owner->position;
    // The key is stored low byte first: bytes 34 12 (hex) give 0x1234.
    const WORD key = static_cast<WORD>(entry[1] | (entry[2] << 8));
    WORD holder = 0;
    if (entry[0] != kModelFilePrimary && entry[0] != kModelFileSecondary) return kind + which + " is listed in no file";
    // An index may list a record that lies in the other file, so the seek reports the holder and
    // the parse below reads from that one. ParseModelRecord gets no offset and depends on the
    // position left here.
    if (SeekModelRecord(kSeekByPosition, primary, secondary, owner->role, type, n, &holder))
      return kind + which + " lies outside the file";
    ModelRecord* record = nullptr;
    const ModelStatus s =
        ParseModelRecord(true, ModelFileOf(primary, secondary, holder), primary, secondary, type, &record);
    if (s == 4) return std::string();  // out of memory tells nothing of the file
    // Comparing the keys also catches an offset that leads to a well-formed but different record.
    // The result must be taken before the release below.
    const bool keyed = s == 0 && record->key == key;
    if (record) ReleaseModelRecord(record);
    if (!keyed) return kind + " record" + which + " cannot be read";
  }
  return std::string();
}

// The steps go from the outside in. The last header field is asked for because stored counts make
// its place depend on the fields before it.
std::string FileDamage(ModelFile* primary, ModelFile* secondary, ModelFile* file) {
  if (FindHeaderField(file, kModelHeaderFieldCount - 1) == nullptr) return "header fields run past their area";
  if (SeekRecordDirectory(file)) return "record directory lies outside the file";
  for (const WORD type : kModelDirectoryOrder) {
    std::string damage = IndexDamage(primary, secondary, file, type);
    if (!damage.empty()) return damage;
  }
  return std::string();
}

}  // namespace

std::string FindModelDamage(ModelFile* primary, ModelFile* secondary) {
  if (primary == nullptr || primary->data == nullptr) return "it cannot be read";
  // Both positions are saved, since checking one file can also seek in the other.
  const DWORD position[] = {primary->position, secondary != nullptr ? secondary->position : 0};
  std::string damage = FileDamage(primary, secondary, primary);
  if (!damage.empty()) {
    damage = "its " + damage;
  } else if (secondary != nullptr && secondary->data != nullptr) {
    damage = FileDamage(primary, secondary, secondary);
    if (!damage.empty()) damage = "its second file's " + damage;
  }
  // The readers keep their positions: the check reads around them.
  primary->position = position[0];
  if (secondary != nullptr) secondary->position = position[1];
  return damage;
}

void NoteModelDamage(HANDLE printer, DeviceModel* model) {
  if (model == nullptr || model->primary == nullptr || model->primary->data == nullptr) return;
  // Models are opened on almost every call: each contents is checked once.
  const ModelFile* first = model->primary;
  // A secondary file without data counts as absent, so no digest is taken of it and its size and
  // digest enter the key as 0.
  const ModelFile* second =
      model->secondary != nullptr && model->secondary->data != nullptr ? model->secondary : nullptr;
  using Seen = std::tuple<DWORD, unsigned long long, DWORD, unsigned long long>;
  // The key is built from contents, not from the printer or path: printers sharing the same files
  // share one check, and a replaced file is checked anew.
  const Seen seen{first->size, PkBytesDigest(first->data, first->size), second ? second->size : 0,
                  second ? PkBytesDigest(second->data, second->size) : 0};
  static std::mutex lock;
  static std::set<Seen> checked;
  {
    std::lock_guard<std::mutex> hold(lock);
    // The contents are marked before they are checked, so a second thread with the same model
    // returns at once. The lock covers only the set, not the slower check.
    if (!checked.insert(seen).second) return;
    // The 17th different contents empties the set down to itself; earlier ones are then checked,
    // and logged, again when next opened.
    if (checked.size() > 16) checked = {seen};
  }
  const std::string damage = FindModelDamage(model->primary, model->secondary);
  if (damage.empty()) return;
  std::u16string name;
  pk::spooler::PrinterNameOfHandle(printer, &name);
  WCHAR* path = GetModelDataFileName(printer);
  const std::string file = path != nullptr ? pk::Utf16ToUtf8(path) : std::string();
  if (path != nullptr) GlobalFree(path);
  PkLogWarning("printer \"" + pk::Utf16ToUtf8(name) + "\": the model file \"" + file + "\" is damaged (" + damage +
               "); spoolctl upgrade-driver installs it again");
}
