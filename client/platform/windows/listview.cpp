// The list view over Qt's tree widget (one top-level item per row), with a
// header window of the layer's own that paints itself. Qt draws the rows
// and scrolls; the window procedure keeps item states (selection, focus)
// in the items' data and never lets Qt see the mouse buttons or the
// navigation keys.
#include "platform/windows/listview.h"
#include "platform/base/gbk.h"
#include "platform/windows/commctrl_internal.h"
#include "platform/windows/controls.h"
#include "platform/windows/imagelist_internal.h"
#include "platform/windows/keys.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// A row's data lives in its QTreeWidgetItem under these roles, which start above Qt::UserRole to
// stay clear of Qt's own. The GBK bytes are kept beside the converted display text, so a reader
// gets back the bytes that were given, with no round trip through Unicode.
constexpr int kTextRole = Qt::UserRole + 1;   // per column: the GBK text
constexpr int kParamRole = Qt::UserRole + 2;  // column 0: lParam
constexpr int kStateRole = Qt::UserRole + 3;  // column 0: LVIS_* bits
constexpr int kImageRole = Qt::UserRole + 4;  // column 0: the picture's index (-1: none)

QString ToQ(std::string_view gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }
DWORD StyleOf(HWND h) { return DWORD(GetWindowLongPtrA(h, GWL_STYLE)); }
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// ---- Header ------------------------------------------------------------------

struct HeaderColumn {
    std::string text;
    int width = 0;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM param = 0;
};

// One header window's state, made at WM_NCCREATE and erased at WM_NCDESTROY. The header holds the
// true widths, texts and formats of the columns; Qt's hidden header merely follows them through
// SyncColumns.
struct HeaderState {
    std::vector<HeaderColumn> items;
    int offset = 0;  // the list's horizontal scroll position
    HFONT font = nullptr;
    // The column whose button is held down, -1 for none; it is painted sunken.
    int pressed = -1;
    // The column whose divider is being dragged, -1 for none.
    int tracking = -1;
    // Mouse position and column width when the drag began. Each move computes the width from
    // these, so steps do not add up errors: begun at x 200 with width 80, the mouse at 230 gives
    // 110.
    int trackX = 0, trackWidth = 0;
};
std::unordered_map<HWND, HeaderState> g_headers;

// The pointer stays good while other headers come and go, but not once this header is destroyed.
// Code that sends a notice therefore calls this again before going on.
HeaderState* HeaderOf(HWND h)
{
    auto it = g_headers.find(h);
    return it == g_headers.end() ? nullptr : &it->second;
}

// Adds up the widths to the left, shifted by the scroll position: with widths 100 and 50 and
// offset 30, column 1 spans 70 to 120. The index must be valid; it is not checked here.
RECT HeaderItemRect(HWND h, const HeaderState& s, int i)
{
    RECT c{};
    GetClientRect(h, &c);
    int x = -s.offset;
    for (int k = 0; k < i; ++k) x += s.items[size_t(k)].width;
    return RECT{x, 0, x + s.items[size_t(i)].width, c.bottom};
}

int HeaderHit(HWND h, const HeaderState& s, POINT pt, UINT* flags)
{
    RECT c{};
    GetClientRect(h, &c);
    *flags = HHT_NOWHERE;
    if (pt.y < 0 || pt.y >= c.bottom) return -1;
    // Dividers go first, as their zone of four pixels on each side reaches into both neighbours.
    // The search runs from the right so that a column of width 0 can be opened again: with widths
    // 100 and 0 both dividers lie at 100, and x 102 finds column 1.
    for (int i = int(s.items.size()) - 1; i >= 0; --i) {
        RECT r = HeaderItemRect(h, s, i);
        if (pt.x >= r.right - 4 && pt.x < r.right + 4) {
            *flags = HHT_ONDIVIDER;
            return i;
        }
    }
    for (int i = 0; i < int(s.items.size()); ++i) {
        RECT r = HeaderItemRect(h, s, i);
        if (pt.x >= r.left && pt.x < r.right) {
            *flags = HHT_ONHEADER;
            return i;
        }
    }
    return -1;
}

// The mask says which fields the caller wants; the others are left as they were. Text is cut to
// the buffer with room kept for the zero.
void FillHeaderItem(const HeaderColumn& c, HDITEMA* out)
{
    if (out->mask & HDI_WIDTH) out->cxy = c.width;
    if (out->mask & HDI_FORMAT) out->fmt = c.fmt;
    if (out->mask & HDI_LPARAM) out->lParam = c.param;
    if ((out->mask & HDI_TEXT) && out->pszText && out->cchTextMax > 0) {
        size_t n = std::min(c.text.size(), size_t(out->cchTextMax) - 1);
        std::memcpy(out->pszText, c.text.data(), n);
        out->pszText[n] = 0;
    }
}

// Takes over the masked fields alone, so one function serves both a new column and a partial
// change. A null text pointer leaves the old text.
void TakeHeaderItem(const HDITEMA& in, HeaderColumn* c)
{
    if (in.mask & HDI_WIDTH) c->width = std::max(0, in.cxy);
    if (in.mask & HDI_FORMAT) c->fmt = in.fmt;
    if (in.mask & HDI_LPARAM) c->param = in.lParam;
    if ((in.mask & HDI_TEXT) && in.pszText) c->text = in.pszText;
}

// A column's width changes: the list (parent) hears it.
void HeaderWidth(HWND h, int i, int width)
{
    HeaderState* s = HeaderOf(h);
    if (!s || i < 0 || i >= int(s->items.size())) return;
    HDITEMA item{};
    item.mask = HDI_WIDTH;
    item.cxy = std::max(0, width);
    NMHEADERA nm{};
    nm.iItem = i;
    nm.pitem = &item;
    // A nonzero answer refuses the change. The parent may also alter item.cxy through pitem, and
    // the value it leaves there is the one stored below.
    if (SendNotice(h, HDN_ITEMCHANGINGA, &nm.hdr) != 0) return;
    // The handler may have destroyed the header or removed columns, so both are looked up afresh.
    s = HeaderOf(h);
    if (!s || i >= int(s->items.size())) return;
    // Stored before HDN_ITEMCHANGEDA goes out, because the list answers that notice with
    // SyncColumns, which reads this width.
    s->items[size_t(i)].width = item.cxy;
    InvalidateRect(h, nullptr, TRUE);
    nm = NMHEADERA{};
    nm.iItem = i;
    nm.pitem = &item;
    SendNotice(h, HDN_ITEMCHANGEDA, &nm.hdr);
}

HFONT DefaultHeaderFont() { return reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Fills the whole client area before drawing the columns, which is why HeaderProc can answer
// WM_ERASEBKGND without erasing. The context's font, mode and colour are put back at the end.
void PaintHeader(HWND h, HDC dc)
{
    HeaderState* s = HeaderOf(h);
    if (!s) return;
    RECT c{};
    GetClientRect(h, &c);
    FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(dc, s->font ? s->font : DefaultHeaderFont());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < int(s->items.size()); ++i) {
        RECT r = HeaderItemRect(h, *s, i);
        if (r.right <= r.left) continue;
        RECT edge = r;
        // DrawEdge gets a copy, so the text rectangle below is still measured from the full
        // column.
        DrawEdge(dc, &edge, s->pressed == i ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        RECT t{r.left + 6, r.top, r.right - 6, r.bottom};
        const HeaderColumn& col = s->items[size_t(i)];
        UINT align = (col.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                     : (col.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT ? DT_RIGHT
                                                                : DT_LEFT;
        // With a margin of 6 on each side, a column of 12 pixels or fewer has no room for text.
        if (t.right > t.left)
            DrawTextA(dc, col.text.c_str(), int(col.text.size()), &t,
                      align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    SetTextColor(dc, oldText);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

LRESULT HeaderProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HeaderState* s = HeaderOf(h);
    if (msg == WM_NCCREATE) {
        // Creates the entry. This must come before the null check below, since s was looked up
        // while the window had no state yet.
        g_headers[h];
        return DefWindowProcA(h, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY) {
        g_headers.erase(h);
        return DefWindowProcA(h, msg, wParam, lParam);
    }
    if (!s) return DefWindowProcA(h, msg, wParam, lParam);
    int n = int(s->items.size());
    switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        PaintHeader(h, dc);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font ? s->font : DefaultHeaderFont());
    case HDM_GETITEMCOUNT: return n;
    case HDM_INSERTITEMA: {
        auto* item = reinterpret_cast<const HDITEMA*>(lParam);
        if (!item) return -1;
        // An index past the end appends and a negative one inserts at the front.
        int at = std::clamp(int(wParam), 0, n);
        HeaderColumn c;
        TakeHeaderItem(*item, &c);
        s->items.insert(s->items.begin() + at, c);
        InvalidateRect(h, nullptr, TRUE);
        return at;
    }
    case HDM_DELETEITEM:
        if (int(wParam) < 0 || int(wParam) >= n) return FALSE;
        s->items.erase(s->items.begin() + int(wParam));
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    case HDM_GETITEMA: {
        auto* item = reinterpret_cast<HDITEMA*>(lParam);
        if (!item || int(wParam) < 0 || int(wParam) >= n) return FALSE;
        FillHeaderItem(s->items[size_t(wParam)], item);
        // Columns cannot be rearranged, so a column's order is its index.
        if (item->mask & HDI_ORDER) item->iOrder = int(wParam);
        return TRUE;
    }
    case HDM_SETITEMA: {
        auto* item = reinterpret_cast<const HDITEMA*>(lParam);
        if (!item || int(wParam) < 0 || int(wParam) >= n) return FALSE;
        // The width is held back from the direct copy and sent through HeaderWidth, so that the
        // parent can refuse it and hears of it. Text and format take effect even when the width is
        // refused.
        HDITEMA rest = *item;
        rest.mask &= ~HDI_WIDTH;
        TakeHeaderItem(rest, &s->items[size_t(wParam)]);
        InvalidateRect(h, nullptr, TRUE);
        if (item->mask & HDI_WIDTH) HeaderWidth(h, int(wParam), item->cxy);
        return TRUE;
    }
    case HDM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || int(wParam) < 0 || int(wParam) >= n) return FALSE;
        *r = HeaderItemRect(h, *s, int(wParam));
        return TRUE;
    }
    case HDM_HITTEST: {
        auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam);
        if (!info) return -1;
        info->iItem = HeaderHit(h, *s, info->pt, &info->flags);
        return info->iItem;
    }
    case WM_LBUTTONDOWN: {
        UINT flags;
        int i = HeaderHit(h, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &flags);
        if (i < 0) return 0;
        if (flags & HHT_ONDIVIDER) {
            NMHEADERA nm{};
            nm.iItem = i;
            // A nonzero answer forbids the drag. The state is fetched again because the handler
            // may have destroyed the header.
            if (SendNotice(h, HDN_BEGINTRACKA, &nm.hdr) != 0) return 0;
            s = HeaderOf(h);
            if (!s) return 0;
            s->tracking = i;
            s->trackX = GET_X_LPARAM(lParam);
            s->trackWidth = s->items[size_t(i)].width;
        } else {
            s->pressed = i;
            InvalidateRect(h, nullptr, TRUE);
        }
        // With the capture, moves and the release still arrive when the mouse leaves the narrow
        // header.
        SetCapture(h);
        return 0;
    }
    case WM_MOUSEMOVE:
        // The upper bound guards against columns removed while the drag is going on.
        if (s->tracking >= 0 && s->tracking < n) {
            HeaderWidth(h, s->tracking, s->trackWidth + GET_X_LPARAM(lParam) - s->trackX);
        } else {
            UINT flags;
            HeaderHit(h, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &flags);
            if (flags & HHT_ONDIVIDER) SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
        }
        return 0;
    case WM_LBUTTONUP: {
        // Copied and cleared before the capture is released and notices are sent, so a message
        // that comes in between finds no drag or press still open.
        int tracking = s->tracking, pressed = s->pressed;
        s->tracking = -1;
        s->pressed = -1;
        if (GetCapture() == h) ReleaseCapture();
        if (tracking >= 0) {
            NMHEADERA nm{};
            nm.iItem = tracking;
            SendNotice(h, HDN_ENDTRACKA, &nm.hdr);
        } else if (pressed >= 0) {
            InvalidateRect(h, nullptr, TRUE);
            UINT flags;
            int i = HeaderHit(h, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &flags);
            // A click counts when the button is released over the column it was pressed on,
            // outside the divider zones; moving away before the release cancels it.
            if (i == pressed && (flags & HHT_ONHEADER)) {
                NMHEADERA nm{};
                nm.iItem = i;
                SendNotice(h, HDN_ITEMCLICKA, &nm.hdr);
            }
        }
        return 0;
    }
    default: return DefWindowProcA(h, msg, wParam, lParam);
    }
}

// ---- List ------------------------------------------------------------------------

class ListBody;

// The Qt side of one list window. It ties together the window handle, the tree widget that shows
// the rows, the header window and an off-screen canvas on which custom drawing takes place.
// ListProc and the painting code share their state through it.
class ListViewWidget : public QWidget {
public:
    ListViewWidget(HWND h, QWidget* parent);
    ~ListViewWidget() override
    {
        // The context goes first because the bitmap is still selected into it.
        if (canvas) DeleteDC(canvas);
        if (canvasBitmap) DeleteObject(canvasBitmap);
    }
    HWND hwnd;
    ListBody* body;
    HWND header = nullptr;
    DWORD exStyle = 0;
    // 0 leaves the height to the font and style; see ListDelegate::sizeHint.
    int rowHeight = 0;
    int mark = -1;  // the anchor of shift selections
    int headerHeight = 20;
    // The small image list (not owned) and the one by LVSIL_NORMAL, kept
    // only to be given back.
    HIMAGELIST smallImages = nullptr;
    HIMAGELIST normalImages = nullptr;
    // A scroll bar action is being told to the window (WM_HSCROLL /
    // WM_VSCROLL); it goes ahead when the default procedure hears it.
    bool askingScroll = false;
    bool scrollAllowed = false;
    // Custom drawing of this painting: rows are asked for.
    bool itemDraw = false;
    HDC canvas = nullptr;
    HBITMAP canvasBitmap = nullptr;
    QSize canvasSize;
    // Makes the context on first use and a new bitmap when the widget's size has changed, so
    // repaints of an unchanged list share one. At least 1x1 is asked for, as an empty widget still
    // needs a bitmap.
    HDC Canvas()
    {
        if (!canvas) canvas = CreateCompatibleDC(nullptr);
        if (canvasSize != size() || !canvasBitmap) {
            HBITMAP b = CreateCompatibleBitmap(nullptr, std::max(1, width()), std::max(1, height()));
            HGDIOBJ old = SelectObject(canvas, b);
            // The old bitmap can be deleted now that the new one has taken its place in the
            // context. The first time, old is the context's initial bitmap and canvasBitmap is
            // null, so nothing is deleted.
            if (canvasBitmap && old == canvasBitmap) DeleteObject(canvasBitmap);
            canvasBitmap = b;
            canvasSize = size();
        }
        return canvas;
    }
    void Layout();
    // Where the body's viewport lies in client coordinates: the client is
    // the contents rectangle, inside the window's frame.
    QPoint BodyOffset() const;
    // The way in for mouse positions: client coordinates start inside the frame, widget
    // coordinates at its outer edge.
    QPoint ToWidget(POINT client) const { return QPoint(client.x, client.y) + contentsRect().topLeft(); }

protected:
    void resizeEvent(QResizeEvent*) override { Layout(); }
    bool event(QEvent* e) override
    {
        // A change of frame alters the contents rectangle without resizing the widget, so
        // resizeEvent would not catch it.
        if (e->type() == QEvent::ContentsRectChange) Layout();
        return QWidget::event(e);
    }
};

// Gives rows their height and look from the list's own settings and item states, since Qt's
// selection is switched off.
class ListDelegate : public QStyledItemDelegate {
public:
    ListDelegate(ListViewWidget* lv, QObject* parent) : QStyledItemDelegate(parent), lv(lv) {}
    ListViewWidget* lv;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Never lower than the font needs, Chinese characters included.
        int need = commimpl::TextLineHeight(option.font);
        // With rowHeight 10 and a font that needs 16 the row is 16 high; with rowHeight 0 and a
        // natural height of 18 it is 18.
        return QSize(s.width(), std::max(lv->rowHeight > 0 ? lv->rowHeight : s.height(), need));
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// A tree widget reduced to a flat table that scrolls and draws. Selection, focus and keys are left
// to ListProc, which keeps its own state in the items.
class ListBody : public QTreeWidget {
public:
    ListBody(ListViewWidget* owner) : QTreeWidget(owner), lv(owner)
    {
        setRootIsDecorated(false);
        setItemsExpandable(false);
        // Qt then measures one row for all of them. PageRows relies on this when it divides the
        // viewport by the height of one row.
        setUniformRowHeights(true);
        // Hidden, yet its section sizes still lay out the cells, so SyncColumns must keep them
        // equal to the header window's widths.
        setHeaderHidden(true);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        // The bar's value is then a pixel count, which the header window can use directly as its
        // offset.
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        header()->setStretchLastSection(false);
        // Lets a column be closed down to width 0, as the header window allows.
        header()->setMinimumSectionSize(0);
        // A list without columns still gets one here, of width 0, so its rows exist but show
        // nothing.
        setColumnCount(1);
        header()->resizeSection(0, 0);
        setItemDelegate(new ListDelegate(owner, this));
    }
    ListViewWidget* lv;
    int Offset() const { return horizontalOffset(); }
    // The row across all columns, in viewport coordinates, starting left of 0 when scrolled
    // sideways. An index without a row gives an empty rectangle. Add BodyOffset to get client
    // coordinates.
    QRect RowRect(int row) const
    {
        QTreeWidgetItem* it = topLevelItem(row);
        if (!it) return QRect();
        QRect r = visualItemRect(it);
        return QRect(-horizontalOffset(), r.top(), header()->length(), r.height());
    }
    void DefaultRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    // Accepting the event without acting keeps Qt from selecting or scrolling by itself and keeps
    // the event from travelling on to the parent widget.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void keyPressEvent(QKeyEvent* e) override { e->accept(); }
    // Turns off Qt's jump to a row by typed letters, which would move a current item that ListProc
    // knows nothing of.
    void keyboardSearch(const QString&) override {}
};

ListViewWidget::ListViewWidget(HWND h, QWidget* parent) : QWidget(parent), hwnd(h)
{
    // Must come first: Layout uses body without a check, and any resize leads there.
    body = new ListBody(this);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    // Base is the colour LVM_SETBKCOLOR changes, so the area around the rows follows it.
    setBackgroundRole(QPalette::Base);
}

// Puts the header strip at the top and gives the rows the rest: a client area of 300x200 with a
// header of 20 leaves the body 300x180 at y 20. Under LVS_NOCOLUMNHEADER the header is hidden but
// kept, as it still holds the columns.
void ListViewWidget::Layout()
{
    bool showHeader = header && !(StyleOf(hwnd) & LVS_NOCOLUMNHEADER);
    int top = showHeader ? headerHeight : 0;
    QRect client = contentsRect();
    body->setGeometry(client.left(), client.top() + top, client.width(), std::max(0, client.height() - top));
    if (header) {
        ShowWindow(header, showHeader ? SW_SHOWNA : SW_HIDE);
        // The header is a child window and is placed in client coordinates, so it goes to 0, 0,
        // while the body above is placed in widget coordinates and needs the frame added.
        if (showHeader) MoveWindow(header, 0, 0, client.width(), headerHeight, TRUE);
    }
}

QPoint ListViewWidget::BodyOffset() const { return body->viewport()->mapTo(this, QPoint(0, 0)) - contentsRect().topLeft(); }

UINT StateOfRow(QTreeWidgetItem* it) { return it ? it->data(0, kStateRole).toUInt() : 0; }

// Runs for each cell just before it is drawn and rebuilds the flags Qt would have set from its own
// selection out of the state bits in the row's data.
void ListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    auto* body = lv->body;
    UINT state = StateOfRow(body->topLevelItem(index.row()));
    bool fullRow = (lv->exStyle & LVS_EX_FULLROWSELECT) != 0;
    bool showSel = lv->hasFocus() || (StyleOf(lv->hwnd) & LVS_SHOWSELALWAYS);
    option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    // Without LVS_EX_FULLROWSELECT the first column alone is marked. A list that has lost the
    // focus hides its selection unless LVS_SHOWSELALWAYS is set; the state itself is untouched.
    if ((state & LVIS_SELECTED) && showSel && (fullRow || index.column() == 0)) option->state |= QStyle::State_Selected;
    if (!lv->hasFocus()) option->state &= ~QStyle::State_Active;
    // The first column keeps room for a picture of the small image list,
    // also where the item shows none.
    int cx = 0, cy = 0;
    if (index.column() == 0 && ImageList_GetIconSize(lv->smallImages, &cx, &cy)) {
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(cx, cy);
        option->decorationAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        QTreeWidgetItem* it = body->topLevelItem(index.row());
        // A missing picture or an index of -1 gives a null image and so an empty icon, while the
        // decoration size set above stays. Texts of rows with and without pictures thus line up.
        const QImage picture = winimpl::ImageListPicture(lv->smallImages, it ? it->data(0, kImageRole).toInt() : -1);
        option->icon = picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
    }
    // Alignment by the column's format.
    if (HeaderState* s = lv->header ? HeaderOf(lv->header) : nullptr)
        if (index.column() < int(s->items.size())) {
            // The header's format is read at drawing time, so a changed alignment needs a repaint
            // and no change to the items.
            int fmt = s->items[size_t(index.column())].fmt & HDF_JUSTIFYMASK;
            option->displayAlignment = Qt::AlignVCenter | (fmt == HDF_RIGHT    ? Qt::AlignRight
                                                           : fmt == HDF_CENTER ? Qt::AlignHCenter
                                                                               : Qt::AlignLeft);
        }
}

// The ordinary look of a row, used both straight on the screen and on the canvas of custom
// drawing. Grid lines come after Qt's drawing, or the cell backgrounds would cover them.
void ListBody::DefaultRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeWidget::drawRow(painter, option, index);
    if (lv->exStyle & LVS_EX_GRIDLINES) {
        painter->save();
        painter->setPen(QColor(0xC0, 0xC0, 0xC0));
        QRect r = RowRect(index.row());
        painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        int x = -horizontalOffset();
        for (int c = 0; c < columnCount(); ++c) {
            // x becomes the column's right edge and the line takes the last pixel inside it:
            // widths 100 and 50 unscrolled give lines at 99 and 149.
            x += header()->sectionSize(c);
            painter->drawLine(x - 1, r.top(), x - 1, r.bottom());
        }
        painter->restore();
    }
}

// Asks the parent first. Its answer decides whether Qt paints at all (CDRF_SKIPDEFAULT) and
// whether drawRow asks again for each row (CDRF_NOTIFYITEMDRAW). The rectangle is in client
// coordinates, as the parent expects.
void ListBody::paintEvent(QPaintEvent* e)
{
    HWND h = lv->hwnd;
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.hdc = lv->Canvas();
    QRect v = viewport()->rect().translated(lv->BodyOffset());
    cd.nmcd.rc = RECT{v.left(), v.top(), v.left() + v.width(), v.top() + v.height()};
    LRESULT r = SendNotice(h, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    // The handler may have destroyed the window, so nothing of the list is touched before this is
    // known.
    if (!IsWindow(h)) return;
    lv->itemDraw = (r & CDRF_NOTIFYITEMDRAW) != 0;
    if (r & CDRF_SKIPDEFAULT) return;
    QTreeWidget::paintEvent(e);
    // The permission holds for one painting; the next one asks anew.
    lv->itemDraw = false;
}

// A row: custom drawing draws on a context whose picture, in the list's
// client coordinates, then goes to the screen.
void ListBody::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!lv->itemDraw) {
        DefaultRow(painter, option, index);
        return;
    }
    HWND h = lv->hwnd;
    int row = index.row();
    QTreeWidgetItem* it = topLevelItem(row);
    if (!it) return;
    QRect rr = RowRect(row);
    // Widened to the whole viewport, so that the part right of the last column is also covered by
    // the canvas picture and shows no leftovers.
    rr.setLeft(std::min(rr.left(), 0));
    rr.setRight(std::max(rr.right(), viewport()->width() - 1));
    QPoint off = lv->BodyOffset();
    QRect client = rr.translated(off);
    HDC dc = lv->Canvas();
    UINT state = StateOfRow(it);
    // The row starts from the list's background, as an erased window.
    if (QImage* img = winimpl::TargetOf(dc)) {
        QPainter p(img);
        p.fillRect(client, lv->palette().color(QPalette::Base));
    }
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    cd.nmcd.hdc = dc;
    QRect bounds = RowRect(row).translated(off);
    cd.nmcd.rc = RECT{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
    cd.nmcd.dwItemSpec = ULONG_PTR(row);
    // Selection is reported whether or not the list has the focus; the focus mark below is
    // reported only while it has it.
    if (state & LVIS_SELECTED) cd.nmcd.uItemState |= CDIS_SELECTED;
    if ((state & LVIS_FOCUSED) && lv->hasFocus()) cd.nmcd.uItemState |= CDIS_FOCUS;
    cd.nmcd.lItemlParam = LPARAM(it->data(0, kParamRole).toLongLong());
    // The colours start as the list's own, so a handler that changes just one of them leaves the
    // other right.
    QColor text = lv->palette().color(QPalette::Text), base = lv->palette().color(QPalette::Base);
    cd.clrText = RGB(text.red(), text.green(), text.blue());
    cd.clrTextBk = RGB(base.red(), base.green(), base.blue());
    LRESULT r = SendNotice(h, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    // The handler may have destroyed the list, or removed or moved the row; comparing the item
    // pointer catches a different row now standing at this index.
    if (!IsWindow(h) || topLevelItem(row) != it) return;
    // Fetched again after the notice, as the handler had the context and the canvas may have been
    // renewed meanwhile.
    QImage* img = winimpl::TargetOf(dc);
    if (!img) return;
    if (!(r & CDRF_SKIPDEFAULT)) {
        QPainter p(img);
        p.setClipRect(client);
        // DefaultRow paints in viewport coordinates and the canvas uses client coordinates; the
        // shift by off joins the two.
        p.translate(off);
        QStyleOptionViewItem opt = option;
        // Colours changed by the handler take effect only with this answer; without it the row
        // keeps the list's colours.
        if (r & CDRF_NEWFONT) {
            p.fillRect(RowRect(row), ToQColor(cd.clrTextBk));
            opt.palette.setColor(QPalette::Text, ToQColor(cd.clrText));
            opt.palette.setColor(QPalette::Base, ToQColor(cd.clrTextBk));
        }
        DefaultRow(&p, opt, index);
        // Closed before the post-paint notice, because the handler draws on the same image and a
        // QImage takes one painter at a time.
        p.end();
        if (r & CDRF_NOTIFYPOSTPAINT) {
            cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
            SendNotice(h, NM_CUSTOMDRAW, &cd.nmcd.hdr);
            if (!IsWindow(h)) return;
            img = winimpl::TargetOf(dc);
            if (!img) return;
        }
    }
    // Copies the row's part of the canvas to the screen. After CDRF_SKIPDEFAULT this is what the
    // handler drew, over the background filled in above.
    painter->drawImage(rr.topLeft(), *img, client);
}

// Null when the window is gone or is not a list. Every notice may lead to the window being
// destroyed, so the code below calls this again after one instead of trusting an earlier pointer.
ListViewWidget* ListOf(HWND h)
{
    auto w = winimpl::Find(h);
    return w ? dynamic_cast<ListViewWidget*>(w->widget) : nullptr;
}

// Makes Qt's columns match the header window's, which are the true ones. Needed after any change
// to columns; a width dragged by the user arrives here through HDN_ITEMCHANGEDA.
void SyncColumns(ListViewWidget* lv)
{
    HeaderState* s = lv->header ? HeaderOf(lv->header) : nullptr;
    int n = s ? int(s->items.size()) : 0;
    ListBody* b = lv->body;
    if (b->columnCount() != std::max(1, n)) b->setColumnCount(std::max(1, n));
    // Sizes that already match are skipped, which spares Qt a new layout for each.
    for (int i = 0; i < n; ++i)
        if (b->header()->sectionSize(i) != s->items[size_t(i)].width) b->header()->resizeSection(i, s->items[size_t(i)].width);
    if (n == 0) b->header()->resizeSection(0, 0);
    b->viewport()->update();
}

// May be called any number of times; it makes a header only when there is none or the old one was
// destroyed. The window is created without WS_VISIBLE, so it stays hidden until Layout has placed
// it and decided whether it shows.
void EnsureHeader(HWND h, ListViewWidget* lv)
{
    if (lv->header && IsWindow(lv->header)) return;
    lv->header = CreateWindowExA(0, WC_HEADER, "", WS_CHILD, 0, 0, lv->width(), lv->headerHeight, h, nullptr, nullptr,
                                 nullptr);
    lv->Layout();
}

// Builds the widget for a new list window and wires its scroll bars. The header is left to
// WM_CREATE and EnsureHeader, so the handlers below must cope with a list that has none.
QWidget* MakeListView(HWND h, QWidget* parent, DWORD)
{
    auto* lv = new ListViewWidget(h, parent);
    winimpl::BindInnerWidget(h, lv->body->viewport());
    winimpl::TakeWindowFrame(lv);
    // Keeps the header in step sideways, whoever moved the bar, since valueChanged also fires for
    // changes made by code.
    QObject::connect(lv->body->horizontalScrollBar(), &QScrollBar::valueChanged, lv, [lv](int value) {
        if (HeaderState* s = lv->header ? HeaderOf(lv->header) : nullptr) {
            s->offset = value;
            InvalidateRect(lv->header, nullptr, TRUE);
        }
    });
    // Scroll bar actions of the user are the list's WM_HSCROLL / WM_VSCROLL;
    // a procedure in front that does not pass one on keeps the list still.
    for (QScrollBar* bar : {lv->body->horizontalScrollBar(), lv->body->verticalScrollBar()}) {
        // Qt sends actionTriggered when the slider position has moved but the value has not. That
        // gap lets the window be asked first: the rows scroll when Qt takes over the position
        // after this handler.
        QObject::connect(bar, &QAbstractSlider::actionTriggered, lv, [lv, bar, h](int action) {
            WORD code;
            switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
            case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
            case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
            case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
            case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
            default: return;
            }
            UINT msg = bar->orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
            lv->askingScroll = true;
            lv->scrollAllowed = false;
            // Goes through the window procedure, so one placed in front can swallow it. If it
            // reaches ListProc, scrollAllowed is set there.
            SendMessageA(h, msg, MAKEWPARAM(code, bar->sliderPosition()), 0);
            if (!IsWindow(h)) return;
            lv->askingScroll = false;
            // Setting the position back to the old value leaves Qt nothing to take over, so the
            // rows stay put.
            if (!lv->scrollAllowed) bar->setSliderPosition(bar->value());
        });
    }
    return lv;
}

int Count(ListViewWidget* lv) { return lv->body->topLevelItemCount(); }
// Null for an index without a row.
QTreeWidgetItem* Row(ListViewWidget* lv, int i) { return lv->body->topLevelItem(i); }
LPARAM ParamOf(QTreeWidgetItem* it) { return LPARAM(it->data(0, kParamRole).toLongLong()); }

// Writes the GBK bytes and the display text together; changing one without the other would make
// the list show something else than it reports. Null counts as empty text.
void SetText(QTreeWidgetItem* it, int col, const char* gbk)
{
    std::string s = gbk ? gbk : "";
    it->setData(col, kTextRole, QByteArray(s.data(), qsizetype(s.size())));
    it->setText(col, ToQ(s));
}

// A column that was given no text yields an empty string.
std::string TextOf(QTreeWidgetItem* it, int col) { return it->data(col, kTextRole).toByteArray().toStdString(); }

LRESULT CopyOut(const std::string& s, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    // Counts bytes: a text of 10 bytes in a buffer of 8 gives 7 bytes and the zero, and 7 is
    // returned.
    size_t n = std::min(s.size(), size_t(size) - 1);
    std::memcpy(buffer, s.data(), n);
    buffer[n] = 0;
    return LRESULT(n);
}

// Covers the full width of the viewport, as the selection and custom drawing can reach beyond the
// first column.
void RepaintRow(ListViewWidget* lv, QTreeWidgetItem* it)
{
    QRect r = lv->body->visualItemRect(it);
    lv->body->viewport()->update(QRect(0, r.top(), lv->body->viewport()->width(), r.height()));
}

// Changes an item's state and tells the parent. A list of single selection
// keeps one selected item, every list one focused item.
void SetState(HWND h, int row, UINT state, UINT mask)
{
    ListViewWidget* lv = ListOf(h);
    if (!lv) return;
    QTreeWidgetItem* it = Row(lv, row);
    if (!it) return;
    UINT old = StateOfRow(it);
    // Bits outside the mask keep their value: with selected and focused set, state 0 and mask
    // LVIS_SELECTED leave focused. When nothing changes there is no notice either.
    UINT now = (old & ~mask) | (state & mask);
    if (now == old) return;
    // Other rows lose the selection first, each through its own SetState and notice. The nested
    // calls only clear a bit, so they do not enter these loops again.
    if ((now & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (StyleOf(h) & LVS_SINGLESEL))
        for (int k = 0; k < Count(lv); ++k)
            if (k != row && (StateOfRow(Row(lv, k)) & LVIS_SELECTED)) {
                SetState(h, k, 0, LVIS_SELECTED);
                lv = ListOf(h);
                if (!lv) return;
            }
    if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED))
        for (int k = 0; k < Count(lv); ++k)
            if (k != row && (StateOfRow(Row(lv, k)) & LVIS_FOCUSED)) {
                SetState(h, k, 0, LVIS_FOCUSED);
                lv = ListOf(h);
                if (!lv) return;
            }
    // The notices above may have deleted rows or changed this one, so the item and its state are
    // read anew before anything is written.
    it = Row(lv, row);
    if (!it) return;
    old = StateOfRow(it);
    now = (old & ~mask) | (state & mask);
    if (now == old) return;
    // Stored before the parent is told, so a handler that asks for the state sees the new one.
    it->setData(0, kStateRole, now);
    RepaintRow(lv, it);
    NMLISTVIEW nm{};
    nm.iItem = row;
    nm.uNewState = now;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = ParamOf(it);
    SendNotice(h, LVN_ITEMCHANGED, &nm.hdr);
}

// Looks up the list and its count on each pass, since the notice sent by SetState may delete rows
// or the whole list.
void SetStateAll(HWND h, UINT state, UINT mask)
{
    for (int k = 0;; ++k) {
        ListViewWidget* lv = ListOf(h);
        if (!lv || k >= Count(lv)) return;
        SetState(h, k, state, mask);
    }
}

// Finds the row and column under a point in client coordinates; flags and column may be null. The
// row is -1 when nothing counts as hit.
int HitRow(ListViewWidget* lv, POINT pt, UINT* flags, int* column)
{
    QPoint p = lv->body->viewport()->mapFrom(lv, lv->ToWidget(pt));
    QRect vr = lv->body->viewport()->rect();
    UINT f = 0;
    // Outside the rows the flags combine: a point above and to the left gives LVHT_ABOVE |
    // LVHT_TOLEFT, with row and column -1.
    if (p.y() < 0) f |= LVHT_ABOVE;
    if (p.y() >= vr.height()) f |= LVHT_BELOW;
    if (p.x() < 0) f |= LVHT_TOLEFT;
    if (p.x() >= vr.width()) f |= LVHT_TORIGHT;
    int row = -1, col = -1;
    if (!f) {
        QTreeWidgetItem* it = lv->body->itemAt(p);
        // x is measured from the start of the first column, scrolled or not, so it can be compared
        // with the total width below. logicalIndexAt wants the viewport position, hence the offset
        // taken off again.
        int x = p.x() + lv->body->Offset();
        col = lv->body->header()->logicalIndexAt(x - lv->body->Offset());
        if (x >= lv->body->header()->length()) col = -1;
        if (it && col >= 0) {
            row = lv->body->indexOfTopLevelItem(it);
            bool fullRow = (lv->exStyle & LVS_EX_FULLROWSELECT) != 0;
            // Without full row selection a point in a later column misses the row, yet its column
            // is still reported: over the third column the result is row -1, column 2 and
            // LVHT_NOWHERE.
            f = (fullRow || col == 0) ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
            if (f == LVHT_NOWHERE) row = -1;
        } else {
            f = LVHT_NOWHERE;
        }
    }
    if (flags) *flags = f;
    if (column) *column = col;
    return row;
}

// A click (or a key) chooses row: alone, toggled (Ctrl) or as the end of a
// range from the mark (Shift).
void Choose(HWND h, int row, bool ctrl, bool shift)
{
    ListViewWidget* lv = ListOf(h);
    if (!lv) return;
    bool single = (StyleOf(h) & LVS_SINGLESEL) != 0;
    // A click on empty space clears the selection, but not with Ctrl or Shift held, so a slip of
    // the mouse does not lose a selection being built.
    if (row < 0) {
        if (!ctrl && !shift) SetStateAll(h, 0, LVIS_SELECTED);
        return;
    }
    // A list of single selection comes here whatever keys are held. The others are cleared first,
    // so the parent's last notice is about the row chosen.
    if (single || (!ctrl && !shift)) {
        for (int k = 0; (lv = ListOf(h)) && k < Count(lv); ++k)
            if (k != row) SetState(h, k, 0, LVIS_SELECTED);
        SetState(h, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if ((lv = ListOf(h))) lv->mark = row;
    } else if (ctrl) {
        // Ctrl flips the selection of this row alone, but the focus moves here either way and the
        // row becomes the new mark.
        UINT now = StateOfRow(Row(lv, row)) & LVIS_SELECTED;
        SetState(h, row, (now ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if ((lv = ListOf(h))) lv->mark = row;
    } else {
        // The mark is not moved, so a further Shift click starts from the same anchor: with mark
        // 2, row 5 selects 2 to 5, and then row 0 selects 0 to 2 and clears 3 to 5. A mark that is
        // no longer a row is replaced by the row itself.
        int from = lv->mark >= 0 && lv->mark < Count(lv) ? lv->mark : row;
        int lo = std::min(from, row), hi = std::max(from, row);
        for (int k = 0; (lv = ListOf(h)) && k < Count(lv); ++k)
            SetState(h, k, (k >= lo && k <= hi) ? LVIS_SELECTED : 0, LVIS_SELECTED);
        SetState(h, row, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    if ((lv = ListOf(h)))
        if (QTreeWidgetItem* it = Row(lv, row)) lv->body->scrollToItem(it);
}

int FocusedRow(ListViewWidget* lv)
{
    for (int k = 0; k < Count(lv); ++k)
        if (StateOfRow(Row(lv, k)) & LVIS_FOCUSED) return k;
    return -1;
}

// Whole rows that fit: a viewport of 200 with rows of 18 gives 11. At least 1, also for an empty
// list, so callers can step by it.
int PageRows(ListViewWidget* lv)
{
    QTreeWidgetItem* top = lv->body->itemAt(0, 0);
    int row = top ? lv->body->visualItemRect(top).height() : 0;
    return row > 0 ? std::max(1, lv->body->viewport()->height() / row) : 1;
}

// Tells the parent of a click, with the row and column under the mouse. It is sent for a miss too,
// with iItem -1 and lParam 0.
void Activate(HWND h, UINT code, LPARAM lParam, WPARAM keys)
{
    ListViewWidget* lv = ListOf(h);
    if (!lv) return;
    NMITEMACTIVATE nm{};
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    nm.iItem = HitRow(lv, pt, nullptr, &nm.iSubItem);
    nm.ptAction = pt;
    if (nm.iItem >= 0) nm.lParam = ParamOf(Row(lv, nm.iItem));
    if (keys & MK_CONTROL) nm.uKeyFlags |= 0x0001;
    if (keys & MK_SHIFT) nm.uKeyFlags |= 0x0002;
    SendNotice(h, code, &nm.hdr);
}

// Takes all items out, orders them and puts the same objects back, so texts, lParam, pictures and
// states travel with their rows. The sort is stable: rows that compare equal keep their order, so
// sorting by one column and then another keeps the first order within ties.
template <class Less>
void SortRows(ListViewWidget* lv, Less less)
{
    QSignalBlocker block(lv->body);
    QList<QTreeWidgetItem*> rows = lv->body->invisibleRootItem()->takeChildren();
    std::stable_sort(rows.begin(), rows.end(), less);
    lv->body->invisibleRootItem()->addChildren(rows);
}

// QRect::right() is the last pixel inside, while a RECT ends one past it, so the ends come from
// width and height.
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

LRESULT ListProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListViewWidget* lv = ListOf(h);
    if (!lv) return DefWindowProcA(h, msg, wParam, lParam);
    // Counted on entry. After a notice it may be out of date, so later checks in the same case
    // count again.
    int n = Count(lv);
    // The row or column index for the messages that carry one; -1 for all rows survives the
    // conversion to int.
    int i = int(wParam);
    switch (msg) {
    case WM_CREATE:
        EnsureHeader(h, lv);
        return DefWindowProcA(h, msg, wParam, lParam);
    case WM_MOUSEWHEEL: {
        // Three rows a notch, each a step of the bar (which asks the window).
        int delta = SHORT(HIWORD(uintptr_t(wParam)));
        // One notch is 120: a delta of 120 gives 3 steps and 240 gives 6. The direction is taken
        // from the sign below.
        int steps = std::abs(delta) * 3 / 120;
        QScrollBar* bar = lv->body->verticalScrollBar();
        for (int k = 0; k < steps && IsWindow(h); ++k)
            bar->triggerAction(delta < 0 ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
        return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        // The message came from the scroll bar handler and got past any procedure in front. Qt
        // completes the movement itself, so moving the bar here would scroll twice.
        if (lv->askingScroll) {
            lv->scrollAllowed = true;
            return 0;
        }
        // Sent by code: the list scrolls as its bar would.
        QScrollBar* bar = msg == WM_VSCROLL ? lv->body->verticalScrollBar() : lv->body->horizontalScrollBar();
        // setValue keeps the value within the bar's range and does not fire actionTriggered, so
        // these changes do not come back as another message.
        switch (LOWORD(uintptr_t(wParam))) {
        case SB_LINEUP: bar->setValue(bar->value() - bar->singleStep()); break;
        case SB_LINEDOWN: bar->setValue(bar->value() + bar->singleStep()); break;
        case SB_PAGEUP: bar->setValue(bar->value() - bar->pageStep()); break;
        case SB_PAGEDOWN: bar->setValue(bar->value() + bar->pageStep()); break;
        case SB_TOP: bar->setValue(bar->minimum()); break;
        case SB_BOTTOM: bar->setValue(bar->maximum()); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: bar->setValue(int(HIWORD(uintptr_t(wParam)))); break;
        default: break;
        }
        return 0;
    }
    case WM_SIZE:
        lv->Layout();
        return DefWindowProcA(h, msg, wParam, lParam);
    case WM_SETFONT:
        EnsureHeader(h, lv);
        SendMessageA(lv->header, WM_SETFONT, wParam, lParam);
        return DefWindowProcA(h, msg, wParam, lParam);
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Notices from other children, or without a header, go the default way.
        if (!hdr || hdr->hwndFrom != lv->header) return DefWindowProcA(h, msg, wParam, lParam);
        if (hdr->code == HDN_ITEMCHANGEDA) {
            SyncColumns(lv);
        } else if (hdr->code == HDN_ITEMCLICKA && !(StyleOf(h) & LVS_NOSORTHEADER)) {
            // A click on a column names no row: iItem is -1 and the column is in iSubItem.
            NMLISTVIEW nm{};
            nm.iItem = -1;
            nm.iSubItem = reinterpret_cast<NMHEADERA*>(lParam)->iItem;
            SendNotice(h, LVN_COLUMNCLICK, &nm.hdr);
        }
        return 0;
    }
    case LVM_GETHEADER: EnsureHeader(h, lv); return reinterpret_cast<LRESULT>(lv->header);
    case LVM_GETITEMCOUNT: return n;
    case LVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == LVSIL_SMALL    ? lv->smallImages
                                         : wParam == LVSIL_NORMAL ? lv->normalImages
                                                                  : nullptr);
    case LVM_SETIMAGELIST: {
        // State images are not shown; report view shows the small pictures.
        if (wParam != LVSIL_SMALL && wParam != LVSIL_NORMAL) return 0;
        // The old list is handed back and not freed, as the caller owns it.
        HIMAGELIST& slot = wParam == LVSIL_SMALL ? lv->smallImages : lv->normalImages;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        // The size of the small pictures enters into the height of the rows, so they are measured
        // again.
        if (wParam == LVSIL_SMALL) lv->body->doItemsLayout();
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_INSERTITEMA: {
        auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        // Only whole rows can be inserted; texts of further columns follow by LVM_SETITEMA or
        // LVM_SETITEMTEXTA.
        if (!item || item->iSubItem != 0) return -1;
        int at = std::clamp(item->iItem, 0, n);
        std::string text = (item->mask & LVIF_TEXT) && item->pszText ? item->pszText : "";
        DWORD style = StyleOf(h);
        if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
            bool down = style & LVS_SORTDESCENDING;
            // A sorted list ignores the index asked for and walks to the first row that belongs
            // after the new text. Equal texts are passed, so a newcomer goes behind them: "b" put
            // into "a", "b", "b" lands at 3. This relies on the rows being in order already.
            at = 0;
            while (at < n) {
                int c = GbkCompareNoCase(TextOf(Row(lv, at), 0), text);
                if (down ? c < 0 : c > 0) break;
                ++at;
            }
        }
        auto* it = new QTreeWidgetItem;
        SetText(it, 0, text.c_str());
        it->setData(0, kParamRole, qlonglong((item->mask & LVIF_PARAM) ? item->lParam : 0));
        // The row starts with no state; a wanted one goes through SetState below, so that the
        // single selection rule holds and the parent hears of it after the insertion.
        it->setData(0, kStateRole, 0u);
        it->setData(0, kImageRole, (item->mask & LVIF_IMAGE) ? item->iImage : -1);
        lv->body->insertTopLevelItem(at, it);
        // The mark is a row number and must follow its row: with mark 3, inserting at 1 or at 3
        // makes it 4.
        if (lv->mark >= at) ++lv->mark;
        NMLISTVIEW nm{};
        nm.iItem = at;
        nm.lParam = ParamOf(it);
        SendNotice(h, LVN_INSERTITEM, &nm.hdr);
        if ((item->mask & LVIF_STATE) && (item->state & item->stateMask)) SetState(h, at, item->state, item->stateMask);
        return at;
    }
    case LVM_DELETEITEM: {
        if (i < 0 || i >= n) return FALSE;
        NMLISTVIEW nm{};
        nm.iItem = i;
        nm.lParam = ParamOf(Row(lv, i));
        // Sent while the row is still there, so the parent can read it and free what lParam points
        // to. The list and the index are checked again afterwards.
        SendNotice(h, LVN_DELETEITEM, &nm.hdr);
        if (!(lv = ListOf(h)) || i >= Count(lv)) return FALSE;
        // takeTopLevelItem hands over ownership, so the item must be deleted here.
        delete lv->body->takeTopLevelItem(i);
        if (lv->mark == i) lv->mark = -1;
        else if (lv->mark > i) --lv->mark;
        return TRUE;
    }
    case LVM_DELETEALLITEMS: {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        // A nonzero answer means the parent does not want a notice for each row. Otherwise all of
        // them are sent before any row is removed, so the indexes told stay true.
        bool quiet = SendNotice(h, LVN_DELETEALLITEMS, &nm.hdr) != 0;
        for (int k = 0; !quiet; ++k) {
            if (!(lv = ListOf(h)) || k >= Count(lv)) break;
            NMLISTVIEW d{};
            d.iItem = k;
            d.lParam = ParamOf(Row(lv, k));
            SendNotice(h, LVN_DELETEITEM, &d.hdr);
        }
        if (!(lv = ListOf(h))) return FALSE;
        QSignalBlocker block(lv->body);
        lv->body->clear();
        lv->mark = -1;
        return TRUE;
    }
    case LVM_GETITEMA: {
        auto* item = reinterpret_cast<LVITEMA*>(lParam);
        if (!item || item->iItem < 0 || item->iItem >= n) return FALSE;
        QTreeWidgetItem* it = Row(lv, item->iItem);
        if (item->mask & LVIF_TEXT) CopyOut(TextOf(it, item->iSubItem), item->pszText, item->cchTextMax);
        if (item->mask & LVIF_PARAM) item->lParam = ParamOf(it);
        // Bits not asked for in stateMask come back as 0.
        if (item->mask & LVIF_STATE) item->state = StateOfRow(it) & item->stateMask;
        if (item->mask & LVIF_IMAGE) item->iImage = item->iSubItem == 0 ? it->data(0, kImageRole).toInt() : -1;
        return TRUE;
    }
    case LVM_SETITEMA: {
        auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        if (!item || item->iItem < 0 || item->iItem >= n || item->iSubItem < 0) return FALSE;
        QTreeWidgetItem* it = Row(lv, item->iItem);
        if (item->mask & LVIF_TEXT) SetText(it, item->iSubItem, item->pszText);
        // lParam and the picture belong to the row as a whole, so they are ignored when a sub-item
        // is named.
        if ((item->mask & LVIF_PARAM) && item->iSubItem == 0) it->setData(0, kParamRole, qlonglong(item->lParam));
        if ((item->mask & LVIF_IMAGE) && item->iSubItem == 0 && it->data(0, kImageRole).toInt() != item->iImage) {
            it->setData(0, kImageRole, item->iImage);
            RepaintRow(lv, it);
        }
        // Last, because the notice it sends may lead the parent to delete the row that it points
        // to.
        if (item->mask & LVIF_STATE) SetState(h, item->iItem, item->state, item->stateMask);
        return TRUE;
    }
    case LVM_GETITEMTEXTA: {
        auto* item = reinterpret_cast<LVITEMA*>(lParam);
        if (!item || i < 0 || i >= n) return 0;
        return CopyOut(TextOf(Row(lv, i), item->iSubItem), item->pszText, item->cchTextMax);
    }
    case LVM_SETITEMTEXTA: {
        auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        if (!item || i < 0 || i >= n || item->iSubItem < 0) return FALSE;
        SetText(Row(lv, i), item->iSubItem, item->pszText);
        return TRUE;
    }
    case LVM_SETITEMSTATE: {
        auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        if (!item) return FALSE;
        if (i == -1) SetStateAll(h, item->state, item->stateMask);
        else if (i < 0 || i >= n) return FALSE;
        else SetState(h, i, item->state, item->stateMask);
        return TRUE;
    }
    case LVM_GETITEMSTATE: return i < 0 || i >= n ? 0 : LRESULT(StateOfRow(Row(lv, i)) & UINT(lParam));
    case LVM_GETSELECTEDCOUNT: {
        int c = 0;
        for (int k = 0; k < n; ++k)
            if (StateOfRow(Row(lv, k)) & LVIS_SELECTED) ++c;
        return c;
    }
    case LVM_GETNEXTITEM: {
        UINT flags = LOWORD(uintptr_t(lParam));
        // Above and below mean the direct neighbour, whatever its state; the selection and focus
        // flags are not looked at.
        if (flags & LVNI_ABOVE) return i - 1 >= 0 && i - 1 < n ? i - 1 : -1;
        if (flags & LVNI_BELOW) return i + 1 >= 0 && i + 1 < n ? i + 1 : -1;
        UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED);
        // The search starts after i, so -1 begins at the first row and feeding back each result
        // visits all matches: with rows 1 and 4 selected the answers are 1, 4 and -1. When both
        // flags are given a row must have both states.
        for (int k = std::max(0, i + 1); k < n; ++k) {
            UINT s = StateOfRow(Row(lv, k));
            if (((want & LVNI_SELECTED) && !(s & LVIS_SELECTED)) || ((want & LVNI_FOCUSED) && !(s & LVIS_FOCUSED))) continue;
            return k;
        }
        return -1;
    }
    case LVM_GETSELECTIONMARK: return lv->mark;
    case LVM_SETSELECTIONMARK: {
        int old = lv->mark;
        lv->mark = int(lParam);
        return old;
    }
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || i < 0 || i >= n) return FALSE;
        QRect row = lv->body->RowRect(i).translated(lv->BodyOffset());
        // The rectangle carries the question in: left holds the part wanted and top the column.
        // Both must be read before the answer overwrites them.
        int code = r->left;
        int sub = msg == LVM_GETSUBITEMRECT ? r->top : 0;
        if (code == LVIR_ICON) {
            int cx = 0, cy = 0;
            // Without a small image list the picture's rectangle has width 0.
            if (!ImageList_GetIconSize(lv->smallImages, &cx, &cy)) cx = 0;
            *r = RECT{row.left(), row.top(), row.left() + cx, row.top() + row.height()};
        } else if (code == LVIR_LABEL || (msg == LVM_GETSUBITEMRECT && sub > 0)) {
            if (sub < 0 || sub >= lv->body->columnCount()) return FALSE;
            // sectionPosition counts from the first column, and row.left() already contains the
            // sideways scroll. For LVM_GETITEMRECT sub is 0, so the label is the whole first
            // column.
            int x = row.left() + lv->body->header()->sectionPosition(sub);
            *r = RECT{x, row.top(), x + lv->body->header()->sectionSize(sub), row.top() + row.height()};
        } else {
            *r = ToRect(row);
        }
        return TRUE;
    }
    case LVM_GETITEMPOSITION: {
        auto* p = reinterpret_cast<POINT*>(lParam);
        if (!p || i < 0 || i >= n) return FALSE;
        QRect row = lv->body->RowRect(i).translated(lv->BodyOffset());
        *p = POINT{row.left(), row.top()};
        return TRUE;
    }
    case LVM_GETORIGIN: {
        auto* p = reinterpret_cast<POINT*>(lParam);
        if (!p) return FALSE;
        *p = POINT{lv->body->Offset(), 0};
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!info) return -1;
        info->iItem = HitRow(lv, info->pt, &info->flags, &info->iSubItem);
        // The plain hit test does not report a column.
        if (msg == LVM_HITTEST) info->iSubItem = 0;
        return info->iItem;
    }
    case LVM_ENSUREVISIBLE:
        if (i < 0 || i >= n) return FALSE;
        lv->body->scrollToItem(Row(lv, i));
        return TRUE;
    case LVM_SCROLL: {
        lv->body->horizontalScrollBar()->setValue(lv->body->horizontalScrollBar()->value() + int(wParam));
        QTreeWidgetItem* top = lv->body->itemAt(0, 0);
        int rowH = top ? lv->body->visualItemRect(top).height() : 0;
        // The distance comes in pixels but this bar is moved in rows: 40 with rows of 18 moves it
        // by 2. An empty list has no row to measure and stays put.
        if (rowH > 0) lv->body->verticalScrollBar()->setValue(lv->body->verticalScrollBar()->value() + int(lParam) / rowH);
        return TRUE;
    }
    case LVM_REDRAWITEMS: lv->body->viewport()->update(); return TRUE;
    case LVM_GETTOPINDEX: {
        QTreeWidgetItem* top = lv->body->itemAt(0, 0);
        return top ? lv->body->indexOfTopLevelItem(top) : 0;
    }
    case LVM_GETCOUNTPERPAGE: return PageRows(lv);
    case LVM_INSERTCOLUMNA:
    case LVM_SETCOLUMNA:
    case LVM_GETCOLUMNA: {
        auto* col = reinterpret_cast<LVCOLUMNA*>(lParam);
        EnsureHeader(h, lv);
        if (!col) return msg == LVM_INSERTCOLUMNA ? -1 : FALSE;
        // Column data is kept in the header alone, so all three messages are turned into header
        // messages here, with the mask translated bit by bit.
        HDITEMA item{};
        if (col->mask & LVCF_WIDTH) item.mask |= HDI_WIDTH;
        if (col->mask & LVCF_TEXT) item.mask |= HDI_TEXT;
        if (col->mask & LVCF_FMT) item.mask |= HDI_FORMAT;
        item.cxy = col->cx;
        item.pszText = col->pszText;
        item.cchTextMax = col->cchTextMax;
        item.fmt = (col->fmt & LVCFMT_JUSTIFYMASK) | HDF_STRING;
        if (msg == LVM_GETCOLUMNA) {
            if (!SendMessageA(lv->header, HDM_GETITEMA, wParam, reinterpret_cast<LPARAM>(&item))) return FALSE;
            if (col->mask & LVCF_WIDTH) col->cx = item.cxy;
            if (col->mask & LVCF_FMT) col->fmt = item.fmt & LVCFMT_JUSTIFYMASK;
            if (col->mask & LVCF_SUBITEM) col->iSubItem = i;
            return TRUE;
        }
        if (msg == LVM_SETCOLUMNA) {
            LRESULT r = SendMessageA(lv->header, HDM_SETITEMA, wParam, reinterpret_cast<LPARAM>(&item));
            // The header reports widths by notice, but a changed text or alignment sends none;
            // this repaints the rows for those.
            SyncColumns(lv);
            return r;
        }
        int cols = int(SendMessageA(lv->header, HDM_GETITEMCOUNT, 0, 0));
        int at = std::clamp(i, 0, cols);
        // A new column gets a width and a format in any case, with 0 as the width when the caller
        // names none.
        item.mask |= HDI_WIDTH | HDI_FORMAT;
        if (!(col->mask & LVCF_WIDTH)) item.cxy = 0;
        // Sub-item texts from the new column on move one to the right; the
        // first column inserted keeps the texts the items were given.
        if (cols > 0 && at < cols)
            for (int k = 0; k < n; ++k) {
                QTreeWidgetItem* it = Row(lv, k);
                // Goes from the right so that no text is overwritten before it has moved: "a",
                // "b", "c" with a column inserted at 1 becomes "a", "", "b", "c".
                for (int c = cols; c > at; --c) SetText(it, c, TextOf(it, c - 1).c_str());
                SetText(it, at, "");
            }
        int r = int(SendMessageA(lv->header, HDM_INSERTITEMA, WPARAM(at), reinterpret_cast<LPARAM>(&item)));
        SyncColumns(lv);
        return r;
    }
    case LVM_DELETECOLUMN: {
        EnsureHeader(h, lv);
        int cols = int(SendMessageA(lv->header, HDM_GETITEMCOUNT, 0, 0));
        if (i < 0 || i >= cols) return FALSE;
        for (int k = 0; k < n; ++k) {
            QTreeWidgetItem* it = Row(lv, k);
            // The other way round, from the left: deleting column 0 of "a", "b", "c" leaves "b",
            // "c" and an emptied last column, which then falls away with the header's item.
            for (int c = i; c + 1 < cols; ++c) SetText(it, c, TextOf(it, c + 1).c_str());
            SetText(it, cols - 1, "");
        }
        SendMessageA(lv->header, HDM_DELETEITEM, wParam, 0);
        SyncColumns(lv);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
        HDITEMA item{};
        item.mask = HDI_WIDTH;
        // Asking for a width does not create a header; without one, or for a column that does not
        // exist, the answer is 0.
        if (!lv->header || !SendMessageA(lv->header, HDM_GETITEMA, wParam, reinterpret_cast<LPARAM>(&item))) return 0;
        return item.cxy;
    }
    case LVM_SETCOLUMNWIDTH: {
        EnsureHeader(h, lv);
        HDITEMA item{};
        item.mask = HDI_WIDTH;
        // The width is the low word read as a signed number; a negative one becomes 0.
        item.cxy = std::max(0, int(SHORT(LOWORD(uintptr_t(lParam)))));
        LRESULT r = SendMessageA(lv->header, HDM_SETITEMA, wParam, reinterpret_cast<LPARAM>(&item));
        SyncColumns(lv);
        return r;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = lv->exStyle;
        // A mask of 0 stands for all bits, so the style is replaced whole; otherwise bits outside
        // the mask are kept.
        DWORD mask = wParam ? DWORD(wParam) : 0xFFFFFFFFu;
        lv->exStyle = (old & ~mask) | (DWORD(lParam) & mask);
        lv->body->viewport()->update();
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return lv->exStyle;
    case LVM_SETROWHEIGHT:
        lv->rowHeight = std::max(0, int(wParam));
        // Measures the rows again, which is when sizeHint picks up the new height.
        lv->body->doItemsLayout();
        return TRUE;
    case LVM_SETBKCOLOR:
    case LVM_SETTEXTBKCOLOR:
    case LVM_SETTEXTCOLOR: {
        QPalette p = lv->palette();
        QColor c = ToQColor(COLORREF(lParam));
        // Background and text background share one colour, so setting either changes both.
        if (msg == LVM_SETTEXTCOLOR) p.setColor(QPalette::Text, c);
        else p.setColor(QPalette::Base, c);
        lv->setPalette(p);
        return TRUE;
    }
    case LVM_GETBKCOLOR:
    case LVM_GETTEXTBKCOLOR:
    case LVM_GETTEXTCOLOR: {
        QColor c = lv->palette().color(msg == LVM_GETTEXTCOLOR ? QPalette::Text : QPalette::Base);
        return LRESULT(RGB(c.red(), c.green(), c.blue()));
    }
    case LVM_SORTITEMS: {
        auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
        if (!compare) return FALSE;
        // The caller's function sees the rows' lParam values, not their indexes, with wParam
        // passed along as its third argument. A negative result puts the first row ahead.
        SortRows(lv, [&](QTreeWidgetItem* a, QTreeWidgetItem* b) { return compare(ParamOf(a), ParamOf(b), LPARAM(wParam)) < 0; });
        // The mark is a row number and after sorting would point at some other row.
        lv->mark = -1;
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // Taking the focus sends messages to this window and others, so the list is looked up
        // again before it is used.
        if (GetFocus() != h) SetFocus(h);
        if (!(lv = ListOf(h))) return 0;
        UINT flags = 0;
        int row = HitRow(lv, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &flags, nullptr);
        if (msg == WM_RBUTTONDOWN) {
            // A right click on a selected row keeps the whole selection, so a command that follows
            // can apply to all of it; on any other row it selects that row alone.
            if (row >= 0 && !(StateOfRow(Row(lv, row)) & LVIS_SELECTED)) Choose(h, row, false, false);
            return 0;
        }
        // The keys come from the message or from the keyboard state, so a message without key bits
        // still honours a held Ctrl or Shift.
        Choose(h, row, (wParam & MK_CONTROL) || GetKeyState(VK_CONTROL) < 0,
               (wParam & MK_SHIFT) || GetKeyState(VK_SHIFT) < 0);
        if (msg == WM_LBUTTONDBLCLK) Activate(h, NM_DBLCLK, lParam, wParam);
        return 0;
    }
    // The row was chosen when the button went down, so a handler of NM_CLICK already finds the new
    // selection.
    case WM_LBUTTONUP: Activate(h, NM_CLICK, lParam, wParam); return 0;
    case WM_RBUTTONUP: {
        ListViewWidget* l = ListOf(h);
        NMITEMACTIVATE nm{};
        nm.ptAction = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        nm.iItem = HitRow(l, nm.ptAction, nullptr, &nm.iSubItem);
        // A nonzero answer ends the matter; otherwise the default procedure gets the release.
        if (SendNotice(h, NM_RCLICK, &nm.hdr) != 0) return 0;
        return DefWindowProcA(h, msg, wParam, lParam);
    }
    case WM_KEYDOWN: {
        int vk = int(wParam);
        int focus = FocusedRow(lv);
        int to;
        switch (vk) {
        case VK_UP: to = focus < 0 ? 0 : focus - 1; break;
        case VK_DOWN: to = focus < 0 ? 0 : focus + 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        // A page moves one row less than fits, so one row of the old view stays visible: with 11
        // rows to a page, focus 20 goes to 10.
        case VK_PRIOR: to = focus < 0 ? 0 : focus - (PageRows(lv) - 1); break;
        case VK_NEXT: to = focus < 0 ? 0 : focus + (PageRows(lv) - 1); break;
        case VK_SPACE:
            // Ctrl+Space toggles the focused row; Space alone is swallowed without effect.
            if (focus >= 0 && (GetKeyState(VK_CONTROL) < 0)) Choose(h, focus, true, false);
            return 0;
        default: return DefWindowProcA(h, msg, wParam, lParam);
        }
        // Must stand before the clamp, whose upper bound would be -1 for an empty list.
        if (n == 0) return 0;
        to = std::clamp(to, 0, n - 1);
        bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
        // Ctrl with a movement key moves the focus and leaves selection and mark alone, so that
        // Ctrl+Space can then pick single rows. Ctrl with Shift falls to the other branch and acts
        // as Shift.
        if (ctrl && !shift) {
            SetState(h, to, LVIS_FOCUSED, LVIS_FOCUSED);
            if ((lv = ListOf(h))) lv->body->scrollToItem(Row(lv, to));
        } else {
            Choose(h, to, false, shift);
        }
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The look of selected and focused rows depends on the focus, though no state changes with
        // it.
        lv->body->viewport()->update();
        {
            NMHDR nm{};
            SendNotice(h, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &nm);
        }
        return DefWindowProcA(h, msg, wParam, lParam);
    // The rows are removed by message and not by a direct call, so a procedure in front of the
    // list takes part as it does for any other removal.
    case WM_DESTROY: {
        // Every item is told once more as the list goes.
        if (Count(lv) > 0) SendMessageA(h, LVM_DELETEALLITEMS, 0, 0);
        return DefWindowProcA(h, msg, wParam, lParam);
    }
    default: return DefWindowProcA(h, msg, wParam, lParam);
    }
}

}  // namespace

// Registers the list and its header, once. The flag is set only when the list's class was
// registered, so a failed attempt is tried again at the next call.
void RegisterListViewClass()
{
    static bool done = false;
    if (done) return;
    done = winimpl::RegisterStockClass(WC_LISTVIEW, CS_DBLCLKS, ListProc, MakeListView) != 0;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = HeaderProc;
    wc.lpszClassName = WC_HEADER;
    // EnsureHeader creates windows of this class, so it must be registered before the first list
    // is made. The header has no widget maker, as it paints itself.
    RegisterClassExA(&wc);
    if (done) {
        commimpl::AddCommonClass({WC_LISTVIEW, ListProc, MakeListView});
        commimpl::AddCommonClass({WC_HEADER, HeaderProc, nullptr});
    }
}
