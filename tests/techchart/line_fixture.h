// Drawn objects on a DIB with a hand-built frame: one instrument in a market
// table of memory (divisor 100, 2 decimals), 40 day bars, a plot from
// (50, 20) to (350, 260) at 10 pixels a price unit (price 10 at the bottom,
// 34 at the top), bars 5 wide with a gap of 2 (a bar step of 7), and a black
// chart background with a yellow COLOR35.
#pragma once
#include "foundation/display_settings.h"
#include "foundation/stkinfo.h"
#include "marketdata/market_data.h"
#include "marketdata/market_files.h"
#include "marketdata/market_info.h"
#include "platform/testing.h"
#include "techchart/line_kinds.h"
#include "techchart/line_object.h"
#include "test_support.h"
#include "uitoolkit/dibbitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace line_fixture {

constexpr COLORREF kBackground = RGB(0, 0, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr RECT kPlot{50, 20, 350, 260};
constexpr int kBars = 40;

using Pixels = std::map<std::pair<int, int>, COLORREF>;

// A DIB with a memory context, filled with the background.
struct Dib {
    Dib(int w = 400, int h = 300)
    {
        dc = CreateCompatibleDC(nullptr);
        dib.Create(dc, w, h);
        old = dib.SelectInto(dc);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) dib.SetPixel(x, y, kBackground);
    }
    ~Dib()
    {
        dib.Deselect(old);
        DeleteDC(dc);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
    Pixels Changed() const
    {
        Pixels out;
        for (int y = 0; y < dib.Height(); ++y)
            for (int x = 0; x < dib.Width(); ++x)
                if (dib.GetPixel(x, y) != kBackground) out[{x, y}] = dib.GetPixel(x, y);
        return out;
    }
    bool Lit(int x, int y) const { return dib.GetPixel(x, y) != kBackground; }
    std::vector<unsigned char> Bytes() const { return {dib.Bits(), dib.Bits() + dib.ImageSize()}; }
    HDC dc = nullptr;
    EDibBitmap dib;
    HGDIOBJ old = nullptr;
};

class LineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memcpy(savedColours, ThemeColors, sizeof savedColours);
        ThemeColors[0] = int32_t(kBackground);
        ThemeColors[34] = int32_t(kYellow);
        MKTINFO info{};
        info.key = 1;
        info.kind = 1;
        info.capacity = 4;
        info.typeCount = 2;
        info.types[0].kind = 10;
        info.types[1].kind = 1;
        std::snprintf(info.code, sizeof info.code, "M0");
        std::snprintf(info.ext, sizeof info.ext, "vm");
        MarketInfoTable[0] = info;
        MarketTable[0] = new TMarketData(0, info);
        MarketCount = 1;
        TMarketData* m = MarketTable[0];
        STKINFO s{};
        s.type = 1;
        s.serverByte = 2;
        std::snprintf(s.code, sizeof s.code, "IF2409");
        s.priceDivisor = 100;
        m->stocks[0] = s;
        m->stockCount = 1;
        m->NameTableChanged();
        stock = STKPTR(0, 1, 0);
        for (int i = 0; i < kBars; ++i) {
            times.push_back(PACKTIME(1000 + 10 * i));
            BARDATA b{};
            b.time = times.back();
            b.high = 2000 + 10 * i;  // 20.00 + i / 10
            b.low = 1500;             // 15.00
            b.open = b.close = 1800;
            bars.push_back(b);
        }
        ctx.Set(0, stock, times.data(), kBars, bars.data(), uint32_t(bars.size()), 0, kBars, &kPlot, 10.0, 34.0, 5.0,
                2.0);
    }
    void TearDown() override
    {
        DeleteAllMarkets();
        std::memcpy(ThemeColors, savedColours, sizeof savedColours);
    }

    // x of the centre of visible bar i.
    static int Centre(int i) { return kPlot.left + int(7.0 * i + 2 + 2.5); }
    // y of a price.
    static int Y(double price) { return kPlot.bottom - int(10.0 * (price - 10.0) + 0.5); }

    // A complete object of the kind with anchors at the given pixels (no
    // conversion: the geometry reads pixels).
    std::unique_ptr<TLine> Placed(int kind, std::vector<POINT> at)
    {
        std::unique_ptr<TLine> line(CreateLineObject(kind));
        if (!line) return line;
        line->context = ctx;
        for (size_t i = 0; i < at.size() && i < line->anchorCount; ++i) {
            line->anchors[i].x = at[i].x;
            line->anchors[i].y = at[i].y;
            line->anchors[i].motion = 1;
        }
        line->state = 1;
        return line;
    }
    // Lays the object out from its pixels and draws it once.
    void Show(TLine& line, Dib& dib, bool handles = false)
    {
        line.state = 0;
        line.Complete(dib.dc);
        if (handles) {
            line.Erase(dib.dc, false);
            line.Draw(dib.dc, true);
        }
    }

    testing_support::TempTree tree;
    int32_t savedColours[THEME_COLOR_COUNT];
    STKPTR stock;
    std::vector<PACKTIME> times;
    std::vector<BARDATA> bars;
    CLineContext ctx;
};

}  // namespace line_fixture
