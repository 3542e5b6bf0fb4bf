// Latency recorder: time stamps of the nodes of a processing path, grouped
// by path (key) and pass (sequence), saved as one CSV file per key.
// User-interface thread only.
#pragma once
#include "micro_time.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

struct STKINFO;

class TimeRecorder {
public:
    struct _NodeTimestamp {
        uint32_t sequence;
        uint32_t node;
        const STKINFO* instrument;
        MicroTime time;
    };

    static TimeRecorder& Instance();

    void Record(uint32_t key, bool newSequence, uint32_t node);
    void AttachStock(uint32_t key, const STKINFO* stock);
    void Start();
    void Stop() { recording = false; }
    void Clear();
    bool Recording() const { return recording; }
    // Writes "<folder>\Data_<key>.csv" for every key with time stamps.
    void SaveCsv(const char* folder);
    void WriteLegend(uint32_t key, std::ostream& out);

    const std::map<uint32_t, std::vector<_NodeTimestamp>>& Stamps() const { return stamps; }

private:
    TimeRecorder() = default;
    bool recording = false;
    std::map<uint32_t, uint32_t> sequences;
    std::map<uint32_t, std::vector<_NodeTimestamp>> stamps;
};
