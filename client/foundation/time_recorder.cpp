/*
 * While recording is on, gathers time stamps in one vector per key; on request, turns each vector
 * into CSV text and writes it to that key's own file. Record appends a stamp, and AttachStock then
 * tags the newest stamp of the same key, so it must follow the Record it belongs to. Start empties
 * both maps before recording begins, whereas saving leaves the stamps in place.
 */
#include "time_recorder.h"

#include "file_helpers.h"
#include "stkinfo.h"
#include "platform/files/fileapi.h"

#include <cstdio>
#include <sstream>

TimeRecorder& TimeRecorder::Instance()
{
    static TimeRecorder* recorder = new TimeRecorder;  // lives to the end of the process
    return *recorder;
}

void TimeRecorder::Record(uint32_t key, bool newSequence, uint32_t node)
{
    if (!recording) return;
    uint32_t sequence;
    // The first stamp of a key opens pass 0 whatever newSequence says; a later call with true
    // moves on to pass 1, 2 and so on.
    auto it = sequences.find(key);
    if (it == sequences.end()) {
        sequences[key] = 0;
        sequence = 0;
    } else {
        sequence = newSequence ? ++it->second : it->second;
    }
    stamps[key].push_back({sequence, node, nullptr, MicroTime::Now(true)});
}

void TimeRecorder::AttachStock(uint32_t key, const STKINFO* stock)
{
    if (!recording) return;
    // Looked up with find, since operator[] would create an empty list for an unknown key and
    // SaveCsv would then write a file for it.
    auto it = stamps.find(key);
    if (it == stamps.end() || it->second.empty()) return;
    // Only the pointer is kept, and SaveCsv reads the code through it, so the record must outlive
    // the stamps.
    it->second.back().instrument = stock;
}

void TimeRecorder::Start()
{
    Clear();
    recording = true;
}

void TimeRecorder::Clear()
{
    sequences.clear();
    stamps.clear();
}

void TimeRecorder::WriteLegend(uint32_t key, std::ostream& out)
{
    if (key != 0) return;
    static const char* const lines[] = {
        "节点说明:",
        "(S)数据所属品种。",
        "(0)发生时间: 本机收到此笔数据的时间。表现形式为距离上次启动的时间，供参考。",
        "(1)网络层处理: 从能判断出接收到的数据属于实时行情数据开始，将数据放入内存后通知界面开始处理为止。",
        "(2)报价界面显示: 在报价界面上显示出此笔数据的变化。",
        "(3)止损止盈计算: 完成止损止盈的相关判断，不包括触发后的下单时间。",
        "(4)zez最新价更新: 更新zez中的下单按钮上的价格，以及重新计算持仓的浮动盈亏等等。",
        "(5)预警检测: 遍历所有预警条件，确定是否报警，以及完成报警。",
        "(6)走势/闪电/K线界面显示: 完成个股走势/闪电/K线界面上的所有信息更新操作。",
        "(7)状态栏/报价排刷新: 主界面底部三个指标，以及报价排窗口的所有信息更新操作。",
    };
    for (const char* line : lines) out << line << "\r\n";
    out << "\r\n";
}

void TimeRecorder::SaveCsv(const char* folder)
{
    CreateDirectoryA(folder);
    for (const auto& [key, list] : stamps) {
        std::ostringstream out;
        WriteLegend(key, out);
        uint32_t current = 0;
        int64_t previous = 0;
        bool first = true;
        auto startRow = [&](const _NodeTimestamp& t) {
            if (t.instrument) out << "(S)" << t.instrument->code << ", ";
            out << "(" << t.node << ")" << FormatDuration(t.time);
        };
        for (const _NodeTimestamp& t : list) {
            // A new pass starts a row with its full time; later cells hold the distance to the
            // stamp before. Values 100, 130, 135 give the start, then 30 and 5.
            if (t.sequence != current) {
                out << "\r\n";
                startRow(t);
            } else if (first) {
                startRow(t);
            } else {
                out << ", (" << t.node << ")" << (t.time.Value() - previous);
            }
            first = false;
            current = t.sequence;
            previous = t.time.Value();
        }
        char path[300];
        std::snprintf(path, sizeof path, "%s\\Data_%u.csv", folder, key);
        int32_t f = FileOpen(path, "wb");
        // A file that cannot be opened costs just its own key; the others are still written.
        if (f < 0) continue;
        const std::string text = out.str();
        FileWrite(f, text.data(), 1, uint32_t(text.size()));
        FileTruncate(f, int32_t(text.size()));
        FileClose(f);
    }
}
