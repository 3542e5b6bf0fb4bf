#include "user_file_kinds.h"

#include "alerts/alarm.h"
#include "formula/vm_index.h"
#include "foundation/save_notice.h"
#include "foundation/user_folder.h"
#include "marketdata/blocks.h"
#include "techchart/line_files.h"
#include "views/page_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace user_files {

namespace {

constexpr int kBlocks = 40;
constexpr int kLines = 3;
constexpr int kAlerts = 4;
constexpr int kListed = 3;
constexpr int32_t kLinePeriod = 5;

std::string Text(const char* format, uint32_t a, int b = 0)
{
    char out[64];
    std::snprintf(out, sizeof out, format, unsigned(a), b);
    return out;
}

std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

template <typename T>
std::string Bytes(const T& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

void Put(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// ---- the contents of version v ----

std::string BlockName(uint32_t v, int j) { return Text("B%u-%d", v, j); }

void PageName(uint32_t v, char (&name)[PAGE_NAME_SIZE]) { Put(name, sizeof name, Text("Page %u", v)); }

std::unique_ptr<PageFileNode> PageTop()
{
    auto top = std::make_unique<PageFileNode>();
    top->leaf = true;
    return top;
}

LKEEPER LineRecord(uint32_t v, int j)
{
    LKEEPER r;
    std::memset(&r, 0, sizeof r);
    Put(r.paneIndicator, sizeof r.paneIndicator, "MA");
    r.period = kLinePeriod;
    Put(r.marketCode, sizeof r.marketCode, "SH");
    Put(r.stockCode, sizeof r.stockCode, "600000");
    r.kind = 24;
    r.prices[0] = float(v % 10000);
    r.prices[1] = float(j);
    Put(r.text, sizeof r.text, Text("L%u-%d", v, j));
    r.fontHeight = 12;
    r.color = 0xFF;
    Put(r.fontFace, sizeof r.fontFace, "Tahoma");
    return r;
}

// Raw records, so that no copy of an instrument handle looks anything up.
std::string AlertRecords(uint32_t v)
{
    std::string out;
    for (int j = 0; j < kAlerts; ++j) {
        std::string r(sizeof(AlarmData), '\0');
        const uint8_t stock[4] = {uint8_t(j), 255, uint8_t(100 + j), 0};
        std::memcpy(&r[offsetof(AlarmData, stock)], stock, 4);
        const float up = float(v % 10000);
        std::memcpy(&r[offsetof(AlarmData, up)], &up, 4);
        // The other four limits unset.
        std::memset(&r[offsetof(AlarmData, up) + 4], 0xFF, 16);
        const std::string wav = Text("s%u-%d.wav", v, j);
        std::memcpy(&r[offsetof(AlarmData, wav)], wav.data(), wav.size());
        out += r;
    }
    return out;
}

double ParamValue(uint32_t v, int p) { return double(v % 900) + p + 1; }

std::string ListedPath(uint32_t v, int j) { return Text("..\\user\\vmpage%u.ppg", (v + uint32_t(j)) % 64); }

// ---- what the writers work on ----

// Made once and never deleted: the alert engine would save on its way out.
TAlarm* engine = nullptr;
CVmIndex* indicator = nullptr;
CPageData listed[kListed];

}  // namespace

const char* Name(Kind kind)
{
    switch (kind) {
    case Kind::Blocks: return "blocks";
    case Kind::Page: return "page";
    case Kind::Lines: return "drawn lines";
    case Kind::Alerts: return "alerts";
    case Kind::Params: return "parameters";
    case Kind::PageList: return "page list";
    }
    return "?";
}

std::string RelativePath(Kind kind)
{
    switch (kind) {
    case Kind::Blocks: return "user/blocks.ini";
    case Kind::Page: return "user/vmpage0.ppg";
    case Kind::Lines: return "user/linerec.dat";
    case Kind::Alerts: return "user/alarm.dat";
    case Kind::Params: return "user/iparam.dat";
    case Kind::PageList: return "user/vmpage.idx";
    }
    return {};
}

std::string SystemPath(Kind kind)
{
    std::string path = "..\\" + RelativePath(kind);
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string Expected(Kind kind, uint32_t v)
{
    std::string out;
    switch (kind) {
    case Kind::Blocks:
        out = "[FileInfo]\r\nVersion=1\r\n";
        for (int j = 0; j < kBlocks; ++j) out += "\r\n[" + BlockName(v, j) + "]\r\n";
        break;
    case Kind::Page: {
        char name[PAGE_NAME_SIZE];
        PageName(v, name);
        out = SerializePage(name, *PageTop());
        break;
    }
    case Kind::Lines:
        out = std::string("QSL6", 4) + U32(kLines);
        for (int j = 0; j < kLines; ++j) out += Bytes(LineRecord(v, j));
        break;
    case Kind::Alerts: out = AlertRecords(v); break;
    case Kind::Params: {
        out = U32(1);
        std::string record(2064, '\0');
        std::memcpy(record.data(), "MA", 2);
        for (int p = 0; p < 2; ++p)
            for (int s = 0; s < 16; ++s) {
                const double value = ParamValue(v, p);
                std::memcpy(&record[16 + (p * 16 + s) * 8], &value, 8);
            }
        out += record;
        break;
    }
    case Kind::PageList:
        out = U32(1);
        for (int j = 0; j < kListed; ++j) {
            char field[PAGE_PATH_SIZE];
            Put(field, sizeof field, ListedPath(v, j));
            out.append(field, sizeof field);
        }
        break;
    }
    return out;
}

void Prepare(Kind kind)
{
    SetUserFolder("..\\user");
    switch (kind) {
    case Kind::Blocks: LoadAllBlocks(); break;
    case Kind::Alerts:
        if (!engine) engine = new TAlarm;
        engine->LoadFile();
        break;
    case Kind::Params: {
        if (indicator) break;
        indicator = new CVmIndex;
        Put(indicator->name, sizeof indicator->name, "MA");
        for (const char* n : {"N", "M"}) {
            CVmIndexParam p{};
            Put(p.name, sizeof p.name, n);
            p.minValue = 0;
            p.maxValue = 1000;
            p.defaultValue = 5;
            indicator->AddParam(p);
        }
        break;
    }
    case Kind::PageList:
        PageTable = listed;
        PageCount = kListed;
        break;
    default: break;
    }
}

bool Save(Kind kind, uint32_t v)
{
    // Every save here stands for one action of the user.
    SaveAction action;
    switch (kind) {
    case Kind::Blocks: {
        BLKGROUP* group = FindUserBlockGroup();
        if (!group || group->blockCount != kBlocks) return false;
        for (int j = 0; j < kBlocks; ++j) {
            BLOCKINFO* b = FindBlockById(int16_t(group->blockIds[j]));
            if (!b) return false;
            Put(b->name, sizeof b->name, BlockName(v, j));
        }
        return SaveIniBlocks(group);
    }
    case Kind::Page: {
        char name[PAGE_NAME_SIZE];
        PageName(v, name);
        return SavePageFile(SystemPath(kind).c_str(), name, *PageTop());
    }
    case Kind::Lines: {
        std::vector<LKEEPER> records;
        for (int j = 0; j < kLines; ++j) records.push_back(LineRecord(v, j));
        const LineRecordKey key{"SH", "600000", kLinePeriod};
        return ReplaceLineRecords(SystemPath(kind).c_str(), key, records.data(), kLines);
    }
    case Kind::Alerts: {
        const std::string raw = AlertRecords(v);
        engine->alerts.resize(kAlerts);
        std::memcpy(static_cast<void*>(engine->alerts.data()), raw.data(), raw.size());
        return engine->SaveFile();
    }
    case Kind::Params:
        for (int p = 0; p < 2; ++p) indicator->params[p].value = ParamValue(v, p);
        indicator->SaveParamValues(0);
        return true;  // the writer tells failures only to the user
    case Kind::PageList:
        for (int j = 0; j < kListed; ++j) {
            Put(listed[j].name, sizeof listed[j].name, Text("P%u", uint32_t(j)));
            Put(listed[j].path, sizeof listed[j].path, ListedPath(v, j));
        }
        return SavePageList();
    }
    return false;
}

}  // namespace user_files
