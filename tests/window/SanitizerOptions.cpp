// The sanitizer build of the window tests: Mesa's driver, X and D-Bus keep allocations for the life
// of the process and the driver is unloaded before the leak check runs, so its reports carry no
// names to suppress. Leak checking stays on for every other test binary; address and undefined-
// behaviour checks stay on here.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
