// A library named like the kernel that has no boot entry.
extern "C" int notTheBootEntry() { return 0; }
