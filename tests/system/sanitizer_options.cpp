// Each whole-module test runs its module in a child process that ends without the exit handlers,
// where the thread sanitizer would only print what it found. Under the sanitizer the first race
// ends that process at once, so the test that met it fails.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options();
extern "C" const char* __tsan_default_options() { return "halt_on_error=1"; }
