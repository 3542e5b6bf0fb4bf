// The news view (kind 8195): a web page, the information site's web news,
// or the native news list (type tabs, branch tabs, a search with its
// history and an article area) over the news index. Also the dialog that
// asks for the address of a web-page view.
#pragma once
#include "news_index.h"
#include "views/multi_view_child.h"
#include "vcl/comctrls_ext.h"
#include "vcl/dialogs.h"
#include "vcl/extctrls.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"

#include <string>

class TXPRichEdit;
class TVMPageTab;
class TXPComboBox;
class TXPButton;
class TXPEdit;

// Values of list lines that are no item.
constexpr intptr_t NEWS_LINE_MORE = -2;
constexpr intptr_t NEWS_LINE_DAY = -3;
// Posted to a news view: open the item (wParam type, lParam item number).
constexpr UINT WM_NEWS_OPEN_ITEM = WM_USER + 1;

class TMsgForm : public TChildView {
public:
    static constexpr int kItemRoom = 5000;
    static constexpr int kTypeTabRoom = 128;
    static constexpr int kBranchTabRoom = 130;

    // newsSource 1: news wanted; 0: the attributes' web address (news when
    // that is empty).
    TMsgForm(TMultiViewMain* owner, uint8_t newsSource, const VIEW_ATTR_15* attr, MVCDATA_16* record,
             ViewHistory* history, PageNode* node);
    ~TMsgForm() override;

    int32_t Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2) override;
    void InitView() override;
    void ApplyStyle() override;
    void PrintView() override;

    void RebuildSearchTabs();
    void LoadSearchHistory();
    void FillBranchTabs();
    void ShowBranchList();
    void ShowSearchList(const std::string& text);
    void SearchPageTabChange(TObject* sender, int tab);
    void BranchPageTabTitleChange(TObject* sender, int tab);
    void XPButton1Click(TObject* sender);
    void OpenItem(int32_t type, uint32_t number);
    void NSelTypesClick(TObject* sender);
    void NewsListDblClick(TObject* sender);
    void NewsListKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void RichEdit1MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void RichEdit1KeyDown(TObject* sender, WORD& key, TShiftState shift);
    void N8Click(TObject* sender);
    void B1Click(TObject* sender);
    void N3Click(TObject* sender);
    void N4Click(TObject* sender);
    void FormActivate(TObject* sender);
    void FormResize(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    // The application's message filter; true consumes the message.
    bool AppMessageFilter(MSG* msg);

    // Shows the article area in place of the list, or the list again.
    void ShowArticle(bool show);
    bool ArticleShown() const;

    uint8_t newsSource;
    uint8_t webMode = 0;
    std::string webAddress;  // what the browser was sent to

    TPopupMenu *PopupMenu1, *PopupMenu2, *PopupMenu3, *WebBrowserMenu;
    TPrintDialog* PrintDialog1;
    TSaveDialog* SaveDialog1;
    TMenuItem *N3, *N4, *N7, *N8, *N9, *NMSGS1, *N10, *NMSGS2, *B1, *N1, *P1, *NSelTypes, *Back, *MenuItem3, *Forward;
    TXPRichEdit* RichEdit1;
    TListBox* NewsList;
    TPanel *Panel1, *Panel3, *Panel4, *Panel2, *NewsBrowserPanel;
    TVMPageTab *SearchPageTab, *BranchPageTab;
    TXPComboBox* ComboBox1;
    TXPButton* XPButton1;
    TCppWebBrowser* WebNewsBrowser;
    TLabel* HINT;

    NewsIndexItem* items = nullptr;
    int32_t currentType = 0;
    uint8_t tabTypes[kTypeTabRoom] = {};
    std::string history[5];
    int32_t typeTabCount = 0;
    const NewsBranch* branchTabs[kBranchTabRoom] = {};
    const NewsBranch* currentBranch = nullptr;
    DWORD lastArticleClick = 0;

protected:
    void WndProc(TMessage& message) override;

private:
    void AddItemLines(const NewsIndexItem* list, int32_t count, bool (*take)(const NewsIndexItem&, const void*),
                      const void* context);
    int filterId = -1;
};

// "设置新闻地址": the address of a web-page view.
class TTSetNewsUrlForm : public TForm {
public:
    explicit TTSetNewsUrlForm(TComponent* owner);
    void XPButton1Click(TObject* sender);

    TLabel* Label1;
    TXPEdit* XPEdit1;
    TXPButton* XPButton1;
    char result[128] = {};
};

// The news-type picker (a dialog of the alerts room, installed by the main
// window): shown modally with the view as owner; true on OK, with whether
// the user changed the lists and the chosen type ids in list order (0 after
// the last). Unset: the menu command does nothing.
struct NewsTypeChoice {
    bool changed = false;
    uint8_t chosen[128] = {};
};
extern bool (*ShowNewsTypePicker)(TComponent* owner, NewsTypeChoice* choice);

// How the browser stand-in of web mode gets the pages of an http: address
// (UTF-8): FetchWebPage, a plain GET of at most 3 s (FetchWebPageWithin of
// the network client); tests put another in.
bool FetchWebPage(const std::string& url, std::string* body);
extern bool (*WebPageFetch)(const std::string& url, std::string* body);

// Shows the address dialog modally (with the modal-dialog flags set) unless
// one is open already; true and the address on OK.
bool AskNewsWebAddress(HWND owner, char (&address)[128]);
