/*
 * Fills a view's attribute record with start values for its kind. The common part comes first: the
 * record is cleared, the system block names are split and looked up through ViewBlocks, and the
 * first block with a member supplies the instrument. The part for each kind then adds chart panes,
 * ranking blocks or quote columns on top. The block directory should be installed before this
 * runs, or the instrument and the block stay zero.
 */
#include "view_defaults.h"

#include "foundation/configure_mgr.h"
#include "foundation/string_helpers.h"
#include "indicator_lookup.h"
#include "view_blocks.h"

#include <cstring>

namespace {
constexpr uint8_t SETTINGS_SETTING = 0;
constexpr uint8_t SETTINGS_DEFUI = 3;

AnsiString SystemBlocks()
{
    return ConfigureMgr::Instance()->GetString(SETTINGS_SETTING, "Parameter", "SysBlocks",
                                               "上海期货交易所 大连商品期交所 郑州商品期交所 中国金融期交所");
}

// The text as a buffer of size bytes would hold it.
std::string Bounded(const AnsiString& s, size_t size) { return s.substr(0, size - 1); }
}  // namespace

const uint8_t DefaultQuoteColumns[16] = {0, 1, 6, 24, 25, 26, 28, 29, 7, 10, 59, 30, 3, 4, 5, 11};

// Pieces outside 3 to 15 bytes are dropped, not cut, because a shortened name could not match a
// block exactly. Double blanks yield empty pieces, which fall out by the same test.
int32_t SplitSystemBlockNames(const char* text, char names[][16], int32_t room)
{
    int32_t n = 0;
    const char* p = text;
    while (*p && n < room) {
        const char* end = std::strchr(p, ' ');
        size_t len = end ? size_t(end - p) : std::strlen(p);
        if (len >= 3 && len <= 15) {
            std::memcpy(names[n], p, len);
            names[n][len] = 0;
            ++n;
        }
        if (!end) break;
        p = end + 1;
    }
    return n;
}

int32_t SplitIndicatorNames(const char* text, char names[][16], int32_t room)
{
    int32_t n = 0;
    const char* p = text;
    while (n < room) {
        const char* end = std::strchr(p, ',');
        size_t len = end ? size_t(end - p) : std::strlen(p);
        // The cut comes before the trimming, so leading blanks use up some of the 15 bytes.
        if (len > 15) len = 15;
        char token[16];
        std::memcpy(token, p, len);
        token[len] = 0;
        TrimInPlace(token);
        if (token[0]) std::memcpy(names[n++], token, 16);
        if (!end) break;
        p = end + 1;
    }
    return n;
}

int32_t InitViewAttr(int16_t viewKind, VIEW_ATTR_15* attr)
{
    char keptAddress[128];
    // Zero wipes the whole record, so the web address is set aside first. Only the news and
    // exchange info kinds get it back.
    std::memcpy(keptAddress, attr->webAddress, sizeof(keptAddress));
    attr->Zero();
    attr->viewKind = viewKind;

    ConfigureMgr* settings = ConfigureMgr::Instance();
    std::string sysBlocks = Bounded(SystemBlocks(), 512);
    char names[256][16];
    int32_t nameCount = SplitSystemBlockNames(sysBlocks.c_str(), names, 256);
    ViewBlockDirectory& blocks = ViewBlocks();
    for (int32_t i = 0; i < nameCount; ++i) {
        uint16_t id = 0;
        // A block that is unknown or has no members is passed over, as it could not supply an
        // instrument.
        if (!blocks.IdByName(names[i], id) || blocks.MemberCount(id) <= 0) continue;
        uint8_t market = 0;
        uint16_t index = 0;
        if (!blocks.MemberAt(id, 0, market, index)) continue;
        attr->stock = STKPTR(market, 0, index);
        attr->blockId = id;
        break;
    }
    attr->LoadPropertyFlags();

    switch (viewKind) {
    case VIEW_KIND_KLINE: {
        std::string mainGraph = Bounded(settings->GetString(SETTINGS_DEFUI, "UI", "MainGraph", "K"), 256);
        char main[1][16] = {{0}};
        size_t comma = mainGraph.find(',');
        std::string first = mainGraph.substr(0, comma);
        // Only the first name of the list counts. When it is missing or is not a main chart
        // indicator, the pane falls back to K, so pane 0 is not left empty.
        if (SplitIndicatorNames(first.c_str(), main, 1) == 0 || IndicatorPlacement(main[0]) != INDICATOR_MAINCHART)
            std::strcpy(main[0], "K");
        std::memcpy(attr->paneIndicators[0], main[0], 16);
        uint32_t panes = 1;
        std::string subGraph = Bounded(settings->GetString(SETTINGS_DEFUI, "UI", "SubGraph", "VOL,MACD"), 256);
        char subs[128][16];
        int32_t subCount = SplitIndicatorNames(subGraph.c_str(), subs, 128);
        // Pane 0 is the main chart, so at most five sub-chart indicators follow it. If both names
        // of "VOL,MACD" are sub-chart indicators, paneCount becomes 3.
        for (int32_t i = 0; i < subCount && panes < 6; ++i)
            if (IndicatorPlacement(subs[i]) == INDICATOR_SUBCHART) std::memcpy(attr->paneIndicators[panes++], subs[i], 16);
        attr->paneCount = panes;
        attr->period = uint8_t(settings->GetInt(SETTINGS_DEFUI, "UI", "DefCycle", 8));
        attr->periodParam = 1;
        return 1;
    }
    case VIEW_KIND_TREND:
    case VIEW_KIND_TEXT:
        return 1;
    case VIEW_KIND_RANKING:
        attr->blockCount = 1;
        attr->blocks[0] = 11;
        return 1;
    case VIEW_KIND_QUOTELIST: {
        attr->fontStep = 1;
        attr->periodParam = -1;
        uint32_t count = 0;
        for (int32_t i = 0; i < nameCount && count < 64; ++i) {
            uint16_t id = 0;
            // Unlike the search for the first instrument, this also takes blocks without members.
            if (blocks.IdByName(names[i], id)) attr->blocks[count++] = id;
        }
        attr->blockCount = count ? count : 1;
        attr->columnCount = 16;
        attr->fixedColumns = 0;
        attr->sortColumn = 0;
        std::memcpy(attr->columns, DefaultQuoteColumns, sizeof(DefaultQuoteColumns));
        return 1;
    }
    case VIEW_KIND_NEWS:
    case VIEW_KIND_EXCHANGEINFO:
        std::memcpy(attr->webAddress, keptAddress, sizeof(keptAddress));
        return 1;
    default:
        return 0;
    }
}
