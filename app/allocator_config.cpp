// The allocator's options, compiled into the program: jemalloc reads them as it starts, then the
// MALLOC_CONF environment variable, whose options take precedence (MALLOC_CONF=thp:default runs the
// program without huge pages).
#include <jemalloc/jemalloc.h>

// thp:always advises every block the allocator maps for transparent huge pages, so that the system
// gives them where it does so only on request (its "madvise" mode): at millions of lines a command takes
// hundreds of megabytes of fresh memory, and faulting it in 4 KiB pages is a large part of its time
// (bench/NOTES.md).
// oversize_threshold: blocks from 1 MiB on come from an arena that gives their pages back as they are
// freed, as the C library's allocator does with the blocks it maps, so that one command's buffers are
// not held through the next.
// retain:false unmaps the address space of blocks given back, so that the memory budget's reading of
// the address space in use stays what the program holds.
const char* malloc_conf = "thp:always,oversize_threshold:1048576,retain:false";
