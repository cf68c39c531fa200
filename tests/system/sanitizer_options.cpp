// Each whole-module test runs its module in a child process that ends without the exit handlers,
// where the thread sanitizer would only print what it found. Under the sanitizer the first race
// ends that process at once, so the test that met it fails.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options();
extern "C" const char* __tsan_default_options() { return "halt_on_error=1"; }

// A recording writes each frame straight from its buffer in the camera's ring, which the frame
// path may fill with a later frame meanwhile: the writer keeps a row of the buffer before the
// write and compares it, or the header entry's marker, afterwards, and counts a frame whose buffer
// changed as lost, the next frame going to the same place in the file. The one writer function
// that makes those reads is left out of the reports; every other access of the writer is not.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
  return "race:zyra::qThreadRecord_v100::write_from_refillable_buffer\n";
}
