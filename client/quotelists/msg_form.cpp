/*
 * Runs the news view in one of two modes that the constructor settles: a list of headlines with an
 * article pane, or an embedded web page. In list mode a type tab sets currentType and rebuilds the
 * branch tabs, a branch tab sets currentBranch, and ShowBranchList reads the latest items from
 * NewsIndex into the buffer items and writes those that pass a test to the list; a search does the
 * same with a text test. A list line carries its item number as the attached object, which is how
 * OpenItem finds it again. List and article pane take the same place, and ShowArticle decides
 * which is visible. In web mode a message filter handles Escape and mouse presses for the browser,
 * and a separate modal dialog at the end asks for a web address.
 */
#include "msg_form.h"

#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "marketdata/info_client_link.h"
#include "marketdata/refer_mgr.h"
#include "network/http_get.h"
#include "network/service_rights.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/windows/htmlview.h"
#include "platform/windows/keys.h"
#include "platform/windows/richedit.h"
#include "platform/windows/window.h"
#include "text_form.h"
#include "uitoolkit/rich_links.h"
#include "uitoolkit/vmpagetab.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xpflat.h"
#include "uitoolkit/xplists.h"
#include "vcl/make_control.h"
#include "views/cmd_box.h"
#include "views/multi_view_main.h"

#include <cstdio>
#include <cstring>

namespace {

const char kWaitLine[] = "◇ 正在补全新闻，请稍候...";
const char kMoreLine[] = "◇ 查看更多新闻...";

// Theme numbers count from 1, the array from 0.
TColor ThemeColor(int n) { return TColor(ThemeColors[n - 1]); }

// Items the user may see: every item while offline, else those of the
// types whose function right the user holds.
bool MayShow(const NewsIndexItem& item)
{
    // While online, an item whose type is 0 or less has no right to check and stays hidden.
    return !HasInfoClient() || (item.Type() > 0 && HasFunctionRight(uint32_t(item.Type())));
}

// The length is bounded by the field, as a title may fill it without a terminator.
std::string TitleOf(const NewsIndexItem& item) { return std::string(item.title, strnlen(item.title, sizeof item.title)); }

// Test for AddItemLines with a branch as context. A null branch takes what the user may see;
// otherwise one keyword found in the title is enough. The keywords end at the first empty one or
// after 16, and are read with a length limit of 16 bytes.
bool InBranch(const NewsIndexItem& item, const void* context)
{
    const auto* branch = static_cast<const NewsBranch*>(context);
    if (!MayShow(item)) return false;
    if (!branch) return true;
    const std::string title = TitleOf(item);
    for (int k = 0; k < 16 && branch->keywords[k][0]; ++k)
        if (title.find(std::string(branch->keywords[k], strnlen(branch->keywords[k], 16))) != std::string::npos)
            return true;
    return false;
}

// Test for AddItemLines with a std::string as context, which must live until the call returns. The
// match is exact, so upper and lower case differ.
bool HasText(const NewsIndexItem& item, const void* context)
{
    return MayShow(item) && TitleOf(item).find(*static_cast<const std::string*>(context)) != std::string::npos;
}

// Set while AskNewsWebAddress shows its dialog, since the modal loop still handles messages and
// could lead to a second call.
bool webAddressDialogOpen = false;

}  // namespace

// A remote site gets 3 s, as the other web requests.
bool FetchWebPage(const std::string& url, std::string* body) { return FetchWebPageWithin(url, body, 3000); }

// The fetcher installed in web mode reads this pointer at the time of a request, so a function
// assigned later takes effect for views already open.
bool (*WebPageFetch)(const std::string& url, std::string* body) = FetchWebPage;

// As long as this is null, choosing news types from the menu does nothing.
bool (*ShowNewsTypePicker)(TComponent* owner, NewsTypeChoice* choice) = nullptr;

// Builds the controls for both modes, then reads attributes and settings, and at the end shows the
// controls of one mode. ApplyStyle touches the list, the article pane and the tabs, so it has to
// come after they are made.
TMsgForm::TMsgForm(TMultiViewMain* owner, uint8_t newsSource, const VIEW_ATTR_15* attr, MVCDATA_16* record,
                   ViewHistory* history, PageNode* node)
    : TChildView(owner, nullptr, record, history, node), newsSource(newsSource)
{
    // The form is given as owner of the items and so frees them with itself. Entries with the
    // caption "-" are separators and get no handler.
    auto menuItem = [this](TMenu* menu, const char* name, const char* caption, std::function<void()> click) {
        auto* m = new TMenuItem(this);
        m->Name = name;
        m->Caption = caption;
        if (click) m->OnClick = [click](TObject*) { click(); };
        menu->Items->Add(m);
        return m;
    };
    PopupMenu2 = new TPopupMenu(this);
    PrintDialog1 = new TPrintDialog(this);
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->Options = TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofPathMustExist,
                                        ofNoReadOnlyReturn, ofEnableSizing};
    N8 = menuItem(PopupMenu2, "N8", "后退        ESC", [this] { N8Click(nullptr); });
    N10 = menuItem(PopupMenu2, "N10", "-", nullptr);
    N3 = menuItem(PopupMenu2, "N3", "复制(&C)", [this] { N3Click(nullptr); });
    N4 = menuItem(PopupMenu2, "N4", "另存为(&A)", [this] { N4Click(nullptr); });
    N9 = menuItem(PopupMenu2, "N9", "-", nullptr);
    N7 = menuItem(PopupMenu2, "N7", "打印(&P)", [this] { PrintView(); });
    NMSGS1 = menuItem(PopupMenu2, "NMSGS1", "联动(&S)", [this] { linked = linked ? 0 : 1; });
    NMSGS1->Visible = false;
    PopupMenu1 = new TPopupMenu(this);
    NMSGS2 = menuItem(PopupMenu1, "NMSGS2", "联动(&S)", [this] { linked = linked ? 0 : 1; });
    NMSGS2->Visible = false;
    B1 = menuItem(PopupMenu1, "B1", "后退        ESC", [this] { B1Click(nullptr); });
    N1 = menuItem(PopupMenu1, "N1", "-", nullptr);
    P1 = menuItem(PopupMenu1, "P1", "打印(&P)", [this] { PrintView(); });
    // The check mark is brought up to date when the menu opens, so the click handlers just flip
    // linked.
    PopupMenu1->OnPopup = [this](TObject*) { NMSGS2->Checked = linked != 0; };
    PopupMenu2->OnPopup = [this](TObject*) { NMSGS1->Checked = linked != 0; };
    PopupMenu3 = new TPopupMenu(this);
    NSelTypes = menuItem(PopupMenu3, "NSelTypes", "新闻类型(&T)", [this] { NSelTypesClick(nullptr); });
    NSelTypes->ShortCut = ShortCut('A', TShiftState() << ssCtrl);
    WebBrowserMenu = new TPopupMenu(this);
    Back = menuItem(WebBrowserMenu, "Back", "后退", [this] { WebNewsBrowser->GoBack(); });
    MenuItem3 = menuItem(WebBrowserMenu, "MenuItem3", "-", nullptr);
    Forward = menuItem(WebBrowserMenu, "Forward", "前进", [this] { WebNewsBrowser->GoForward(); });

    Panel1 = MakeControl<TPanel>(this, "Panel1", 0, 0, 400, 49);
    Panel1->Align = alTop;
    Panel1->BevelOuter = bvNone;
    Panel2 = MakeControl<TPanel>(Panel1, "Panel2", 240, 0, 160, 49);
    Panel2->Align = alRight;
    Panel2->BevelOuter = bvNone;
    Panel3 = MakeControl<TPanel>(Panel1, "Panel3", 0, 0, 240, 16);
    Panel3->Align = alTop;
    Panel3->BevelOuter = bvNone;
    Panel4 = MakeControl<TPanel>(Panel3, "Panel4", 220, 0, 20, 16);
    Panel4->Align = alRight;
    Panel4->BevelOuter = bvNone;
    SearchPageTab = MakeControl<TVMPageTab>(Panel3, "SearchPageTab", 0, 0, 220, 16);
    SearchPageTab->Align = alClient;
    SearchPageTab->PopupMenu = PopupMenu3;
    SearchPageTab->Font->Name = "宋体";
    SearchPageTab->Font->Height = 12;
    SearchPageTab->OnTitleChange = [this](TObject* s, int t) { SearchPageTabChange(s, t); };
    BranchPageTab = MakeControl<TVMPageTab>(Panel1, "BranchPageTab", 0, 16, 240, 33);
    BranchPageTab->Align = alClient;
    BranchPageTab->Font->Name = "黑体";
    BranchPageTab->Font->Height = 12;
    BranchPageTab->Font->Style = TFontStyles() << fsBold;
    BranchPageTab->Slope = 0;
    BranchPageTab->OnTitleChange = [this](TObject* s, int t) { BranchPageTabTitleChange(s, t); };
    ComboBox1 = MakeControl<TXPComboBox>(Panel2, "ComboBox1", 0, 4, 105, 22);
    ComboBox1->DropDownCount = 5;
    ComboBox1->OnClick = [this](TObject*) { Activate(); };
    // Enter in the search box does the same as the button.
    ComboBox1->OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
        if (key == VK_RETURN) XPButton1Click(nullptr);
    };
    XPButton1 = MakeControl<TXPButton>(Panel2, "XPButton1", 106, 3, 53, 24, "查找");
    XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };

    NewsList = MakeControl<TListBox>(this, "NewsList", 0, 49, 400, 251);
    NewsList->Align = alClient;
    NewsList->Style = lbOwnerDrawFixed;
    NewsList->PopupMenu = PopupMenu1;
    NewsList->OnDblClick = [this](TObject* s) { NewsListDblClick(s); };
    NewsList->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { NewsListKeyDown(s, k, sh); };
    NewsList->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Activate(); };
    // Fills the line first and then writes the text with a clear brush, so the text brings no
    // background of its own. The brush is set back to solid for the drawing that follows.
    NewsList->OnDrawItem = [this](TWinControl*, int index, const TRect& r, TOwnerDrawState state) {
        TCanvas* c = NewsList->Canvas;
        c->Brush->Color = state.Contains(odSelected) ? ThemeColor(57) : ThemeColor(27);
        c->FillRect(r);
        c->Font->Color = ThemeColor(28);
        c->Brush->Style = bsClear;
        c->TextOut(r.left, r.top + 2, NewsList->Items->Strings(index));
        c->Brush->Style = bsSolid;
    };
    // Lies in the same client area as the list and starts hidden.
    RichEdit1 = MakeControl<TXPRichEdit>(this, "RichEdit1", 0, 49, 400, 251);
    RichEdit1->Align = alClient;
    RichEdit1->Visible = false;
    RichEdit1->ReadOnly = true;
    RichEdit1->ScrollBars = ssVertical;
    RichEdit1->BorderStyle = bsNone;
    RichEdit1->PopupMenu = PopupMenu2;
    RichEdit1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        RichEdit1MouseDown(s, b, sh, x, y);
    };
    RichEdit1->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { RichEdit1KeyDown(s, k, sh); };

    NewsBrowserPanel = MakeControl<TPanel>(this, "NewsBrowserPanel", 0, 0, 400, 300);
    NewsBrowserPanel->Visible = false;
    NewsBrowserPanel->BevelOuter = bvNone;
    HINT = MakeControl<TLabel>(NewsBrowserPanel, "HINT", 80, 138, 240, 24, "HINT");
    WebNewsBrowser = MakeControl<TCppWebBrowser>(NewsBrowserPanel, "WebNewsBrowser", 0, 0, 400, 300);
    WebNewsBrowser->PopupMenu = WebBrowserMenu;
    // The browser has no alignment, so it is fitted to its panel by hand.
    NewsBrowserPanel->OnResize = [this](TObject*) {
        WebNewsBrowser->SetBounds(0, 0, NewsBrowserPanel->ClientWidth, NewsBrowserPanel->ClientHeight);
    };
    OnResize = [this](TObject* s) { FormResize(s); };
    // Esc with the keyboard on the view itself (as the sub-window gives it
    // when the view opens, and as the tool bar's back button sends it): back
    // from the article to the list, else back to the previous view.
    OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
        if (key != VK_ESCAPE) return;
        // Cleared first, so that the key is not handled a second time further on.
        key = 0;
        if (!webMode && ArticleShown()) N8Click(nullptr);
        else B1Click(nullptr);
    };
    OnActivate = [this](TObject* s) { FormActivate(s); };
    OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Activate(); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    // Must come before the mode is chosen, because the web address is read from the attributes
    // taken over here.
    TakeViewAttributes(this, attr, VIEW_KIND_NEWS);
    // One buffer for the lists of this view, refilled by ShowBranchList, ShowSearchList and
    // OpenItem. FormClose or the destructor frees it, and the readers check for null.
    items = static_cast<NewsIndexItem*>(MemAlloc(int32_t(kItemRoom * sizeof(NewsIndexItem))));
    LoadNewsTypes();

    // The mode, chosen once.
    ConfigureMgr* settings = ConfigureMgr::Instance();
    const int webNews = settings->GetInt(0, "News", "WebNews", 1);
    std::string newsPage;
    if (webNews == 1) newsPage = settings->GetString(0, "News", "URL", "").c_str();
    bool wantNews = newsSource != 0;
    const std::string own(this->attr.webAddress, strnlen(this->attr.webAddress, sizeof this->attr.webAddress));
    // A view asked for neither a news source nor an address shows the news.
    if (!wantNews && own.empty()) wantNews = true;
    if (webNews == 1) {
        const std::string oem = settings->GetString(7, "News", "OEM", "").c_str();
        // The name is cut to 31 characters and used in the path: "ABC" adds "/Index/ABCIndex.html"
        // to the configured address.
        if (!oem.empty()) newsPage += "/Index/" + oem.substr(0, 31) + "Index.html";
    }
    ApplyStyle();
    // The list appears when the WebNews setting is not 1 and news is wanted. Otherwise the browser
    // opens: with WebNews 1 and newsSource 2 on the configured page, with newsSource 0 and an
    // address of the view's own on that address, whatever the setting.
    if (webNews != 1 && wantNews) {
        RebuildSearchTabs();
        LoadSearchHistory();
        UpdateHotKeyCaptions();
    } else {
        SetHtmlViewFetcher([](const std::string& url, std::string* body) { return WebPageFetch(url, body); });
        webAddress = wantNews ? newsPage : own;
        if (webAddress.size() > 256) webAddress.resize(256);
        WebNewsBrowser->Navigate(webAddress.c_str());
        NewsBrowserPanel->Visible = true;
        Panel1->Visible = false;
        NewsList->Visible = false;
        webMode = 1;
        HINT->Caption = "正在获取新闻，请稍候...";
    }
    // Each view's filter is one entry of the application's chain, taken
    // out by its own id, so views may close in any order.
    filterId = AddMessageFilter([this](MSG* m) { return AppMessageFilter(m); });
}

// Covers a view destroyed without being closed. After FormClose the id is -1 and the buffer null,
// so nothing is released twice.
TMsgForm::~TMsgForm()
{
    if (filterId >= 0) RemoveMessageFilter(filterId);
    filterId = -1;
    if (items) MemFree(items);
    items = nullptr;
}

int32_t TMsgForm::Notify(int32_t code, STKPTR, int32_t p1, intptr_t)
{
    if (code == NOTIFY_REFRESH && p1 == 0) {
        // While an article is open, this notification turns one page down by posting Page Down to
        // the pane.
        if (ArticleShown()) PostMessageA(RichEdit1->Handle, WM_KEYDOWN, VK_NEXT, 0);
    } else if (code == NOTIFY_ZOOM) {
        // A negative result means the zoom stays as it is.
        const int step = text_view::ZoomStep(fontStep, p1);
        if (step >= 0) {
            const int delta = step > fontStep ? 1 : -1;
            // Remembered because ApplyStyle sets the fonts from fontStep, which keeps the zoom
            // through a change of colours.
            fontStep = step;
            RichEdit1->Font->Height = RichEdit1->Font->Height - delta;
            NewsList->Font->Height = NewsList->Font->Height - delta;
            NewsList->Canvas->Font->Height = NewsList->Canvas->Font->Height - delta;
            // Measured from the canvas font, so it has to follow the change of that font; 12
            // pixels are left between lines.
            NewsList->ItemHeight = NewsList->Canvas->TextHeight("证") + 12;
        }
    }
    return 0;
}

void TMsgForm::InitView()
{
    // The control marks addresses in the text by itself, but reports clicks on them just when
    // ENM_LINK is in its event mask. The flag is added to the present mask so that other
    // notifications stay on. WndProc handles the reports.
    SendMessageA(RichEdit1->Handle, EM_AUTOURLDETECT, 1, 0);
    const LRESULT mask = SendMessageA(RichEdit1->Handle, EM_GETEVENTMASK, 0, 0);
    SendMessageA(RichEdit1->Handle, EM_SETEVENTMASK, 0, LPARAM(mask | ENM_LINK));
    if (webMode) {
        // Opened in the current sub-window, the browser takes the keyboard
        // (Esc, scrolling) at once, as when the view is activated.
        if (active && WebNewsBrowser->CanFocus()) WebNewsBrowser->SetFocus();
        return;
    }
    if (NewsList->CanFocus()) NewsList->SetFocus();
    // Choosing the first tab fills the branch tabs and the list for the first time.
    SearchPageTabChange(nullptr, 0);
}

void TMsgForm::ApplyStyle()
{
    RichEdit1->Color = ThemeColor(27);
    auto setFont = [&](TFont* font, TColor color) { text_view::SetTextFont(font, fontStep, color); };
    setFont(RichEdit1->Font, ThemeColor(46));
    NewsList->Color = ThemeColor(27);
    setFont(NewsList->Font, ThemeColor(28));
    setFont(NewsList->Canvas->Font, ThemeColor(28));
    // Lines are 1.8 times the text height, cut to whole pixels: 16 gives 28.
    NewsList->ItemHeight = int(NewsList->Canvas->TextHeight("啊") * 1.8);
    Panel2->Color = ThemeColor(27);
    Panel4->Color = ThemeColor(27);
    SearchPageTab->Color = ThemeColor(27);
    SearchPageTab->ActiveButtonColor = ThemeColor(57);
    SearchPageTab->ActiveFontColor = ThemeColor(58);
    SearchPageTab->ArrowColor = ThemeColor(57);
    SearchPageTab->ButtonColor = ThemeColor(58);
    SearchPageTab->SetFontColor(ThemeColor(57));
    BranchPageTab->Color = ThemeColor(27);
    BranchPageTab->ActiveButtonColor = ThemeColor(27);
    BranchPageTab->ActiveFontColor = ThemeColor(59);
    BranchPageTab->ArrowColor = ThemeColor(60);
    BranchPageTab->BorderColor = ThemeColor(27);
    BranchPageTab->ButtonColor = ThemeColor(27);
    BranchPageTab->SetFontColor(ThemeColor(60));
    // The command box takes its colours over a white background.
    const int32_t saved = ThemeColors[0];
    ThemeColors[0] = 0xFFFFFF;
    if (cmdBox) cmdBox->UpdateColors();
    // The theme table is shared with other windows, so the real entry goes back before anything
    // else is drawn.
    ThemeColors[0] = saved;
    if (cmdBox) cmdBox->Refresh();
    Invalidate();
}

// Fills tabs and tabTypes side by side, so a tab's index gives its news type. Tab 0 stands for
// type 0, which means no restriction. Needs to run again after the filter in the file has changed.
void TMsgForm::RebuildSearchTabs()
{
    SearchPageTab->ClearTitle();
    typeTabCount = 0;
    auto add = [this](const char* title, int type) {
        // Once the room is used up, further types get no tab, which keeps tabTypes within its
        // bounds.
        if (typeTabCount >= kTypeTabRoom) return;
        SearchPageTab->AddTitle(title);
        tabTypes[typeTabCount++] = uint8_t(type);
    };
    add("所有类型", 0);
    char text[256];
    GetPrivateProfileStringA("NEWSTYPE", "Filter", "0,0,0,0", text, sizeof text, kNewsTypeFile);
    uint32_t filter[4];
    ParseNewsTypeFilter(text, filter);
    // The names under OEMNEWS come first, so their tabs stand before those of NEWSTYPE. Within a
    // section the ids go upwards, and a followed id without a name there is passed over.
    for (const char* section : {"OEMNEWS", "NEWSTYPE"})
        for (int id = 1; id <= 128; ++id) {
            if (!NewsTypeFollowed(filter, id)) continue;
            char key[16], name[64];
            std::snprintf(key, sizeof key, "ID%d", id);
            GetPrivateProfileStringA(section, key, "", name, sizeof name, kNewsTypeFile);
            if (name[0]) add(name, id);
        }
}

// Reads the last five searches, newest first, from NewsSearch1 to NewsSearch5. Empty places stay
// in history but are left out of the box, so box positions and history positions can differ.
void TMsgForm::LoadSearchHistory()
{
    ComboBox1->Items->Clear();
    ConfigureMgr* settings = ConfigureMgr::Instance();
    for (int i = 0; i < 5; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "NewsSearch%d", i + 1);
        history[i] = settings->GetString(0, "MRU", key, "").c_str();
        if (history[i].size() > 63) history[i].resize(63);
        if (!history[i].empty()) ComboBox1->Items->Add(history[i].c_str());
    }
    if (ComboBox1->Items->Count > 0) ComboBox1->ItemIndex = 0;
}

// The visibility of the pane is the state itself: ArticleShown reads it back, so the two controls
// should be switched here and not one by one.
void TMsgForm::ShowArticle(bool show)
{
    RichEdit1->Visible = show;
    NewsList->Visible = !show;
}

bool TMsgForm::ArticleShown() const { return RichEdit1->Visible; }

// Tab 0 has a null branch and stands for the whole type. The named branches follow in order until
// the first without a title or until the room is used up. Clearing branchTabs first leaves null in
// unused places.
void TMsgForm::FillBranchTabs()
{
    BranchPageTab->ClearTitle();
    std::memset(branchTabs, 0, sizeof branchTabs);
    BranchPageTab->AddTitle(" 全部 ");
    int n = 1;
    if (const cls_msg_search* type = FindNewsType(currentType))
        for (int k = 0; k < 16 && type->branches[k].title[0] && n < kBranchTabRoom; ++k) {
            BranchPageTab->AddTitle(type->branches[k].title);
            branchTabs[n++] = &type->branches[k];
        }
}

void TMsgForm::SearchPageTabChange(TObject*, int tab)
{
    Activate();
    NewsList->Clear();
    ShowArticle(false);
    if (NewsList->CanFocus()) NewsList->SetFocus();
    // A tab outside the known range counts as type 0. The type must be set before FillBranchTabs,
    // which looks up its branches; the call at the end then fills the list.
    currentType = tab >= 0 && tab < typeTabCount ? tabTypes[tab] : 0;
    currentBranch = nullptr;
    FillBranchTabs();
    BranchPageTab->SetActiveTabItem(0);
    BranchPageTabTitleChange(nullptr, 0);
}

void TMsgForm::BranchPageTabTitleChange(TObject*, int tab)
{
    // Null means no keyword test, so the first tab and an index out of range list the whole type.
    currentBranch = tab > 0 && tab < kBranchTabRoom ? branchTabs[tab] : nullptr;
    ShowBranchList();
}

// Writes the items that pass take, going from the end of the array to its start, so the last item
// becomes the first line. The context is handed to take unchanged.
void TMsgForm::AddItemLines(const NewsIndexItem* list, int32_t count,
                            bool (*take)(const NewsIndexItem&, const void*), const void* context)
{
    int lastDay = -1;
    for (int32_t i = count - 1; i >= 0; --i) {
        const NewsIndexItem& item = list[i];
        if (!take(item, context)) continue;
        PACKTIME t = MakePackTime(0, uint32_t(item.Month()), uint32_t(item.Day()), uint32_t(item.Hour()),
                                  uint32_t(item.Minute()));
        // The conversion can move an item to another day, so the date shown and the day lines both
        // use the converted time.
        t = GetReferMgr().UtcTimeToRefer(t);
        const int month = int(PackTimeMonth(t)), day = int(PackTimeDay(t));
        char line[160];
        // A day line goes between two items of different days but not before the first item. It
        // carries NEWS_LINE_DAY as its object, to tell it from an item.
        if (NewsList->Items->Count > 0 && lastDay >= 0 && day != lastDay) {
            std::snprintf(line, sizeof line, "               --- %d/%d ---", month, day);
            NewsList->Items->AddObject(line, reinterpret_cast<TObject*>(NEWS_LINE_DAY));
        }
        lastDay = day;
        std::snprintf(line, sizeof line, "  %2d/%02d %2d:%02d %s", month, day, int(PackTimeHour(t)),
                      int(PackTimeMinute(t)), TitleOf(item).c_str());
        // The mark overwrites the two blanks at the start of the line, so the date behind it keeps
        // its place.
        if (item.Marked()) std::memcpy(line, "★", 2);
        // The number is stored in the pointer-sized object slot and is not the address of an
        // object; it must not be used as one.
        NewsList->Items->AddObject(line, reinterpret_cast<TObject*>(intptr_t(item.number)));
    }
}

void TMsgForm::ShowBranchList()
{
    Activate();
    NewsList->Clear();
    ShowArticle(false);
    // While the index is busy its items are not read; the list gets the waiting line alone.
    if (NewsIndex.busy) {
        NewsList->Items->AddObject(kWaitLine, reinterpret_cast<TObject*>(NEWS_LINE_MORE));
        if (NewsList->CanFocus()) NewsList->SetFocus();
        return;
    }
    const int32_t n = items ? NewsIndex.GetLatestItems(currentType, items, kItemRoom) : 0;
    AddItemLines(items, n, InBranch, currentBranch);
    // Stands at the end even when no item passed, under the same object value as the waiting line.
    NewsList->Items->AddObject(kMoreLine, reinterpret_cast<TObject*>(NEWS_LINE_MORE));
    if (NewsList->CanFocus()) NewsList->SetFocus();
}

void TMsgForm::ShowSearchList(const std::string& text)
{
    NewsList->Clear();
    if (NewsIndex.busy) {
        NewsList->Items->AddObject(kWaitLine, reinterpret_cast<TObject*>(NEWS_LINE_MORE));
    } else {
        // A local copy of at most 127 bytes, alive until AddItemLines returns, since HasText gets
        // its address. The search covers the current type and adds no line for more news.
        const std::string wanted = text.substr(0, 127);
        const int32_t n = items ? NewsIndex.GetLatestItems(currentType, items, kItemRoom) : 0;
        AddItemLines(items, n, HasText, &wanted);
    }
    if (NewsList->CanFocus()) NewsList->SetFocus();
}

void TMsgForm::XPButton1Click(TObject*)
{
    Activate();
    ShowArticle(false);
    const std::string text = ComboBox1->Text.c_str();
    // An empty text just brings back the list and leaves the history alone.
    if (text.empty()) return;
    // Position 4 is the default, so a new text pushes out the oldest. With a, b, c, d, e a search
    // for c gives c, a, b, d, e, and a search for f gives f, a, b, c, d.
    int at = 4;
    for (int i = 0; i < 5; ++i)
        if (history[i] == text) {
            at = i;
            break;
        }
    for (int i = at; i > 0; --i) history[i] = history[i - 1];
    history[0] = text.substr(0, 63);
    ConfigureMgr* settings = ConfigureMgr::Instance();
    ComboBox1->Items->Clear();
    // Writes back the five places, as the shift may have moved several of them, and rebuilds the
    // box in the same order.
    for (int i = 0; i < 5; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "NewsSearch%d", i + 1);
        settings->SetString(0, "MRU", key, history[i].c_str());
        if (!history[i].empty()) ComboBox1->Items->Add(history[i].c_str());
    }
    ComboBox1->ItemIndex = 0;
    // The search looks through the whole type, so a chosen branch no longer applies.
    currentBranch = nullptr;
    ShowSearchList(text);
}

// Selects the list line of an item given by type and number. Does nothing in web mode, while the
// index is busy, or when the item is not among the latest ones or the user may not see it.
void TMsgForm::OpenItem(int32_t type, uint32_t number)
{
    if (NewsIndex.busy || webMode) return;
    // Tab 0 remains when no tab has this type, so the item is looked for among the items of type
    // 0's list.
    int tab = 0;
    for (int t = 1; t < typeTabCount; ++t)
        if (tabTypes[t] == type) {
            tab = t;
            break;
        }
    SearchPageTabChange(nullptr, tab);
    SearchPageTab->SetActiveTabItem(tab);
    // Read again for the chosen tab, because the check needs the items themselves and not just
    // their lines.
    const int32_t n = items ? NewsIndex.GetLatestItems(tabTypes[tab], items, kItemRoom) : 0;
    bool found = false;
    for (int32_t i = n - 1; i >= 0 && !found; --i)
        found = items[i].number == number && MayShow(items[i]);
    if (!found) return;
    // Lines and items differ in number because of the day lines, so the line is found by its
    // stored number and not by position.
    for (int line = 0; line < NewsList->Items->Count; ++line)
        if (reinterpret_cast<intptr_t>(NewsList->Items->Objects(line)) == intptr_t(number)) {
            NewsList->ItemIndex = line;
            NewsListDblClick(nullptr);
            return;
        }
}

void TMsgForm::NewsListDblClick(TObject*) {}

void TMsgForm::NewsListKeyDown(TObject*, WORD& key, TShiftState)
{
    if (key == VK_RETURN) NewsListDblClick(nullptr);
    else if (key == VK_ESCAPE) B1Click(nullptr);
}

void TMsgForm::RichEdit1MouseDown(TObject*, TMouseButton button, TShiftState, int, int)
{
    if (button == mbLeft) {
        DWORD now = GetTickCount();
        // Zero stands for no earlier click, so a tick count of zero is stored as 1.
        if (now == 0) now = 1;
        // Two left presses within 300 ms go back to the list. The unsigned difference also holds
        // when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (lastArticleClick != 0 && now - lastArticleClick < 300) {
            N8Click(nullptr);
            // Forgotten after the pair, so a third quick press starts a new one.
            lastArticleClick = 0;
        } else {
            lastArticleClick = now;
        }
    }
    Activate();
}

void TMsgForm::RichEdit1KeyDown(TObject*, WORD& key, TShiftState)
{
    // Enter leads back to the list as well as Escape.
    if (key == VK_ESCAPE || key == VK_RETURN) {
        ShowArticle(false);
        if (NewsList->CanFocus()) NewsList->SetFocus();
    }
}

void TMsgForm::N8Click(TObject*)
{
    if (ArticleShown()) ShowArticle(false);
    if (NewsList->CanFocus()) NewsList->SetFocus();
}

void TMsgForm::B1Click(TObject*)
{
    // Posted and not sent, so the calling handler has finished before the container acts on this
    // view.
    if (container) PostMessageA(container->Handle, WM_VIEW_BACK, 0, reinterpret_cast<LPARAM>(this));
}

void TMsgForm::N3Click(TObject*)
{
    const TColor colour = RichEdit1->Font->Color;
    // The text is black during the copy, so the theme colour, which may be hard to read elsewhere,
    // is not the one in force; the pane gets its colour back afterwards.
    RichEdit1->Font->Color = clBlack;
    text_view::CopyText(RichEdit1);
    RichEdit1->Font->Color = colour;
}

void TMsgForm::N4Click(TObject*)
{
    if (!SaveDialog1->Execute()) return;
    text_view::SaveLines(RichEdit1, text_view::SaveAsName(SaveDialog1->FileName.c_str()));
}

void TMsgForm::NSelTypesClick(TObject*)
{
    if (!ShowNewsTypePicker) return;
    ViewHost* host = GetViewHost();
    // The flags stay set while the picker is open and are cleared on the common way out, whether
    // or not something was chosen.
    if (host) host->SetModalDialogFlags(true);
    NewsTypeChoice choice;
    if (ShowNewsTypePicker(this, &choice) && choice.changed) {
        uint32_t filter[4] = {};
        for (uint8_t id : choice.chosen)
            if (id >= 1 && id <= 128) filter[(id - 1) / 32] |= 1u << ((id - 1) % 32);
        char text[64];
        // Written as signed numbers, so a word with its top bit set appears with a minus sign:
        // 0x80000000 becomes -2147483648.
        std::snprintf(text, sizeof text, "%d,%d,%d,%d", int32_t(filter[0]), int32_t(filter[1]), int32_t(filter[2]),
                      int32_t(filter[3]));
        // Must be written before RebuildSearchTabs, which reads the filter back from the file.
        WritePrivateProfileStringA("NEWSTYPE", "Filter", text, kNewsTypeFile);
        RebuildSearchTabs();
        LoadNewsTypes();
    }
    if (host) host->SetModalDialogFlags(false);
}

// Gives the keyboard to the control in use: the browser in web mode, else whichever of list and
// article pane is visible.
void TMsgForm::FormActivate(TObject*)
{
    if (webMode) {
        if (WebNewsBrowser->CanFocus()) WebNewsBrowser->SetFocus();
    } else if (NewsList->Visible) {
        if (NewsList->CanFocus()) NewsList->SetFocus();
    } else if (RichEdit1->CanFocus()) {
        RichEdit1->SetFocus();
    }
}

void TMsgForm::FormResize(TObject*)
{
    NewsBrowserPanel->SetBounds(0, 0, ClientWidth, ClientHeight);
    // Centres a label 240 wide and 24 high, the size it was created with.
    HINT->SetBounds(ClientWidth / 2 - 120, ClientHeight / 2 - 12, HINT->Width, HINT->Height);
}

// Frees the buffer and takes out the filter at once, as the filter refers to this view. The null
// and the -1 tell the destructor that this is done.
void TMsgForm::FormClose(TObject* sender, TCloseAction& action)
{
    TMultiViewChild::FormClose(sender, action);
    if (items) MemFree(items);
    items = nullptr;
    if (filterId >= 0) RemoveMessageFilter(filterId);
    filterId = -1;
    action = caFree;
}

// Looks at messages for the browser panel and the windows inside it and lets the others pass.
// Returning true takes the message, so the browser does not receive it.
bool TMsgForm::AppMessageFilter(MSG* m)
{
    if (!NewsBrowserPanel || !m->hwnd) return false;
    HWND panel = NewsBrowserPanel->Handle;
    if (m->hwnd != panel && !IsChild(panel, m->hwnd)) return false;
    switch (m->message) {
    // Right presses move the keyboard focus and activate the view but are kept from the browser;
    // left presses do the same and go on to it, so links still work.
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        ::SetFocus(m->hwnd);
        Activate();
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        ::SetFocus(m->hwnd);
        Activate();
        return false;
    case WM_KEYDOWN:
        if (m->wParam == VK_ESCAPE) {
            // The browser would otherwise get the key while it has the focus, and the view's own
            // key handler would not see it.
            B1Click(nullptr);
            return true;
        }
        return false;
    default: return false;
    }
}

void TMsgForm::PrintView()
{
    if (ArticleShown()) {
        text_view::PrintLines(PrintDialog1, RichEdit1->Lines, false);
        return;
    }
    TStringList visible;
    // The list is printed from the line at the top of the window down to its end, so scrolling
    // decides where the printout begins.
    for (int i = std::max(0, NewsList->GetTopIndex()); i < NewsList->Items->Count; ++i)
        visible.Add(NewsList->Items->Strings(i));
    text_view::PrintLines(PrintDialog1, &visible, true);
}

void TMsgForm::WndProc(TMessage& message)
{
    // The null check is needed because the window can receive messages before the constructor has
    // made the pane. Link reports are handled first and go no further.
    if (RichEdit1 && HandleRichEditLink(Handle, RichEdit1, message)) return;
    // WParam brings the news type, LParam the item number.
    if (message.Msg == WM_NEWS_OPEN_ITEM) {
        OpenItem(int32_t(message.WParam), uint32_t(message.LParam));
        return;
    }
    TMultiViewChild::WndProc(message);
}

// ---- the address dialog ----

TTSetNewsUrlForm::TTSetNewsUrlForm(TComponent* owner) : TForm(owner)
{
    Caption = "设置新闻地址";
    BorderStyle = bsDialog;
    Width = 343;
    Height = 157;
    Position = poScreenCenter;
    Label1 = MakeControl<TLabel>(this, "Label1", 16, 20, 120, 16, "新闻窗口地址：");
    XPEdit1 = MakeControl<TXPEdit>(this, "XPEdit1", 16, 42, 300, 22);
    XPEdit1->Text = "http://";
    XPButton1 = MakeControl<TXPButton>(this, "XPButton1", 241, 80, 75, 25, "确定");
    XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
}

void TTSetNewsUrlForm::XPButton1Click(TObject*)
{
    const std::string text = XPEdit1->Text.c_str();
    // Cleared first and filled up to one byte less than its size, so the address stays terminated
    // and a longer text is cut.
    std::memset(result, 0, sizeof result);
    std::memcpy(result, text.data(), std::min(text.size(), sizeof result - 1));
    ModalResult = mrOk;
}

// Returns true when the user confirmed. After a cancel, or when the dialog is already open,
// address keeps its former content.
bool AskNewsWebAddress(HWND, char (&address)[128])
{
    if (webAddressDialogOpen) return false;
    webAddressDialogOpen = true;
    ViewHost* host = GetViewHost();
    if (host) host->SetModalDialogFlags(true);
    auto* dialog = new TTSetNewsUrlForm(nullptr);
    const bool ok = dialog->ShowModal() == mrOk;
    // Copies the full 128 bytes, so result must be at least that large, and must happen before the
    // dialog is deleted.
    if (ok) std::memcpy(address, dialog->result, sizeof address);
    delete dialog;
    if (host) host->SetModalDialogFlags(false);
    webAddressDialogOpen = false;
    return ok;
}
