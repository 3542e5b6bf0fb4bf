// The demonstration exchange run in process over a generated market whose
// clock stands still on a Wednesday morning, its accounts file and state in
// a folder: requests are answered as a link gets them.
#pragma once
#include "exchange.h"
#include "market.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace exchange_run {

// A Wednesday morning of the exchanges' clock, where every run's market stands.
inline LocalTime FixedNow()
{
    tm at{};
    at.tm_year = 2026 - 1900;
    at.tm_mon = 10;
    at.tm_mday = 18;
    at.tm_hour = 10;
    return LocalTime(timegm(&at));
}

inline std::string DateText(int64_t midnight)
{
    const MarketClock c = MarketClock::FromLocal(midnight);
    char b[16];
    std::snprintf(b, sizeof b, "%04d%02d%02d", c.year, c.month, c.day);
    return b;
}

// One exchange with its market over the accounts file of a folder (written
// from accounts when the folder has none).
struct ExchangeRun {
    ExchangeRun(const std::string& folder, const std::string& accounts, uint32_t seed = 5)
        : market(seed, {{"demo", "secret1"}})
    {
        market.StopClockAt(FixedNow());
        if (!std::filesystem::exists(folder + "/LocalServer.ini"))
            testing_support::WriteBytes(folder + "/LocalServer.ini", accounts);
        exchange = std::make_unique<DemoExchange>(market, folder + "/LocalServer.ini", folder + "/LocalServerTrade.dat");
    }
    // The replies of one request frame, as a link gets them; the frames
    // pushed meanwhile go to pushes.
    std::vector<TradeFrame> Ask(uint16_t type, TradeFields fields)
    {
        bool close = false;
        const std::string frame = EncodeTradeFrame({type, ++request, std::move(fields)});
        std::string bytes = exchange->Receive(1, frame.data(), frame.size(), &close);
        std::vector<TradeFrame> all, out;
        EXPECT_TRUE(DecodeTradeFrames(bytes, all));
        for (TradeFrame& f : all) (f.request ? out : pushes).push_back(std::move(f));
        return out;
    }
    // What the market step pushed since the last look.
    void TakePushes()
    {
        std::string bytes = exchange->Push(1);
        EXPECT_TRUE(DecodeTradeFrames(bytes, pushes));
    }
    std::string Control(const std::string& line)
    {
        bool drop = false;
        return exchange->Control(line, &drop);
    }
    GeneratedMarket market;
    std::unique_ptr<DemoExchange> exchange;
    std::vector<TradeFrame> pushes;
    uint32_t request = 0;
};

}  // namespace exchange_run
