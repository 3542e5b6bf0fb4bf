// The shared series over any tick, trend and bar files: loading, cleaning,
// merging quotes and rebuilding must stay within every buffer, and every
// series must hold no more records than its buffer.
#include "foundation/display_settings.h"
#include "market_fuzz_tree.h"
#include "marketdata/data_agent.h"

#include <cstring>

namespace {
void Check(int index)
{
    const CDataAgent* a = GetDataAgent(index);
    if (!a) return;
    if (a->count < 0 || a->count > a->Capacity()) std::abort();
    if (a->IsBarKind() && (a->historyCount < 0 || a->historyCount > a->count * 2 + 1)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static market_fuzz::Tree tree;
    MaxDataRecords = 400;
    TMarketData* m = market_fuzz::BuildMarket();
    // The first four bytes split the input: ticks, trend, bars.
    size_t a = size >= 4 ? (size_t(data[0]) | size_t(data[1]) << 8) % (size + 1) : 0;
    size_t b = size >= 4 ? a + (size_t(data[2]) | size_t(data[3]) << 8) % (size - a + 1) : 0;
    market_fuzz::WriteFile(tree.Folder("tick") + "/A.tk1", data, a);
    market_fuzz::WriteFile(tree.Folder("tick") + "/A.nt2", data, a);
    market_fuzz::WriteFile(tree.Folder("trend") + "/A.tr4", data + a, b - a);
    market_fuzz::WriteFile(tree.Folder("min1") + "/A.m12", data + b, size - b);
    market_fuzz::WriteFile(tree.Folder("min5") + "/A.mi2", data + b, size - b);
    market_fuzz::WriteFile(tree.Folder("day") + "/A.da2", data + b, size - b);
    STKREAL& q = m->reals[0];
    if (size >= sizeof q) std::memcpy(&q, data + size - sizeof q, sizeof q);

    // Series kept alive by a dependent that is no series: nothing is sent.
    const STKPTR stock(0, 0, 0);
    const struct {
        uint8_t kind;
        uint32_t param;
    } kinds[] = {{AGENT_TICKS, 0}, {AGENT_TICK_LIST, 0}, {AGENT_TREND, 0}, {AGENT_MINUTES, 1}, {AGENT_MINUTES, 10},
                 {AGENT_MINUTES, 120}, {AGENT_DAYS, 1}, {AGENT_DAYS, 3}, {AGENT_WEEKS, 1}, {AGENT_QUARTERS, 1}};
    int index[sizeof kinds / sizeof kinds[0]];
    for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; ++k) {
        index[k] = CDataAgent::Subscribe(stock, kinds[k].kind, kinds[k].param, -7, AGENT_BY_DEPENDENT);
        Check(index[k]);
    }
    for (int round = 0; round < 3; ++round) {
        q.volume += 1 + round;
        NotifyAgentsOfQuote(stock, q, uint16_t(QUOTE_NEW_TRADE | (round & 1 ? QUOTE_AT_ASK : 0)));
        for (int i : index) Check(i);
    }
    NotifyAgentsOfHistory(stock, AGENT_DAYS, 1, AGENT_RELOADED, 0);
    NotifyAgentsOfHistory(stock, AGENT_MINUTES, 5, AGENT_REBUILT, 0);
    NotifyAgentsOfHistory(stock, AGENT_TICKS, 0, AGENT_RELOADED, 1);
    for (int i : index) Check(i);
    FreeAllDataAgents();
    DeleteAllMarkets();
    return 0;
}
