// These tests open OpenGL windows. The GL driver keeps allocations for as long as it is loaded,
// reports them as lost once SDL unloads it with the last window, and still runs its own threads
// at exit, where the leak checker gives up; the other sanitizers stay on.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
