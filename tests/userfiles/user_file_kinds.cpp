/*
 * Gives each kind of user file contents numbered by version, reached by two routes that must agree
 * byte for byte. Expected builds the bytes a file has to hold, while Save puts the same version
 * into the program's in-memory state and calls the program's own writer. Both draw mostly on the
 * same small makers of names, records and values, so a change there moves both sides together.
 * Prepare has to run before Save, in the program folder, because the paths start from "..". The
 * alert engine, indicator, page list and statement source are shared by the whole process and
 * reused from save to save.
 */
#include "user_file_kinds.h"

#include "alerts/alarm.h"
#include "autoorders/statement_cache.h"
#include "foundation/configure_mgr.h"
#include "foundation/hotkey_text.h"
#include "foundation/hotkeys.h"
#include "formula/vm_index.h"
#include "foundation/save_notice.h"
#include "foundation/user_folder.h"
#include "marketdata/blocks.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "techchart/line_files.h"
#include "views/page_files.h"
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace user_files {

namespace {

// Save for blocks fails unless the loaded group has exactly this many, so the file Prepare reads
// must already hold a version made with the same count.
constexpr int kBlocks = 40;
constexpr int kLines = 3;
constexpr int kAlerts = 4;
constexpr int kListed = 3;
constexpr int32_t kLinePeriod = 5;

// Formats naming only one number may be passed too: printf ignores the surplus b. The result is
// cut at 63 characters.
std::string Text(const char* format, uint32_t a, int b = 0)
{
    char out[64];
    std::snprintf(out, sizeof out, format, unsigned(a), b);
    return out;
}

// The four bytes in the machine's own order, as a raw copy.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Copies the record's whole memory image, padding included, so the caller must have zeroed the
// record first or two equal records could differ in bytes.
template <typename T>
std::string Bytes(const T& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Fills a fixed-size text field: text that is too long is cut to size - 1, so a terminating zero
// always remains, and the zeroed tail keeps the field's bytes the same from run to run.
void Put(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// ---- the contents of version v ----

std::string BlockName(uint32_t v, int j) { return Text("B%u-%d", v, j); }

void PageName(uint32_t v, char (&name)[PAGE_NAME_SIZE]) { Put(name, sizeof name, Text("Page %u", v)); }

// The smallest page tree, a single leaf; Expected and Save each build a fresh one.
std::unique_ptr<PageFileNode> PageTop()
{
    auto top = std::make_unique<PageFileNode>();
    top->leaf = true;
    return top;
}

LKEEPER LineRecord(uint32_t v, int j)
{
    LKEEPER r;
    // Zeroes padding and unset fields as well, since Bytes puts the whole record into the expected
    // file.
    std::memset(&r, 0, sizeof r);
    Put(r.paneIndicator, sizeof r.paneIndicator, "MA");
    r.period = kLinePeriod;
    Put(r.marketCode, sizeof r.marketCode, "SH");
    Put(r.stockCode, sizeof r.stockCode, "600000");
    r.kind = 24;
    // The remainder keeps the number small enough for a float to hold exactly. Version 10001 gives
    // 1 here, but the text below still carries the full 10001.
    r.prices[0] = float(v % 10000);
    r.prices[1] = float(j);
    Put(r.text, sizeof r.text, Text("L%u-%d", v, j));
    r.fontHeight = 12;
    r.color = 0xFF;
    Put(r.fontFace, sizeof r.fontFace, "Tahoma");
    return r;
}

// "ALARM.SET": the magic, both switches on, one record per alert naming its
// instrument by market and code ("SHFE", "A0" ...).
std::string AlertFile(uint32_t v)
{
    std::string out = std::string("VMAS04", 6) + U32(3);
    for (int j = 0; j < kAlerts; ++j) {
        // Offsets in the 312-byte record: market at 0, code at 9, the upper limit at 32, four more
        // limits from 36 to 51, the sound file at 52; everything else stays zero.
        std::string r(312, '\0');
        r.replace(0, 4, "SHFE");
        const std::string code = Text("A%u", uint32_t(j));
        r.replace(9, code.size(), code);
        const float up = float(v % 10000);
        r.replace(32, 4, std::string(reinterpret_cast<const char*>(&up), 4));
        // The other four limits unset.
        r.replace(36, 16, std::string(16, '\xFF'));
        const std::string wav = Text("s%u-%d.wav", v, j);
        r.replace(52, wav.size(), wav);
        out += r;
    }
    return out;
}

// The market the alerts name, with one instrument per alert.
void MakeAlertMarket()
{
    // Expected and Prepare both come through here, so only the first call builds the market; a
    // second would replace the table entry.
    if (MarketCount) return;
    MKTINFO info{};
    info.key = 2000;
    info.kind = 1;
    std::snprintf(info.code, sizeof info.code, "SHFE");
    info.capacity = kAlerts;
    MarketInfoTable[0] = info;
    // Handed to MarketTable below and kept for the life of the process.
    auto* m = new TMarketData(0, info);
    for (int j = 0; j < kAlerts; ++j) {
        STKINFO& s = m->stocks[j];
        std::snprintf(s.code, sizeof s.code, "A%d", j);
        s.index = uint16_t(j);
        s.priceDivisor = 100;
    }
    m->stockCount = kAlerts;
    m->NameTableChanged();
    MarketTable[0] = m;
    MarketCount = 1;
}

// Runs from 1 to 901 for the two parameters, inside the 0 to 1000 that Prepare allows. Version
// 901, parameter 1 gives 1 + 1 + 1 = 3.
double ParamValue(uint32_t v, int p) { return double(v % 900) + p + 1; }

// Page numbers wrap at 64: version 63, entry 2 gives 65 % 64, so vmpage1.ppg. Neighbouring
// versions still differ in every entry.
std::string ListedPath(uint32_t v, int j) { return Text("..\\user\\vmpage%u.ppg", (v + uint32_t(j)) % 64); }

// The hot keys of version v: every one of the table a number of its own.
std::string HotKeyText(uint32_t v, int id) { return Text("%u+ENTER", (v % 100000) * 100 + uint32_t(id)); }

// A settings dialog's keys: several of one file, saved by one OK.
constexpr int kSettingKeys = 12;
constexpr uint8_t kSettingsFile = 6;  // defui.ini
std::string SettingKey(int k) { return Text("Key%u", uint32_t(k)); }
// Version 7, key 3 gives 703. With twelve keys the last two digits never spill into the version
// part, and the largest value, 9999911, fits an int32_t.
int32_t SettingValue(uint32_t v, int k) { return int32_t((v % 100000) * 100 + uint32_t(k)); }

// The statement of day version v, long enough that its cache takes many
// writes' worth of bytes.
std::string StatementText(uint32_t v)
{
    std::string text;
    // Each line carries both the version and its own number, so the text of one version differs
    // from another's on every line.
    for (int i = 0; i < 400; ++i) text += Text("|20250103|SHFE|cu2502|%u|%d|\r\n", v, i);
    return text;
}
const char* const kStatementSource = "../statement.txt";
// The version the statement file holds: written when a save needs another
// one, so that a save under a fault writes nothing but the cache.
uint32_t sourceVersion = 0;
// Does nothing when the file already holds v. The version is noted only after the write, and 0
// stands for nothing written yet.
void WriteStatementSource(uint32_t v)
{
    if (sourceVersion == v) return;
    testing_support::WriteBytes(kStatementSource, StatementText(v));
    sourceVersion = v;
}

// ---- what the writers work on ----

// Made once and never deleted: the alert engine would save on its way out.
TAlarm* engine = nullptr;
CVmIndex* indicator = nullptr;
// PageTable points at this array after Prepare, so it has to outlive every save.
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
    case Kind::HotKeys: return "hot keys";
    case Kind::Settings: return "settings";
    case Kind::Statement: return "statement cache";
    }
    return "?";
}

std::string RelativePath(Kind kind)
{
    switch (kind) {
    case Kind::Blocks: return "user/blocks.ini";
    case Kind::Page: return "user/vmpage0.ppg";
    case Kind::Lines: return "user/linerec.dat";
    case Kind::Alerts: return "user/ALARM.SET";
    case Kind::Params: return "user/iparam.dat";
    case Kind::PageList: return "user/vmpage.idx";
    case Kind::HotKeys: return "user/HotKey.ini";
    case Kind::Settings: return "user/defui.ini";
    case Kind::Statement: return "user/20250103";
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

// Most kinds are spelled out here field by field; the page and the statement go through the
// program's own SerializePage and CompressStatement instead.
std::string Expected(Kind kind, uint32_t v)
{
    // Every file is written, and expected, with the market tables in place
    // (a page holds the market count).
    MakeAlertMarket();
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
    case Kind::Alerts: out = AlertFile(v); break;
    case Kind::Params: {
        out = U32(1);
        // After a 16-byte name come rows of 16 doubles, one row per parameter: parameter 1, slot 0
        // lies at 16 + 16 * 8 = 144. The 2048 bytes have room for 16 rows, of which two are filled
        // and the rest stay zero.
        std::string record(2064, '\0');
        std::memcpy(record.data(), "MA", 2);
        for (int p = 0; p < 2; ++p)
            for (int s = 0; s < 16; ++s) {
                // The same value goes into all 16 slots of a row, though Save sets each
                // parameter's value just once.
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
            // The whole field is appended, zero tail included, so every entry takes PAGE_PATH_SIZE
            // bytes.
            out.append(field, sizeof field);
        }
        break;
    case Kind::HotKeys:
        out = "[HotKey]\r\n";
        for (int id = 1; id <= HOTKEY_COUNT; ++id) out += Text("h%u=", uint32_t(id)) + HotKeyText(v, id) + "\r\n";
        break;
    case Kind::Settings:
        out = "[UI]\r\n";
        for (int k = 0; k < kSettingKeys; ++k) out += SettingKey(k) + "=" + std::to_string(SettingValue(v, k)) + "\r\n";
        break;
    case Kind::Statement: out = CompressStatement(StatementText(v)); break;
    }
    return out;
}

// Page, Lines and Settings need no more than the market and the user folder, hence the empty
// default.
void Prepare(Kind kind)
{
    MakeAlertMarket();
    SetUserFolder("..\\user");
    switch (kind) {
    case Kind::Blocks: LoadAllBlocks(); break;
    case Kind::Alerts:
        if (!engine) engine = new TAlarm;
        engine->LoadFile();
        break;
    case Kind::Params: {
        // A second call must not add N and M again, as Save and Expected count on them being
        // parameters 0 and 1.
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
    case Kind::HotKeys: LoadHotKeys(); break;
    case Kind::Statement:
        // Forgetting the version forces the write, since this may be a new tree without a source
        // file. A following save of version 1 then finds its source ready and writes only the
        // cache.
        sourceVersion = 0;
        WriteStatementSource(1);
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
        // Without a group loaded by Prepare, or with another number of blocks, nothing is renamed
        // and the save counts as failed.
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
        // Market, stock and period repeat what LineRecord puts into each record; change them
        // together.
        const LineRecordKey key{"SH", "600000", kLinePeriod};
        return ReplaceLineRecords(SystemPath(kind).c_str(), key, records.data(), kLines);
    }
    case Kind::Alerts: {
        // Alerts from the file or an earlier save would otherwise pile up beyond the four that
        // Expected writes.
        engine->alerts.clear();
        for (int j = 0; j < kAlerts; ++j) {
            // The index j picks the instrument MakeAlertMarket set up as "A" plus j, which is the
            // code AlertFile expects in record j.
            AlarmData a = NewAlarm(STKPTR(0, 0, uint16_t(j)));
            a.up = float(v % 10000);
            std::snprintf(a.wav, sizeof a.wav, "s%u-%d.wav", unsigned(v), j);
            engine->alerts.push_back(a);
        }
        return engine->SaveFile();
    }
    case Kind::Params:
        for (int p = 0; p < 2; ++p) indicator->params[p].value = ParamValue(v, p);
        indicator->SaveParamValues(0);
        return true;  // the writer tells failures only to the user
    case Kind::PageList:
        for (int j = 0; j < kListed; ++j) {
            // The names stay in memory: the expected file holds the paths alone.
            Put(listed[j].name, sizeof listed[j].name, Text("P%u", uint32_t(j)));
            Put(listed[j].path, sizeof listed[j].path, ListedPath(v, j));
        }
        return SavePageList();
    case Kind::HotKeys:
        for (int id = 1; id <= HOTKEY_COUNT; ++id) {
            // A local, writable copy, because the parser is given a pointer to changeable
            // characters. Ids count from 1, the table from 0.
            std::string text = HotKeyText(v, id);
            ParseHotKeyText(&HotKeyTable[id - 1], text.data());
        }
        return SaveHotKeys();
    case Kind::Settings: {
        // As a settings dialog's OK saves its keys.
        SettingsSave save;
        // All twelve keys are set while the one SettingsSave is alive, and its Done gives the
        // result for the whole group.
        for (int k = 0; k < kSettingKeys; ++k)
            ConfigureMgr::Instance()->SetInt(kSettingsFile, "UI", SettingKey(k).c_str(), SettingValue(v, k));
        return save.Done();
    }
    case Kind::Statement: {
        // As the report dialog keeps a day it was sent.
        WriteStatementSource(v);
        const std::string cache = SystemPath(kind);
        // Only NotSaved tells the user here; any other failure returns false without a message
        // from this function.
        switch (CompressStatementFile(kStatementSource, cache.c_str())) {
        case StatementCaching::Kept: return true;
        case StatementCaching::NotSaved: TellSaveFailed(cache.c_str()); return false;
        default: return false;
        }
    }
    }
    return false;
}

}  // namespace user_files
