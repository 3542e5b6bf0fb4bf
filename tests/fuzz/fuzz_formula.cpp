// Formula texts arrive from imported indicator files and the editor. Any text
// must either compile or fail with a message whose span lies inside the
// text; what compiles must evaluate over a small series without fault, and
// column evaluation must give exactly the bar-by-bar values.
#include "formula/builtins.h"
#include "formula/formula_columns.h"
#include "formula/index_functions.h"
#include "formula/vm_index.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool pools = (InitFormulaBufferPools(), true);
    (void)pools;
    if (size > 4096) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // the compiler reads zero-terminated text
    CVmIndex ix;
    CVmIndexParam n{};
    std::strcpy(n.name, "N");
    n.value = 5;
    ix.AddParam(n);
    if (!ix.Compile(text.c_str(), 1)) {
        int32_t length = int32_t(text.size());
        if (ix.errorText[0] == 0 || ix.errorStart < 0 || ix.errorLength < 0 || ix.errorStart > length ||
            ix.errorStart + ix.errorLength > length)
            std::abort();
        if (ix.variables || ix.draws || ix.name[0]) std::abort();
        return 0;
    }
    std::vector<BARDATA> bars(24);
    for (size_t i = 0; i < bars.size(); ++i) {
        std::memset(&bars[i], 0, sizeof(BARDATA));
        bars[i].time = uint32_t(0x7DA10800 + i * 0x800);
        bars[i].open = int32_t(1000 + (i * 37) % 50);
        bars[i].close = int32_t(1000 + (i * 53) % 60);
        bars[i].high = 1080;
        bars[i].low = 950;
        bars[i].volume = double(i);
    }
    STKINFO stock{};
    std::strcpy(stock.code, "CU1009");
    stock.priceDivisor = 100;
    CVmIndex barByBar;
    barByBar.AddParam(n);
    if (!barByBar.Compile(text.c_str(), 1)) std::abort();
    SetFormulaColumnsEnabled(false);
    barByBar.Calculate(nullptr, stock.code, 7, 1, &stock, bars.data(), uint32_t(bars.size()), false, false);
    SetFormulaColumnsEnabled(true);
    ix.Calculate(nullptr, stock.code, 7, 1, &stock, bars.data(), uint32_t(bars.size()), false, false);
    for (int v = 0; v < ix.GetVariableCount(); ++v)
        for (uint32_t i = 0; i < bars.size(); ++i) {
            double a = ix.GetVariable(v)->GetValue(i), b = barByBar.GetVariable(v)->GetValue(i);
            if (std::memcmp(&a, &b, sizeof a) != 0 && !(a != a && b != b)) std::abort();
        }
    ix.Calculate(nullptr, stock.code, 7, 1, &stock, bars.data(), uint32_t(bars.size()) - 1, false, false);
    ix.Calculate(nullptr, stock.code, 7, 1, &stock, bars.data(), uint32_t(bars.size()), false, true);
    if (ix.computedBars != bars.size() && !(ix.flags & VMINDEX_WHOLE_SERIES)) std::abort();
    // Nodes of calls that never reached the last bar wait for the next pass;
    // give them back so that each input starts clean.
    ClearFormulaStateLists();
    return 0;
}
