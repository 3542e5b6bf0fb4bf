// How long a pushed quote takes inside the program: from the read that
// brought its frame's bytes to its record's entry in the change ring (the
// notice to the main window included for every record before it in the
// read). A development measure, off unless the environment variable
// CL_QUOTE_LATENCY names a file: then the times are kept in a histogram and
// one summary line is appended to that file when the program ends. Off, it
// costs a test of one flag per read and per record.
#pragma once
#include <cstdint>
#include <string>

namespace quote_latency {

namespace detail {
extern bool g_on;
extern int64_t g_received;  // ns stamp of the latest read
void Stamp();
void Add();
}  // namespace detail

// Whether times are being kept.
inline bool On() { return detail::g_on; }
// The quote connection's read returned bytes.
inline void FrameReceived()
{
    if (detail::g_on) detail::Stamp();
}
// A record has taken its place in the change ring.
inline void RecordInRing()
{
    if (detail::g_on) detail::Add();
}

// Starts or stops keeping times (the environment variable decides at start);
// the times kept so far stay until Reset.
void Enable(bool on);
void Reset();
// What the program does with the environment variable's value at start-up
// (null or empty: off; a file: on, summary to that file) and at its end
// (appends the summary when on and something was timed; false otherwise).
void StartFromEnvironment(const char* file);
bool WriteAtExit();

struct Summary {
    uint64_t count = 0;
    // Microseconds; a time beyond the histogram's range counts at its end
    // for the percentiles and exactly for the maximum.
    double p50 = 0, p99 = 0, max = 0;
};
Summary Summarize();
// "quote latency: <n> records, p50 <x> us, p99 <y> us, max <z> us".
std::string SummaryLine(const Summary& s);
// Appends the summary line to the file; false when it cannot be written.
bool AppendSummary(const char* path);

}  // namespace quote_latency
