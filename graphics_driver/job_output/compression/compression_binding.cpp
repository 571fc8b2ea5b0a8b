// The outside compression library's binding (see compression_binding.h).
#include "graphics_driver/job_output/compression/compression_binding.h"

#include "platform/win/base/win_memory.h"
#include "platform/win/module/win_module.h"

namespace {

// Loads a compression DLL by path, resolves its six entry points by name and keeps them with the
// library's handle in one GlobalAlloc block. LoadCompressionDll fills a local copy first and
// allocates the block only when the entries and the handle are all there, so a caller gets a
// complete binding or null. UnloadCompressionDll takes the same pieces down again.
template <typename T>
bool Bind(HMODULE module, const char* name, T* entry) {
  *entry = reinterpret_cast<T>(GetProcAddress(module, name));
  return *entry != nullptr;
}

}  // namespace

CompressionDllBinding* LoadCompressionDll(const WCHAR* path) {
  if (!path) return nullptr;
  HMODULE module = LoadLibraryW(path);
  if (!module) return nullptr;
  CompressionDllBinding b{};
  b.module = module;
  const bool bound =
      Bind(module, "kzcmp_LoadCompress", &b.loadCompress) && Bind(module, "kzcmp_InitBitmap", &b.initBitmap) &&
      Bind(module, "kzcmp_CompressBitmap", &b.compressBitmap) && Bind(module, "kzcmp_GetBitmap", &b.getBitmap) &&
      Bind(module, "kzcmp_FinishBitmap", &b.finishBitmap) && Bind(module, "kzcmp_FreeCompress", &b.freeCompress);
  if (bound) b.handle = b.loadCompress();
  auto* binding = bound && b.handle ? static_cast<CompressionDllBinding*>(GlobalAlloc(GPTR, sizeof b)) : nullptr;
  if (!binding) {
    // A handle the library gave back is released with it.
    if (b.handle) b.freeCompress(b.handle);
    FreeLibrary(module);
    return nullptr;
  }
  *binding = b;
  return binding;
}

int UnloadCompressionDll(CompressionDllBinding* binding) {
  if (!binding) return 1;
  // The free entry is code inside the DLL, so it must run before FreeLibrary; the block goes last
  // because both calls read it.
  const int result = binding->freeCompress(binding->handle);
  FreeLibrary(binding->module);
  GlobalFree(binding);
  return result;
}
