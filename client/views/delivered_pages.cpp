#include "delivered_pages.h"

#include "page_files.h"
#include "page_tree.h"
#include "view_blocks.h"
#include "view_defaults.h"

#include <cstring>

namespace {
// The exchange blocks a new quote list shows as its tabs, by name; the
// reader finds their ids again in the block tables of the day.
const char* const ExchangeBlocks[] = {"上海期货交易所", "大连商品期交所", "郑州商品期交所", "中国金融期交所"};

class ExchangeNames : public ViewBlockDirectory {
public:
    const char* NameById(uint16_t id) override { return id >= 1 && id <= 4 ? ExchangeBlocks[id - 1] : nullptr; }
    bool IdByName(const char*, uint16_t&) override { return false; }
    int32_t MemberCount(uint16_t) override { return 0; }
    bool MemberAt(uint16_t, int32_t, uint8_t&, uint16_t&) override { return false; }
};

// A pane's records with nothing taken from the settings of the machine that
// makes them.
std::unique_ptr<PageFileNode> Pane(int16_t kind, int32_t splitKind, float share)
{
    auto n = std::make_unique<PageFileNode>();
    n->leaf = true;
    n->splitKind = splitKind;
    n->share = share;
    VIEW_ATTR_15& a = n->attr;
    a.Zero();
    a.viewKind = kind;
    // No instrument: whatever markets the program that writes the pages
    // knows, the bytes stay the same; the reader shows the first instrument.
    a.stock.market = 255;
    a.stock.type = 255;
    a.stock.index = 65535;
    MVCDATA_16& d = n->data;
    d.property = 0;
    d.trendPaneCount = 2;
    // The panes follow the instrument chosen in any of them (Enter on a row
    // of the list shows it in both charts), and a chart shows its side panel
    // of quote, depth and ticks, as a new sub-window does by default.
    d.linked = 1;
    d.infoVisible = 1;
    // Every sub-window keeps the K-line chart's panes, as a new one does: a
    // K-line chart opened where the list or the trend chart stood shows the
    // price, volume and MACD panes, not the price pane alone.
    const char* panes[] = {"K", "VOL", "MACD"};
    d.klinePaneCount = 3;
    for (int i = 0; i < 3; ++i) std::strcpy(d.klinePaneIndicators[i], panes[i]);
    switch (kind) {
    case VIEW_KIND_QUOTELIST:
        a.fontStep = 1;
        a.periodParam = -1;
        a.columnCount = 16;
        std::memcpy(a.columns, DefaultQuoteColumns, sizeof DefaultQuoteColumns);
        a.blockCount = 4;
        for (uint16_t i = 0; i < 4; ++i) a.blocks[i] = uint16_t(i + 1);
        a.blockId = 1;
        d.blockCount = a.blockCount;
        std::memcpy(d.blocks, a.blocks, sizeof d.blocks);
        d.blockId = a.blockId;
        d.columnCount = a.columnCount;
        std::memcpy(d.columns, a.columns, sizeof d.columns);
        break;
    case VIEW_KIND_KLINE: {
        a.paneCount = 3;
        for (int i = 0; i < 3; ++i) std::strcpy(a.paneIndicators[i], panes[i]);
        a.period = 8;
        a.periodParam = 1;
        d.overlayFlag = 1;
        break;
    }
    case VIEW_KIND_TREND: a.paneCount = 2; break;
    default: break;
    }
    return n;
}

std::unique_ptr<PageFileNode> Split(int32_t splitKind, float share, std::unique_ptr<PageFileNode> first,
                                    std::unique_ptr<PageFileNode> second)
{
    auto n = std::make_unique<PageFileNode>();
    n->splitKind = splitKind;
    n->share = share;
    n->first = std::move(first);
    n->second = std::move(second);
    return n;
}

std::string Page(const char* name, const PageFileNode& top)
{
    char field[PAGE_NAME_SIZE] = {};
    std::strncpy(field, name, sizeof field - 1);
    return SerializePage(field, top);
}
}  // namespace

std::vector<std::pair<std::string, std::string>> DeliveredPages()
{
    ExchangeNames names;
    ViewBlockDirectory* previous = &ViewBlocks();
    SetViewBlockDirectory(&names);

    std::vector<std::pair<std::string, std::string>> pages;
    // The quote list above, the intraday and K-line charts of its instrument
    // side by side below: the first system page (the start-up names it as
    // the last page of a new user) and the delivered default page.
    auto listAndCharts = [] {
        auto charts = Split(SPLIT_BOTTOM, 0.4f, Pane(VIEW_KIND_TREND, SPLIT_LEFT, 0.5f), Pane(VIEW_KIND_KLINE, SPLIT_RIGHT, 0.5f));
        return Split(SPLIT_LEFT, 1.0f, Pane(VIEW_KIND_QUOTELIST, SPLIT_TOP, 0.6f), std::move(charts));
    };
    pages.emplace_back("Default.ppg", Page("默认页面", *listAndCharts()));
    pages.emplace_back("vmpage0.ppg", Page("行情报价", *listAndCharts()));
    auto twoCharts = Split(SPLIT_LEFT, 1.0f, Pane(VIEW_KIND_TREND, SPLIT_LEFT, 0.5f), Pane(VIEW_KIND_KLINE, SPLIT_RIGHT, 0.5f));
    pages.emplace_back("vmpage1.ppg", Page("分时K线", *twoCharts));

    SetViewBlockDirectory(previous);
    return pages;
}
