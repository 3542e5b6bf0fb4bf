/*
 * Keeps the option board's column layout in one heap block, filled from the settings on first use
 * and written back from that same block. Load and save share OptionBoardColumnTables, so edits
 * made to the block in between are what gets stored. The id and width lists travel as
 * comma-separated text through a parser and a joiner that work on plain arrays.
 */
#include "column_tables.h"

#include "foundation/configure_mgr.h"
#include "foundation/mem_heap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

ReportColumnTableSet* OptionBoardColumnTables = nullptr;

namespace {

constexpr uint8_t kSettings = 0;
constexpr const char* kOptionSection = "OpCTableDef";
// Matches the eleven entries in each default list below; a larger count would leave the extra
// columns with id 0 and width 0 from the zeroed block.
constexpr int32_t kOptionDefaultCount = 11;
constexpr const char* kOptionDefaultIds = "6,10,11,7,59,30,24,25,28,26,29";
constexpr const char* kOptionDefaultWidths = "8,8,8,8,8,6,6,6,6,7,8";

}  // namespace

int32_t ParseColumnList(const char* text, int32_t* out, int32_t room)
{
    int32_t stored = 0;
    const char* p = text;
    while (p && *p && stored < room) {
        const char* end = std::strchr(p, ',');
        size_t length = end ? size_t(end - p) : std::strlen(p);
        // An empty field takes no slot, so later values move up: "6,,10" stores 6 and 10 in slots
        // 0 and 1.
        if (length > 0) {
            std::string field(p, length);
            long v = std::strtol(field.c_str(), nullptr, 10);
            // A field without digits reads as 0 and still takes a slot.
            out[stored++] = int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
        }
        p = end ? end + 1 : nullptr;
    }
    return stored;
}

std::string JoinColumnList(const int32_t* values, int32_t count)
{
    std::string s;
    for (int32_t i = 0; i < count; ++i) {
        if (i) s += ',';
        s += std::to_string(values[i]);
    }
    return s;
}

ReportColumnTableSet* LoadOptionColumnTable()
{
    if (OptionBoardColumnTables) return OptionBoardColumnTables;
    auto* t = static_cast<ReportColumnTableSet*>(MemAlloc(int32_t(sizeof(ReportColumnTableSet))));
    if (!t) return nullptr;
    std::memset(t, 0, sizeof *t);
    // Published before the settings are read, so the early return for an emptied table still
    // leaves this block as the loaded one.
    OptionBoardColumnTables = t;
    ConfigureMgr* settings = ConfigureMgr::Instance();
    const int32_t count = settings->GetInt(kSettings, kOptionSection, "Count", kOptionDefaultCount);
    // An emptied table keeps no columns; its other keys are not looked at.
    if (count < 1) return t;
    t->count[0] = std::min(count, REPORT_TABLE_COLUMNS);
    t->fixedColumns[0] = settings->GetInt(kSettings, kOptionSection, "FixedCol", 0);
    t->sortColumn[0] = settings->GetInt(kSettings, kOptionSection, "ver", 0);
    ParseColumnList(settings->GetString(kSettings, kOptionSection, "Id", kOptionDefaultIds).c_str(), t->ids[0],
                    REPORT_TABLE_COLUMNS);
    ParseColumnList(settings->GetString(kSettings, kOptionSection, "ColWidth", kOptionDefaultWidths).c_str(),
                    t->widths[0], REPORT_TABLE_COLUMNS);
    return t;
}

void SaveOptionTableDefs()
{
    const ReportColumnTableSet* t = OptionBoardColumnTables;
    if (!t) return;
    ConfigureMgr* settings = ConfigureMgr::Instance();
    const int32_t count = std::clamp(t->count[0], 0, REPORT_TABLE_COLUMNS);
    settings->SetInt(kSettings, kOptionSection, "Count", t->count[0]);
    settings->SetInt(kSettings, kOptionSection, "FixedCol", t->fixedColumns[0]);
    settings->SetInt(kSettings, kOptionSection, "Ver", t->sortColumn[0]);
    settings->SetString(kSettings, kOptionSection, "Id", JoinColumnList(t->ids[0], count).c_str());
    settings->SetString(kSettings, kOptionSection, "ColWidth", JoinColumnList(t->widths[0], count).c_str());
}

void FreeOptionColumnTable()
{
    if (OptionBoardColumnTables) MemFree(OptionBoardColumnTables);
    // Clearing the pointer keeps a later save or free from touching released memory.
    OptionBoardColumnTables = nullptr;
}
