// The packaging bridge. A process here never runs with package identity, so there is no
// packaged data folder to report.

extern "C" __attribute__((visibility("default"))) const char16_t* appDataPath(int) { return nullptr; }
