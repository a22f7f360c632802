#pragma once

// Starts this program again with the C library's allocator putting large blocks on transparent huge
// pages (the glibc.malloc.hugetlb tunable, read only at start), unless the environment already chooses.
// Ten million lines take several hundred megabytes of fresh memory a command, and faulting it in 4 KiB
// pages took most of each command's time (bench/NOTES.md). Returns only if the program was not started
// again: elsewhere than on glibc, or when the start fails; it then runs as it is.
void startWithHugePages(char* argv[]);
