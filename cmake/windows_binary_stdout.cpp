// Linked into the Windows build's test programs: standard output as bytes, lines ended by LF alone.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

const int kBinaryStdout = _setmode(_fileno(stdout), _O_BINARY);

}  // namespace
