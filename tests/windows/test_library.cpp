// A library for the tests of library loading: one export.
extern "C" int zeljixoTestEntry() { return 42; }
