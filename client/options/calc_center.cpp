#include "calc_center.h"

#include "foundation/string_helpers.h"
#include "marketdata/options_data_center.h"

#include <cstring>

namespace {
CalcCenter* g_center = nullptr;
}  // namespace

CalcCenter* CalcCenter::GetInstance()
{
    if (!g_center) g_center = new CalcCenter();
    return g_center;
}

void CalcCenter::FreeInstance()
{
    delete g_center;
    g_center = nullptr;
}

CommonCalculator* CalcCenter::GetCalculator(int8_t id)
{
    uint32_t key = uint32_t(int32_t(id));
    auto it = calculators.find(key);
    if (it != calculators.end() && it->second) return it->second;
    CommonCalculator* c = nullptr;
    switch (id) {
    case 0: c = new CommonCalculator(); break;
    case 1: c = new OptionsCalculator(); break;
    case 2: c = new ArbitrageCalculator(); break;
    default: return nullptr;
    }
    calculators[key] = c;
    return c;
}

void CalcCenter::Clear()
{
    for (auto& [id, c] : calculators) {
        delete c;
        c = nullptr;
    }
    calculators.clear();
}

bool CommonCalculator::SplitString(const char* text, const char* separators, std::vector<std::string>& out) const
{
    return ::SplitString(text, separators, out);
}

bool OptionsCalculator::HasOptions(const STKPTR& stock) const
{
    return OptionsDataCenter::GetCenter()->HasOptionsOn(stock);
}
