// PulseAudio's client library hands packets between its own threads through
// lock-free lists that ThreadSanitizer cannot see into, so its buffers look
// raced on. Suppressed by library: a race in our own code still fails a test.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "race:libpulsecommon-*.so\n"
         "race:libpulse.so\n";
}
#endif
