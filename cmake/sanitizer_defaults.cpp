// Linked into every program of the sanitizer build. GCC 12's runtime takes
// a dynamic TLS block that happens to start 16 bytes past a page boundary
// for one with the header of glibc before 2.25 and reads the two words
// before it as a block's place and size; the leak checker's stop-the-world
// tracer then dies on them ("Tracer caught signal 11") at a program's exit,
// now and then, in programs that load libraries with thread-local data.
// Not intercepting __tls_get_addr leaves those blocks out of its scan and the
// tracer whole. Default visibility: the build hides symbols, and the runtime,
// a shared library, finds the defaults only when the program exports them.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
