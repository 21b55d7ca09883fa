// The toolkit's font set-up keeps its caches until the process ends; under
// LeakSanitizer those show up as leaks of the libraries, never of our code.
// Suppressed by library, so a leak of our own still fails a test.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libwebkit2gtk-4.1.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n";
}
#endif
