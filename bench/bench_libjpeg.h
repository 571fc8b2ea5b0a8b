// libjpeg loaded at run time for the JPEG benchmarks: the calls they make,
// looked up once in libjpeg.so.62; ok is false when any is missing. Loaded
// rather than linked, so that JSIMD_FORCENONE=1 in the environment measures
// libjpeg without its SIMD code.
#pragma once

#include <dlfcn.h>

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>

#include <type_traits>

struct BenchJpeg {
  decltype(&jpeg_std_error) std_error;
  decltype(&jpeg_CreateCompress) create_compress;
  decltype(&jpeg_CreateDecompress) create_decompress;
  decltype(&jpeg_mem_dest) mem_dest;
  decltype(&jpeg_mem_src) mem_src;
  decltype(&jpeg_set_defaults) set_defaults;
  decltype(&jpeg_set_quality) set_quality;
  decltype(&jpeg_simple_progression) simple_progression;
  decltype(&jpeg_start_compress) start_compress;
  decltype(&jpeg_write_scanlines) write_scanlines;
  decltype(&jpeg_finish_compress) finish_compress;
  decltype(&jpeg_destroy_compress) destroy_compress;
  decltype(&jpeg_read_header) read_header;
  decltype(&jpeg_start_decompress) start_decompress;
  decltype(&jpeg_read_scanlines) read_scanlines;
  decltype(&jpeg_finish_decompress) finish_decompress;
  decltype(&jpeg_destroy_decompress) destroy_decompress;
  bool ok = false;
};

inline const BenchJpeg& bench_jpeg() {
  static BenchJpeg j = [] {
    BenchJpeg x;
    void* lib = dlopen("libjpeg.so.62", RTLD_NOW);
    if (!lib) return x;
    bool all = true;
    auto load = [&](auto& f, const char* name) {
      f = reinterpret_cast<std::decay_t<decltype(f)>>(dlsym(lib, name));
      all = all && f;
    };
    load(x.std_error, "jpeg_std_error");
    load(x.create_compress, "jpeg_CreateCompress");
    load(x.create_decompress, "jpeg_CreateDecompress");
    load(x.mem_dest, "jpeg_mem_dest");
    load(x.mem_src, "jpeg_mem_src");
    load(x.set_defaults, "jpeg_set_defaults");
    load(x.set_quality, "jpeg_set_quality");
    load(x.simple_progression, "jpeg_simple_progression");
    load(x.start_compress, "jpeg_start_compress");
    load(x.write_scanlines, "jpeg_write_scanlines");
    load(x.finish_compress, "jpeg_finish_compress");
    load(x.destroy_compress, "jpeg_destroy_compress");
    load(x.read_header, "jpeg_read_header");
    load(x.start_decompress, "jpeg_start_decompress");
    load(x.read_scanlines, "jpeg_read_scanlines");
    load(x.finish_decompress, "jpeg_finish_decompress");
    load(x.destroy_decompress, "jpeg_destroy_decompress");
    x.ok = all;
    return x;
  }();
  return j;
}
