// Leaks the leak checker reports for the system's font configuration library, whose caches
// live until the process ends; they are not the program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
