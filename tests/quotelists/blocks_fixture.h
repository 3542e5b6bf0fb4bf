// Blocks loaded from real files in the program tree for the block dialogs:
// two markets, one downloaded block type, the configuration blocks "..\cfg\blocks.ini", the user's
// "blocks.ini" and a user-market tree "..\cfg\usrmkt.dat"; a stand-in main
// window that records what the dialogs tell it; message boxes answered and
// recorded.
#pragma once
#include "later.h"
#include "foundation/ewnd.h"
#include "foundation/user_folder.h"
#include "kb_fixture.h"
#include "marketdata/blocks.h"
#include "marketdata/stock_lookup.h"
#include "marketdata/user_market.h"
#include "platform/windows/msgbox.h"
#include "views/view_host.h"

#include <deque>
#include <filesystem>

namespace blocks_fixture {

// One recorded message box call, kept in the order the boxes were opened.
struct Box {
    std::string text, caption;
    UINT flags;
};

using ::Later;

// Notes the message and still hands it to EWnd, so the window otherwise behaves as usual.
class MainStandIn : public EWnd {
public:
    std::vector<WPARAM> deleted;  // block ids of WM_USER+1603
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_USER + 1603) deleted.push_back(wParam);
        return EWnd::WindowProc(msg, wParam, lParam);
    }
};

// Counts menu rebuilds and records broadcasts as text; the remaining calls do nothing. It does not
// own the window whose handle it returns.
class Host : public ViewHost {
public:
    HWND main = nullptr;
    int menuBuilds = 0;
    std::vector<std::string> broadcasts;  // "code market:type:index v1 v2"

    HWND MainWindowHandle() override { return main; }
    bool SetOrderContract(const STKPTR&, int) override { return false; }
    void ShowViewControls(int, bool) override {}
    void ShowDrawingTools(bool) override {}
    void ReleasePeriodButtons() override {}
    void ClearDialogOpenFlag() override {}
    void PopupMenu(ViewMenuItem&, int, int) override {}
    void BuildUserBlockMenu() override { ++menuBuilds; }
    void BroadcastToViews(int code, const STKPTR& s, int32_t v1, int32_t v2) override
    {
        broadcasts.push_back(std::to_string(code) + " " + std::to_string(s.market) + ":" + std::to_string(s.type) + ":" +
                             std::to_string(s.index) + " " + std::to_string(v1) + " " + std::to_string(v2));
    }
};

// Low byte first: 1000 is 0x03E8 and becomes the bytes E8 03.
inline std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
// Cuts the text to size - 1 bytes and pads with zeros, so the field always ends in a zero byte.
// "600036" in a field of 21 is 6 bytes of text and 15 zeros. The cut counts bytes, not characters.
inline std::string Field(const std::string& text, size_t size)
{
    std::string b = text.substr(0, size - 1);
    b.resize(size, '\0');
    return b;
}
// One user-market record (kind 0 branch, 1 group, 2 stock).
inline std::string UserMarketNode(int16_t id, int16_t parent, const std::string& name, uint8_t kind,
                                  uint16_t keyOrCount, const std::string& code = "", int8_t expand = 0)
{
    // Both forms come to 93 bytes: 2 + 2 + 21 + 1 + 2 = 28 here, and 65 more from either branch
    // below. A parent of -1, as the root has, is written as FF FF.
    std::string b = U16(uint16_t(id)) + U16(uint16_t(parent)) + Field(name, 21) + std::string(1, char(kind)) +
                    U16(keyOrCount);
    // A branch stores its expand byte where the others have their code, followed by 64 filler
    // bytes that keep the record length the same.
    if (kind == 0)
        b += std::string(1, char(expand)) + std::string(64, '\x7F');
    else
        b += Field(code, 65);
    return b;
}

class BlockTables : public kb_fixture::KbTables {
protected:
    void SetUp() override
    {
        KbTables::SetUp();
        SetUserFolder("..\\user");
        std::filesystem::create_directories(tree.Path("user"));
        // The stocks' order here fixes their indexes: 600000 is 0 and 601398 is 3. Member() and
        // the tests that shorten the market depend on it.
        sh = AddMarket(1000, 0,
                       {{"600000", "浦发银行"}, {"600036", "招商银行"}, {"600519", "贵州茅台"}, {"601398", "工商银行"}});
        sf = AddMarket(2000, 1, {{"cu2101", "沪铜2101", "TONG01"}, {"SR101", "白糖101", "TANG01"}});
        testing_support::WriteBytes(tree.Path("cfg/blocks.ini"),
                                    "[FileInfo]\r\nVersion=1\r\n\r\n[银行]\r\nI1=M1000 600036\r\nI2=M1000 601398\r\n"
                                    "I3=M1000 600000\r\n\r\n[^隐藏]\r\nI1=M1000 600519\r\n");
        WriteUserBlocks("[FileInfo]\r\nVersion=1\r\n\r\n[自选A]\r\nI1=M1000 600000\r\nI2=M2000 cu2101\r\n\r\n"
                        "[Zixuan]\r\nI1=M1000 600519\r\n\r\n[空板块]\r\n");
        // One downloaded block type with one block (and its header block).
        std::filesystem::create_directories(tree.Path("cfg/Block"));
        testing_support::WriteBytes(tree.Path("cfg/Block/BlockType.idx"), "HEAD" + std::string(1, '\x01') + Field("行业", 36));
        testing_support::WriteBytes(tree.Path("cfg/Block/Block1.idx"),
                                    "HEADR" + U16(1) + U16(0) + U16(10) + U16(0) + Field("银行业", 17) + U16(77) + U16(0));
        // The count of 2 is followed by two entries of market number and code, 2 + 21 = 23 bytes
        // each.
        testing_support::WriteBytes(tree.Path("cfg/Block/10.dat"),
                                    "X" + U16(10) + U16(0) + U16(2) + U16(1000) + Field("600036", 21) + U16(1000) +
                                        Field("601398", 21));
        // A folder shown with its children: a whole market and one instrument.
        testing_support::WriteBytes(tree.Path("cfg/usrmkt.dat"),
                                    std::string(40, '\0') + UserMarketNode(1, -1, "自选市场", 0, 0, "", 1) +
                                        UserMarketNode(2, 1, "沪市", 1, 1000, "ALLGRP") +
                                        UserMarketNode(3, 1, "浦发", 2, 1000, "600000"));
        main.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr);
        // The handle exists only after Create, so the host can be given it no earlier.
        host.main = main.window;
        SetViewHost(&host);
        // The box is recorded before it is answered, so an unexpected one still shows up in boxes.
        // With no answer queued the reply is IDOK.
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back({c.text, c.caption, c.flags});
            if (answers.empty()) return IDOK;
            int a = answers.front();
            answers.pop_front();
            return a;
        });
        // Comes last because the block files name their members by market and code, which need the
        // markets registered above.
        Reload();
    }
    void TearDown() override
    {
        // Replaces the handler that captured this fixture, before the fixture is destroyed; the
        // view host is cleared for the same reason.
        testing_support::FailOnMessageBox();
        SetViewHost(nullptr);
        ResetBlockTables(true);
        CUserMarketMgr::FreeInstance();
        SetUserFolder(savedUser.c_str());
        KbTables::TearDown();
    }
    // Loads the user markets before the blocks. Call it after changing a file, since the tables do
    // not follow the disk by themselves.
    void Reload()
    {
        CUserMarketMgr::GetInstance()->LoadDefault();
        LoadAllBlocks();
    }
    void WriteUserBlocks(const std::string& text) { testing_support::WriteBytes(tree.Path("user/blocks.ini"), text); }
    std::string UserFile() const { return testing_support::ReadBytes(tree.Path("user/blocks.ini")); }
    static BLOCKINFO* Block(const char* name) { return FindBlockByName(name); }
    // Gives -1 for an unknown name, so a missing block cannot be mistaken for id 0.
    static int BlockId(const char* name)
    {
        BLOCKINFO* b = FindBlockByName(name);
        return b ? b->blockId : -1;
    }
    static BLKSTKPTR Member(uint8_t market, uint16_t index)
    {
        // Zero-initialised, so the type and the remaining fields are 0 unless a test sets them.
        BLKSTKPTR m{};
        m.market = market;
        m.index = index;
        return m;
    }
    // The block's member codes, "|"-separated.
    static std::string Codes(const BLOCKINFO* b)
    {
        // "none" means there is no such block, while a block without members gives an empty
        // string. A member whose instrument cannot be found shows as "?".
        if (!b) return "none";
        std::string s;
        for (uint16_t i = 0; i < b->memberCount; ++i) {
            const STKINFO* info = GetStockInfo(b->members[i].ToStkPtr());
            s += (info ? std::string(info->code) : "?") + "|";
        }
        return s;
    }

    TMarketData* sh = nullptr;
    TMarketData* sf = nullptr;
    MainStandIn main;
    Host host;
    std::vector<Box> boxes;
    // Replies for coming message boxes, used from the front. Assigning a new list discards any
    // that were left over.
    std::deque<int> answers;
    // Initialised when the fixture is constructed, before SetUp switches the folder, so TearDown
    // can put the original back.
    std::string savedUser = UserFolder;
};

}  // namespace blocks_fixture
