// The menus built at start-up from the block tables, the settings and the
// user's files: the block menu with its user blocks, the trading entries,
// the colour schemes, the time zones, the web menus and the help menu.
#include "mframe.h"

#include "foundation/hotkey_text.h"
#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/hotkeys.h"
#include "marketdata/block_tree.h"
#include "marketdata/blocks.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/user_market.h"
#include "platform/files/profile.h"
#include "platform/windows/msgbox.h"
#include "quotelists/report.h"
#include "trading/trade_library.h"
#include "trading/trade_settings.h"
#include "trendchart/rend_form.h"
#include "uitoolkit/xpcombo.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/view_defaults.h"

#include <cstring>
#include <string>

namespace {

// Serves as the submenu's caption and as the mark by which BuildUserBlockMenu finds the old
// submenu again.
constexpr char kUserBlocks[] = "自选板块";
constexpr int kColumnRows = 16;

// The new item belongs to the parent's owner, and deleting it also takes it out of the parent
// menu. The tag is the only data a click handler gets with the item: a block id, an index or a
// number, depending on the menu.
TMenuItem* NewItem(TMenuItem* parent, const char* caption, intptr_t tag, TNotifyEvent click)
{
    auto* item = new TMenuItem(parent->GetOwner());
    item->Caption = caption;
    item->Tag = tag;
    item->OnClick = std::move(click);
    parent->Add(item);
    return item;
}

// A caption of a single hyphen is what the VCL draws as a separator line.
void AddLine(TMenuItem* parent) { NewItem(parent, "-", 0, nullptr); }

// The menu text of the hot key that runs the command, empty when none.
std::string HotKeyText(int command)
{
    // The first table entry with the command wins; further keys for the same command don't appear
    // in the menu.
    for (const HotKeyItem& item : HotKeyTable) {
        if (item.id != command) continue;
        char text[HOTKEY_TEXT_SIZE] = {};
        FormatHotKeyText(&item, text);
        return text;
    }
    return {};
}

// Texts of the maker shown on the trading panel's about page, in place of
// settings that name none.
constexpr char kCompany[] = "澄岚智析软件有限公司";
constexpr char kCopyright[] = "版权所有 (C) 澄岚智析";
constexpr char kTelephone[] = "400-000-0000";
constexpr char kWebSite[] = "https://www.chenglan.example";
constexpr char kHelpUrl[] = "https://www.chenglan.example/help";

}  // namespace

const char* const kMobileServiceCaption = "手机澄岚智析";

// Appends to N2 without clearing it, so it is meant to run once. The order matters at the end: the
// user blocks' submenu must come last, because BuildUserBlockMenu looks for the old one only in
// the last position.
void TMFrame::BuildBlockMenu()
{
    // The user-market tree, each item clicking through the template.
    auto* templ = new TMenuItem(this);
    // The template only hands FillMenu the click handler. It is never added to N2 and is gone as
    // soon as the tree has been filled in.
    templ->OnClick = [this](TObject* s) { OnBlockTreeClick(s); };
    CBlockTreeMgr::GetInstance()->FillMenu(N2, templ);
    delete templ;
    AddLine(N2);

    auto click = [this](TObject* s) { NClick(s); };
    // Counts the groups that kept a submenu, so that the closing line is added only when there is
    // something above it.
    int kept = 0;
    for (int g = 0; g < BlockGroupCount; ++g) {
        const BLKGROUP& group = BlockGroupTable[g];
        if (group.kind != GROUP_BLOCK_TYPE) continue;
        // Created before it is known whether the group has any system block; an empty one is
        // deleted again after the loop.
        TMenuItem* sub = NewItem(N2, group.name, 0, nullptr);
        for (int i = 0; i < group.blockCount; ++i) {
            const BLOCKINFO& block = BlockTable[group.blockIds[i]];
            if (block.kind != BLOCK_SYSTEM) continue;
            // Worked out before the item is added, so a count of 16 or 32 makes the 17th and 33rd
            // items open a new column: 40 blocks stand as 16, 16 and 8.
            const bool newColumn = sub->Count > 0 && sub->Count % kColumnRows == 0;
            TMenuItem* item = NewItem(sub, block.name, block.blockId, click);
            if (newColumn) item->Break = mbBarBreak;
        }
        if (sub->Count == 0)
            delete sub;
        else
            ++kept;
    }
    if (kept > 0) AddLine(N2);

    // The configured groups list their blocks whatever their kind, and in a single column.
    for (int g = 0; g < BlockGroupCount; ++g) {
        const BLKGROUP& group = BlockGroupTable[g];
        if (group.kind != GROUP_CONFIG) continue;
        TMenuItem* sub = NewItem(N2, group.name, 0, nullptr);
        for (int i = 0; i < group.blockCount; ++i) {
            const BLOCKINFO& block = BlockTable[group.blockIds[i]];
            NewItem(sub, block.name, block.blockId, click);
        }
        if (sub->Count == 0) delete sub;
    }
    BuildUserBlockMenu();
}

// Can be called again after the user's blocks have changed: it drops the old submenu and builds a
// new one from BlockTable. Without any user block in use, no submenu remains.
void TMFrame::BuildUserBlockMenu()
{
    if (N2->Count > 0) {
        TMenuItem* last = N2->Items[N2->Count - 1];
        if (last->Caption == kUserBlocks) delete last;
    }
    TMenuItem* sub = NewItem(N2, kUserBlocks, 0, nullptr);
    // Skips as many entries at the head of BlockTable as the first group has blocks: with 120 in
    // that group the search begins at index 120. Without groups it begins at 0.
    const int from = BlockGroupCount > 0 ? BlockGroupTable[0].blockCount : 0;
    for (int i = from; i < BlockCount && i < BLOCK_ROOM; ++i) {
        const BLOCKINFO& block = BlockTable[i];
        if (block.kind >= BLOCK_USER && block.inUse)
            NewItem(sub, block.name, block.blockId, [this](TObject* s) { NClick(s); });
    }
    if (sub->Count == 0) delete sub;
}

void TMFrame::NClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (item) ShowBlock(int(item->Tag));
}

// Uses an open quote list if there is one and otherwise turns the current view into a quote list
// with this single block. Without a page window or a current view nothing happens. The id is
// narrowed to 16 bits in both cases.
void TMFrame::ShowBlock(int blockId)
{
    if (!PageWindow) return;
    if (TMultiViewChild* list = PageWindow->FindView(VIEW_KIND_QUOTELIST, true)) {
        list->Activate();
        auto* report = dynamic_cast<TReport*>(list);
        // A false result is reported as the limit on tabs; by then the list has already been
        // activated.
        if (report && !report->SelectBlockTab(uint16_t(blockId)))
            MessageBoxA(GetHandle(), "最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  ", "提示",
                        MB_OK | MB_ICONINFORMATION);
        return;
    }
    TMultiViewChild* current = PageWindow->current;
    if (!current) return;
    VIEW_ATTR_15 attr;
    InitViewAttr(VIEW_KIND_QUOTELIST, &attr);
    attr.blockCount = 1;
    attr.blocks[0] = uint16_t(blockId);
    // The view's own record, if it has one, is set to the same single block before the change, so
    // that it agrees with attr.
    if (current->record) {
        current->record->blockCount = 1;
        current->record->blockId = 0;
        current->record->blocks[0] = uint16_t(blockId);
    }
    PageWindow->ChangeView(current->pageNode, &attr, true, 0, true);
}

// Here the tag holds a pointer to the tree node, not a block id as in NClick, so the nodes must
// live as long as the menu items. A stock node opens the trend view; another node opens its block,
// unless its key is negative.
void TMFrame::OnBlockTreeClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    auto* node = item ? reinterpret_cast<CUserMarketBaseNode*>(item->GetTag()) : nullptr;
    if (!node) return;
    auto* stockNode = dynamic_cast<CUserMarketStockNode*>(node);
    if (!stockNode) {
        if (node->key >= 0) ShowBlock(node->key);
        return;
    }
    if (!PageWindow) return;
    VIEW_ATTR_15 attr;
    InitViewAttr(VIEW_KIND_TREND, &attr);
    attr.stock = stockNode->GetStkPtr();
    attr.blockId = GetBlockIdOfStock(attr.stock);
    PageWindow->ShowStockInLinkedViews(&attr, PageWindow->maximised != nullptr);
    if (TMultiViewChild* view = PageWindow->FindView(VIEW_KIND_TREND, false)) {
        view->Activate();
        // Another view is maximised and hides this one. The message is posted, so it is handled
        // only after this handler returns, and it carries the bare pointer: the view must still
        // exist then.
        if (PageWindow->maximised && PageWindow->maximised != view)
            PostMessageA(PageWindow->GetHandle(), WM_USER + 1510, 0, reinterpret_cast<LPARAM>(view));
        // N16Click is called only if the view's mode and T1's check mark differ; a view that
        // already matches is left alone.
        if (auto* trend = dynamic_cast<TRendForm*>(view))
            if (trend->IsTickMode() != bool(T1->Checked)) trend->N16Click(nullptr);
        return;
    }
    if (!PageWindow->current) return;
    TMultiViewChild* made = PageWindow->ChangeView(PageWindow->current->pageNode, &attr, true, 0, true);
    // The cast gives null if the change produced no trend view. With T1 checked, the view keeps
    // the mode it was created with.
    if (auto* trend = dynamic_cast<TRendForm*>(made))
        if (!T1->Checked && trend->IsTickMode()) trend->N16Click(nullptr);
}

void TMFrame::BuildTradeMenu()
{
    while (MenuItem142->Count > 2) delete MenuItem142->Items[2];
    // Decides which entry shows which hot key: with the library bound, the first entry shows that
    // of command 83; without it, the first shows that of 48 and the second that of 83.
    const bool bound = TradingLibraryBound();
    for (int i = 0; i < 4; ++i) {
        char key[16], name[260] = {};
        std::snprintf(key, sizeof key, "Name%d", i);
        GetPrivateProfileStringA("CONSIGN", key, "", name, sizeof name, "..\\cfg\\Trading.ini");
        // A gap in the names leaves no gap in the menu, but the tags keep the file's numbering:
        // with only Name0 and Name2 set, the two items carry 1 and 3.
        if (!name[0]) continue;
        std::string hotKey;
        if (i == 0)
            hotKey = HotKeyText(bound ? 83 : 48);
        else if (i == 1 && !bound)
            hotKey = HotKeyText(83);
        std::string caption = name;
        if (!hotKey.empty()) {
            // At least one space, then padding to 12 bytes, so that hot keys line up after short
            // names. A name of 3 bytes gets 9 spaces; one of 12 or more gets just this one.
            caption += ' ';
            while (caption.size() < 12) caption += ' ';
            caption += hotKey;
        }
        NewItem(MenuItem142, caption.c_str(), i + 1, nullptr);
    }
}

void TMFrame::BuildColourSchemeMenu()
{
    ConfigureMgr* settings = ConfigureMgr::Instance();
    // Reads Color0, Color1 and so on up to the first section without a name, so a gap in the
    // numbering hides all schemes after it.
    for (int i = 0;; ++i) {
        char section[16];
        std::snprintf(section, sizeof section, "Color%d", i);
        const AnsiString name = settings->GetString(1, section, "Name", "");
        if (name.IsEmpty()) break;
        TMenuItem* item = NewItem(N33, name.c_str(), i, [this](TObject* s) { ColorClick(s); });
        item->RadioItem = true;
        // If LastTheme matches no scheme in the settings, no item is checked.
        item->Checked = i == LastTheme;
    }
}

void TMFrame::BuildTimeZoneMenu()
{
    if (!ReferMgr) return;
    for (int i = 0; i < ReferMgr->GetReferCount(); ++i) {
        TMenuItem* item = NewItem(N49, ReferMgr->GetReferName(i), i, [this](TObject* s) { ReferZoneClick(s); });
        item->RadioItem = true;
        // Radio items exclude each other only within one group of the same menu, so a number of
        // its own keeps the zones apart from items with another index.
        item->GroupIndex = 2;
        item->Checked = i == ReferMgr->GetCurrentRefer();
    }
}

// Numbers start at 1, and anything outside 1 to 6 gives null, which BuildWebMenus relies on when
// the settings name more menus than there are.
TMenuItem* TMFrame::WebMenu(int number) const
{
    TMenuItem* const menus[] = {N92, N91, N90, N50, N93, N25};
    return number >= 1 && number <= 6 ? menus[number - 1] : nullptr;
}

// Matches a web menu itself or an item directly below it; null and everything else give 0.
int TMFrame::WebMenuNumberOf(TMenuItem* item) const
{
    for (int n = 1; n <= 6; ++n)
        if (item && (item == WebMenu(n) || item->GetParent() == WebMenu(n))) return n;
    return 0;
}

// Hides all six menus, then shows those that have both a name and items. Items are appended to
// what is there, so the menus are expected to be empty.
void TMFrame::BuildWebMenus()
{
    for (int n = 1; n <= 6; ++n) {
        WebMenu(n)->Caption = "";
        WebMenu(n)->Visible = false;
    }
    ConfigureMgr* settings = ConfigureMgr::Instance();
    for (int j = 0;; ++j) {
        char key[24];
        std::snprintf(key, sizeof key, "MenuName%d", j + 1);
        // The default text doubles as the end mark. With MenuName1 and MenuName2 set, the third
        // read returns it; menu 3 is still given that caption and its items, and only then does
        // the loop stop.
        AnsiString text = settings->GetString(7, "Web", key, "网站");
        if (text.Length() > 511) text = text.SubString(1, 511);
        if (TMenuItem* menu = WebMenu(j + 1)) {
            // A name that is present but empty hides just this menu; the loop goes on to the next.
            if (!text.IsEmpty()) {
                menu->Visible = true;
                menu->Caption = text;
                BuildWebMenu("Web", menu, true);
                // Only the sixth menu can get the mobile entry, separated by a line if other items
                // precede it. It is added before the test for an empty menu, so it alone is enough
                // to keep the menu visible.
                if (j == 5 && !settings->GetString(7, "Web", "Wap", "").IsEmpty()) {
                    if (menu->Count > 0) AddLine(menu);
                    NewItem(menu, kMobileServiceCaption, 0, [this](TObject* s) { N50Click(s); });
                }
            } else {
                menu->Visible = false;
            }
            if (menu->Visible && menu->Count == 0) menu->Visible = false;
        }
        if (text == "网站") break;
    }
}

// Finds the menu's number and reads its entries under prefix, menu number and item number: with
// the prefix "Web", the third item of menu 2 is "Web23". A menu that is not one of the six is left
// unchanged.
void TMFrame::BuildWebMenu(const char* prefix, TMenuItem* menu, bool)
{
    int n = 0;
    for (int k = 1; k <= 6; ++k)
        if (menu == WebMenu(k)) n = k;
    if (n == 0) return;
    ConfigureMgr* settings = ConfigureMgr::Instance();
    for (int i = 1;; ++i) {
        const std::string key = std::string(prefix) + std::to_string(n) + std::to_string(i);
        AnsiString value = settings->GetString(7, "WEB", key.c_str(), "");
        if (value.Length() > 255) value = value.SubString(1, 255);
        // The first empty entry ends the list, so the numbering must have no gaps.
        if (value.IsEmpty()) break;
        // The caption is the text before the first colon; a value without one is shown whole.
        const size_t colon = value.find(':');
        const std::string caption = colon == std::string::npos ? std::string(value) : value.substr(0, colon);
        NewItem(menu, caption.c_str(), i - 1, [this](TObject* s) { WebClick(s); });
    }
}

// Only ever hides entries, so switching one back on in the settings does not bring it back into a
// menu already processed.
void TMFrame::ApplyHelpMenuSettings()
{
    ConfigureMgr* s = ConfigureMgr::Instance();
    if (s->GetInt(7, "Parameter", "OlInfoAndQk", 0) != 0)
        for (TMenuItem* item : {MenuItem167, N66, N63, N68, N64, F1, N72}) item->Visible = false;
    const struct {
        const char* key;
        int def;
        TMenuItem* item;
    } keys[] = {{"ShowManual", 1, MenuItem167},   {"ShowFAQ", 0, N66},       {"ShowHotkey", 1, N47},
                {"ShowDisclaimer", 1, N63},       {"ShowUserInfo", 1, MenuItem170}, {"ShowOnlineSrv", 1, N64},
                {"ShowFeedback", 1, F1},          {"ShowAbout", 1, N72}};
    for (const auto& k : keys)
        if (s->GetInt(7, "Help", k.key, k.def) == 0) k.item->Visible = false;
    // The menu has three groups with a line between neighbours. Each line needs a visible entry on
    // both of its sides, so no line ends up first, last or doubled; if the middle group is empty,
    // both lines go. This also overrides what was set for N68 above.
    const bool first = MenuItem167->Visible || N66->Visible || N47->Visible;
    const bool middle = N63->Visible || MenuItem170->Visible;
    const bool last = N64->Visible || F1->Visible || N72->Visible;
    N62->Visible = first && middle;
    N68->Visible = middle && last;
    ApplyBrandingTexts();
}

// Each label takes its text from the settings, with the constants above as the defaults passed
// along.
void TMFrame::ApplyBrandingTexts()
{
    ConfigureMgr* s = ConfigureMgr::Instance();
    Label32->Caption = s->GetString(7, "UserInfo", "company", kCompany);
    Label34->Caption = s->GetString(7, "UserInfo", "Copyright", kCopyright);
    Label35->Caption = s->GetString(7, "UserInfo", "telephone", kTelephone);
    Label38->Caption = s->GetString(7, "UserInfo", "WebSite", kWebSite);
    Label41->Caption = s->GetString(7, "Trade", "HelpURL", kHelpUrl);
    // Both boxes are hidden when the setting is on; nothing here shows them again.
    if (s->GetInt(7, "Trade", "OnlySpeculation", 0) != 0) {
        ComboBoxHedge->Visible = false;
        ComboBoxHedge2->Visible = false;
    }
}
