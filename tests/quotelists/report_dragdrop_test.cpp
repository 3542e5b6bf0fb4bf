// Instruments dragged out of quote lists and dropped onto them, through the
// window system's drag events on offscreen lists over block tables loaded
// from real files: the drag's data, the in-memory hand-off of a drop, and
// where a dropped instrument lands in a user block.
#include "vcl/vcl.h"
#include "report_fixture.h"
#include "quotelists/drag_source.h"
#include "quotelists/report.h"

#include "marketdata/market_data.h"
#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using report_fixture::QuoteList;

class ListDrops : public QuoteList {
protected:
    void SetUp() override
    {
        QuoteList::SetUp();
        WriteUserBlocks("[FileInfo]\r\nVersion=1\r\n\r\n[自选A]\r\nI1=M1000 600000\r\nI2=M1000 600036\r\nI3=M1000 601398\r\n");
        Reload();
    }
    void TearDown() override
    {
        EXPECT_EQ(DropHandOffCount(), 0u) << "every hand-off is taken or discarded";
        QuoteList::TearDown();
    }
    TReport* Shown(uint16_t block)
    {
        TReport* list = List({block});
        list->InitView();
        wintest::RunFor(5);
        return list;
    }
    // A point of the grid (client coordinates) inside data row d (0-based).
    static POINT RowPoint(TReport* list, int32_t d)
    {
        const TRect r = list->DrawGrid1->CellRect(0, d + 1);
        return POINT{r.left + 5, (r.top + r.bottom) / 2};
    }
    // Drops the text on the grid and lets the list handle its message.
    static void Drop(TReport* list, POINT at, const std::string& text)
    {
        ASSERT_TRUE(wintest::DropText(list->DrawGrid1->Handle, at.x, at.y, text));
        wintest::RunFor(5);
    }
    // Drops the text and takes the list's message out of its queue.
    static bool DropAndHold(TReport* list, POINT at, const std::string& text, MSG& held)
    {
        if (!wintest::DropText(list->DrawGrid1->Handle, at.x, at.y, text)) return false;
        return PeekMessageA(&held, list->Handle, WM_REPORT_DROP, WM_REPORT_DROP, PM_REMOVE) != 0;
    }
    uint16_t Mine() { return uint16_t(BlockId("自选A")); }
};

// A data object offering only wide-character text.
class WideOnly final : public IDataObject {
public:
    HRESULT QueryInterface(IID, void** o) override { return *o = nullptr, E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetData(FORMATETC* f, STGMEDIUM*) override { return f->cfFormat == 13 ? E_NOTIMPL : DV_E_FORMATETC; }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* f) override { return f->cfFormat == 13 ? S_OK : DV_E_FORMATETC; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, void**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, void*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(void**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

TEST_F(ListDrops, ARowsDragOffersBothCodesAsPlainTextOnly)
{
    TReport* list = Shown(Mine());
    list->currentRow = 2;
    list->attr.stock = list->RowStock(1);
    CDragDropStringObject* data = list->NewStockDragObject();
    ASSERT_NE(data, nullptr);
    FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium;
    ASSERT_EQ(data->GetData(&text, &medium), S_OK);
    ASSERT_EQ(medium.tymed, TYMED_HGLOBAL);
    ASSERT_EQ(GlobalSize(medium.hGlobal), 64u);
    const char* bytes = static_cast<const char*>(GlobalLock(medium.hGlobal));
    EXPECT_STREQ(bytes, "M1000,600036");
    EXPECT_EQ(std::string(bytes + 12, 52), std::string(52, '\0'));
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);

    FORMATETC wide = text;
    wide.cfFormat = 13;
    EXPECT_EQ(data->QueryGetData(&wide), DV_E_FORMATETC);
    EXPECT_EQ(data->GetData(&wide, &medium), DV_E_FORMATETC);
    EXPECT_EQ(data->GetData(nullptr, &medium), E_INVALIDARG);
    FORMATETC out{};
    text.ptd = &out;
    EXPECT_EQ(data->GetCanonicalFormatEtc(&text, &out), DATA_S_SAMEFORMATETC);
    EXPECT_EQ(out.ptd, nullptr);
    EXPECT_EQ(out.cfFormat, CF_TEXT);
    data->Release();

    // The source: Escape cancels, a held button goes on, a release drops.
    auto* source = new CReportViewDropSource();
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    // A drag begun without the button held ends at once, dropping nothing.
    ReportViewDropSource = source;
    list->DrawGrid1->Tag = 1;
    EXPECT_TRUE(list->StartStockDrag());
    EXPECT_EQ(list->DrawGrid1->Tag, 0);
    EXPECT_EQ(DropHandOffCount(), 0u);
    ReportViewDropSource = nullptr;
    source->Release();
}

TEST_F(ListDrops, ADropIsHandedOverInMemoryAndOnlyTextWithACommaOfAtMost63BytesCounts)
{
    TReport* list = Shown(Mine());
    ASSERT_NE(list->FDropTarget, nullptr);
    MSG held{};
    ASSERT_TRUE(DropAndHold(list, RowPoint(list, 0), "M1000,600519", held));
    EXPECT_EQ(DropHandOffCount(), 1u);
    std::string market, code;
    ASSERT_TRUE(DropHandOffTake(list->Handle, uint32_t(held.wParam), market, code));
    EXPECT_EQ(market, "M1000");
    EXPECT_EQ(code, "600519");

    // Texts the list does not take: nothing is kept, nothing posted.
    const std::string longest = "M1000," + std::string(57, '6');  // 63 bytes
    for (const std::string& text : {std::string("ABC"), longest + "6"}) {
        EXPECT_FALSE(DropAndHold(list, RowPoint(list, 0), text, held)) << text;
        EXPECT_EQ(DropHandOffCount(), 0u) << text;
    }
    ASSERT_TRUE(DropAndHold(list, RowPoint(list, 0), longest, held));
    EXPECT_EQ(SendMessageA(list->Handle, held.message, held.wParam, held.lParam), LRESULT(-1))
        << "no such instrument: refused, the entry released";

    // Wide-character text only is refused when the drag enters.
    WideOnly wideOnly;
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(list->FDropTarget->DragEnter(&wideOnly, 0, POINTL{0, 0}, &effect), E_INVALIDARG);
    EXPECT_EQ(effect, DROPEFFECT_NONE);

    // A number the list never issued does nothing.
    EXPECT_EQ(SendMessageA(list->Handle, WM_REPORT_DROP, 0x5A17, 0), LRESULT(-1));
    EXPECT_EQ(Codes(list), "600000|600036|601398|");
}

TEST_F(ListDrops, OnlyUserBlocksWithRoomTakeADrop)
{
    TReport* banks = Shown(uint16_t(BlockId("银行")));
    MSG held{};
    ASSERT_TRUE(DropAndHold(banks, RowPoint(banks, 0), "m1000,600519", held));
    EXPECT_EQ(SendMessageA(banks->Handle, held.message, held.wParam, held.lParam), LRESULT(-1));
    EXPECT_EQ(DropHandOffCount(), 0u) << "a refused drop still releases its entry";
    EXPECT_EQ(blocks_fixture::BlockTables::Codes(Block("银行")), "600036|601398|600000|");

    BigBlock(BLOCK_MEMBER_ROOM);
    TReport* full = Shown(uint16_t(BlockId("大块")));
    const std::string before = UserFile();
    ASSERT_TRUE(DropAndHold(full, RowPoint(full, 0), "M1000,600519", held));
    EXPECT_EQ(SendMessageA(full->Handle, held.message, held.wParam, held.lParam), LRESULT(-1));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "自选品种数量太多，请加至其它自选板块。  ");
    EXPECT_EQ(boxes[0].caption, "错误");
    EXPECT_EQ(Block("大块")->memberCount, BLOCK_MEMBER_ROOM);
    EXPECT_EQ(UserFile(), before);
}

TEST_F(ListDrops, DroppedInstrumentsMoveOrInsertInBlockOrderBothWays)
{
    TReport* list = Shown(Mine());
    ASSERT_EQ(list->attr.sortColumn, 0u);
    const std::string saved = UserFile();
    const int32_t seq = list->FRequestSeq;

    // Onto its own row: nothing changes.
    Drop(list, RowPoint(list, 1), "M1000,600036");
    EXPECT_EQ(Codes(list), "600000|600036|601398|");
    EXPECT_EQ(UserFile(), saved);
    EXPECT_EQ(list->FRequestSeq, seq);

    // Below the last row: to the end of the block.
    Drop(list, POINT{5, list->DrawGrid1->ClientHeight - 3}, "M1000,600000");
    EXPECT_EQ(blocks_fixture::BlockTables::Codes(Block("自选A")), "600036|601398|600000|");
    EXPECT_EQ(Codes(list), "600036|601398|600000|");
    EXPECT_GT(list->FRequestSeq, seq) << "a ranking asked for the old rows no longer applies";

    // A new instrument onto row 1: inserted there, the rest renumbered.
    Drop(list, RowPoint(list, 1), "M1000,600519");
    EXPECT_EQ(blocks_fixture::BlockTables::Codes(Block("自选A")), "600036|600519|601398|600000|");
    EXPECT_EQ(Codes(list), "600036|600519|601398|600000|");
    EXPECT_EQ(list->attr.stock, Stock(sh, "600519"));
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(+Block("自选A")->members[i].position, i);
    EXPECT_NE(UserFile().find("I2=M1000 600519"), std::string::npos) << UserFile();

    // Shown in reverse: a new instrument dropped on row 0 goes after the
    // member shown there in block order.
    list->FSortDown = 0;
    list->SortRows(true);
    ASSERT_EQ(Codes(list), "600000|601398|600519|600036|");
    Drop(list, RowPoint(list, 0), "M2000,cu2101");
    EXPECT_EQ(blocks_fixture::BlockTables::Codes(Block("自选A")), "600036|600519|601398|cu2101|600000|");
    EXPECT_EQ(Codes(list), "600000|cu2101|601398|600519|600036|");
    // Below the last row of a reversed list: the block's front.
    Drop(list, POINT{5, list->DrawGrid1->ClientHeight - 3}, "M1000,600000");
    EXPECT_EQ(blocks_fixture::BlockTables::Codes(Block("自选A")), "600000|600036|600519|601398|cu2101|");
    for (int32_t i = 0; i < list->FDataRows; ++i) EXPECT_EQ(+list->FRowBuf[i].rowData, 0u);
}

}  // namespace
