// Stand-in for the broker-side interface library "ZORerazO2Z.dll"
// (ZORerazO2Z.so here): the trading library looks for it beside itself at
// every Initialize and refuses the login (0x7FFFFFFA) when it is missing.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int ZoBrokerReady() { return 1; }
