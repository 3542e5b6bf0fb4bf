#include "calc_center.h"

#include <cstring>

namespace {
CalcCenter* g_center = nullptr;

inline bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
inline bool IsGbkTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }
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
    std::string piece;
    char q = 0;
    const size_t n = text ? std::strlen(text) : 0;
    const char* seps = separators ? separators : "";
    for (size_t i = 0; i < n;) {
        char c = text[i];
        // A double-byte GBK character is one unit: its second byte may look
        // like a backslash or a separator but is neither. A lead byte followed
        // by a byte that cannot end a character (a text cut inside one) is a
        // byte of its own, so the separator after it still splits.
        if (IsGbkLead((unsigned char)c) && i + 1 < n && IsGbkTrail((unsigned char)text[i + 1])) {
            piece.append(text + i, 2);
            i += 2;
            continue;
        }
        if (!q && (c == '"' || c == '\'')) {
            q = c;
            ++i;
        } else if (!q && c == '\\' && i + 1 < n && (text[i + 1] == '\'' || text[i + 1] == '"')) {
            piece += text[i + 1];
            i += 2;
        } else if (q && c == '\\' && i + 1 < n && text[i + 1] == q) {
            piece += q;
            i += 2;
        } else if (q && c == q) {
            q = 0;
            ++i;
        } else if (!q && std::strchr(seps, c) && c != 0) {
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
            ++i;
        } else {
            piece += c;
            ++i;
        }
    }
    if (!piece.empty()) out.push_back(piece);
    return q == 0;
}
