/*
 * Builds the built-in indicator library from a constant table and returns it as enciphered file
 * bytes. The table holds groups, their indicators, and each indicator's parameters and formula
 * text. BuildSystemLibrary walks it in order, compiling each formula into an index object and
 * filing it under its group. SystemLibraryFile then serialises the filled manager and enciphers
 * the result with the caller's key. One formula that fails to compile abandons the whole library.
 */
#include "system_indicators.h"

#include "formula/index_library_file.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"

#include <cstring>
#include <initializer_list>

namespace {

// Rows are filled by position, so the default comes third, after both bounds: {"SHORT", 2, 200,
// 12, 1} runs from 2 to 200, starts at 12 and moves in steps of 1.
struct Param {
    const char* name;
    double min, max, def, step;
};

// The formula refers to its parameters by name, so renaming one in params means changing the
// formula text too.
struct Indicator {
    const char* name;
    const char* title;
    uint32_t placement;  // 0 sub-chart, 1 overlay, 2 main chart
    std::initializer_list<Param> params;
    const char* formula;
    const char* notes;
};

// An initializer_list does not own its elements, so copying a Group or Indicator still refers to
// the arrays behind kGroups.
struct Group {
    const char* name;
    std::initializer_list<Indicator> indicators;
};

// Formula texts in capitals: the compiler keeps them so, and a saved
// library then writes back the same bytes.
const Group kGroups[] = {
    {"常用指标",
     {
         {"K", "K线", 2, {}, "K:C,KSTICK;", "开盘、最高、最低、收盘价画成的K线。"},
         {"BAR", "美国线", 2, {}, "BAR:C,BARSTICK;", "以竖线和左右短横表示最高、最低、开盘、收盘价。"},
         {"TWR", "宝塔线", 2, {}, "TWR:C,TOWERSTICK;", "收盘价创新高或新低时翻红翻绿的宝塔线。"},
         {"OX", "点数图", 2, {}, "OX:C,POINTFIGURE;", "以O和X记录价格涨跌的点数图。"},
         {"MA", "均线", 1,
          {{"N1", 1, 250, 5, 1}, {"N2", 1, 250, 10, 1}, {"N3", 1, 250, 20, 1}, {"N4", 1, 250, 60, 1}},
          "MA1:MA(C,N1);MA2:MA(C,N2);MA3:MA(C,N3);MA4:MA(C,N4);",
          "收盘价的N1、N2、N3、N4日简单移动平均。"},
         {"VOL", "成交量", 0, {{"M1", 1, 120, 5, 1}, {"M2", 1, 120, 10, 1}},
          "VOLUME:VOL,VOLSTICK;MAVOL1:MA(VOLUME,M1);MAVOL2:MA(VOLUME,M2);", "成交量柱线及其M1、M2日均量。"},
         {"AMOUNT", "成交金额", 0, {{"M1", 1, 120, 5, 1}, {"M2", 1, 120, 10, 1}},
          "AMO:AMOUNT,VOLSTICK;MAAMO1:MA(AMO,M1);MAAMO2:MA(AMO,M2);",
          "成交金额（期货为持仓量）柱线及其M1、M2日均线。"},
         {"MACD", "平滑异同平均线", 0,
          {{"SHORT", 2, 200, 12, 1}, {"LONG", 2, 200, 26, 1}, {"MID", 2, 200, 9, 1}},
          "DIF:EMA(C,SHORT)-EMA(C,LONG);DEA:EMA(DIF,MID);MACD:(DIF-DEA)*2,COLORSTICK;",
          "DIF为快慢指数平均之差，DEA为DIF的平滑，MACD柱为二者之差的两倍。"},
     }},
    {"超买超卖",
     {
         {"KDJ", "随机指标", 0, {{"N", 1, 100, 9, 1}, {"M1", 2, 40, 3, 1}, {"M2", 2, 40, 3, 1}},
          "RSV:=(C-LLV(L,N))/(HHV(H,N)-LLV(L,N))*100;K:SMA(RSV,M1,1);D:SMA(K,M2,1);J:3*K-2*D;",
          "以N日内收盘价在最高最低价间的位置衡量超买超卖。"},
         {"RSI", "相对强弱指标", 0, {{"N1", 2, 120, 6, 1}, {"N2", 2, 250, 12, 1}, {"N3", 2, 250, 24, 1}},
          "LC:=REF(C,1);RSI1:SMA(MAX(C-LC,0),N1,1)/SMA(ABS(C-LC),N1,1)*100;"
          "RSI2:SMA(MAX(C-LC,0),N2,1)/SMA(ABS(C-LC),N2,1)*100;RSI3:SMA(MAX(C-LC,0),N3,1)/SMA(ABS(C-LC),N3,1)*100;",
          "N日内上涨幅度占总波动幅度的百分比。"},
     }},
    {"趋向指标",
     {
         {"DMA", "平行线差", 0, {{"N1", 2, 60, 10, 1}, {"N2", 2, 250, 50, 1}, {"M", 1, 100, 10, 1}},
          "DDD:MA(C,N1)-MA(C,N2);AMA:MA(DDD,M);", "N1日与N2日均线之差DDD，及其M日平均AMA。"},
     }},
    {"路径指标",
     {
         {"BOLL", "布林线", 1, {{"N", 5, 300, 20, 1}, {"P", 1, 10, 2, 1}},
          "MID:MA(C,N);UPPER:MID+P*STD(C,N);LOWER:MID-P*STD(C,N);", "收盘价均线上下各加减P倍标准差的通道。"},
     }},
    {"特色指标",
     {
         {"CLQS", "澄岚趋势", 0, {{"N", 2, 250, 20, 1}}, "MID:=EMA(C,N);QS:(C-MID)/MID*100,COLORSTICK;",
          "收盘价偏离其N日指数平均的百分比。"},
         {"CLBD", "澄岚波段", 1, {{"N", 2, 250, 10, 1}}, "UP:HHV(H,N);DN:LLV(L,N);",
          "N日最高价与最低价围成的波段通道。"},
         {"CLZJ", "澄岚资金", 0, {{"N", 2, 250, 10, 1}, {"M", 2, 120, 5, 1}},
          "ZJ:SUM((C-O)/(H-L+0.01)*VOL,N);MAZJ:MA(ZJ,M);", "按K线实体在振幅中的位置加权的成交量累计。"},
     }},
};

}  // namespace

// Returns false at the first formula that fails, leaving the groups and indicators added so far in
// the library, so the caller should discard it.
bool BuildSystemLibrary(CVmIndexManager* library)
{
    for (const Group& g : kGroups) {
        CVmIndexGroup* group = library->AddGroup(g.name);
        for (const Indicator& d : g.indicators) {
            auto* index = new CVmIndex;
            for (const Param& p : d.params) {
                // Zeroing the record supplies the terminator, as strncpy below writes none when a
                // name fills the space it is given.
                CVmIndexParam record{};
                std::strncpy(record.name, p.name, sizeof record.name - 1);
                record.minValue = p.min;
                record.maxValue = p.max;
                record.defaultValue = p.def;
                record.step = p.step;
                // The current value starts out equal to the default.
                record.value = p.def;
                index->AddParam(record);
            }
            // Parameters are added before this call because the formula uses their names.
            if (!index->Compile(d.formula, 1)) {
                // The index has not joined a group yet, so it must be freed here.
                delete index;
                return false;
            }
            std::strncpy(index->name, d.name, sizeof index->name - 1);
            std::strncpy(index->title, d.title, sizeof index->title - 1);
            index->SetNotes(d.notes);
            // The old placement bits are cleared first: OR-ing 1 over an existing 2 would give 3,
            // which is none of the listed placements.
            index->flags = (index->flags & ~VMINDEX_PLACEMENT_MASK) | d.placement | VMINDEX_SYSTEM;
            group->Add(index);
        }
    }
    return true;
}

std::string SystemLibraryFile(const std::string& key)
{
    CVmIndexManager library;
    // An empty string signals failure; indexgen tests for it before opening its output, so an
    // existing library file is left untouched.
    if (!BuildSystemLibrary(&library)) return std::string();
    return EncipherIndexFile(key, WriteLibraryContent(library, true));
}
