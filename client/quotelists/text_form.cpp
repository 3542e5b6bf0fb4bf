/*
 * Shows the text pages of one stock: two rows of titles on top, the chosen page in a read-only
 * rich edit below, and cells at the right to step to the previous or next stock. InitView loads
 * the title list and then the page of the selected title, each from a cache file that is fetched
 * again when stale. Changing the stock means resetting selection, titles and text before InitView
 * runs, as StepStock and Notify do. Painting and hit testing repeat the same cell geometry and
 * must be changed together. The text_view helpers for font, copy, save, print and zoom are free
 * functions that keep no state.
 */
#include "text_form.h"

#include "f10_source.h"
#include "foundation/display_settings.h"
#include "foundation/file_helpers.h"
#include "marketdata/info_client_link.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "platform/canvas/gdi.h"
#include "platform/files/fileapi.h"
#include "platform/system/clock.h"
#include "platform/system/shell.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/richedit.h"
#include "uitoolkit/rich_links.h"
#include "uitoolkit/xplists.h"
#include "vcl/make_control.h"
#include "vcl/printers.h"
#include "platform/base/gbk.h"
#include "views/cmd_box.h"
#include "views/multi_view_main.h"
#include "views/view_helpers.h"
#include "views/view_print.h"

#include <cstdio>
#include <cstring>

namespace {

const char kSong[] = "宋体";

// Takes numbers from 1 while ThemeColors starts at 0, so ThemeColor(59) is the same entry as
// ThemeColors[58].
TColor ThemeColor(int n) { return TColor(ThemeColors[n - 1]); }

// The extra flag replaces DT_CENTER instead of adding to it, so passing DT_LEFT aligns to the left
// while vertical centring remains.
void DrawCentred(HDC dc, const std::string& text, RECT r, UINT extra = DT_CENTER)
{
    DrawTextA(dc, text.c_str(), int(text.size()), &r, extra | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace

// ---- shared by the text views ----

namespace text_view {

void SetTextFont(TFont* font, int zoomStep, TColor color)
{
    const ThemeFont& f = ThemeFonts[1];  // FONT02
    font->Charset = 1;
    font->Name = f.faceName;
    // A negative height asks for character height rather than cell height. Step 1 gives the
    // theme's own size: with size 16, step 3 gives -18.
    font->Height = -(f.size + zoomStep - 1);
    TFontStyles style;
    if (f.style & FONTSTYLE_BOLD) style << fsBold;
    if (f.style & FONTSTYLE_ITALIC) style << fsItalic;
    if (f.style & FONTSTYLE_UNDERLINE) style << fsUnderline;
    if (f.style & FONTSTYLE_STRIKEOUT) style << fsStrikeOut;
    font->Style = style;
    font->Color = color;
}

// Copies the selection, or the whole text when nothing is selected. In the second case the
// selection made for copying is dropped again.
void CopyText(TCustomRichEdit* edit)
{
    if (edit->SelLength > 0) {
        edit->CopyToClipboard();
        return;
    }
    edit->SelectAll();
    edit->CopyToClipboard();
    edit->SelLength = 0;
}

std::string SaveAsName(const std::string& chosen)
{
    const size_t slash = chosen.find_last_of("\\/");
    // The search starts behind the last slash, so a dot in a folder name doesn't count:
    // "C:\a.b\note" gets ".txt". A dot anywhere in the file name itself leaves the name unchanged.
    const size_t dot = chosen.find('.', slash == std::string::npos ? 0 : slash + 1);
    return dot == std::string::npos ? chosen + ".txt" : chosen;
}

bool SaveLines(TCustomRichEdit* edit, const std::string& name)
{
    // An existing file is replaced at once, so a write that fails later leaves a partial file
    // behind.
    int file = CreateFileA(name.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    if (file < 0) return false;
    bool ok = true;
    for (int i = 0; i < edit->Lines->Count && ok; ++i) {
        const std::string line = std::string(edit->Lines->Strings(i).c_str()) + "\r\n";
        DWORD done = 0;
        // A short write counts as a failure and ends the loop.
        ok = WriteFile(file, line.data(), DWORD(line.size()), &done) && done == DWORD(line.size());
    }
    // CloseHandle stands first so that the file is closed even after a failed write.
    return CloseHandle(file) && ok;
}

bool PrintLines(TPrintDialog* dialog, TStrings* lines, bool onePage)
{
    ViewHost* host = GetViewHost();
    // The flags are raised only while the dialog is open, and are lowered before the answer is
    // looked at, so cancelling can't leave them set.
    if (host) host->SetModalDialogFlags(true);
    const bool chosen = dialog->Execute();
    if (host) host->SetModalDialogFlags(false);
    if (!chosen) return false;
    TPrinter* printer = Printer();
    try {
        // No page has been started if this throws, so there is nothing to end and the caller just
        // gets false.
        printer->BeginDoc();
    } catch (const EPrinter&) {
        return false;
    }
    TCanvas* canvas = printer->Canvas;
    canvas->Font->Name = kSong;
    canvas->Font->Size = 9;
    canvas->Font->Color = clBlack;
    const int width = printer->GetPageWidth() - 200;
    int y = 200;
    auto advance = [&](const AnsiString& t) {
        const TSize size = canvas->TextExtent(t);
        // Text wider than the print area counts as further lines: at a line height of 50, a text
        // 2.5 times the width gives k = 2 and moves y down by 3.2 * 50 = 160. The test avoids a
        // division by zero.
        const int k = width > 0 ? size.cx / width : 0;
        return int((k + 1.2) * size.cy + y);
    };
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char notice[64];
    std::snprintf(notice, sizeof notice, "澄岚智析 %04d年 打印", now.wYear);
    for (const AnsiString& t : {AnsiString(notice), AnsiString(std::string(41, '-').c_str())}) {
        canvas->TextOut(200, y, t);
        y = advance(t);
    }
    // The body starts at the y left by the two heading lines, and the pointer lets the printing
    // routine move it on.
    PrintTextLines(printer, lines, &y, onePage);
    printer->EndDoc();
    return true;
}

// Keeps the step within 0 to 10 and returns -1 when it can't move, so callers must test for a
// negative result before storing it.
int ZoomStep(int current, int direction)
{
    if (direction > 0 && current < 10) return current + 1;
    if (direction < 0 && current > 0) return current - 1;
    return -1;
}

}  // namespace text_view

// ---- the view ----

TTextForm::TTextForm(TMultiViewMain* owner, const VIEW_ATTR_15* attr, MVCDATA_16* record, ViewHistory* history,
                     PageNode* node)
    : TChildView(owner, nullptr, record, history, node)
{
    PopupMenu1 = new TPopupMenu(this);
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->Options = TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofPathMustExist,
                                        ofNoReadOnlyReturn, ofEnableSizing};
    PrintDialog1 = new TPrintDialog(this);
    auto item = [this](const char* name, const char* caption, void (TTextForm::*click)(TObject*)) {
        auto* m = new TMenuItem(this);
        m->Name = name;
        m->Caption = caption;
        // Separators pass no handler and stay without a click event.
        if (click) m->OnClick = [this, click](TObject* s) { (this->*click)(s); };
        PopupMenu1->Items->Add(m);
        return m;
    };
    NTXTS1 = item("NTXTS1", "联动(&S)", &TTextForm::NTXTS1Click);
    NTXTS1->Visible = false;
    B1 = item("B1", "后退        ESC", &TTextForm::B1Click);
    NMVCS11 = item("NMVCS11", "-", nullptr);
    N1 = item("N1", "复制(&C)", &TTextForm::N1Click);
    N2 = item("N2", "另存为(&A)", &TTextForm::N2Click);
    N6 = item("N6", "-", nullptr);
    N5 = item("N5", "打印(&P)", &TTextForm::N5Click);
    PopupMenu1->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };

    RichEdit1 = MakeControl<TXPRichEdit>(this, "RichEdit1", 12, 64, 100, 100);
    RichEdit1->ReadOnly = true;
    RichEdit1->ScrollBars = ssVertical;
    RichEdit1->BorderStyle = bsNone;
    RichEdit1->HideSelection = false;
    RichEdit1->WantTabs = true;
    RichEdit1->PopupMenu = PopupMenu1;
    RichEdit1->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { RichEdit1KeyDown(s, k, sh); };
    // The text area covers most of the form and takes the clicks there, so it has to activate the
    // view itself.
    RichEdit1->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Activate(); };

    OnPaint = [this](TObject* s) { FormPaint(s); };
    OnResize = [this](TObject* s) { FormResize(s); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseDown(s, b, sh, x, y); };
    OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    TakeViewAttributes(this, attr, VIEW_KIND_TEXT);
    // The list reference moves to the view; TakeViewAttributes copied it.
    stockList.Adopt(this->attr.stockList, this->attr.stockListIndex);
    if (attr) {
        // The caller's structure is written to in spite of the const parameter, so it must not be
        // an object defined as const. Zeroing both fields leaves the view as the sole holder of
        // the reference.
        auto* given = const_cast<VIEW_ATTR_15*>(attr);
        given->stockList = 0;
        given->stockListIndex = 0;
    }
    // Styles the rich edit too, so it can only run after the controls exist.
    ApplyStyle();
    selected = 0;
    ClearTitles();
    UpdateHotKeyCaptions();
}

TTextForm::~TTextForm() = default;

// The 210 pixels are the room beside the title cells of 75 pixels each: a width of 600 gives 5
// columns and 810 the full 8. Very narrow windows give a negative number, so callers clamp it or
// loop from zero.
int TTextForm::TitleColumns(int width)
{
    const int cols = (width - 210) / 75;
    return cols > 8 ? 8 : cols;
}

void TTextForm::ClearTitles() { std::memset(titles, 0, sizeof titles); }

// The entries in use form an unbroken run from the start, ended by the first empty title. AddTitle
// relies on this to find the next slot.
int TTextForm::TitleCount() const
{
    int n = 0;
    while (n < kTitleCount && titles[n].title[0]) ++n;
    return n;
}

bool TTextForm::AddTitle(const char* gbk, int32_t number)
{
    const int n = TitleCount();
    if (n >= kTitleCount) return false;
    // The cut falls between characters, so a long title doesn't end in half of a double-byte one.
    const size_t take = GbkCutLength(gbk, kTitleRoom);
    std::memcpy(titles[n].title, gbk, take);
    titles[n].title[take] = '\0';
    titles[n].number = number;
    // An empty title is no entry; keep the slot free.
    return true;
}

int32_t TTextForm::Notify(int32_t code, STKPTR stock, int32_t p1, intptr_t p2)
{
    if (code == NOTIFY_SHOW_STOCK) {
        // The old list reference is given up before the notification can put a new one in its
        // place.
        stockList.Release();
        ShowNotifiedStock(this, stockList, code, stock, p1, p2);
        selected = 0;
        // Titles and text belong to the former stock, and loading only appends titles, so they are
        // cleared before InitView.
        ClearTitles();
        RichEdit1->Clear();
        Invalidate();
        InitView();
    } else if (code == NOTIFY_REFRESH && p1 == 0) {
        // A refresh scrolls the text one page down instead of loading it again.
        PostMessageA(RichEdit1->Handle, WM_KEYDOWN, VK_NEXT, 0);
    } else if (code == NOTIFY_ZOOM) {
        const int step = text_view::ZoomStep(fontStep, p1);
        if (step >= 0) {
            // One step of the character height: point sizes read back from
            // pixel heights round, so stepping them could stall.
            RichEdit1->Font->Charset = 1;
            // The height is negative, so enlarging subtracts: -16 becomes -17.
            RichEdit1->Font->Height = RichEdit1->Font->Height - (step > fontStep ? 1 : -1);
            fontStep = step;
        }
    }
    return 1;
}

void TTextForm::InitView()
{
    SendMessageA(RichEdit1->Handle, EM_AUTOURLDETECT, 1, 0);
    const LRESULT mask = SendMessageA(RichEdit1->Handle, EM_GETEVENTMASK, 0, 0);
    // The old mask is read and extended, so events already enabled stay on. ENM_LINK makes the
    // control report links, which WndProc handles.
    SendMessageA(RichEdit1->Handle, EM_SETEVENTMASK, 0, LPARAM(mask | ENM_LINK));
    // The page number comes from the titles, so without them no content is asked for.
    if (LoadTitles()) LoadContent();
    // Opened in the current sub-window, the view takes the keyboard, so
    // that its keys (Page Up and Down, Esc) reach it at once.
    if (active && HandleAllocated() && IsWindowVisible(Handle)) ::SetFocus(Handle);
}

void TTextForm::ApplyStyle()
{
    RichEdit1->Color = ThemeColor(27);
    SendMessageA(RichEdit1->Handle, EM_SETBKGNDCOLOR, 0, LPARAM(ThemeColors[26]));
    // Uses the current zoom step, so a change of theme keeps the text size the user has set.
    text_view::SetTextFont(RichEdit1->Font, fontStep, ThemeColor(46));
    Color = RichEdit1->Color;
    TChildView::ApplyStyle();
}

// Appends to the title table without clearing it. Calling InitView twice without ClearTitles would
// list the titles twice.
bool TTextForm::LoadTitles()
{
    std::string folder;
    uint16_t f10Market = 0;
    if (!F10CacheFolder(attr.stock, &folder, &f10Market)) return false;
    const STKINFO* info = GetStockInfo(attr.stock);
    // The folder has to exist before a fetch can store its file there. FetchContent doesn't create
    // it and depends on this method having run first.
    MakeDirs(folder.c_str());
    const std::string file = folder + "\\F10_tit.ids";
    if (IsF10CacheStale(file.c_str())) {
        if (!F10Options.serverAddress[0] || !HasInfoClient()) return false;
        const std::string code(info->code, strnlen(info->code, sizeof info->code));
        const std::string path = F10RequestPath("idx", f10Market, code.c_str(), 0);
        if (F10Fetch(F10Options.serverAddress, path.c_str(), file.c_str(), 3000) != 1) return false;
    }
    const bool ok = ReadF10Titles(file.c_str(), [this](int32_t id, const std::string& utf8) {
        if (!Utf8Converter.Convert(utf8.c_str())) return false;
        // A full table makes AddTitle return false, which is ignored: further titles are dropped
        // and loading still succeeds.
        AddTitle(Utf8Converter.Output(), id);
        return true;
    });
    if (!ok) return false;
    selected = 0;
    Invalidate();
    return true;
}

// Returns true with an empty text when the file was read but holds no content, and false when
// fetching, reading or converting fails.
bool TTextForm::FetchContent(std::string* text)
{
    std::string folder;
    uint16_t f10Market = 0;
    if (!F10CacheFolder(attr.stock, &folder, &f10Market)) return false;
    const STKINFO* info = GetStockInfo(attr.stock);
    const int32_t number = selected >= 0 && selected < kTitleCount ? titles[selected].number : 0;
    // Each title has a cache file of its own, named by its number and not by its place in the
    // list: number 12 gives "F10_12.ids".
    const std::string file = folder + "\\F10_" + std::to_string(number) + ".ids";
    if (IsF10CacheStale(file.c_str())) {
        if (!F10Options.serverAddress[0]) return false;
        const std::string code(info->code, strnlen(info->code, sizeof info->code));
        const std::string path = F10RequestPath("txt", f10Market, code.c_str(), number);
        if (F10Fetch(F10Options.serverAddress, path.c_str(), file.c_str(), 1500) != 1) return false;
    }
    std::string utf8;
    bool found = false;
    if (!ReadF10Content(file.c_str(), &utf8, &found)) return false;
    text->clear();
    if (!found) return true;
    if (!Utf8Converter.Convert(utf8.c_str())) return false;
    *text = Utf8Converter.Output();
    return true;
}

void TTextForm::LoadContent()
{
    std::string text;
    // A failure empties the text area, so that a page of another title is not left standing under
    // the new selection.
    RichEdit1->Text = FetchContent(&text) ? text.c_str() : "";
}

// Titles fill the upper row first, so an entry's number depends on the column count. At width 810
// with 8 columns, the point (180, 30) lies in column 1 of the lower row and gives 1 + 8 = 9.
int TTextForm::HitEntry(int x, int y) const
{
    const int cols = TitleColumns(ClientWidth);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < cols; ++c)
            if (x >= 95 + 75 * c && x < 170 + 75 * c && y >= 2 + 24 * r && y < 26 + 24 * r) return c + cols * r;
    return -1;
}

STKPTR TTextForm::NeighbourStock(int step) const
{
    if (const STOCKLIST* list = StockListGet(stockList.list); list && list->count > 0) {
        const int32_t n = int32_t(list->count);
        // Going back adds n - 1 to avoid a negative remainder: with 5 stocks, position 0 leads to
        // (0 + 4) % 5 = 4, the last one. The outer step also brings a negative stored position
        // into range.
        const int32_t at = ((stockList.position + (step < 0 ? n - 1 : 1)) % n + n) % n;
        return list->items[at];
    }
    STKPTR s = step < 0 ? PrevStockInBlock(attr.blockId, attr.stock) : NextStockInBlock(attr.blockId, attr.stock);
    // Getting the same stock back means the block offers no neighbour, so the order of the market
    // decides.
    if (s == attr.stock) {
        const TMarketData* market = GetMarket(attr.stock.market);
        s = step < 0 ? GetPrevStock(market, attr.stock) : GetNextStock(market, attr.stock);
    }
    return s;
}

void TTextForm::StepStock(int step)
{
    // Must be worked out before the position and attr.stock change, as it starts from both. The
    // position is then moved by the same formula, so it keeps pointing at the stock shown.
    const STKPTR next = NeighbourStock(step);
    if (const STOCKLIST* list = StockListGet(stockList.list); list && list->count > 0) {
        const int32_t n = int32_t(list->count);
        stockList.position = ((stockList.position + (step < 0 ? n - 1 : 1)) % n + n) % n;
    }
    attr.stock = next;
    selected = 0;
    ClearTitles();
    RichEdit1->Clear();
    Invalidate();
    InitView();
}

void TTextForm::FormPaint(TObject*)
{
    HDC dc = Canvas->Handle;
    const int width = ClientWidth;
    const int cols = TitleColumns(width);
    Canvas->Brush->Color = Color;
    Canvas->FillRect(TRect(0, 0, width, ClientHeight));
    // FrameRect draws with the brush, so the frame colour is set here and not on the pen.
    Canvas->Brush->Color = ThemeColor(59);
    auto frame = [&](int l, int t, int r, int b) { Canvas->FrameRect(TRect(l, t, r, b)); };
    for (int c = 0; c < cols; ++c) {
        frame(95 + 75 * c, 2, 171 + 75 * c, 26);
        frame(95 + 75 * c, 25, 171 + 75 * c, 50);
    }
    frame(10, 2, 85, 26);
    frame(10, 25, 85, 50);
    // Clamped so that the two neighbour cells keep their place in a narrow window. FormMouseDown
    // clamps the same way.
    const int step = cols > 0 ? cols : 0;
    frame(105 + 75 * step, 2, 190 + 75 * step, 26);
    frame(105 + 75 * step, 25, 190 + 75 * step, 50);
    Canvas->Pen->Color = ThemeColor(46);
    // 810 is the width at which all 8 title columns fit (210 + 8 * 75). Below it, the line moves
    // down by 24 pixels to make room for the hint.
    const int lineY = width < 810 ? 80 : 56;
    Canvas->MoveTo(0, lineY);
    Canvas->LineTo(width, lineY);

    Canvas->Font->Name = kSong;
    Canvas->Font->Height = 14;
    Canvas->Font->Style = TFontStyles();
    Canvas->Font->Charset = 1;
    Canvas->Font->Color = ThemeColor(59);
    Canvas->Brush->Style = bsClear;
    // The handle is fetched again after the canvas changes, and the font is then selected directly
    // because the texts are drawn through GDI calls.
    dc = Canvas->Handle;
    const HGDIOBJ oldFont = SelectObject(dc, Canvas->Font->GetHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, COLORREF(ThemeColors[58]));
    if (const STKINFO* info = GetStockInfo(attr.stock)) {
        DrawCentred(dc, std::string(info->name, strnlen(info->name, sizeof info->name)), RECT{10, 2, 85, 26});
        DrawCentred(dc, std::string(info->code, strnlen(info->code, sizeof info->code)), RECT{10, 26, 85, 50});
    }
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < cols; ++c) {
            const int i = c + cols * r;
            if (i >= kTitleCount || !titles[i].title[0]) continue;
            SetTextColor(dc, COLORREF(ThemeColors[i == selected ? 59 : 58]));
            DrawCentred(dc, std::string(titles[i].title, strnlen(titles[i].title, 8)),
                        RECT{95 + 75 * c, 2 + 24 * r, 170 + 75 * c, 26 + 24 * r});
        }
    SetTextColor(dc, COLORREF(ThemeColors[58]));
    auto nameOf = [](const STKPTR& s) {
        const STKINFO* info = GetStockInfo(s);
        return info ? std::string(info->name, strnlen(info->name, sizeof info->name)) : std::string();
    };
    DrawCentred(dc, nameOf(NeighbourStock(-1)) + "▲", RECT{105 + 75 * step, 2, 190 + 75 * step, 26});
    DrawCentred(dc, nameOf(NeighbourStock(1)) + "\xA8\x8B", RECT{105 + 75 * step, 26, 190 + 75 * step, 50});
    if (width < 810) DrawCentred(dc, "请放大窗口查看完整内容。", RECT{10, 50, width - 10, 74}, DT_LEFT);
    // The former font goes back before the canvas is used again, and the brush returns to solid
    // for the next fill.
    SelectObject(dc, oldFont);
    Canvas->Brush->Style = bsSolid;
}

void TTextForm::FormResize(TObject*)
{
    const int width = ClientWidth, height = ClientHeight;
    // Leaves 8 pixels under the dividing line that FormPaint draws at 80 or 56.
    const int top = width < 810 ? 88 : 64;
    RichEdit1->SetBounds(12, top, width - 12, std::max(0, height - top));
    const int areaWidth = RichEdit1->Width;
    // From 782 pixels on, part of the extra width becomes a right indent: 1122 gives 340 * 25 / 34
    // = 250.
    const int indent = areaWidth >= 782 ? (areaWidth - 782) * 25 / 34 : 0;
    // Applying an indent means setting the whole text again, so changes under 5 pixels are
    // ignored: going from 1122 to 1125 gives 252 and keeps 250. Dropping below 782 resets the
    // indent to zero.
    if ((areaWidth >= 782 && std::abs(indent - rightIndent) >= 5) || (areaWidth < 782 && rightIndent != 0)) {
        const AnsiString text = RichEdit1->Text;
        RichEdit1->Clear();
        // Set while the control is empty, so that the text put back afterwards takes the new
        // indent.
        RichEdit1->Paragraph->SetRightIndent(indent);
        RichEdit1->Text = text;
        rightIndent = indent;
    }
    Invalidate();
}

void TTextForm::FormMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    if (button != mbLeft) return;
    const int hit = HitEntry(x, y);
    if (hit >= 0) {
        // Clicking the selected title or an empty cell loads nothing.
        if (hit < kTitleCount && hit != selected && titles[hit].title[0]) {
            selected = hit;
            LoadContent();
            Invalidate();
        }
        return;
    }
    const int cols = std::max(0, TitleColumns(ClientWidth));
    if (x >= 105 + 75 * cols && x < 190 + 75 * cols) {
        WORD key = 0;
        if (y >= 2 && y < 26) key = VK_PRIOR;
        else if (y >= 26 && y < 50) key = VK_NEXT;
        if (key) {
            // Posts the page key to the form, so a click takes the same path as the keyboard
            // through FormKeyDown to StepStock.
            PostMessageA(Handle, WM_KEYDOWN, key, 0);
            PostMessageA(Handle, WM_KEYUP, key, 0);
            RichEdit1->Clear();
        }
    }
}

void TTextForm::FormKeyDown(TObject*, WORD& key, TShiftState)
{
    if (key == VK_PRIOR) StepStock(-1);
    else if (key == VK_NEXT) StepStock(1);
    // The keyboard is on the view itself when it opens, and the tool bar's
    // back button sends its Esc here: both go back as the text area's Esc.
    else if (key == VK_ESCAPE) B1Click(nullptr);
    // Every key ends here, whether it was acted on or not.
    key = 0;
}

void TTextForm::FormClose(TObject* sender, TCloseAction& action)
{
    TMultiViewChild::FormClose(sender, action);
    // The list reference is given back here, before caFree has the form destroyed.
    stockList.Release();
    action = caFree;
}

void TTextForm::RichEdit1KeyDown(TObject*, WORD& key, TShiftState)
{
    if (key == VK_ESCAPE) B1Click(nullptr);
}

void TTextForm::B1Click(TObject*)
{
    // Posted rather than sent, so the key or menu handler of this view returns before the
    // container acts on the request.
    if (container) PostMessageA(container->Handle, WM_VIEW_BACK, 0, reinterpret_cast<LPARAM>(this));
}

// The check mark is set each time the menu opens, since linked can change without the menu.
void TTextForm::PopupMenu1Popup(TObject*) { NTXTS1->Checked = linked != 0; }

void TTextForm::NTXTS1Click(TObject*)
{
    linked = linked ? 0 : 1;
    // The record, if there is one, keeps its own copy of the flag in step with the view.
    if (record) record->linked = linked;
}

void TTextForm::N1Click(TObject*) { text_view::CopyText(RichEdit1); }

void TTextForm::N2Click(TObject*)
{
    if (!SaveDialog1->Execute()) return;
    text_view::SaveLines(RichEdit1, text_view::SaveAsName(SaveDialog1->FileName.c_str()));
}

void TTextForm::N5Click(TObject*) { PrintView(); }

void TTextForm::PrintView() { text_view::PrintLines(PrintDialog1, RichEdit1->Lines, false); }

void TTextForm::WndProc(TMessage& message)
{
    // Link messages that the helper handles go no further. The pointer test covers messages
    // arriving while there is no text area.
    if (RichEdit1 && HandleRichEditLink(Handle, RichEdit1, message)) return;
    TMultiViewChild::WndProc(message);
}
