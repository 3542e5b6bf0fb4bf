// The option list files come from the login's downloads. Any bytes must
// parse without reading past a buffer; a failed parse reports one error and
// a good one leaves every element closed; every key and the market text come
// out as GBK text without a zero inside.
#include "fuzz_temp.h"
#include "marketdata/option_list.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
class Counted : public UtilitySpace::OptionsXMLParser {
public:
    void OnError(int64_t line, int64_t column) override
    {
        ++errors;
        if (line < 1 || column < 0) std::abort();
        OptionsXMLParser::OnError(line, column);
    }
    int errors = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz_temp::Folder folder("clfuzz-option-list");
    static const std::string path = folder.path + "/option.xml";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    Counted p;
    const bool ok = p.Parse(path.c_str());
    if (ok != (p.errors == 0) || p.errors > 1 || p.failed != (ok ? 0 : 1)) std::abort();
    if (ok && !p.path.empty()) std::abort();
    if (std::strlen(p.market.c_str()) != p.market.size()) std::abort();
    for (const auto& [code, attributes] : p.items) {
        if (std::strlen(code.c_str()) != code.size()) std::abort();
        if (p.GetItemValue(code, "Code") != (attributes.count("Code") ? attributes.at("Code") : std::string()))
            std::abort();
    }
    return 0;
}
