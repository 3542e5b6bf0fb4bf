// Drawn objects and reference lines kept in the user folder's record files
// by real K-line charts over day-bar files: byte-exact files against
// hand-made fixtures, loading by instrument, period and pane, and damaged
// files (a foreign header, a count above the records, a save killed before
// the replace, more matching records than a chart holds).
#include "tech_fixture.h"

#include "formula/vm_index.h"
#include "platform/windows/msgbox.h"
#include "techchart/line_files.h"
#include "techchart/line_kinds.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

using namespace tech_fixture;

namespace {

// One drawn-line record as the file holds it, byte by byte.
struct Rec {
    // The defaults describe what a day chart of SF/cu01 saves for an object in its main pane, so a
    // test names only what differs. Height 15 and "Tahoma" are written for objects without text
    // too.
    std::string pane = "K";
    int32_t period = 8;
    std::string market = "SF", code = "cu01";
    uint16_t kind = 1;
    PACKTIME t0 = 0, t1 = 0;
    float p0 = 0, p1 = 0;
    uint32_t colour = 0;
    std::string text;
    int32_t fontHeight = 15, style = 0;
    std::string face = "Tahoma";
    // Each setter returns the record itself, so a fixture can be written as one chained
    // expression.
    Rec& Pane(const std::string& v) { pane = v; return *this; }
    Rec& Period(int32_t v) { period = v; return *this; }
    Rec& Code(const std::string& v) { code = v; return *this; }
    Rec& Kind(uint16_t v) { kind = v; return *this; }
    Rec& T0(PACKTIME v) { t0 = v; return *this; }
    Rec& T1(PACKTIME v) { t1 = v; return *this; }
    Rec& P0(float v) { p0 = v; return *this; }
    Rec& P1(float v) { p1 = v; return *this; }
    Rec& Colour(uint32_t v) { colour = v; return *this; }
    Rec& Text(const std::string& v) { text = v; return *this; }
    Rec& FontHeight(int32_t v) { fontHeight = v; return *this; }
    Rec& Style(int32_t v) { style = v; return *this; }
    Rec& Face(const std::string& v) { face = v; return *this; }
    // Lays the fields out at fixed offsets: pane 0, period 16, market 20, code 29, kind 50, times
    // 52 and 56, prices 60 and 64, text 68, font height 324, colour 328, style 332, face 336. The
    // face's 32 bytes end at 368, the record's length.
    std::string Bytes() const
    {
        // Starting from zeros fixes the bytes behind a short text as well, which matters because
        // the files are compared byte for byte.
        std::string b(368, '\0');
        PutText(b, 0, pane, 16);
        Put32(b, 16, uint32_t(period));
        PutText(b, 20, market, 9);
        PutText(b, 29, code, 21);
        // The kind takes two bytes, low byte first: 24 is stored as 0x18 0x00.
        b[50] = char(kind & 0xFF);
        b[51] = char(kind >> 8);
        Put32(b, 52, t0);
        Put32(b, 56, t1);
        // The floats are copied in the host's own byte order.
        std::memcpy(&b[60], &p0, 4);
        std::memcpy(&b[64], &p1, 4);
        PutText(b, 68, text, 256);
        Put32(b, 324, uint32_t(fontHeight));
        Put32(b, 328, colour);
        Put32(b, 332, uint32_t(style));
        PutText(b, 336, face, 32);
        return b;
    }
};

// The header is eight bytes, a four-letter mark and the record count, with the records following
// directly. UINT32_MAX as the count means the real number; another value, or another mark, builds
// a damaged or foreign file.
std::string LineFile(const std::vector<Rec>& records, uint32_t count = UINT32_MAX, const std::string& magic = "QSL6")
{
    std::string b = magic + std::string(4, '\0');
    Put32(b, 4, count == UINT32_MAX ? uint32_t(records.size()) : count);
    for (const Rec& r : records) b += r.Bytes();
    return b;
}

// One reference-line record: values up to 16, styles beside them, an end
// marker of eight 0xFF after fewer than 16 unless told otherwise.
std::string RefRec(const std::string& code, const std::vector<double>& values, const std::vector<uint8_t>& styles,
                   bool marker = true)
{
    // The 176 bytes are market at 0, code at 9, sixteen style bytes from 30 and sixteen doubles
    // from 48: 48 + 16 * 8 = 176.
    std::string b(176, '\0');
    PutText(b, 0, "SF", 9);
    PutText(b, 9, code, 21);
    for (size_t i = 0; i < styles.size(); ++i) b[30 + i] = char(styles[i]);
    for (size_t i = 0; i < values.size(); ++i) PutF64(b, 48 + 8 * i, values[i]);
    // The marker takes the slot after the last value: with two values it starts at 48 + 16 = 64.
    // Eight 0xFF bytes read as a double are a NaN, so no real value can be mistaken for it.
    // Sixteen values leave no slot for it.
    if (marker && values.size() < 16) std::memset(&b[48 + 8 * values.size()], 0xFF, 8);
    return b;
}

// Same header shape as the drawn-line file but with its own mark, and the count is always the true
// one.
std::string RefFile(const std::vector<std::string>& records)
{
    std::string b = "QSR1" + std::string(4, '\0');
    Put32(b, 4, uint32_t(records.size()));
    for (const std::string& r : records) b += r;
    return b;
}

// Gives two instruments the same thirty day bars, so records of one can stand beside the other's
// in a file. The tests write or read the user files directly and use the charts only to load and
// save.
class LineFiles : public ChartTree {
protected:
    void SetUp() override
    {
        ChartTree::SetUp();
        times = Days(Day(2024, 1, 1), 30);
        DayFile("cu01", times);
        DayFile("al01", times);
    }
    TTechForm* Chart(const STKPTR& stock, uint8_t period = 8)
    {
        // Pane 0 is headed by K and pane 1 by MACD. Records name their pane by that heading, so
        // these two names decide which records find a place.
        return Open(stock, 600, 400, RecordBytes(2, {"K", "MACD"}, {}), period);
    }
    // An object at rest in the pane with anchors of the given times and prices.
    static TLine* Add(TTechForm* v, int kind, int pane, std::vector<std::pair<PACKTIME, float>> at, uint32_t colour)
    {
        // The object is created for its kind first, since that fixes anchorCount; surplus points
        // in the list are then ignored, and anchors without a point stay as created.
        TLine* l = CreateLineObject(kind);
        v->SetLineContext(l, pane);
        l->state = 1;
        l->color = colour;
        for (size_t i = 0; i < at.size() && i < l->anchorCount; ++i) {
            l->anchors[i].time = at[i].first;
            l->anchors[i].price = at[i].second;
            l->anchors[i].motion = 1;
        }
        // The chart's array receives the raw pointer and nothing here checks for a free slot, so a
        // test must stay below the 128 a chart holds. currentLine becomes the new count, as it
        // does after loading.
        v->lines[v->lineCount++] = l;
        v->currentLine = v->lineCount;
        return l;
    }
    std::string Path() { return tree.Path("user/linerec.dat"); }
    std::string RefPath() { return tree.Path("user/RefLine.dat"); }
    std::vector<PACKTIME> times;
};

// A save takes out the records of its own instrument and period and appends the chart's objects at
// the end, so the order in the file changes from step to step. The expected files below follow
// that order.
TEST_F(LineFiles, EachChartReplacesOnlyItsOwnRecordsByteForByte)
{
    TTechForm* v = Chart(cu);
    ASSERT_NE(v, nullptr);
    ASSERT_STREQ(v->panes[1]->name, "MACD");
    Add(v, LK_DDLINE, 0, {{times[3], 103.5f}, {times[10], 110.25f}}, 0x0000FF);
    Add(v, LK_UPARROW, 1, {{times[5], 1.5f}}, 0x00FF00);
    v->SaveLines();
    // Kind 1 is the two-anchor line and 16 the arrow. The arrow has one anchor, so its second time
    // and price stay zero in the file.
    Rec line = Rec().Kind(1).T0(times[3]).T1(times[10]).P0(103.5f).P1(110.25f).Colour(0x0000FF);
    Rec arrow = Rec().Pane("MACD").Kind(16).T0(times[5]).P0(1.5f).Colour(0x00FF00);
    EXPECT_EQ(testing_support::ReadBytes(Path()), LineFile({line, arrow}));

    v = Chart(al);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->lineCount, 0u) << "another instrument's objects";
    Add(v, LK_HORIZONTAL, 0, {{times[1], 101.0f}}, 0x123456);
    v->SaveLines();
    Rec other = Rec().Code("al01").Kind(24).T0(times[1]).P0(101.0f).Colour(0x123456);
    EXPECT_EQ(testing_support::ReadBytes(Path()), LineFile({line, arrow, other}));

    // Loaded again: both objects in their panes; one fewer is saved.
    v = Chart(cu);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->lineCount, 2u);
    EXPECT_EQ(v->currentLine, 2u);
    EXPECT_EQ(v->lines[0]->kind, LK_DDLINE);
    EXPECT_EQ(v->lines[0]->context.pane, 0);
    EXPECT_EQ(v->lines[0]->anchors[1].time, times[10]);
    EXPECT_EQ(v->lines[0]->anchors[1].price, 110.25f);
    EXPECT_EQ(v->lines[0]->state, 1);
    EXPECT_EQ(v->lines[1]->kind, LK_UPARROW);
    EXPECT_EQ(v->lines[1]->context.pane, 1);
    EXPECT_EQ(v->lines[1]->color, COLORREF(0x00FF00));
    // Tag is the index of the object to delete, whatever currentLine says. Index 0 is the
    // two-anchor line, and the click saves at once: cu01's records leave the front of the file and
    // the remaining arrow goes behind al01's.
    v->DelLine->Tag = 0;
    v->DelLineClick(nullptr);
    EXPECT_EQ(testing_support::ReadBytes(Path()), LineFile({other, arrow}));

    // No objects left: only the other instrument's records stay.
    v->DelLineClick(nullptr);
    EXPECT_EQ(v->lineCount, 0u);
    EXPECT_EQ(testing_support::ReadBytes(Path()), LineFile({other}));
}

// Codes are compared as a whole but without regard to case, both when loading and when a save
// looks for the records to replace. Both record files are tested the same way.
TEST_F(LineFiles, MarketAndInstrumentCodesMatchWhateverTheirLetterCase)
{
    Rec upper = Rec().Code("CU01").Kind(24).T0(times[2]).P0(102.0f);
    upper.market = "sf";
    Rec longer = Rec().Code("cu011").Kind(24).T0(times[3]).P0(103.0f);
    Rec other = Rec().Code("AL01").Kind(25).T0(times[4]).P0(104.0f);
    testing_support::WriteBytes(Path(), LineFile({upper, longer, other}));
    testing_support::WriteBytes(RefPath(), RefFile({RefRec("CU01", {7.5}, {1}), RefRec("cu011", {8.5, 9.5}, {1, 1})}));
    TTechForm* v = Chart(cu);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->lineCount, 1u) << "\"sf\"/\"CU01\" is the chart's SF/cu01; cu011 is another code";
    EXPECT_EQ(v->lines[0]->anchors[0].price, 102.0f);
    v->LoadRefLines();
    ASSERT_EQ(v->panes[0]->refLineCount, 1u);
    EXPECT_EQ(v->panes[0]->refLines[0].value, 7.5);
    // The chart's save replaces its records in their other spelling.
    v->SaveLines();
    // The saved record carries the chart's own spelling, SF and cu01, and moves to the end behind
    // the two records that belong to other codes.
    Rec saved = Rec().Kind(24).T0(times[2]).P0(102.0f);
    EXPECT_EQ(testing_support::ReadBytes(Path()), LineFile({longer, other, saved}));
    v->SaveRefLines();
    EXPECT_EQ(testing_support::ReadBytes(RefPath()), RefFile({RefRec("cu011", {8.5, 9.5}, {1, 1}), RefRec("cu01", {7.5}, {1})}));
}

// Period 8 is the day chart and 5 the five-minute chart. The three records share one instrument,
// so only the period and the pane name separate them.
TEST_F(LineFiles, APeriodChangeLoadsThatPeriodsRecordsAndKeepsTheOld)
{
    Rec day = Rec().Kind(24).T0(times[2]).P0(102.0f);
    Rec fiveMinutes = Rec().Period(5).Kind(25).T0(times[4]).P0(104.0f);
    // A day record for a pane the chart does not have: loading passes over it, but it stays in the
    // file until a day chart saves.
    Rec lost = Rec().Pane("KDJ").Kind(24).T0(times[4]).P0(1.0f);
    testing_support::WriteBytes(Path(), LineFile({day, fiveMinutes, lost}));
    TTechForm* v = Chart(cu);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->lineCount, 1u) << "the day record only; no pane is headed by KDJ";
    EXPECT_EQ(v->lines[0]->kind, LK_HORIZONTAL);
    v->SetPeriod(5);
    // Gives the message loop time to work before the result is checked.
    wintest::RunFor(20);
    ASSERT_EQ(v->lineCount, 1u);
    EXPECT_EQ(v->lines[0]->kind, LK_VERTICAL);
    // Changing the period only loads; the file is untouched until a save.
    EXPECT_EQ(testing_support::ReadBytes(Path()), LineFile({day, fiveMinutes, lost}));
    // The five-minute chart's save keeps the day record and drops the
    // record whose pane it does not have.
    v->SaveLines();
    // Both day records stay, the KDJ one included, because this save replaces period 5 only.
    EXPECT_EQ(testing_support::ReadBytes(Path()), LineFile({day, lost, fiveMinutes}));
    v->SetPeriod(8);
    wintest::RunFor(20);
    v->SaveLines();
    // This save replaces every day record of cu01 with what the chart holds. The KDJ record was
    // never loaded, so it goes here.
    EXPECT_EQ(testing_support::ReadBytes(Path()), LineFile({fiveMinutes, day}));
}

TEST_F(LineFiles, ATextKeepsItsFontAndIsMeasuredPlainAfterLoading)
{
    TTechForm* v = Chart(cu);
    ASSERT_NE(v, nullptr);
    TLine* t = Add(v, LK_TEXT, 0, {{times[6], 106.0f}}, 0x00FFFF);
    // The text takes bytes 0 to 7 and its terminator byte 8, so the leftover written at offset 9
    // lies behind the end. The expected record has zeros there.
    std::memset(t->text, 0, sizeof t->text);
    std::strcpy(t->text, "Breakout");
    // Bytes the dialog may leave after the text's end are not written.
    std::strcpy(t->text + 9, "old text");
    t->fontHeight = 20;
    // Bold, italic and underline together make 7. All three are set so that the plain measurement
    // after loading differs from the style that is kept.
    t->fontStyle = 1 | 2 | 4;
    std::strcpy(t->fontFace, "Arial");
    // Deliberately wrong sizes. The record has no field for them, so the loaded object must get
    // its size by measuring.
    t->textWidth = 7;
    t->textHeight = 3;
    v->SaveLines();
    Rec text = Rec().Kind(15).T0(times[6]).P0(106.0f).Colour(0x00FFFF).Text("Breakout").FontHeight(20).Style(7).Face("Arial");
    EXPECT_EQ(testing_support::ReadBytes(Path()), LineFile({text}));

    v = Chart(cu);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->lineCount, 1u);
    TLine* l = v->lines[0];
    EXPECT_STREQ(l->text, "Breakout");
    EXPECT_EQ(l->fontHeight, 20);
    EXPECT_EQ(l->fontStyle, 7);
    EXPECT_STREQ(l->fontFace, "Arial");
    EXPECT_EQ(l->color, COLORREF(0x00FFFF));
    // Measured in a plain font of the height and face.
    HDC dc = CreateCompatibleDC(nullptr);
    // Weight 400 without italic or underline, although the stored style is 7: only the height and
    // the face enter the measurement.
    HFONT plain = CreateFontA(20, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, "Arial");
    HGDIOBJ old = SelectObject(dc, plain);
    SIZE size{};
    GetTextExtentPoint32A(dc, "Breakout", 8, &size);
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, old);
    DeleteObject(plain);
    DeleteDC(dc);
    // Guards the two comparisons below: a failed measurement of 0 on both sides would otherwise
    // pass.
    EXPECT_GT(size.cx, 20);
    EXPECT_EQ(l->textWidth, size.cx);
    EXPECT_EQ(l->textHeight, size.cy);
}

// A file with another mark is not read, even when its record would match the chart. It is renamed
// with ".old" added, so the chart starts empty and a save finds no file.
TEST_F(LineFiles, AForeignFileIsSetAsideAndTheNextSaveBeginsANewOne)
{
    const std::string foreign = LineFile({Rec().Kind(24).T0(times[2]).P0(102.0f)}, UINT32_MAX, "QSL5");
    testing_support::WriteBytes(Path(), foreign);
    TTechForm* v = Chart(cu);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->lineCount, 0u);
    EXPECT_FALSE(testing_support::Exists(Path()));
    EXPECT_EQ(testing_support::ReadBytes(Path() + ".old"), foreign) << "kept, not deleted";
    Add(v, LK_VERTICAL, 0, {{times[7], 107.0f}}, 1);
    v->SaveLines();
    EXPECT_EQ(testing_support::ReadBytes(Path()), LineFile({Rec().Kind(25).T0(times[7]).P0(107.0f).Colour(1)}));

    // A header cut short is set aside as well (the one kept is the newest).
    testing_support::WriteBytes(Path(), "QSL");
    // Here the save itself meets the bad file, without a load before it. Three bytes cannot hold
    // the eight-byte header, so the file replaces the earlier ".old" and the chart's object is
    // written to a new one.
    v->SaveLines();
    EXPECT_EQ(testing_support::ReadBytes(Path() + ".old"), "QSL");
    EXPECT_EQ(testing_support::ReadBytes(Path()), LineFile({Rec().Kind(25).T0(times[7]).P0(107.0f).Colour(1)}));
}

// The header claims 9 records where three are whole. Reading stops at the last whole one, and the
// save writes the true count.
TEST_F(LineFiles, ACountAboveTheRecordsLoadsWhatIsThereAndTheSaveCorrectsIt)
{
    Rec a = Rec().Kind(24).T0(times[2]).P0(102.0f);
    Rec b = Rec().Kind(25).T0(times[3]).P0(103.0f);
    Rec other = Rec().Code("al01").Kind(24).T0(times[2]).P0(102.0f);
    // The 100 extra bytes are less than one 368-byte record, as if the last write had been cut
    // short.
    testing_support::WriteBytes(Path(), LineFile({other, a, b}, 9) + std::string(100, 'x'));
    TTechForm* v = Chart(cu);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->lineCount, 2u);
    EXPECT_EQ(v->lines[1]->kind, LK_VERTICAL);
    v->SaveLines();
    EXPECT_EQ(testing_support::ReadBytes(Path()), LineFile({other, a, b}));
}

// The save runs in a forked child that ends in the hook called just before the new file replaces
// the old one. The parent then compares the file with the bytes it read earlier.
TEST_F(LineFiles, ASaveKilledBeforeTheReplaceLeavesTheOldFileWhole)
{
    TTechForm* v = Chart(cu);
    ASSERT_NE(v, nullptr);
    Add(v, LK_HORIZONTAL, 0, {{times[1], 101.0f}}, 5);
    v->SaveLines();
    const std::string before = testing_support::ReadBytes(Path());
    Add(v, LK_VERTICAL, 0, {{times[2], 102.0f}}, 6);
    // The child works on its own copy of memory, so the hook it sets never reaches the parent and
    // the parent's later save runs to the end.
    const pid_t child = fork();
    if (child == 0) {
        // _exit leaves without destructors or exit handlers, so the child cannot tear down the
        // fixture and files the parent still uses. Code 7 means the hook was reached; 0 would mean
        // the save went past it.
        LineFileBeforeReplace = [] { ::_exit(7); };
        v->SaveLines();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7) << "stopped after writing, before replacing";
    EXPECT_EQ(testing_support::ReadBytes(Path()), before);
    // The next save goes through.
    v->SaveLines();
    EXPECT_EQ(testing_support::ReadBytes(Path()),
              LineFile({Rec().Kind(24).T0(times[1]).P0(101.0f).Colour(5),
                        Rec().Kind(25).T0(times[2]).P0(102.0f).Colour(6)}));
}

// Records are taken in file order until the slots are full, so numbers 128 and 129 are left out.
TEST_F(LineFiles, MoreThan128MatchingRecordsFillOnly128Slots)
{
    std::vector<Rec> many;
    // The thirty bar times repeat, but each price is different: record 127 has 100 + 127 = 227,
    // which identifies the last slot filled.
    for (int i = 0; i < 130; ++i) many.push_back(Rec().Kind(24).T0(times[i % 30]).P0(100.0f + float(i)));
    testing_support::WriteBytes(Path(), LineFile(many));
    TTechForm* v = Chart(cu);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->lineCount, 128u);
    EXPECT_EQ(v->currentLine, 128u);
    EXPECT_EQ(v->lines[127]->anchors[0].price, 227.0f);
    v->SaveLines();
    // The two records left out count as the chart's own, so its save removes them from the file.
    many.resize(128);
    EXPECT_EQ(testing_support::ReadBytes(Path()), LineFile(many)) << "the chart's save keeps what it holds";
}

// Reference lines belong to the main pane's first indicator and are stored as one record per
// instrument. The test goes on with the same chart, so each load has to replace the lines of the
// one before.
TEST_F(LineFiles, ReferenceLinesAreKeptPerInstrument)
{
    TTechForm* v = Chart(cu);
    ASSERT_NE(v, nullptr);
    CVmIndex* head = v->panes[0];
    ASSERT_NE(head, nullptr);
    // Drops any lines the indicator already has, so the file holds just the two added here.
    head->refLineCount = 0;
    head->AddRefLine(10.5, 2);
    // 0x103 & 0xFF is 3, the second style byte expected in the file.
    head->AddRefLine(20.25, 0x103);  // only the style's low byte is kept
    v->SaveRefLines();
    const std::string cuRec = RefRec("cu01", {10.5, 20.25}, {2, 3});
    EXPECT_EQ(testing_support::ReadBytes(RefPath()), RefFile({cuRec}));

    // Sixteen lines need no marker; a value present already is skipped;
    // after a NaN nothing is read.
    std::vector<double> sixteen;
    std::vector<uint8_t> styles;
    for (int i = 0; i < 16; ++i) {
        // Values 1 to 16 with styles 0 to 15 fill the record to its last byte, so the last slot
        // must come out as 16 with style 15.
        sixteen.push_back(1.0 + i);
        styles.push_back(uint8_t(i));
    }
    // The other instrument's record comes first, so the load has to search past it. The style byte
    // comes back in decimals.
    testing_support::WriteBytes(RefPath(), RefFile({RefRec("al01", {5.0, 5.0, 7.0}, {1, 1, 1}), cuRec}));
    v->LoadRefLines();
    ASSERT_EQ(head->refLineCount, 2u);
    EXPECT_EQ(head->refLines[1].value, 20.25);
    EXPECT_EQ(head->refLines[1].decimals, 3);
    testing_support::WriteBytes(RefPath(), RefFile({RefRec("cu01", sixteen, styles, false)}));
    v->LoadRefLines();
    ASSERT_EQ(head->refLineCount, 16u);
    EXPECT_EQ(head->refLines[15].value, 16.0);
    EXPECT_EQ(head->refLines[15].decimals, 15);
    std::string gap = RefRec("cu01", {4.0, 4.0, 6.0}, {1, 1, 1});
    // Offset 56 is the second value's slot. The NaN there ends the list, so only 4 is loaded and
    // the 6 behind it is never reached.
    std::memset(&gap[48 + 8], 0xFF, 8);  // 4, NaN, 6
    testing_support::WriteBytes(RefPath(), RefFile({gap}));
    v->LoadRefLines();
    ASSERT_EQ(head->refLineCount, 1u);
    testing_support::WriteBytes(RefPath(), RefFile({RefRec("cu01", {4.0, 4.0, 6.0}, {1, 1, 1})}));
    v->LoadRefLines();
    EXPECT_EQ(head->refLineCount, 2u) << "the second 4 is there already";

    // Deleting all lines removes the instrument's record only.
    const std::string alRec = RefRec("al01", {5.0}, {1});
    testing_support::WriteBytes(RefPath(), RefFile({cuRec, alRec}));
    // An empty list is not stored as an empty record; the save leaves cu01 out and keeps al01's
    // bytes as they were.
    head->refLineCount = 0;
    v->SaveRefLines();
    EXPECT_EQ(testing_support::ReadBytes(RefPath()), RefFile({alRec}));
}

}  // namespace
