// K-line chart views as the page window makes them, on Qt's offscreen
// platform, over the real series pool reading byte-exact day-bar files of a
// program tree, with the shipped indicator library, a main window that
// records what it is sent, and the information client's bar requests
// recorded.
#pragma once
#include "../marketdata/series_fixture.h"
#include "../views/page_harness.h"
#include "formula/vm_index_manager.h"
#include "foundation/packtime.h"
#include "foundation/packed_time_steps.h"
#include "foundation/user_folder.h"
#include "marketdata/stock_lookup.h"
#include "techchart/tech_form.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tech_fixture {

using namespace series_fixture;

inline PACKTIME Day(int y, int m, int d) { return MakePackTime(uint32_t(y), uint32_t(m), uint32_t(d)); }

// n day bars from the first date on, one a calendar day, closing at 100 + k.
inline std::vector<PACKTIME> Days(PACKTIME first, int n)
{
    std::vector<PACKTIME> t;
    for (int k = 0; k < n; ++k) {
        t.push_back(first);
        PackedTimeNextDay(&first);
    }
    return t;
}

// The sub-window record byte by byte: pane count, pane names and shares at
// their offsets, no overlaid instruments.
inline std::string RecordBytes(uint32_t paneCount, const std::vector<std::string>& names,
                               const std::vector<float>& shares)
{
    std::string b(5184, '\0');
    Put32(b, 280, paneCount);
    for (size_t i = 0; i < names.size() && i < 6; ++i) PutText(b, 284 + 16 * i, names[i], 16);
    for (size_t i = 0; i < 8; ++i) b[508 + 4 * i] = char(0xFF);
    for (size_t i = 0; i < shares.size() && i < 5; ++i) std::memcpy(&b[3876 + 4 * i], &shares[i], 4);
    return b;
}

class ChartTree : public SeriesTree {
protected:
    void SetUp() override
    {
        SeriesTree::SetUp();
        // Closed after the session: the day series are the files' bars.
        SetClock(sf, time_fixture::D(2024, 9, 4, 16, 0), 1);
        namespace fs = std::filesystem;
        for (const char* f : {"VmIndex.ini", "VmIndexS.dat"})
            fs::copy_file(std::string(CL_SOURCE_DIR) + "/resources/cfg/" + f, tree.Path(std::string("cfg/") + f));
        fs::create_directories(tree.Path("user"));
        // The charts keep their drawn objects in the tree's user folder.
        savedUserFolder = UserFolder;
        SetUserFolder("..\\user\\");
        CVmIndexManager* library = CVmIndexManager::GetInstance();
        if (library->GetIndexCount() == 0) library->Load();
        RebuildViewFonts();
        SetInfoClientLink(&kRecordingLink);
        harness = new page_harness::Page();
    }
    void TearDown() override
    {
        delete harness;
        harness = nullptr;
        SetInfoClientLink(nullptr);
        SetUserFolder(savedUserFolder.c_str());
        SeriesTree::TearDown();
    }
    void DayFile(const std::string& code, const std::vector<PACKTIME>& times)
    {
        std::string b;
        int32_t k = 0;
        for (PACKTIME t : times) {
            b += Bar(t, 100 + k, 100 + k, 101 + k, 99 + k, 10);
            ++k;
        }
        testing_support::WriteBytes(File("SF", "day", code + ".da2"), b);
    }
    TMultiViewChild* Top() { return harness->page->root->first->window; }
    // A K-line chart of the instrument in the top pane, of width x height
    // client pixels, with the side panel hidden; record: the sub-window's
    // saved bytes (none: the defaults).
    TTechForm* Open(const STKPTR& stock, int width, int height, const std::string& record = std::string(),
                    uint8_t period = 8)
    {
        TMultiViewChild* top = Top();
        if (!record.empty()) std::memcpy(static_cast<void*>(top->record), record.data(), record.size());
        top->record->infoVisible = 0;
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_KLINE, &a);
        a.stock = stock;
        a.period = period;
        auto* view = dynamic_cast<TTechForm*>(harness->page->ChangeView(top->pageNode, &a, false, 1, false));
        if (!view) return nullptr;
        view->Panel1->Visible = false;
        view->SetBounds(0, 0, width, height);
        wintest::RunFor(20);
        return view;
    }
    // Windows the pool's series list the view in.
    static int Listings(const TTechForm* view, int agent)
    {
        const CDataAgent* a = GetDataAgent(agent);
        if (!a) return 0;
        int n = 0;
        for (int i = 0; i < a->windowCount; ++i) n += a->windows[i] == const_cast<TTechForm*>(view)->GetHandle();
        return n;
    }

    page_harness::Page* harness = nullptr;
    std::string savedUserFolder;
    const STKPTR cu{0, 0, 0}, al{0, 0, 1};
};

}  // namespace tech_fixture
