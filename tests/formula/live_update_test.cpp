// Live updates: the newest bar changes tick by tick and then a new bar comes.
// Every pass after the first is incremental; the values must equal a full
// evaluation of the final series bit for bit, whether or not a call that
// remembers values between passes runs at the changed bar.
#include "formula/formula_columns.h"
#include "formula_fixture.h"

using namespace formula_fixture;

namespace {

class LiveUpdate : public FormulaTest {
protected:
    void TearDown() override
    {
        SetFormulaColumnsEnabled(true);
        FormulaTest::TearDown();
    }
};

// The bar at the same time as `like`, rising (close above open) or falling.
BARDATA Tick(const BARDATA& like, double open, double close)
{
    double hi = (open > close ? open : close) + 0.3, lo = (open < close ? open : close) - 0.3;
    return MakeBar(like.time, open, hi, lo, close, like.volume + 7);
}

}  // namespace

TEST_F(LiveUpdate, ChangedLastBarsGiveTheValuesOfAFullPass)
{
    const char* calls[] = {
        "EMA(C,3)",       "SMA(C,3,1)",           "DMA(C,0.4)",           "BARSLAST(C<REF(C,1))",
        "VALUEWHEN(C<REF(C,1),C)", "BARSSINCE(C>REF(C,1))", "MA(C,5)",  "SUM(C,0)",
        "COUNT(C>REF(C,1),4)", "WMA(C,4)",          "HHV(H,5)",             "LLV(L,0)",
        "STD(C,4)",       "AVEDEV(C,4)",          "CROSS(C,MA(C,3))",     "LONGCROSS(C,MA(C,4),2)",
        "EMA(EMA(C,3),3)", "REF(EMA(C,3),1)",     "BARSLAST(CROSS(C,EMA(C,4)))",
        // The same call twice, the second one skipped on rising bars.
        "SMA(C,3,1)+IF(C<O,SMA(C,3,1),1)", "LLV(L,3)-IF(C<O,LLV(L,3),0)+BARSLAST(C>O)*IF(C>O,0,BARSLAST(C>O))",
    };
    // Close minus open of the three ticks of the last bar and of the new bar:
    // the call under IF runs at the last bar and is then skipped there, or
    // the other way round.
    const double patterns[][4] = {{+0.8, -0.6, -0.9, +0.7}, {-0.5, +0.9, -0.4, +0.6}, {+0.4, +1.2, -0.7, -0.2}};
    std::vector<BARDATA> walk = BarsFromCloses(Walk(61, 777));
    for (bool columns : {true, false}) {
        SetFormulaColumnsEnabled(columns);
        for (const char* call : calls) {
            for (const std::string& formula :
                 {std::string("X:") + call + ";", std::string("X:IF(C>O,") + call + ",0);"}) {
                for (const auto& moves : patterns) {
                    std::vector<BARDATA> bars(walk.begin(), walk.begin() + 60);
                    Indicator live(formula);
                    ASSERT_TRUE(live.compiled) << formula << ": " << live.Error();
                    live.Run(bars);
                    BARDATA& last = bars.back();
                    const double open = last.open / 100.0;
                    for (int k = 0; k < 3; ++k) {
                        last = Tick(last, open, open + moves[k]);
                        live.Run(bars, true);
                    }
                    const double nextOpen = last.close / 100.0;
                    bars.push_back(Tick(walk[60], nextOpen, nextOpen + moves[3]));
                    live.Run(bars, true);

                    Indicator fresh(formula);
                    fresh.Run(bars);
                    std::vector<double> want = fresh.Values(0, bars.size()), got = live.Values(0, bars.size());
                    for (size_t i = 0; i < bars.size(); ++i)
                        ASSERT_EQ(got[i], want[i]) << formula << (columns ? "" : " (bar by bar)") << " bar " << i
                                                   << " pattern " << (&moves - patterns);
                }
            }
        }
    }
}
