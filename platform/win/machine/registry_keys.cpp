// Open registry keys in the handle table (see registry_keys.h).
#include "platform/win/machine/registry_keys.h"

#include "platform/win/base/win_handle_table.h"

namespace pk {
namespace {
// Keeps each open key's row id, hive flag and rights in a handle-table object that lookup and
// close find again; the database is not touched here, so a handle can outlive its key's row.
class RegistryKeyObject : public win::KernelObject {
 public:
  explicit RegistryKeyObject(const RegistryKeyRef& r) : ref(r) {}
  bool ClosedByCloseHandle() const override { return false; }  // RegCloseKey closes it
  RegistryKeyRef ref;
};
}  // namespace

HKEY NewRegistryKeyHandle(const RegistryKeyRef& ref) {
  return static_cast<HKEY>(win::RegisterHandle(std::make_shared<RegistryKeyObject>(ref)));
}

// On false, *ref keeps its old contents.
bool LookupRegistryKey(HKEY key, RegistryKeyRef* ref) {
  auto object = win::LookupHandle<RegistryKeyObject>(key);
  if (!object) return false;
  *ref = object->ref;
  return true;
}

// Drops the handle only; the key's row stays stored.
bool CloseRegistryKeyHandle(HKEY key) { return win::UnregisterHandleOf<RegistryKeyObject>(key) != nullptr; }

}  // namespace pk
