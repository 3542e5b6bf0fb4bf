#pragma once
// Paths of this build that a test or benchmark program starts, reads or
// copies: the source tree, the local server, the stand-in libraries. Each
// such name is a macro (LOCAL_SERVER, CL_SOURCE_DIR, ...) calling this
// function, which answers from one source generated per program; no other
// compiled object holds an absolute path, so a second clone of the
// repository finds them all in the compiler cache.
const char* ClBuildPath(const char* name);
