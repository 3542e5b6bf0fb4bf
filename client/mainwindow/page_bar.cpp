// The page bar (a tab per system page and "我的页面"), the page menus
// ("导入页面(&I)" and the page pop-up menu), the choice of the page to open,
// the last-page file and the page commands.
#include "mframe.h"

#include "foundation/configure_mgr.h"
#include "foundation/save_notice.h"
#include "platform/base/gbk.h"
#include "platform/windows/keys.h"
#include "platform/windows/menu.h"
#include "platform/windows/msgbox.h"
#include "uitoolkit/antialias.h"
#include "uitoolkit/dibbitmap.h"
#include "uitoolkit/menubar.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/page_files.h"
#include "views/page_manager.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// With the C escapes resolved this is ..\cfg\vmpage. BuildPageMenu looks for it anywhere in a
// path, while OpenPageClick accepts it only at the start.
const char kSystemPageMark[] = "..\\cfg\\vmpage";

// Both sides are folded before a plain byte search, so neither the case of the stored path nor
// that of the mark matters.
bool ContainsNoCase(const std::string& text, const char* part)
{
    const std::string t = GbkFoldCase(text), p = GbkFoldCase(part);
    return t.find(p) != std::string::npos;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return GbkEqualNoCase(a, b); }

// A null page counts as having no empty sub-window, so a caller that goes on to use the page must
// check the pointer itself.
bool HasEmptySubWindow(TMultiViewMain* page)
{
    if (!page) return false;
    for (int i = 0; i < page->subWindows.GetCount(); ++i)
        if (page->subWindows.GetItems()[i]->attr.viewKind == VIEW_KIND_EMPTY) return true;
    return false;
}

// Only shows the message; the caller has to give up the save or the page change itself.
void RefuseEmptySubWindow(HWND owner)
{
    MessageBoxA(owner, "请先指定空白窗口的内容。  ", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

}  // namespace

// Characters fill a row from the left until the next one would pass the width, then a new row
// starts. In a column 12 pixels wide, a 12-pixel Chinese character gets its own row, while two
// 6-pixel digits share one. Text that does not fit in height is dropped without an ellipsis.
void DrawVerticalText(HDC dc, const char* text, int length, const RECT& rect)
{
    const int width = rect.right - rect.left;
    int lineOffset = 0, used = 0, characters = 0;
    // The limit of 64 counts characters, not bytes, and a NUL ends the text even before length is
    // reached.
    for (int i = 0; i < length && text[i] && characters < 64; ++characters) {
        // A lead byte at the very end, or one without a valid trail byte, is drawn as a single
        // byte, so text[i + 1] is never read beyond length.
        const bool two = IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < length &&
                         IsGbkTrailByte(static_cast<unsigned char>(text[i + 1]));
        const int n = two ? 2 : 1;
        SIZE s{0, 0};
        GetTextExtentPoint32A(dc, text + i, n, &s);
        // The test for used > 0 lets a character wider than the column still be drawn at the start
        // of a row instead of leaving an empty row before it.
        if (used > 0 && used + s.cx > width) {
            // The next row would end two heights below the current row's top. With top 0, bottom
            // 40 and height 12, rows start at 0, 12 and 24; a fourth would end at 48, so drawing
            // stops.
            if (rect.top + lineOffset + 2 * s.cy > rect.bottom) return;
            lineOffset += s.cy;
            used = 0;
        }
        TextOutA(dc, rect.left + used, rect.top + lineOffset, text + i, n);
        used += s.cx;
        i += n;
    }
}

// Must run before BuildPageMenu can do anything, since that method returns at once while
// ImportPageMenu or PopupMenu2 is null. N17 and the tool buttons must already exist here.
void TMFrame::WirePageBar()
{
    PageBar->OnAdvancedCustomDraw = [this](TToolBar* s, const TRect& r, TCustomDrawStage st, bool& d) {
        PageBarAdvancedCustomDraw(s, r, st, d);
    };
    for (TToolButton* b : PageButtons) b->OnClick = [this](TObject* s) { SysPageClick(s); };
    PageOther->OnClick = [this](TObject* s) { SysPageClick(s); };
    PageLeftPanel->Color = TColor(ToolBarTop);
    ToolButton4->OnClick = [this](TObject* s) { ToolButton4Click(s); };
    ToolButton23->OnClick = [this](TObject* s) { ToolButton23Click(s); };

    PopupMenu2 = new TPopupMenu(this);
    PopupMenu2->Name = "PopupMenu2";
    // Inserts at a fixed position, so the six entries added below come before whatever PageMenu
    // already holds, provided they are added in ascending order.
    auto add = [this](TMenuItem* parent, int at, const char* name, const char* caption, TNotifyEvent click) {
        auto* item = new TMenuItem(this);
        item->Name = name;
        item->Caption = caption;
        item->OnClick = std::move(click);
        parent->Insert(at, item);
        return item;
    };
    N10 = add(PageMenu, 0, "N10", "新建页面(&N)", [this](TObject* s) { N10Click(s); });
    N12 = add(PageMenu, 1, "N12", "保存页面(&S)", [this](TObject* s) { N12Click(s); });
    N19 = add(PageMenu, 2, "N19", "另存页面(&E)", [this](TObject* s) { N19Click(s); });
    // Has no click handler of its own: it is the parent of the user page items that BuildPageMenu
    // adds.
    ImportPageMenu = add(PageMenu, 3, "ImportPageMenu", "导入页面(&I)", nullptr);
    N53 = add(PageMenu, 4, "N53", "页面管理(&M)", [this](TObject* s) { N53Click(s); });
    add(PageMenu, 5, "N13", "-", nullptr);
    N17->OnClick = [this](TObject* s) { N17Click(s); };
}

// current is the page's place in PageTable counted from 1. 0 stands for the built-in default page,
// -1 asks for the page named in the last-page file, and -2 means a new page not yet saved. Tabs
// and menu items carry the same number in Tag, which OpenPageClick turns back into a table index.
void TMFrame::BuildPageMenu(int32_t current)
{
    if (!ImportPageMenu || !PopupMenu2) return;
    ImportPageMenu->Clear();
    PopupMenu2->Items->Clear();
    // FindPageEntry counts from 0, so entry 4 becomes current 5. If the path is too short or not
    // in the list, current stays -1 and no page is marked.
    if (current == -1) {
        const std::string path = ReadLastPage();
        if (path.size() > 10) {
            const int32_t entry = FindPageEntry(path.c_str());
            if (entry >= 0) current = entry + 1;
        }
    }
    auto item = [this](TMenuItem* parent, const char* caption, int tag, TNotifyEvent click) {
        auto* i = new TMenuItem(this);
        i->Caption = caption;
        i->Tag = tag;
        i->OnClick = std::move(click);
        parent->Add(i);
        return i;
    };
    item(PopupMenu2->Items, "新建页面(&N)", 0, [this](TObject* s) { N10Click(s); });
    item(PopupMenu2->Items, "另存页面(&E)", 0, [this](TObject* s) { N19Click(s); });
    item(PopupMenu2->Items, "-", 0, nullptr);

    int tabs = 0;
    bool anyDown = false;
    // The number comes from the table index, not from a count of the items made, so skipping an
    // empty entry does not shift the tags of those after it.
    for (int32_t i = 0; PageTable && i < PageCount; ++i) {
        const CPageData& page = PageTable[i];
        // The length is bounded by the field size, so a path that fills the whole array without a
        // NUL is still read correctly.
        const std::string path(page.path, strnlen(page.path, sizeof page.path));
        if (path.empty()) continue;
        const int n = i + 1;
        const std::string name(page.name, strnlen(page.name, sizeof page.name));
        // The first 13 system pages become tabs. Further ones fall through and are listed in the
        // menus with the user's pages.
        if (tabs < 13 && ContainsNoCase(path, kSystemPageMark)) {
            TToolButton* tab = PageButtons[tabs++];
            tab->Caption = name.c_str();
            tab->Tag = n;
            tab->Down = n == current;
            anyDown = anyDown || n == current;
            continue;
        }
        TMenuItem* a = item(ImportPageMenu, name.c_str(), n, [this](TObject* s) { OpenPageClick(s); });
        TMenuItem* b = item(PopupMenu2->Items, name.c_str(), n, [this](TObject* s) { OpenPageClick(s); });
        // CurrentPageName changes only for a page listed in the menus. While a tab is current it
        // keeps the name of the last such page, which PageOther goes on showing and SysPageClick
        // uses to return there.
        if (n == current) {
            a->Checked = true;
            b->Checked = true;
            std::memset(CurrentPageName, 0, sizeof CurrentPageName);
            CopyGbkCut(CurrentPageName, sizeof CurrentPageName, name.c_str());
            Panel3->Invalidate();
        }
    }
    // Tabs left over get -1, a number OpenPageClick never looks for when it presses the matching
    // tab.
    for (int k = tabs; k < 13; ++k) {
        PageButtons[k]->Tag = -1;
        PageButtons[k]->Down = false;
        PageButtons[k]->Visible = false;
    }
    if (!anyDown) {
        // Before any user page was opened there is no name to show.
        PageOther->Caption = current == -2 || !CurrentPageName[0] ? "我的页面" : CurrentPageName;
    }
    PageOther->Down = !anyDown;
    // Tag 1 on PageOther means that no tab is current. SysPageClick reads it to choose between
    // returning to the named page and opening the menu, and to restore the pressed state.
    PageOther->Tag = anyDown ? 0 : 1;
    PageBar->Invalidate();
}

// Switches to the page whose number the sender carries. A null Sender means the page at
// WizardPageIndex, which the caller must set first, as SysPageClick and CyclePage do. Number 0
// opens the built-in default page.
void TMFrame::OpenPageClick(TObject* Sender)
{
    if (!PageWindow) return;
    // Leaving a page may save it, the list and the last page: one save.
    SaveAction action;
    int n = 0;
    // The class tells a tab or a menu item from anything else.
    if (!Sender)
        n = WizardPageIndex + 1;
    else if (auto* b = dynamic_cast<TToolButton*>(Sender))
        n = int(b->Tag);
    else if (auto* m = dynamic_cast<TMenuItem*>(Sender))
        n = int(m->Tag);
    // With 8 pages, a tag of 9 becomes -1. The table accesses below depend on this range check.
    if (n > PageCount || n < 0) n = -1;
    // A copy, so the pointer given to OpenPage does not refer to a member that the page window may
    // change while opening.
    const std::string pagePath = PageWindow->pagePath;

    // The chosen page is already open. A system page is loaded again from its path; for a user
    // page only the button states are put right.
    if (n > 0 && EqualNoCase(PageTable[n - 1].path, pagePath)) {
        if (GbkStartsWithNoCase(pagePath, kSystemPageMark)) PageWindow->OpenPage(pagePath.c_str(), 0);
        auto* tab = dynamic_cast<TToolButton*>(Sender);
        if (tab && tab != PageOther) {
            tab->Down = true;
        } else {
            PageOther->Down = true;
            PageOther->Tag = 1;
        }
        PageBar->Invalidate();
        return;
    }
    if (n == 0 && pagePath == BUILTIN_DEFAULT_PAGE) {
        PageOther->Down = true;
        PageOther->Tag = 1;
        PageBar->Invalidate();
        return;
    }
    if (n < 0) return;
    // An empty path marks a page that was never saved. Answering No goes on without saving;
    // answering Yes with an empty sub-window cancels the switch before any button has changed.
    if (pagePath.empty()) {
        if (MessageBoxA(GetHandle(), "是否保存当前页面？  ", "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES) {
            if (HasEmptySubWindow(PageWindow)) {
                RefuseEmptySubWindow(GetHandle());
                return;
            }
            PageWindow->SavePage(0);
        }
    }
    bool matched = false;
    // At most one tab carries n. If none does, the page belongs to PageOther, which is pressed
    // instead.
    for (TToolButton* tab : PageButtons) {
        tab->Down = tab->Tag == n;
        matched = matched || tab->Tag == n;
    }
    PageOther->Down = !matched;
    PageOther->Tag = matched ? 0 : 1;
    PageBar->Invalidate();

    if (n == 0) {
        PageWindow->OpenPage(nullptr, 2);
        BuildPageMenu(0);
        WriteLastPage(BUILTIN_DEFAULT_PAGE);
    } else {
        const std::string path(PageTable[n - 1].path, strnlen(PageTable[n - 1].path, PAGE_PATH_SIZE));
        // The file is tried before OpenPage is called, so a missing page leaves the current one on
        // screen. Only NotOpened counts as missing here; other load results still go on to
        // OpenPage.
        PageImage probe;
        if (ClassifyPagePath(path.c_str()) == PagePlace::None ||
            LoadPageFile(path.c_str(), probe) == PageLoad::NotOpened) {
            // The menus are made again from the list as it is now, so no
            // other page's item goes in place of the missing one.
            LoadPageList();
            BuildPageMenu(-1);
            MessageBoxA(GetHandle(), "指定的页面不存在。  ", "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
            return;
        }
        // BuildPageMenu gets the number directly because the last-page file still names the
        // previous page at this point. The path is written afterwards from what the page window
        // then holds.
        PageWindow->OpenPage(path.c_str(), 0);
        BuildPageMenu(n);
        WriteLastPage(PageWindow->pagePath.c_str());
    }
    if (!matched && CurrentPageName[0]) PageOther->Caption = CurrentPageName;
    PageBar->Invalidate();
}

// A tab opens its page directly. PageOther has two zones: its arrow opens the page menu, and the
// rest returns to the user page in its caption, unless that button is already current or still has
// its default caption.
void TMFrame::SysPageClick(TObject* Sender)
{
    if (Sender != PageOther) {
        OpenPageClick(Sender);
        return;
    }
    POINT p{0, 0};
    // The click event brings no coordinates, so the cursor position is fetched and converted to
    // the bar's own.
    GetCursorPos(&p);
    ::ScreenToClient(PageBar->GetHandle(), &p);
    const int left = PageOther->Left, top = PageOther->Top, width = PageOther->Width, height = PageOther->Height;
    const bool horizontal = PageBar->ButtonHeight < PageBar->ButtonWidth;
    // The arrow zone is the last 18 pixels of a horizontal button or the last 24 of a vertical
    // one. With left 100 and width 80 it starts at x = 162.
    const bool arrow = horizontal ? p.x >= left + width - 18 : p.y >= top + height - 24;
    AnsiString caption = PageOther->Caption;
    if (caption.Length() > 63) caption = caption.SubString(1, 63);
    if (!arrow && PageOther->Tag != 1 && caption != AnsiString("我的页面")) {
        // The caption holds only a name, so with duplicate names the first user page in the list
        // is opened. If no name matches, the menu opens below instead.
        for (int32_t i = 0; PageTable && i < PageCount; ++i) {
            if (IsSystemPagePath(PageTable[i].path)) continue;
            if (!GbkEqualNoCase(std::string(PageTable[i].name, strnlen(PageTable[i].name, PAGE_NAME_SIZE)),
                                caption.c_str()))
                continue;
            WizardPageIndex = i;
            OpenPageClick(nullptr);
            return;
        }
    }
    // The menu drops below the button on a horizontal bar and opens to the right of the bar on a
    // vertical one.
    POINT at = horizontal ? POINT{left, top + height} : POINT{left + PageBar->Width, top};
    ::ClientToScreen(PageBar->GetHandle(), &at);
    HMENU menu = CreatePopupMenu();
    BuildPopupMenu(menu, PopupMenu2->Items, 1);
    // TPM_RETURNCMD makes the call return the chosen command, or 0 if the menu is dismissed.
    // ClickPopupMenuItem must get the same base number, 1, as BuildPopupMenu to find the item.
    const UINT chosen =
        UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, GetHandle(), nullptr));
    DestroyMenu(menu);
    if (chosen) {
        ClickPopupMenuItem(PopupMenu2->Items, chosen, 1);
        return;
    }
    // Nothing was chosen, so the pressed state goes back to what Tag says about the current page.
    PageOther->Down = PageOther->Tag == 1;
    PageBar->Invalidate();
}

// Paints the bar in an off-screen bitmap and copies it in one go, which avoids flicker. Default
// drawing is switched off, so gradient and tabs all come from here.
void TMFrame::PageBarAdvancedCustomDraw(TToolBar*, const TRect& rect, TCustomDrawStage stage, bool& defaultDraw)
{
    if (stage != cdPrePaint) return;
    defaultDraw = false;
    HDC target = PageBar->GetCanvas()->GetHandle();
    // The bitmap reaches from the origin to the right and bottom edges, so button coordinates can
    // be used unchanged. The minimum of 1 avoids asking for an empty bitmap.
    const int width = std::max(1, int(rect.right)), height = std::max(1, int(rect.bottom));
    HDC dc = CreateCompatibleDC(target);
    EDibBitmap dib;
    dib.Create(dc, width, height);
    HGDIOBJ oldBitmap = dib.SelectInto(dc);
    HGDIOBJ oldFont = SelectObject(dc, PageBar->Font->GetHandle());
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    PaintStripGradient(dc, r, PageBarTop, PageBarBottom);
    TToolButton* hotButton = PageBar->HotButton();
    for (int i = 0; i < PageBar->ButtonCount(); ++i) {
        TToolButton* b = PageBar->Buttons(i);
        if (!b->Visible) continue;
        DrawPageTab(dc, b, b->Down || b == hotButton);
    }
    BitBlt(target, r.left, r.top, r.right - r.left, r.bottom - r.top, dc, r.left, r.top, SRCCOPY);
    // Font and bitmap are taken out of the DC before it is deleted, because the font belongs to
    // the bar and the bitmap to dib.
    SelectObject(dc, oldFont);
    dib.Deselect(oldBitmap);
    DeleteDC(dc);
}

// A button narrower than it is tall is drawn as a vertical tab with an outline and a slanted
// bottom edge. A horizontal one gets a background only when hot, and otherwise shows the bar's
// gradient.
void TMFrame::DrawPageTab(HDC dc, TToolButton* button, bool hot)
{
    const int L = button->Left, T = button->Top, R = L + button->Width, B = T + button->Height;
    const bool vertical = button->Width < button->Height;
    if (vertical) {
        const COLORREF fill = hot ? PageBarSelectedBottom : PageBarNormalTop;
        HBRUSH brush = CreateSolidBrush(fill);
        HPEN border = CreatePen(PS_SOLID, 1, CtrlBorder);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, border);
        MoveToEx(dc, L + 4, T, nullptr);
        LineTo(dc, R, T);
        SetPixel(dc, L + 3, T + 1, CtrlBorder);
        MoveToEx(dc, L + 2, T + 2, nullptr);
        LineTo(dc, L + 2, B - 10);
        MoveToEx(dc, L + 2, B - 11, nullptr);
        LineTo(dc, R + 1, B);
        // FloodFill spreads until it meets CtrlBorder, so the outline, including the slanted edge,
        // must be drawn in that exact colour first.
        FloodFill(dc, L + 4, T + 1, CtrlBorder);
        // The solid slanted edge was needed only to stop the fill. It is painted over in the fill
        // colour and drawn again antialiased after the GDI objects are released.
        HPEN inner = CreatePen(PS_SOLID, 1, fill);
        SelectObject(dc, inner);
        MoveToEx(dc, L + 2, B - 11, nullptr);
        LineTo(dc, R + 1, B);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(inner);
        DeleteObject(border);
        DeleteObject(brush);
        DrawAntialiasedLine(dc, L + 2, B - 11, R + 1, B, CtrlBorder);
    } else if (hot) {
        PaintStripGradient(dc, RECT{L, T, R, B}, PageBarSelectedTop, PageBarSelectedBottom);
    }
    const COLORREF text = hot ? PageBarHotText : PageBarText;
    SetTextColor(dc, text);
    SetBkMode(dc, TRANSPARENT);
    AnsiString captionText = button->Caption;
    std::string caption(captionText.c_str(), GbkCutLength(captionText.c_str(), 61));
    // One Chinese character gives the column width, so vertical text puts one such character on
    // each row. With L = 0, R = 26 and a width of 12, the column starts at 12 / 2 + 3 = 9.
    SIZE column{0, 0};
    GetTextExtentPoint32A(dc, "沪", 2, &column);
    const int columnLeft = L + (R - L - column.cx - 2) / 2 + 3;
    if (button == PageOther) {
        if (!vertical) {
            // The added space moves the centred caption slightly left, away from the arrow.
            const std::string shown = caption + " ";
            RECT r{L, T, R, B};
            DrawTextA(dc, shown.c_str(), int(shown.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
            const int m = (T + B) / 2 + 1;
            // Rows of 7, 5, 3 and 1 pixels form an arrow pointing down, inside the 18-pixel zone
            // that SysPageClick tests.
            for (int x = R - 13; x <= R - 7; ++x) SetPixel(dc, x, m - 2, text);
            for (int x = R - 12; x <= R - 8; ++x) SetPixel(dc, x, m - 1, text);
            for (int x = R - 11; x <= R - 9; ++x) SetPixel(dc, x, m, text);
            SetPixel(dc, R - 10, m + 1, text);
        } else {
            DrawVerticalText(dc, caption.c_str(), int(caption.size()),
                             RECT{columnLeft, T + 10, columnLeft + column.cx, B - 19});
            const int c = (columnLeft + columnLeft + column.cx + 1) / 2;
            // The same arrow turned to point right, towards where the menu opens, built from
            // columns of 7, 5, 3 and 1 pixels within the bottom 24 pixels of the button.
            for (int y = B - 20; y <= B - 14; ++y) SetPixel(dc, c - 2, y, text);
            for (int y = B - 19; y <= B - 15; ++y) SetPixel(dc, c - 1, y, text);
            for (int y = B - 18; y <= B - 16; ++y) SetPixel(dc, c, y, text);
            SetPixel(dc, c + 1, B - 17, text);
        }
        return;
    }
    if (!vertical) {
        RECT r{L, T, R, B};
        DrawTextA(dc, caption.c_str(), int(caption.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    } else {
        DrawVerticalText(dc, caption.c_str(), int(caption.size()),
                         RECT{columnLeft, T + 14, columnLeft + column.cx, B - 11});
    }
}

void TMFrame::PageLeftPanelDraw(TObject*, HDC dc, RECT* rect)
{
    HBRUSH brush = CreateSolidBrush(ToolBarTop);
    FillRect(dc, rect, brush);
    DeleteObject(brush);
}

namespace {

// The question before a never-saved page is left; false when the user
// must first fill an empty sub-window.
bool OfferToSaveNewPage(TMultiViewMain* page, HWND owner)
{
    // A null page, or one that already has a path, needs no question. True therefore does not
    // prove that a page exists, and ToolButton4Click checks the pointer separately.
    if (!page || !page->pagePath.empty()) return true;
    if (MessageBoxA(owner, "是否保存当前页面？  ", "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES) return true;
    if (HasEmptySubWindow(page)) {
        RefuseEmptySubWindow(owner);
        return false;
    }
    page->SavePage(0);
    return true;
}

}  // namespace

// The new page is embedded and shown before the old one is deleted, so PageWindow never points to
// a destroyed page. The last-page file is left alone, which lets ToolButton4Click go back to the
// page it names.
void TMFrame::N10Click(TObject*)
{
    if (!OfferToSaveNewPage(PageWindow, GetHandle())) return;
    TMultiViewMain* old = PageWindow;
    auto* page = new TMultiViewMain(nullptr, 1, nullptr);
    page->EmbedIn(WorkArea->GetHandle());
    page->SetBounds(0, 0, WorkArea->ClientWidth, WorkArea->ClientHeight);
    PageWindow = page;
    page->Show();
    delete old;
    BuildPageMenu(-2);
}

void TMFrame::N12Click(TObject*)
{
    if (!PageWindow) return;
    if (HasEmptySubWindow(PageWindow)) {
        RefuseEmptySubWindow(GetHandle());
        return;
    }
    // A delivered page (the default page or a system page) is never written
    // in place: the user's changes to it are kept under a name of the
    // user's, as for a page that was never saved.
    const std::string& path = PageWindow->pagePath;
    // Argument 1 is the one N19Click uses to save under another name; 0 saves the page under its
    // own path.
    PageWindow->SavePage(IsProtectedPagePath(path.c_str()) ? 1 : 0);
}

void TMFrame::N19Click(TObject*)
{
    if (!PageWindow) return;
    if (HasEmptySubWindow(PageWindow)) {
        RefuseEmptySubWindow(GetHandle());
        return;
    }
    PageWindow->SavePage(1);
}

void TMFrame::N53Click(TObject*)
{
    auto* dialog = NewForm<TPageMngr>(this);
    dialog->SetManagerMode(PageWindow ? PageWindow->pagePath.c_str() : "");
    // The flags must be on for exactly as long as the dialog is modal, so they are cleared as soon
    // as ShowModal returns.
    SetModalDialogFlags(true);
    dialog->ShowModal();
    SetModalDialogFlags(false);
    // Read before the dialog is deleted, since the flag is its member.
    const bool changed = dialog->changed != 0;
    delete dialog;
    if (!changed) return;
    SavePageList();
    // The edit may have moved entries, so the current page is looked up again by its path rather
    // than by an earlier number.
    BuildPageMenu(-1);
}

void TMFrame::N17Click(TObject*)
{
    // The tick is flipped first because the stored 1 or 0 is taken from it.
    N17->Checked = !N17->Checked;
    ConfigureMgr::Instance()->SetInt(4, "Parameter", "AutoSavePage", N17->Checked ? 1 : 0);
}

// Reopens the page named in the last-page file, or the first system page path when nothing is
// recorded. A new page is offered for saving first, and a refused save leaves it open.
void TMFrame::ToolButton4Click(TObject*)
{
    if (!PageWindow || !OfferToSaveNewPage(PageWindow, GetHandle())) return;
    std::string path = ReadLastPage();
    if (path.empty()) path = SystemPagePath(0);
    PageWindow->OpenPage(path.c_str(), 1);
    BuildPageMenu(-1);
}

// GetKeyState returns a negative value while the key is down, so holding Shift cycles backwards.
void TMFrame::ToolButton23Click(TObject*) { CyclePage(GetKeyState(VK_SHIFT) < 0); }

// Steps through the list with wrap-around: with 5 pages, forward from index 4 gives 0 and back
// from 0 gives 4. A page not in the list has a negative index, so forward starts at the first
// entry and back at the last.
void TMFrame::CyclePage(bool back)
{
    if (!PageWindow || PageCount <= 0) return;
    const int32_t at = FindPageEntry(PageWindow->pagePath.c_str());
    int32_t next;
    if (back)
        next = at <= 0 ? PageCount - 1 : at - 1;
    else
        next = at + 1 >= PageCount ? 0 : at + 1;
    // OpenPageClick with a null sender reads this index, so it has to be set before the call.
    WizardPageIndex = next;
    ToolBar1->Invalidate();
    OpenPageClick(nullptr);
}

// Row-by-row gradient: each channel first - (first - second) x t, t from 0
// at the top row to 1 at the bottom row.
void PaintStripGradient(HDC dc, const RECT& r, COLORREF first, COLORREF second)
{
    const int rows = r.bottom - r.top;
    for (int y = r.top; y < r.bottom; ++y) {
        // A single row would divide by zero, so it just takes the first colour.
        const double t = rows > 1 ? double(y - r.top) / double(rows - 1) : 0.0;
        // From 200 to 100 over five rows the channel runs 200, 175, 150, 125, 100. Signed int
        // arguments let the difference go negative when the second colour is brighter.
        auto channel = [t](int a, int b) { return int(double(a) - double(a - b) * t); };
        const COLORREF c = RGB(channel(GetRValue(first), GetRValue(second)),
                               channel(GetGValue(first), GetGValue(second)),
                               channel(GetBValue(first), GetBValue(second)));
        HBRUSH brush = CreateSolidBrush(c);
        // FillRect leaves out the bottom edge, so y + 1 covers exactly one row.
        const RECT line{r.left, y, r.right, y + 1};
        FillRect(dc, &line, brush);
        DeleteObject(brush);
    }
}
