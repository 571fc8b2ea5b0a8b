// The device description fuzz entry, and the fixed-budget run of it in the
// test program: random bytes and mutations of the default printer's model and
// of writer-made models.
#include "model_fuzz_target.h"

#include <string>
#include <vector>

#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "settings/access/setting_table.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/device_model.h"
#include "settings/model/model_check.h"
#include "settings/model/model_interface.h"
#include "settings/model/model_queries.h"
#include "settings/model/model_records.h"

namespace {

// Every input is written to this one path, each replacing the one before.
constexpr const char16_t* kPath = u"C:\\models\\fuzz.ddd";
// Bounds of the walk over one model, so that a large count costs no more
// than a small one.
constexpr DWORD kRecordsPerType = 24;
constexpr WORD kOptionsPerFeature = 8;

// Traps instead of using a gtest assertion, because the libFuzzer build does not include gtest.
// The trap ends the process, so a broken rule shows as a crash in both builds.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Succeeds only if the whole input reached the file. Empty input skips the write and leaves an
// empty file, which counts as success because 0 bytes written equals a size of 0. The result of
// creating the folder is ignored, since the folder exists from the second input on.
bool WriteModelFile(const uint8_t* data, size_t size) {
  CreateDirectoryW(u"C:\\models", nullptr);
  HANDLE f = CreateFileW(kPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = size == 0 || WriteFile(f, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(f);
  return ok && written == size;
}

// Tries every type number from 1 to 23, whether or not the model has records of it. A record that
// fails to load is skipped, but a load that reports success must deliver a record.
void WalkRecords(ModelFile* primary, ModelFile* secondary) {
  for (WORD type = 1; type <= 23; ++type) {
    DWORD count = CountModelRecords(primary, type);
    // The count comes from the input, so it is capped: a claimed 60000 records cost 24 loads.
    for (DWORD n = 1; n <= count && n <= kRecordsPerType; ++n) {
      ModelRecord* record = nullptr;
      if (LoadModelRecordByIndex(true, primary, secondary, type, n, &record) != 0) continue;
      Check(record != nullptr);
      GetModelRecordText(record);
      WORD x = 0, y = 0;
      BYTE* bitmap = nullptr;
      // The picture is asked of every record, whatever its type, and must be freed here or the
      // block count at the end would not match.
      if (LoadRecordPicture(primary, secondary, record, &x, &y, &bitmap) == 0 && bitmap) GlobalFree(bitmap);
      ReleaseModelRecord(record);
    }
  }
}

// Reads each field number in all three widths and as text, whether or not the field has that form.
// The results are dropped; the walk looks only for crashes and leaks.
void WalkHeader(ModelFile* primary) {
  for (WORD field = 0; field <= 40; ++field) {
    for (WORD size : {1, 2, 4}) ReadModelHeaderValue(primary, field, size, 0);
    for (WORD index = 0; index < 3; ++index) {
      WCHAR* text = GetModelHeaderText(primary, field, index);
      if (text) GlobalFree(text);
    }
  }
  LoadModelResourceModule(primary);
}

void WalkSettings(DeviceModel* model) {
  for (const SettingDescriptor& d : kSettingDescriptorTable) {
    ModelInterfaceStatus status = 0;
    ULONG_PTR value = 0;
    WORD valueType = 0;
    if (GetModelDefaultValue(model, d.id, &value, &valueType, &status)) FreeModelValue(value, valueType);
    WORD kind = 0, count = 0;
    const WCHAR* name = nullptr;
    ModelRecord* feature = nullptr;
    if (!GetModelFeature(model, d.id, &kind, &count, &name, &feature, &status)) continue;
    // Only the option count is used from here on, so the feature is released before the options
    // are fetched.
    ReleaseModelRecord(feature);
    for (WORD n = 1; n <= count && n <= kOptionsPerFeature; ++n) {
      ModelValue* option = nullptr;
      if (!GetModelFeatureOption(model, d.id, n, &option, &status)) break;
      BYTE* data = nullptr;
      // The option is freed only at the end of the pass, after the last use of data, and data is
      // not freed separately.
      UnpackModelValue(option, &data, nullptr, nullptr, nullptr);
      // Options are read with the value's own width: only an option of the
      // setting's kind may be compared.
      WORD type = 0;
      if (data) {
        ModelRecord* target = LoadValueTarget(model, d.id, data, &type, &status);
        if (target) ReleaseModelRecord(target);
      }
      FreeModelValue(option);
    }
  }
}

}  // namespace

// Returns 0 if the input could not be written or loaded, 1 if it loaded and the check found no
// damage, and 2 if it loaded with damage. A damaged model is still walked in full.
int model_fuzz_one(const uint8_t* data, size_t size) {
  if (!WriteModelFile(data, size)) return 0;
  // The counts are taken before the model is allocated, so they must be reached again once it is
  // closed.
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  const SIZE_T handles = pk::seams::LiveHandles();
  DeviceModel* model = AllocDeviceModelHandle();
  if (!model) return 0;
  int loaded = LoadModelFiles(kPath, model->primary, model->secondary) == 0;
  if (loaded) {
    // The check first: it must leave the readers' positions as they were.
    const DWORD at = model->primary->position;
    if (!FindModelDamage(model->primary, model->secondary).empty()) loaded = 2;
    Check(model->primary->position == at);
    WalkHeader(model->primary);
    WalkRecords(model->primary, model->secondary);
    WalkSettings(model);
    ModelInterfaceStatus status = 0;
    WCHAR* name = GetModelNameText(model, &status);
    if (name) GlobalFree(name);
    GetModelMaxCopies(model);
    GetModelColorKind(model);
    GetModelColorCapability(model);
    DWORD mask = 0;
    GetSupportedFieldsMask(model, &mask, 0xFFFFFFFF);
    WORD width = 0, height = 0;
    BYTE* picture = LoadDevicePicture(model->primary, model->secondary, &width, &height);
    if (picture) GlobalFree(picture);
    // The buffers are vectors, so they do not enter the count of global blocks.
    std::vector<BYTE> devMode(kWorkingDevModeSize), settings(kPrinterSettingsBlockSize);
    BuildDefaultSettings(model, devMode.data(), settings.data(), u"Fuzz printer");
  }
  // Closing has to come before the two comparisons. It also runs after a failed load, so a load
  // that gave up halfway is held to the same leak rule.
  CloseDeviceModel(model);
  Check(pk::seams::GlobalLiveBlocks() == blocks);
  Check(pk::seams::LiveHandles() == handles);
  return loaded;
}

#ifdef PK_LIBFUZZER
// libFuzzer calls this once before the first input, so all inputs of a run share one machine root.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pk::seams::UseTemporaryMachineRoot();
  return 0;
}
// The verdict is dropped because libFuzzer expects 0 here for an ordinary input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  model_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "models/writer/ddd_writer.h"
#include "support/fuzz_mutate.h"

namespace {

// Yields an empty vector when the file cannot be opened, which the size assertion on the first
// seed catches.
std::vector<uint8_t> ReadHostFile(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The fixed budget: the default model and a small writer-made one, each read
// whole and found whole by the check, then random bytes and byte-level
// mutations of both.
TEST(ModelFuzz, FixedBudgetRunsClean) {
  pk::seams::UseTemporaryMachineRoot();
  std::vector<std::vector<uint8_t> > seeds;
  seeds.push_back(ReadHostFile(PK_DEFAULT_MODEL_FILE));
  ASSERT_GT(seeds[0].size(), 1000u);
  ddd::ModelWriter w;
  w.modelName = "Fuzz";
  w.SetTextField(36, {ddd::Text::Plain("Fuzz.vbn")});
  // The two options store their values in 16 and 32 bits, so a single feature holds both widths.
  uint16_t a = w.AddOption(14, ddd::Text::Plain("A"), 0, 0, ddd::Value::I16(1));
  uint16_t b = w.AddOption(14, ddd::Text::Plain("B"), 0, 0, ddd::Value::I32(2));
  w.AddFeature(4, 8, ddd::Text::Plain("Paper"), 1, 1, {a, b});
  std::vector<uint8_t> secondary;
  seeds.emplace_back();
  w.Build(&seeds.back(), &secondary);
  // Only 1 passes: a seed that fails to load (0) or is reported damaged (2) is an error here.
  for (const auto& seed : seeds) EXPECT_EQ(model_fuzz_one(seed.data(), seed.size()), 1);

  // The fixed seed makes each run produce the same inputs, so a failing iteration can be repeated.
  std::mt19937 rng(1107);
  for (int iter = 0; iter < 400; ++iter) {
    std::vector<uint8_t> input;
    // Every sixth iteration, 67 of the 400, uses random bytes with a length from 0 to 599, so
    // empty input can occur. The others start from a copy of a seed, chosen by whether iter is
    // even or odd, and get 1 to 8 edits.
    if (iter % 6 == 0) {
      input.resize(rng() % 600);
      for (auto& v : input) v = static_cast<uint8_t>(rng());
    } else {
      input = seeds[static_cast<size_t>(iter) % seeds.size()];
      int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits; ++e) {
        size_t at = rng() % input.size();
        pk::fuzz::MutateByte(input, at, rng);
      }
    }
    // Any verdict is fine for these inputs; the test fails only through a crash or a trap in
    // Check.
    model_fuzz_one(input.data(), input.size());
  }
}

}  // namespace
#endif
