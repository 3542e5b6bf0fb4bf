// Stand-in for the trading library's kernel "KwKernel.dll" (KwKernel.so here):
// the terminal loads it before the trading library, which refuses to start a
// login without it.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int KwKernelVersion() { return 1; }
