// Standard controls over Qt's widgets. Each class procedure carries out the
// messages code sends on the widget and leaves everything else to the
// default procedure, so Qt's own input handling runs when the chain gets
// there. Changes made by messages send no notification (as on Windows);
// changes made by the user do.
#include "platform/windows/controls.h"
#include "platform/base/gbk.h"
#include "platform/windows/window_internal.h"
#include "platform/windows/commctrl_internal.h"
#include "platform/canvas/gdi.h"
#include "platform/canvas/gdi_internal.h"

#include <QtCore/QPersistentModelIndex>
#include <QtCore/QPointer>
#include <QtCore/QSignalBlocker>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QRawFont>
#include <QtGui/QValidator>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Item data roles of the list and combo boxes. kGbkRole keeps the bytes an item was added with, so
// reading its text back involves no conversion from Unicode; kDataRole keeps the program's own
// value for the item.
constexpr int kGbkRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;

QString ToQ(std::string_view gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }
std::string ToGbk(const QString& s) { return Utf8ToGbk(s.toStdString()); }

DWORD StyleOf(HWND h) { return DWORD(GetWindowLongPtrA(h, GWL_STYLE)); }

// Sends WM_COMMAND with the control's id in the low word and the code in the high word. The
// parent's handler has finished when this returns, so it may already have changed the control. A
// control without a parent sends nothing.
void Notify(HWND h, WORD code)
{
    HWND parent = GetParent(h);
    if (parent) SendMessageA(parent, WM_COMMAND, MAKEWPARAM(int(GetWindowLongPtrA(h, GWL_ID)), code), LPARAM(h));
}

// Answers WM_GETTEXT: size counts the terminating zero, the result does not. A text of 5 bytes
// with size 4 copies 3 bytes and a zero and returns 3; size 0 or a null buffer writes nothing.
LRESULT CopyText(const std::string& text, WPARAM size, LPARAM buffer)
{
    if (size == 0 || !buffer) return 0;
    size_t n = std::min(text.size(), size_t(size) - 1);
    std::memcpy(reinterpret_cast<char*>(buffer), text.data(), n);
    reinterpret_cast<char*>(buffer)[n] = 0;
    return LRESULT(n);
}

// The text pointer of a message, with null read as the empty text.
const char* TextArg(LPARAM l) { return l ? reinterpret_cast<const char*>(l) : ""; }

// An owner-drawn button (BS_OWNERDRAW) has no look of Qt's: its parent
// draws it (WM_DRAWITEM). Its widget paints only a mark of its state, so
// that a press or a change of focus repaints the button.
template <class Base>
class OwnerDrawable : public Base {
public:
    OwnerDrawable(HWND h, QWidget* parent) : Base(parent), hwnd(h) {}
    HWND hwnd;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if ((StyleOf(hwnd) & BS_TYPEMASK) == BS_OWNERDRAW) {
            auto* b = qobject_cast<QAbstractButton*>(this);
            QPainter p(this);
            // The three states become the red, green and blue values: pressed and enabled without
            // the focus gives (1, 0, 1). A widget that is no button has 0 for red.
            p.fillRect(this->rect(), QColor(b && b->isDown() ? 1 : 0, this->hasFocus() ? 1 : 0, this->isEnabled() ? 1 : 0));
            return;
        }
        Base::paintEvent(e);
    }
};

// A check or radio button: as on Windows, a click anywhere in its window
// counts, not only on the mark and the text.
template <class Base>
class WholeWindowButton : public OwnerDrawable<Base> {
public:
    using OwnerDrawable<Base>::OwnerDrawable;

protected:
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
};

// Asks the parent for the control's colours (WM_CTLCOLOR...) on a context of
// the control. A field (edit, list) whose parent chose a brush of its own
// is then painted by Qt in those colours; other controls only ask.
void AskColours(HWND h, UINT ctlMsg)
{
    HWND parent = GetParent(h);
    auto w = winimpl::Find(h);
    if (!parent || !w || !w->widget) return;
    QWidget* wd = w->widget;
    // The window's record is let go before the parent's handler runs, as that handler may destroy
    // the control. From here on wd may be used only after IsWindow has confirmed that the control
    // still exists.
    w.reset();
    HDC dc = GetDC(h);
    if (!dc) return;
    auto brush = reinterpret_cast<HBRUSH>(SendMessageA(parent, ctlMsg, WPARAM(dc), LPARAM(h)));
    // The parent's handler set this colour on the context, so it must be read before the context
    // is released.
    COLORREF text = GetTextColor(dc);
    ReleaseDC(h, dc);
    bool field = ctlMsg == WM_CTLCOLOREDIT || ctlMsg == WM_CTLCOLORLISTBOX;
    // A null brush or the system's window brush counts as no choice of the parent's, and the
    // palette stays as it is.
    if (!field || !IsWindow(h) || !brush || brush == GetSysColorBrush(COLOR_WINDOW)) return;
    LOGBRUSH lb{};
    // Only a solid brush has the one colour a palette entry can take.
    if (!GetObjectA(brush, sizeof lb, &lb) || lb.lbStyle != BS_SOLID) return;
    QColor bg(GetRValue(lb.lbColor), GetGValue(lb.lbColor), GetBValue(lb.lbColor));
    QColor fg(GetRValue(text), GetGValue(text), GetBValue(text));
    QPalette p = wd->palette();
    // This runs while the control is painted, and a changed palette makes Qt repaint the widget,
    // so the same colours are not set again.
    if (p.color(QPalette::Base) == bg && p.color(QPalette::Text) == fg) return;
    p.setColor(QPalette::Base, bg);
    p.setColor(QPalette::Text, fg);
    wd->setPalette(p);
}

// The default painting of a stock control: its colours, then Qt's look.
LRESULT PaintWithColours(HWND h, UINT ctlMsg)
{
    // The colours must be in the palette before the default procedure lets Qt paint with it.
    AskColours(h, ctlMsg);
    return DefWindowProcA(h, WM_PAINT, 0, 0);
}

// ---- Edit ----------------------------------------------------------------

// Limits a line edit to a number of GBK bytes and, for ES_NUMBER, to digits.
class GbkValidator : public QValidator {
public:
    GbkValidator(HWND h, QObject* parent) : QValidator(parent), hwnd(h) {}
    HWND hwnd;      // an edit: ES_NUMBER of its current style applies
    int limit = 0;  // 0: none
    // Invalid makes the line edit refuse the keystroke or insertion. The limit counts GBK bytes,
    // not characters: with limit 5, two Chinese characters and a digit fit (2 + 2 + 1), while a
    // third Chinese character in place of the digit makes 6 and is refused. The style is read at
    // each call, so setting ES_NUMBER later takes effect at once.
    State validate(QString& input, int&) const override
    {
        if (hwnd && (StyleOf(hwnd) & ES_NUMBER))
            for (QChar c : input)
                if (c < u'0' || c > u'9') return Invalid;
        if (limit > 0 && ToGbk(input).size() > size_t(limit)) return Invalid;
        return Acceptable;
    }
};

struct EditState {
    int limit = 0;
    char passwordChar = 0;
};

// Qt's text cursor is off in edits: the layer draws the caret over what the
// window procedure painted (see StockCaretRect).
class NoCursorStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TextCursorWidth) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// One style object serves all the edits. QWidget::setStyle does not take ownership, so no edit
// deletes it; the QPointer turns null if something else does, and the next edit then gets a new
// one.
void HideQtCursor(QLineEdit* e)
{
    static QPointer<NoCursorStyle> style;
    if (!style) style = new NoCursorStyle;
    e->setStyle(style);
}

// Null for an unknown window, one without a widget, or one whose widget is not a line edit.
// EditProc relies on this to tell a line edit from a memo.
QLineEdit* LineOf(HWND h)
{
    auto w = winimpl::Find(h);
    return w ? qobject_cast<QLineEdit*>(w->widget) : nullptr;
}

QPlainTextEdit* MemoOf(HWND h)
{
    auto w = winimpl::Find(h);
    return w ? qobject_cast<QPlainTextEdit*>(w->widget) : nullptr;
}

// Builds one of two widgets by ES_MULTILINE: a plain text edit, or a line edit with a validator.
// Limits, digits and password echo exist only for the line edit; the memo gets wrapping and scroll
// bars instead.
QWidget* MakeEdit(HWND h, QWidget* parent, DWORD style)
{
    if (style & ES_MULTILINE) {
        auto* m = new OwnerDrawable<QPlainTextEdit>(h, parent);
        m->setReadOnly(style & ES_READONLY);
        // Without a horizontal scroll bar there is no way to reach long lines, so they wrap at the
        // widget's width.
        m->setLineWrapMode((style & WS_HSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        m->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        m->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        QObject::connect(m, &QPlainTextEdit::textChanged, m, [h] { Notify(h, EN_CHANGE); });
        m->setCursorWidth(0);
        // Qt delivers the mouse and paint events of a scroll area to its viewport, so the viewport
        // has to be tied to the same window as the memo.
        winimpl::BindInnerWidget(h, m->viewport());
        return m;
    }
    auto* e = new OwnerDrawable<QLineEdit>(h, parent);
    HideQtCursor(e);
    // The edit owns the validator. EM_LIMITTEXT and EM_GETLIMITTEXT cast the edit's validator back
    // to GbkValidator without a check, so a validator of another type must not be installed.
    e->setValidator(new GbkValidator(h, e));
    e->setReadOnly(style & ES_READONLY);
    if (style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
    if (style & ES_CENTER) e->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    else if (style & ES_RIGHT) e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // textChanged also fires when a program sets the text, so WM_SETTEXT and EM_REPLACESEL reach
    // the parent as EN_CHANGE too. WM_CREATE blocks the signal for its initial text.
    QObject::connect(e, &QLineEdit::textChanged, e, [h] { Notify(h, EN_CHANGE); });
    return e;
}

// Character offsets of Qt become GBK byte offsets and back.
int ByteOffset(const QString& text, int chars) { return int(ToGbk(text.left(chars)).size()); }

// Adds up the GBK length of the characters until the byte offset is reached. In a text of one
// letter, one Chinese character and one letter (1, 2 and 1 bytes), offset 3 gives character 2;
// offset 2, inside the Chinese character, is moved up to 2 as well. A negative offset or one past
// the end gives the text's length.
int CharOffset(const QString& text, int bytes)
{
    if (bytes < 0) return int(text.size());
    int n = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (n >= bytes) return i;
        n += int(ToGbk(text.mid(i, 1)).size());
    }
    return int(text.size());
}

LRESULT EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    QLineEdit* line = LineOf(h);
    QPlainTextEdit* memo = line ? nullptr : MemoOf(h);
    // Without a widget of either kind there is nothing to carry a message out on; below this line
    // exactly one of line and memo is set.
    if (!line && !memo) return DefWindowProcA(h, msg, wParam, lParam);
    // The text before the message takes effect; the selection messages convert their offsets
    // against it.
    QString text = line ? line->text() : memo->toPlainText();
    switch (msg) {
    case WM_SETTEXT:
        if (line) line->setText(ToQ(TextArg(lParam)));
        else memo->setPlainText(ToQ(TextArg(lParam)));
        return TRUE;
    case WM_GETTEXT: return CopyText(ToGbk(text), wParam, lParam);
    case WM_GETTEXTLENGTH: return LRESULT(ToGbk(text).size());
    case EM_LIMITTEXT:
        // A limit of 0 lifts the restriction. Text already in the edit is not shortened, and a
        // memo ignores the message and reports 0.
        if (line) static_cast<GbkValidator*>(const_cast<QValidator*>(line->validator()))->limit = int(wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return line ? static_cast<const GbkValidator*>(line->validator())->limit : 0;
    case EM_SETREADONLY:
        if (line) line->setReadOnly(wParam != 0);
        else memo->setReadOnly(wParam != 0);
        // The window style has to follow the widget: WM_PAINT reads ES_READONLY from it to choose
        // the colour message.
        SetWindowLongPtrA(h, GWL_STYLE, wParam ? (StyleOf(h) | ES_READONLY) : (StyleOf(h) & ~ES_READONLY));
        return TRUE;
    case EM_SETPASSWORDCHAR:
        // The character itself is not kept. Any nonzero one switches Qt's password echo on, and
        // EM_GETPASSWORDCHAR then answers '*'.
        if (line) line->setEchoMode(wParam ? QLineEdit::Password : QLineEdit::Normal);
        SetWindowLongPtrA(h, GWL_STYLE, wParam ? (StyleOf(h) | ES_PASSWORD) : (StyleOf(h) & ~ES_PASSWORD));
        return 0;
    case EM_GETPASSWORDCHAR: return line && line->echoMode() == QLineEdit::Password ? '*' : 0;
    // The offsets arrive as GBK bytes. An end of -1 means the end of the text, so (0, -1) selects
    // everything; a negative start drops the selection and puts the caret at the end.
    case EM_SETSEL: {
        int start = CharOffset(text, int(wParam));
        int end = CharOffset(text, int(lParam));
        if (int(wParam) < 0) start = end = int(text.size());
        if (line) {
            line->setSelection(start, end - start);
        } else {
            QTextCursor c = memo->textCursor();
            // The anchor goes to the lower offset and the caret to the higher one, whichever order
            // the caller used.
            c.setPosition(std::min(start, end));
            c.setPosition(std::max(start, end), QTextCursor::KeepAnchor);
            memo->setTextCursor(c);
        }
        return 0;
    }
    case EM_GETSEL: {
        int start, end;
        if (line) {
            // Without a selection Qt has no selection start to give, so the caret's position
            // stands for both ends.
            start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
            end = line->hasSelectedText() ? line->selectionEnd() : start;
        } else {
            start = memo->textCursor().selectionStart();
            end = memo->textCursor().selectionEnd();
        }
        int s = ByteOffset(text, start), e = ByteOffset(text, end);
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(s);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(e);
        // The result has 16 bits for each offset. Beyond 65535 bytes the full values come only
        // through the two pointers.
        return LRESULT(MAKELPARAM(s, e));
    }
    case EM_REPLACESEL:
        // Both calls replace the selected text, or insert at the caret when nothing is selected.
        // The line edit also checks the result against its validator, so the byte limit and the
        // digits rule hold here.
        if (line) line->insert(ToQ(TextArg(lParam)));
        else memo->insertPlainText(ToQ(TextArg(lParam)));
        return 0;
    // A block is a paragraph of the document, so a paragraph wrapped over several rows counts
    // once.
    case EM_GETLINECOUNT: return line ? 1 : std::max(1, memo->document()->blockCount());
    case WM_CREATE: {
        // The text the window was created with, without a notification.
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        if (cs && cs->lpszName && *cs->lpszName) {
            QSignalBlocker block(line ? static_cast<QObject*>(line) : memo);
            if (line) line->setText(ToQ(cs->lpszName));
            else memo->setPlainText(ToQ(cs->lpszName));
        }
        return DefWindowProcA(h, msg, wParam, lParam);
    }
    // A read-only edit asks as a static control does. AskColours then does not count it as a field
    // and leaves its palette alone.
    case WM_PAINT: return PaintWithColours(h, (StyleOf(h) & ES_READONLY) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // Claims Enter from the dialog's key handling, which would otherwise take it for the
        // default button.
        if (memo && (StyleOf(h) & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
        return code;
    }
    default: return DefWindowProcA(h, msg, wParam, lParam);
    }
}

// ---- List box --------------------------------------------------------------

class ListWidget;

// Owner-drawn items: the parent draws each item with WM_DRAWITEM on the
// list's backing image, which is then shown for the item.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    OwnerDrawDelegate(HWND h, QObject* parent) : QStyledItemDelegate(parent), hwnd(h) {}
    HWND hwnd;
    int itemHeight = 0;  // 0: as the font needs
    int columnWidth = 0;  // a multi-column list: every item this wide
    bool ownerDraw = false;
    // An item is as high as asked, but never lower than the list's font
    // needs: a lower row would cut the tops of Chinese characters.
    int Height() const
    {
        // The delegate is created with its list as parent, which is where the font comes from.
        auto* list = qobject_cast<const QWidget*>(parent());
        int need = list ? commimpl::TextLineHeight(list->font()) : 0;
        // With a font that needs 17, an asked height of 12 gives 17 and one of 30 gives 30; 0,
        // meaning not set, gives 17. The 1 keeps a row from having no height.
        return std::max({itemHeight, need, 1});
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        return QSize(columnWidth > 0 ? columnWidth : s.width(), Height());
    }
    // For an owner-drawn list this works in three steps: describe the item in a DRAWITEMSTRUCT,
    // let the parent draw it through a context of the list, then copy the item's rectangle from
    // that context's image to Qt's painter.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!ownerDraw) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        HWND parent = GetParent(hwnd);
        HDC dc = GetDC(hwnd);
        if (!parent || !dc) return;
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_LISTBOX;
        di.CtlID = UINT(GetWindowLongPtrA(hwnd, GWL_ID));
        di.itemID = UINT(index.row());
        di.itemAction = ODA_DRAWENTIRE;
        if (option.state & QStyle::State_Selected) di.itemState |= ODS_SELECTED;
        if (option.state & QStyle::State_HasFocus) di.itemState |= ODS_FOCUS;
        if (!(option.state & QStyle::State_Enabled)) di.itemState |= ODS_DISABLED;
        di.hwndItem = hwnd;
        di.hDC = dc;
        QRect r = option.rect;
        // The list's context and the painter use the same item rectangle, so the parent draws
        // where the copy below reads.
        di.rcItem = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        di.itemData = ULONG_PTR(index.data(kDataRole).toLongLong());
        SendMessageA(parent, WM_DRAWITEM, WPARAM(di.CtlID), LPARAM(&di));
        // SendMessageA has returned, so the parent's drawing is in the image. The copy must come
        // before the context is released.
        if (QImage* img = winimpl::TargetOf(dc)) painter->drawImage(r.topLeft(), *img, r);
        ReleaseDC(hwnd, dc);
    }
};

class ListWidget : public OwnerDrawable<QListWidget> {
public:
    ListWidget(HWND h, QWidget* parent) : OwnerDrawable<QListWidget>(h, parent), delegate(new OwnerDrawDelegate(h, this))
    {
        setItemDelegate(delegate);
        // Qt may then measure one item and use its size for the rest. This holds because Height()
        // does not depend on the item.
        setUniformItemSizes(true);
    }
    OwnerDrawDelegate* delegate;
    bool quiet = false;  // set while a message changes the list
    // The item a selection made while the list was hidden is to be scrolled
    // into view: bringing it into view lays out every item, which a list
    // never shown need not pay for. Done when the list shows, or before
    // anything that reads or moves the scroll position.
    QPersistentModelIndex pendingScroll;
    // Carries out the owed scroll, if there is one. The persistent index follows its item when
    // rows are inserted or removed before it and turns invalid when the item goes, in which case
    // the scroll is dropped.
    void ScrollPending()
    {
        if (!pendingScroll.isValid()) {
            pendingScroll = QPersistentModelIndex();
            return;
        }
        QModelIndex at = pendingScroll;
        // Cleared before scrolling, so that a call back into this method during the scroll finds
        // nothing left to do.
        pendingScroll = QPersistentModelIndex();
        scrollTo(at);
    }

protected:
    void showEvent(QShowEvent* e) override
    {
        OwnerDrawable<QListWidget>::showEvent(e);
        ScrollPending();
    }
};

// ListWidget does not declare Q_OBJECT, so qobject_cast cannot find it and the C++ cast is used.
ListWidget* ListOf(HWND h)
{
    auto w = winimpl::Find(h);
    return w ? dynamic_cast<ListWidget*>(w->widget) : nullptr;
}

QWidget* MakeList(HWND h, QWidget* parent, DWORD style)
{
    auto* l = new ListWidget(h, parent);
    // The extended style is tested first and wins when both selection styles are set.
    if (style & LBS_EXTENDEDSEL) l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    else if (style & LBS_MULTIPLESEL) l->setSelectionMode(QAbstractItemView::MultiSelection);
    else l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->delegate->ownerDraw = (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
    if (style & LBS_MULTICOLUMN) {
        // Items run down a column and on into the next; the list scrolls
        // sideways.
        l->setFlow(QListView::TopToBottom);
        l->setWrapping(true);
        l->setResizeMode(QListView::Adjust);
        // The width until the program sends LB_SETCOLUMNWIDTH.
        l->delegate->columnWidth = 120;
        l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        l->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // The quiet flag holds back just the notification. Qt's signals are not blocked, so the view
    // still hears of the changes a message makes. The style is read at the time of the event, so
    // LBS_NOTIFY may be switched later.
    QObject::connect(l, &QListWidget::itemSelectionChanged, l, [h, l] {
        if (!l->quiet && (StyleOf(h) & LBS_NOTIFY)) Notify(h, LBN_SELCHANGE);
    });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l, [h](QListWidgetItem*) {
        if (StyleOf(h) & LBS_NOTIFY) Notify(h, LBN_DBLCLK);
    });
    winimpl::BindInnerWidget(h, l->viewport());
    return l;
}

// The caller must put the item into a list, which then owns it. The bytes are stored next to the
// Unicode text, and the item data starts at 0.
QListWidgetItem* NewItem(const char* gbk)
{
    auto* item = new QListWidgetItem(ToQ(gbk));
    item->setData(kGbkRole, QByteArray(gbk));
    item->setData(kDataRole, qlonglong(0));
    return item;
}

std::string ItemText(QListWidgetItem* item) { return item->data(kGbkRole).toByteArray().toStdString(); }

// The index of the first item that sorts after the text, ignoring case, or the count if there is
// none. Adding "b" to a, b, c passes the equal "b" and stops at "c", giving 2, so equal texts keep
// the order they were added in. The items must already be sorted.
int SortedPosition(QListWidget* l, const char* gbk)
{
    int n = l->count();
    for (int i = 0; i < n; ++i)
        if (GbkCompareNoCase(gbk, ItemText(l->item(i))) < 0) return i;
    return n;
}

// The selected row, or -1. It goes by the selection and not by Qt's current row, which can remain
// on an item after clearSelection.
int CurrentSingle(QListWidget* l)
{
    auto sel = l->selectedItems();
    return sel.isEmpty() ? -1 : l->row(sel.front());
}

LRESULT ListProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListWidget* l = ListOf(h);
    if (!l) return DefWindowProcA(h, msg, wParam, lParam);
    int n = l->count();
    int i = int(wParam);
    bool multi = l->selectionMode() != QAbstractItemView::SingleSelection;
    // Silences LBN_SELCHANGE for the length of a message. The destructor restores the earlier
    // value on every return path, and a message handled inside another does not end the outer
    // one's silence.
    struct Quiet {
        ListWidget* l;
        bool saved;
        explicit Quiet(ListWidget* w) : l(w), saved(w->quiet) { l->quiet = true; }
        ~Quiet() { l->quiet = saved; }
    };
    switch (msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        Quiet q(l);
        const char* s = TextArg(lParam);
        // Sorting applies to LB_ADDSTRING alone; LB_INSERTSTRING puts the item where it is told.
        // For the latter -1, or an index beyond the count, means at the end.
        int at = msg == LB_ADDSTRING ? ((StyleOf(h) & LBS_SORT) ? SortedPosition(l, s) : n) : (i < 0 || i > n ? n : i);
        l->insertItem(at, NewItem(s));
        return at;
    }
    case LB_DELETESTRING: {
        if (i < 0 || i >= n) return LB_ERR;
        Quiet q(l);
        // takeItem hands the item over to the caller, so it has to be deleted here. The result is
        // the number of items left.
        delete l->takeItem(i);
        return n - 1;
    }
    case LB_RESETCONTENT: {
        Quiet q(l);
        l->clear();
        return 0;
    }
    case LB_GETCOUNT: return n;
    case LB_GETTEXT:
        if (i < 0 || i >= n || !lParam) return LB_ERR;
        {
            std::string t = ItemText(l->item(i));
            // The message carries no buffer size: the caller must provide LB_GETTEXTLEN plus one
            // byte for the zero.
            std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
            return LRESULT(t.size());
        }
    case LB_GETTEXTLEN: return i < 0 || i >= n ? LB_ERR : LRESULT(ItemText(l->item(i)).size());
    case LB_SETCURSEL: {
        if (multi) return LB_ERR;
        Quiet q(l);
        // The old selection goes before the index is checked: -1 is the regular way to select
        // nothing and returns 0, while another bad index also clears the selection but returns
        // LB_ERR.
        l->clearSelection();
        if (i < 0 || i >= n) return i == -1 ? 0 : LB_ERR;
        l->setCurrentRow(i);
        l->item(i)->setSelected(true);
        // A visible list scrolls at once and forgets an older owed scroll; a hidden one just
        // records the item, replacing the one recorded before.
        if (l->isVisible()) {
            l->pendingScroll = QPersistentModelIndex();
            l->scrollToItem(l->item(i));
        } else {
            l->pendingScroll = QPersistentModelIndex(l->indexFromItem(l->item(i)));
        }
        return i;
    }
    case LB_GETCURSEL:
        // With multiple selection the answer is the row with the focus, which need not be
        // selected.
        if (multi) return l->currentRow();
        return CurrentSingle(l);
    case LB_SETSEL: {
        // Here lParam is the index and wParam says whether to select, unlike the other messages,
        // which have the index in wParam. Index -1 stands for all items.
        int idx = int(lParam);
        Quiet q(l);
        if (idx == -1) {
            for (int k = 0; k < n; ++k) l->item(k)->setSelected(wParam != 0);
            return 0;
        }
        if (idx < 0 || idx >= n) return LB_ERR;
        l->item(idx)->setSelected(wParam != 0);
        return 0;
    }
    case LB_GETSEL: return i < 0 || i >= n ? LB_ERR : (l->item(i)->isSelected() ? 1 : 0);
    case LB_GETSELCOUNT: return multi ? LRESULT(l->selectedItems().size()) : LB_ERR;
    case LB_GETITEMDATA: return i < 0 || i >= n ? LB_ERR : LRESULT(l->item(i)->data(kDataRole).toLongLong());
    case LB_SETITEMDATA:
        if (i < 0 || i >= n) return LB_ERR;
        l->item(i)->setData(kDataRole, qlonglong(lParam));
        return 0;
    case LB_GETTOPINDEX: {
        l->ScrollPending();
        // The item at the top left corner of the viewport; 0 for an empty list.
        QListWidgetItem* top = l->itemAt(0, 0);
        return top ? l->row(top) : 0;
    }
    case LB_SETTOPINDEX:
        if (i < 0 || i >= n) return LB_ERR;
        l->pendingScroll = QPersistentModelIndex();  // the later scroll wins
        l->scrollToItem(l->item(i), QAbstractItemView::PositionAtTop);
        return 0;
    case LB_SETITEMHEIGHT:
        // The delegate can still raise this height to what the font needs, so LB_GETITEMHEIGHT may
        // answer more than was set. The new layout is needed because the view keeps the positions
        // it worked out with the old height.
        l->delegate->itemHeight = std::max(1, int(LOWORD(uintptr_t(lParam))));
        l->doItemsLayout();
        return 0;
    case LB_GETITEMHEIGHT: return l->delegate->Height();
    case LB_SETCOLUMNWIDTH:
        if (!(StyleOf(h) & LBS_MULTICOLUMN)) return LB_ERR;
        l->delegate->columnWidth = std::max(1, int(wParam));
        l->doItemsLayout();
        return 0;
    case LB_GETITEMRECT: {
        if (i < 0 || i >= n || !lParam) return LB_ERR;
        l->ScrollPending();
        QRect r = l->visualItemRect(l->item(i));
        *reinterpret_cast<RECT*>(lParam) = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        l->ScrollPending();
        QListWidgetItem* item = l->itemAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // The high word 1 says that the point is on no item, and the low word then names the last
        // one. With 5 items this gives 4 and 1, with none 0 and 1.
        if (!item) return MAKELPARAM(std::max(0, n - 1), 1);
        return MAKELPARAM(l->row(item), 0);
    }
    case WM_PAINT: return PaintWithColours(h, WM_CTLCOLORLISTBOX);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default: return DefWindowProcA(h, msg, wParam, lParam);
    }
}

// ---- Combo box -------------------------------------------------------------

class ComboWidget : public OwnerDrawable<QComboBox> {
public:
    ComboWidget(HWND h, QWidget* parent) : OwnerDrawable<QComboBox>(h, parent) {}
    // Makes the protected initStyleOption usable from outside; ComboParts needs the option to ask
    // the style where the arrow and the field are.
    QStyleOptionComboBox Option() const
    {
        QStyleOptionComboBox o;
        initStyleOption(&o);
        return o;
    }
    // The owner hears that the list is about to open (by the arrow, Alt+Down
    // or CB_SHOWDROPDOWN) before it shows, and may fill it then: a list
    // filled only on demand opens with its items.
    void showPopup() override
    {
        Notify(hwnd, CBN_DROPDOWN);
        // The count is read after the notification, because the owner may just have filled the
        // list. A list that is still empty does not open.
        if (count() > 0) QComboBox::showPopup();
    }
};

// The keys that open a drop-down box's list from its edit: F4 and Alt+Down
// or Alt+Up, as the edit of a Windows combo box takes them. The edit is a
// window of its own here, so the box would not see them otherwise.
class ComboEditKeys : public QObject {
public:
    explicit ComboEditKeys(QComboBox* box) : QObject(box), box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress) return QObject::eventFilter(watched, e);
        auto* k = static_cast<QKeyEvent*>(e);
        // Qt marks keys of the numeric pad with a modifier of their own; without removing it,
        // Alt+Down from there would not compare equal to AltModifier.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        const bool opens = (k->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
                           ((k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) && mods == Qt::AltModifier);
        if (!opens) return QObject::eventFilter(watched, e);
        // The same keys close a list that is open. Returning true afterwards keeps the key from
        // the edit.
        if (box_->view() && box_->view()->isVisible()) box_->hidePopup();
        else box_->showPopup();
        return true;
    }

private:
    QComboBox* box_;
};

QComboBox* ComboOf(HWND h)
{
    auto w = winimpl::Find(h);
    return w ? qobject_cast<QComboBox*>(w->widget) : nullptr;
}

// Builds the box and, unless it is a plain drop-down list, prepares its edit. ComboProc later
// turns that edit into a window of its own when WM_CREATE arrives, so its validator, focus rules
// and key filter are already in place by then.
QWidget* MakeCombo(HWND h, QWidget* parent, DWORD style)
{
    auto* c = new ComboWidget(h, parent);
    bool editable = (style & 0x3) != CBS_DROPDOWNLIST;
    c->setEditable(editable);
    // Otherwise Qt would add the edit's text to the list when the user presses Enter.
    c->setInsertPolicy(QComboBox::NoInsert);
    // Qt emits activated for a choice made by the user and not for setCurrentIndex, so
    // CB_SETCURSEL does not notify.
    QObject::connect(c, &QComboBox::activated, c, [h](int) { Notify(h, CBN_SELCHANGE); });
    if (editable) {
        // Without a window there is no ES_NUMBER to check: this validator just enforces the
        // CB_LIMITTEXT limit.
        auto* v = new GbkValidator(nullptr, c);
        QLineEdit* e = c->lineEdit();
        e->setValidator(v);
        HideQtCursor(e);
        // textEdited, unlike textChanged, stays silent when a program sets the text.
        QObject::connect(e, &QLineEdit::textEdited, c, [h](const QString&) { Notify(h, CBN_EDITCHANGE); });
        // The edit takes the focus itself (it becomes a window of its own
        // at WM_CREATE); focusing the combo box focuses its edit.
        e->setFocusProxy(nullptr);
        e->setFocusPolicy(Qt::StrongFocus);
        c->setFocusProxy(e);
        e->installEventFilter(new ComboEditKeys(c));
    }
    return c;
}

// A RECT's right and bottom lie just outside the area, while QRect::right() is the last column
// inside. Left 10 and width 100 give a right edge of 110, where QRect::right() would say 109.
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// The combo box's parts in its client coordinates.
void ComboParts(HWND h, QComboBox* c, COMBOBOXINFO* info)
{
    auto* cw = dynamic_cast<ComboWidget*>(c);
    auto w = winimpl::Find(h);
    // The style answers in the widget's coordinates. Subtracting the client area's offset gives
    // client coordinates: an arrow at x 82 with an offset of 2 is reported at 80.
    QPoint off = w ? QPoint(w->clientOffsetX, w->clientOffsetY) : QPoint();
    QRect button, field;
    if (cw) {
        QStyleOptionComboBox o = cw->Option();
        button = c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxArrow, c);
        field = c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
    }
    info->rcItem = ToRect(field.translated(-off));
    info->rcButton = ToRect(button.translated(-off));
    info->stateButton = c->view() && c->view()->isVisible() ? STATE_SYSTEM_PRESSED : 0;
    info->hwndCombo = h;
    // A box without an edit names itself as the item. The list gets null below, as it has no
    // window handle here.
    info->hwndItem = c->lineEdit() ? winimpl::WindowOfWidget(c->lineEdit()) : h;
    info->hwndList = nullptr;
}

LRESULT ComboProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    QComboBox* c = ComboOf(h);
    if (!c) return DefWindowProcA(h, msg, wParam, lParam);
    int n = c->count();
    int i = int(wParam);
    // Blocks the box's Qt signals while a message changes it; for other messages the blocker gets
    // null and does nothing. CBN_DROPDOWN is still sent by CB_SHOWDROPDOWN, because showPopup
    // calls Notify directly and not through a signal.
    QSignalBlocker block(msg == WM_SETTEXT || (msg >= CB_LIMITTEXT && msg <= CB_GETDROPPEDSTATE) ? c : nullptr);
    switch (msg) {
    case WM_SETTEXT: {
        QString t = ToQ(TextArg(lParam));
        // Without an edit the text can only choose an existing item. If findText finds none it
        // gives -1, which leaves the box with no selection.
        if (c->isEditable()) c->setEditText(t);
        else c->setCurrentIndex(c->findText(t));
        return TRUE;
    }
    case WM_GETTEXT: return CopyText(ToGbk(c->currentText()), wParam, lParam);
    case WM_GETTEXTLENGTH: return LRESULT(ToGbk(c->currentText()).size());
    case CB_LIMITTEXT:
        if (c->lineEdit()) static_cast<GbkValidator*>(const_cast<QValidator*>(c->lineEdit()->validator()))->limit = i;
        return TRUE;
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        const char* s = TextArg(lParam);
        // Starts from the end of the list. CB_INSERTSTRING keeps that for an index out of range,
        // and a sorted CB_ADDSTRING looks for the first item that sorts after the text, so equal
        // texts stay in the order they were added.
        int at = n;
        if (msg == CB_INSERTSTRING && i >= 0 && i <= n) at = i;
        else if (msg == CB_ADDSTRING && (StyleOf(h) & CBS_SORT))
            for (at = 0; at < n && GbkCompareNoCase(s, c->itemData(at, kGbkRole).toByteArray().toStdString()) >= 0; ++at) {
            }
        // Saved before the insertion: the first item put into an empty box becomes Qt's current
        // one and overwrites what the edit holds. The block for n == 0 undoes both.
        QString text = c->isEditable() ? c->currentText() : QString();
        c->insertItem(at, ToQ(s));
        c->setItemData(at, QByteArray(s), kGbkRole);
        c->setItemData(at, qlonglong(0), kDataRole);
        if (n == 0) {
            // Windows leaves a new list unselected.
            c->setCurrentIndex(-1);
            if (c->isEditable()) c->setEditText(text);
        }
        return at;
    }
    case CB_DELETESTRING:
        if (i < 0 || i >= n) return CB_ERR;
        c->removeItem(i);
        return n - 1;
    case CB_RESETCONTENT: c->clear(); return 0;
    case CB_GETCOUNT: return n;
    case CB_GETCURSEL: return c->currentIndex();
    case CB_SETCURSEL:
        // An index out of range also clears the selection before the error is returned.
        if (i < -1 || i >= n) {
            c->setCurrentIndex(-1);
            return CB_ERR;
        }
        c->setCurrentIndex(i);
        return i;
    case CB_GETLBTEXT:
        if (i < 0 || i >= n || !lParam) return CB_ERR;
        {
            std::string t = c->itemData(i, kGbkRole).toByteArray().toStdString();
            // As with LB_GETTEXT, the caller's buffer must have room for the text's length plus
            // one byte.
            std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
            return LRESULT(t.size());
        }
    case CB_GETLBTEXTLEN: return i < 0 || i >= n ? CB_ERR : LRESULT(c->itemData(i, kGbkRole).toByteArray().size());
    case CB_GETITEMDATA: return i < 0 || i >= n ? CB_ERR : LRESULT(c->itemData(i, kDataRole).toLongLong());
    case CB_SETITEMDATA:
        if (i < 0 || i >= n) return CB_ERR;
        c->setItemData(i, qlonglong(lParam), kDataRole);
        return 0;
    case CB_SHOWDROPDOWN:
        if (wParam) c->showPopup();
        else c->hidePopup();
        return TRUE;
    case CB_GETDROPPEDSTATE: return c->view() && c->view()->isVisible() ? TRUE : FALSE;
    case CB_GETCOMBOBOXINFO: {
        auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
        // The whole record is written: a shorter one is refused.
        if (!info || info->cbSize < sizeof(COMBOBOXINFO)) return FALSE;
        ComboParts(h, c, info);
        return TRUE;
    }
    case WM_CREATE:
        // The edit of an editable combo box is a window of its own, the
        // box's first child.
        if (c->lineEdit() && !winimpl::WindowOfWidget(c->lineEdit()))
            winimpl::AdoptInnerWidget(h, c->lineEdit(), WC_EDIT, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 1001);
        return DefWindowProcA(h, msg, wParam, lParam);
    case WM_PAINT: return PaintWithColours(h, WM_CTLCOLOREDIT);
    default: return DefWindowProcA(h, msg, wParam, lParam);
    }
}

// ---- Button ----------------------------------------------------------------

QWidget* MakeButton(HWND h, QWidget* parent, DWORD style)
{
    DWORD type = style & BS_TYPEMASK;
    // A group box is not a QAbstractButton and has no click to report. ButtonProc therefore has a
    // null b for it and tests b before each use.
    if (type == BS_GROUPBOX) return new OwnerDrawable<QGroupBox>(h, parent);
    QAbstractButton* b;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
        b = new WholeWindowButton<QCheckBox>(h, parent);
    } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        b = new WholeWindowButton<QRadioButton>(h, parent);
    } else {
        auto* p = new OwnerDrawable<QPushButton>(h, parent);
        // With autoDefault on, Qt would let a push button act as the default while it has the
        // focus; here the window style decides.
        p->setAutoDefault(false);
        p->setDefault(type == BS_DEFPUSHBUTTON);
        b = p;
    }
    // clicked comes from the user's click and from BM_CLICK, which goes through click().
    // setChecked does not emit it.
    QObject::connect(b, &QAbstractButton::clicked, b, [h] { Notify(h, BN_CLICKED); });
    return b;
}

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = winimpl::Find(h);
    if (!w || !w->widget) return DefWindowProcA(h, msg, wParam, lParam);
    QWidget* widget = w->widget;
    QAbstractButton* b = qobject_cast<QAbstractButton*>(widget);
    // The record is released before messages are handled, some of which run the parent's code. The
    // raw widget pointer is used from here on.
    w.reset();
    switch (msg) {
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(h, msg, wParam, lParam);
        QString t = ToQ(TextArg(lParam));
        if (b) b->setText(t);
        else if (auto* g = qobject_cast<QGroupBox*>(widget)) g->setTitle(t);
        return r;
    }
    case WM_CREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        QString t = ToQ(cs && cs->lpszName ? cs->lpszName : "");
        if (b) b->setText(t);
        else if (auto* g = qobject_cast<QGroupBox*>(widget)) g->setTitle(t);
        return DefWindowProcA(h, msg, wParam, lParam);
    }
    case BM_GETCHECK: return b && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        if (b && b->isCheckable()) {
            // Setting the check by message never changes other buttons.
            QSignalBlocker block(b);
            // While a radio button is exclusive, Qt unchecks its siblings when it is checked and
            // refuses to uncheck the one that is on. Switching this off for the change avoids
            // both; restoring it keeps the user's clicks exclusive.
            bool exclusive = b->autoExclusive();
            b->setAutoExclusive(false);
            b->setChecked(wParam == BST_CHECKED);
            b->setAutoExclusive(exclusive);
        }
        return 0;
    case BM_GETSTATE: {
        LRESULT s = b && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        if (b && b->isDown()) s |= BST_PUSHED;
        if (GetFocus() == h) s |= BST_FOCUS;
        return s;
    }
    case BM_SETSTATE:
        if (b) b->setDown(wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        // Only the type bits are replaced; the rest of the style, such as WS_VISIBLE, must
        // survive.
        DWORD style = (StyleOf(h) & ~BS_TYPEMASK) | (DWORD(wParam) & BS_TYPEMASK);
        SetWindowLongPtrA(h, GWL_STYLE, LONG_PTR(style));
        if (auto* p = qobject_cast<QPushButton*>(b)) p->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        if (lParam) InvalidateRect(h, nullptr, TRUE);
        widget->update();
        return 0;
    }
    case BM_CLICK:
        if (b && b->isEnabled()) b->click();
        return 0;
    case WM_PAINT: {
        DWORD type = StyleOf(h) & BS_TYPEMASK;
        // A button that Qt draws asks its parent by kind: push buttons with WM_CTLCOLORBTN; check
        // boxes, radio buttons and group boxes with WM_CTLCOLORSTATIC.
        if (type != BS_OWNERDRAW) {
            bool pushButton = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
            return PaintWithColours(h, pushButton ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
        }
        // The parent's brush, then the parent draws the button.
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HWND parent = GetParent(h);
        if (dc && parent) {
            RECT rc;
            GetClientRect(h, &rc);
            auto brush = reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORBTN, WPARAM(dc), LPARAM(h)));
            // The background has to be filled first, or it would cover what the parent draws for
            // WM_DRAWITEM.
            if (brush) FillRect(dc, &rc, brush);
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_BUTTON;
            di.CtlID = UINT(GetWindowLongPtrA(h, GWL_ID));
            di.itemAction = ODA_DRAWENTIRE;
            if (b && b->isDown()) di.itemState |= ODS_SELECTED;
            if (GetFocus() == h) di.itemState |= ODS_FOCUS;
            if (!IsWindowEnabled(h)) di.itemState |= ODS_DISABLED;
            di.hwndItem = h;
            di.hDC = dc;
            di.rcItem = rc;
            // The parent has already run code for WM_CTLCOLORBTN and may be gone by now.
            if (IsWindow(parent)) SendMessageA(parent, WM_DRAWITEM, WPARAM(di.CtlID), LPARAM(&di));
        }
        EndPaint(h, &ps);
        return 0;
    }
    case WM_GETDLGCODE: {
        DWORD type = StyleOf(h) & BS_TYPEMASK;
        // Radio buttons claim the arrow keys from the dialog's key handling; other buttons leave
        // them to it.
        return DLGC_BUTTON | ((type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) ? DLGC_WANTARROWS : 0);
    }
    default: return DefWindowProcA(h, msg, wParam, lParam);
    }
}

// ---- Scroll bar ------------------------------------------------------------

QScrollBar* BarOf(HWND h)
{
    auto w = winimpl::Find(h);
    return w ? qobject_cast<QScrollBar*>(w->widget) : nullptr;
}

// A scroll range as the program states it: max is the last unit of the content, not the last
// position the bar can reach. Page 0 means no page size.
struct BarRange {
    int min = 0;
    int max = 100;
    UINT page = 0;
};

// Keeps the program's values as properties of the bar and gives Qt the reachable positions. Qt's
// maximum is the last position, so a range of 0 to 99 with page 10 ends at 99 - 10 + 1 = 90. A
// page larger than the range gives the minimum, and the bar cannot move. RangeOf reads the
// properties back, because Qt's own range no longer shows max.
void ApplyRange(QScrollBar* s, const BarRange& r)
{
    s->setProperty("clMin", r.min);
    s->setProperty("clMax", r.max);
    s->setProperty("clPage", r.page);
    int top = r.page > 0 ? std::max(r.min, r.max - int(r.page) + 1) : r.max;
    s->setRange(r.min, top);
    if (r.page > 0) s->setPageStep(int(r.page));
}

// Needs the properties ApplyRange writes; MakeBar applies a default range at creation for this
// reason.
BarRange RangeOf(QScrollBar* s)
{
    BarRange r;
    r.min = s->property("clMin").toInt();
    r.max = s->property("clMax").toInt();
    r.page = s->property("clPage").toUInt();
    return r;
}

QWidget* MakeBar(HWND h, QWidget* parent, DWORD style)
{
    auto* s = new OwnerDrawable<QScrollBar>(h, parent);
    s->setOrientation((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal);
    ApplyRange(s, BarRange{});
    // Translates Qt's actions into the scroll codes of WM_HSCROLL and WM_VSCROLL. Qt emits this
    // signal after moving the slider position but before value() follows, so line and page codes
    // carry the old position while a drag takes the new one from sliderPosition().
    QObject::connect(s, &QAbstractSlider::actionTriggered, s, [h, s](int action) {
        WORD code;
        int pos = s->value();
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        case QAbstractSlider::SliderMove:
            code = SB_THUMBTRACK;
            pos = s->sliderPosition();
            break;
        default: return;
        }
        HWND parent = GetParent(h);
        UINT msg = s->orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
        // The position has just 16 bits in this message. For larger ranges the parent can ask for
        // nTrackPos with GetScrollInfo.
        if (parent) SendMessageA(parent, msg, MAKEWPARAM(code, pos), LPARAM(h));
    });
    QObject::connect(s, &QAbstractSlider::sliderReleased, s, [h, s] {
        HWND parent = GetParent(h);
        UINT msg = s->orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
        if (!parent) return;
        // The end of a drag sends two messages in this order: the final position, then the end of
        // scrolling.
        SendMessageA(parent, msg, MAKEWPARAM(SB_THUMBPOSITION, s->sliderPosition()), LPARAM(h));
        SendMessageA(parent, msg, MAKEWPARAM(SB_ENDSCROLL, 0), LPARAM(h));
    });
    return s;
}

LRESULT BarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    QScrollBar* s = BarOf(h);
    if (!s) return DefWindowProcA(h, msg, wParam, lParam);
    // Holds back the bar's signals while a scroll bar message changes it; QSignalBlocker accepts
    // null for the others.
    QSignalBlocker block(msg >= SBM_SETPOS && msg <= SBM_GETSCROLLINFO ? s : nullptr);
    switch (msg) {
    case SBM_SETPOS: {
        int old = s->value();
        // Qt limits the value to the bar's range; the caller gets the position from before.
        s->setValue(int(wParam));
        return old;
    }
    case SBM_GETPOS: return s->value();
    case SBM_SETRANGE: {
        // The page is kept, so the reachable end is worked out anew from the new range and the old
        // page.
        BarRange r = RangeOf(s);
        r.min = int(wParam);
        r.max = int(lParam);
        ApplyRange(s, r);
        return 0;
    }
    case SBM_GETRANGE: {
        BarRange r = RangeOf(s);
        if (wParam) *reinterpret_cast<int*>(wParam) = r.min;
        if (lParam) *reinterpret_cast<int*>(lParam) = r.max;
        return 0;
    }
    case SBM_SETSCROLLINFO: {
        auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!si) return 0;
        // Starts from the stored values, so that parts missing from fMask stay as they were.
        BarRange r = RangeOf(s);
        if (si->fMask & SIF_RANGE) {
            r.min = si->nMin;
            r.max = si->nMax;
        }
        if (si->fMask & SIF_PAGE) r.page = si->nPage;
        // The range must be set before the position, because setValue limits to the range in
        // force: going from 0..100 to 0..500 with position 300, the other order would stop at 100.
        ApplyRange(s, r);
        if (si->fMask & SIF_POS) s->setValue(si->nPos);
        return s->value();
    }
    case SBM_GETSCROLLINFO: {
        auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!si) return FALSE;
        // Fills in the whole record without looking at fMask; GetScrollInfo picks out the fields
        // its caller asked for.
        BarRange r = RangeOf(s);
        si->nMin = r.min;
        si->nMax = r.max;
        si->nPage = r.page;
        si->nPos = s->value();
        si->nTrackPos = s->sliderPosition();
        return TRUE;
    }
    case WM_PAINT: return PaintWithColours(h, WM_CTLCOLORSCROLLBAR);
    default: return DefWindowProcA(h, msg, wParam, lParam);
    }
}

}  // namespace

void RegisterStandardControls()
{
    static bool done = false;
    if (done) return;
    // Later calls return early once the edit class is registered. If that registration fails, the
    // next call tries all five again.
    done = winimpl::RegisterStockClass(WC_EDIT, CS_DBLCLKS, EditProc, MakeEdit) != 0;
    winimpl::RegisterStockClass(WC_LISTBOX, CS_DBLCLKS, ListProc, MakeList);
    winimpl::RegisterStockClass(WC_COMBOBOX, CS_DBLCLKS, ComboProc, MakeCombo);
    winimpl::RegisterStockClass(WC_BUTTON, CS_DBLCLKS, ButtonProc, MakeButton);
    winimpl::RegisterStockClass(WC_SCROLLBAR, CS_DBLCLKS, BarProc, MakeBar);
}

void SetControlLook(HWND hwnd, const ControlLook& look)
{
    auto w = winimpl::Find(hwnd);
    if (!w || !w->widget) return;
    // The face a font of the same description draws with on a canvas: the
    // control's text looks like text drawn beside it, and the face named by
    // its Windows name is not looked up a second time under that name.
    // Without a face of its own, the stock font's.
    const char* face = look.face.empty()
                           ? static_cast<HFONT__*>(GetStockObject(DEFAULT_GUI_FONT))->logical.lfFaceName
                           : look.face.c_str();
    // The sign of the height is dropped: 16 and -16 both become -16, which in a LOGFONT means the
    // height of the characters without the internal leading. A height of 0 becomes 12.
    w->widget->setFont(winimpl::QtFontFor(winimpl::LogFont(look.height == 0 ? -12 : -std::abs(look.height),
                                                           look.bold ? FW_BOLD : FW_NORMAL, look.italic,
                                                           look.underline, look.strikeOut, DEFAULT_CHARSET,
                                                           DEFAULT_QUALITY, DEFAULT_PITCH, face)));
    QPalette p = w->widget->palette();
    QColor text(GetRValue(look.text), GetGValue(look.text), GetBValue(look.text));
    // Qt takes the text colour from different roles: Text for fields and lists, ButtonText for
    // push buttons, WindowText for labels and titles. Setting the three covers whichever control
    // this is.
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    // Without a background of its own the control keeps its present one. For edits and lists a
    // solid brush chosen by the parent replaces Base and Text again at the next painting (see
    // AskColours).
    if (look.setBackground) {
        QColor bg(GetRValue(look.background), GetGValue(look.background), GetBValue(look.background));
        p.setColor(QPalette::Base, bg);
        p.setColor(QPalette::Window, bg);
        p.setColor(QPalette::Button, bg);
    }
    w->widget->setPalette(p);
}

// Registers newClass with the widget of baseClass but with proc in front. The base's procedure
// goes to *baseProc, and proc must pass on what it does not handle, since the control's messages
// are carried out there. An unknown base or a failed registration returns 0 and leaves *baseProc
// untouched. Names are compared without regard to case.
ATOM RegisterStandardSuperclass(const char* baseClass, const char* newClass, WNDPROC proc, WNDPROC* baseProc)
{
    RegisterStandardControls();
    struct Base {
        const char* name;
        WNDPROC proc;
        QWidget* (*make)(HWND, QWidget*, DWORD);
    };
    static const Base bases[] = {{WC_EDIT, EditProc, MakeEdit},
                                 {WC_LISTBOX, ListProc, MakeList},
                                 {WC_COMBOBOX, ComboProc, MakeCombo},
                                 {WC_BUTTON, ButtonProc, MakeButton},
                                 {WC_SCROLLBAR, BarProc, MakeBar}};
    for (const Base& b : bases) {
        if (!GbkEqualNoCase(b.name, baseClass)) continue;
        ATOM a = winimpl::RegisterStockClass(newClass, CS_DBLCLKS, proc, b.make);
        if (a && baseProc) *baseProc = b.proc;
        return a;
    }
    // Bases added by other controls are searched after the built-in five, so they cannot replace
    // one of those by using its name.
    for (const winimpl::StockBase& b : winimpl::MoreStockBases()) {
        if (!GbkEqualNoCase(b.name, baseClass)) continue;
        ATOM a = winimpl::RegisterStockClass(newClass, CS_DBLCLKS, proc, b.make);
        if (a && baseProc) *baseProc = b.proc;
        return a;
    }
    return 0;
}

namespace winimpl {
// A static inside the function is built at the first call, so entries can be added during the
// start-up of other source files, whatever their order.
std::vector<StockBase>& MoreStockBases()
{
    static std::vector<StockBase> bases;
    return bases;
}

// The caret of an editable line edit or memo in the widget's own coordinates. A read-only edit,
// another kind of widget or a cursor without height gives an empty rectangle.
QRect StockCaretRect(QWidget* widget)
{
    QRect r;
    if (auto* e = qobject_cast<QLineEdit*>(widget)) {
        if (e->isReadOnly()) return QRect();
        r = e->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(widget)) {
        if (m->isReadOnly()) return QRect();
        // cursorRect() is relative to the viewport, so the viewport's place within the memo is
        // added.
        r = m->cursorRect().translated(m->viewport()->pos());
    } else {
        return QRect();
    }
    if (r.height() <= 0) return QRect();
    // One pixel wide, where Qt puts its text cursor.
    return QRect(r.left() + r.width() / 2, r.top(), 1, r.height());
}

// Name of the property by which TakeWindowFrame marks a widget that is none of the stock controls
// listed below.
constexpr char kTakesFrame[] = "clTakesWindowFrame";

bool TakesWindowFrame(QWidget* widget)
{
    return qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) || dynamic_cast<ListWidget*>(widget) ||
           dynamic_cast<ComboWidget*>(widget) || qobject_cast<QAbstractButton*>(widget) || qobject_cast<QGroupBox*>(widget) ||
           qobject_cast<QScrollBar*>(widget) || (widget && widget->property(kTakesFrame).toBool());
}

void TakeWindowFrame(QWidget* widget)
{
    if (widget) widget->setProperty(kTakesFrame, true);
}

// Removes Qt's own frame and insets the contents by the given margins. Scroll areas, which include
// lists and memos, are tested before the marked widgets, so a marked scroll area is treated as
// one. Buttons, group boxes and scroll bars pass the first test but are left as they are unless
// marked.
void FitStockContents(QWidget* widget, const RECT& m)
{
    if (!TakesWindowFrame(widget)) return;
    QMargins margins(int(m.left), int(m.top), int(m.right), int(m.bottom));
    if (auto* e = qobject_cast<QLineEdit*>(widget)) {
        e->setFrame(false);
        e->setTextMargins(margins);
    } else if (auto* a = qobject_cast<QAbstractScrollArea*>(widget)) {
        a->setFrameStyle(QFrame::NoFrame);
        a->setContentsMargins(margins);
    } else if (auto* c = qobject_cast<QComboBox*>(widget)) {
        // A combo box draws its own edge unless the window has a frame.
        c->setFrame(margins.isNull());
    } else if (widget->property(kTakesFrame).toBool()) {
        widget->setContentsMargins(margins);
    }
}

}  // namespace winimpl

// ---- Scroll bars of windows --------------------------------------------------

namespace {

// What is known of a window's two scroll bars, indexed by SB_HORZ and SB_VERT. The info is used
// while no living child window stands for the bar; it starts as 0 to 100 without a page.
struct WindowBars {
    HWND bar[2] = {nullptr, nullptr};  // children standing for SB_HORZ, SB_VERT
    SCROLLINFO info[2] = {{sizeof(SCROLLINFO), 0, 0, 100, 0, 0, 0}, {sizeof(SCROLLINFO), 0, 0, 100, 0, 0, 0}};
};
std::unordered_map<HWND, WindowBars> g_bars;

// Finds or creates the entry of a window. Entries of destroyed windows are cleared out when a new
// one is about to be added, which keeps the table from growing without end. Insertions leave
// references to other entries valid; a reference ends when its window is gone and the entry is
// erased.
WindowBars& BarsOf(HWND h)
{
    if (!g_bars.count(h)) {
        for (auto it = g_bars.begin(); it != g_bars.end();)
            it = IsWindow(it->first) ? std::next(it) : g_bars.erase(it);
    }
    return g_bars[h];
}

// The Qt scroll bar of a list or memo.
QScrollBar* AreaBar(HWND h, int bar)
{
    auto w = winimpl::Find(h);
    auto* a = w ? qobject_cast<QAbstractScrollArea*>(w->widget) : nullptr;
    if (!a) return nullptr;
    // The bar is read or moved: a scroll still owed to a hidden list first.
    if (auto* l = dynamic_cast<ListWidget*>(a)) l->ScrollPending();
    return bar == SB_VERT ? a->verticalScrollBar() : a->horizontalScrollBar();
}

// Copies just the fields that out->fMask names and leaves the caller's other fields as they were.
void FillInfo(SCROLLINFO* out, const SCROLLINFO& in)
{
    if (out->fMask & SIF_RANGE) out->nMin = in.nMin, out->nMax = in.nMax;
    if (out->fMask & SIF_PAGE) out->nPage = in.nPage;
    if (out->fMask & SIF_POS) out->nPos = in.nPos;
    if (out->fMask & SIF_TRACKPOS) out->nTrackPos = in.nTrackPos;
}

// Limits a position to what can be reached: in 0..99 with page 10, position 95 becomes 90. The
// outer max is needed when nMax lies below nMin, as std::clamp requires its lower bound not to
// exceed the upper one.
int ClampPos(const SCROLLINFO& i, int pos)
{
    int top = i.nPage > 0 ? std::max(i.nMin, i.nMax - int(i.nPage) + 1) : i.nMax;
    return std::clamp(pos, i.nMin, std::max(i.nMin, top));
}

}  // namespace

// Looks for the bar in a fixed order: the window itself for SB_CTL, the Qt bar of a list or memo,
// a child set by SetWindowScrollBar, then the remembered values. SetScrollInfo follows the same
// order, so both work on the same bar.
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info)
{
    if (!info || !IsWindow(hwnd) || bar < SB_HORZ || bar > SB_CTL) return FALSE;
    SCROLLINFO got{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    if (bar == SB_CTL) {
        if (!SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, LPARAM(&got))) return FALSE;
    } else if (QScrollBar* s = AreaBar(hwnd, bar)) {
        got.nMin = s->minimum();
        got.nPage = UINT(std::max(0, s->pageStep()));
        // The reverse of the step in ApplyRange: a Qt maximum of 90 with page 10 is reported as
        // 99.
        got.nMax = s->maximum() + (got.nPage > 0 ? int(got.nPage) - 1 : 0);
        got.nPos = s->value();
        got.nTrackPos = s->sliderPosition();
    } else if (HWND child = BarsOf(hwnd).bar[bar]; IsWindow(child)) {
        if (!SendMessageA(child, SBM_GETSCROLLINFO, 0, LPARAM(&got))) return FALSE;
    } else {
        got = BarsOf(hwnd).info[bar];
        // Remembered values count only while the window has the style bit for that bar.
        if (!(GetWindowLongPtrA(hwnd, GWL_STYLE) & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) return FALSE;
    }
    FillInfo(info, got);
    return TRUE;
}

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw)
{
    if (!info || !IsWindow(hwnd) || bar < SB_HORZ || bar > SB_CTL) return 0;
    SCROLLINFO in = *info;
    // The track position cannot be set, so its bit and unknown ones are removed before the record
    // is passed on.
    in.fMask &= SIF_RANGE | SIF_PAGE | SIF_POS;
    if (bar == SB_CTL) return int(SendMessageA(hwnd, SBM_SETSCROLLINFO, WPARAM(redraw), LPARAM(&in)));
    if (QScrollBar* s = AreaBar(hwnd, bar)) {
        QSignalBlocker block(s);
        SCROLLINFO cur{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        // Reads the present state in Windows terms, so a call that gives just the range or just
        // the page combines it with the other value.
        GetScrollInfo(hwnd, bar, &cur);
        if (in.fMask & SIF_RANGE) cur.nMin = in.nMin, cur.nMax = in.nMax;
        if (in.fMask & SIF_PAGE) cur.nPage = in.nPage;
        if (in.fMask & (SIF_RANGE | SIF_PAGE)) {
            int top = cur.nPage > 0 ? std::max(cur.nMin, cur.nMax - int(cur.nPage) + 1) : cur.nMax;
            s->setRange(cur.nMin, top);
            if (cur.nPage > 0) s->setPageStep(int(cur.nPage));
        }
        if (in.fMask & SIF_POS) s->setValue(in.nPos);
        return s->value();
    }
    WindowBars& bars = BarsOf(hwnd);
    if (IsWindow(bars.bar[bar])) return int(SendMessageA(bars.bar[bar], SBM_SETSCROLLINFO, WPARAM(redraw), LPARAM(&in)));
    SCROLLINFO& cur = bars.info[bar];
    if (in.fMask & SIF_RANGE) cur.nMin = in.nMin, cur.nMax = in.nMax;
    if (in.fMask & SIF_PAGE) cur.nPage = in.nPage;
    if (in.fMask & SIF_POS) cur.nPos = in.nPos;
    // Done even when no position was given, as a smaller range can leave the old one out of reach:
    // position 90 becomes 40 once the range is 0..49 with page 10.
    cur.nPos = cur.nTrackPos = ClampPos(cur, cur.nPos);
    return cur.nPos;
}

int GetScrollPos(HWND hwnd, int bar)
{
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

// Returns the position from before the call, whereas SetScrollInfo returns the one after it.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    int old = GetScrollPos(hwnd, bar);
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    if (!IsWindow(hwnd) || bar < SB_HORZ || bar > SB_BOTH) return FALSE;
    if (bar == SB_CTL) {
        // For SB_CTL the window is itself the scroll bar. SW_SHOWNA shows it without activating
        // it.
        ShowWindow(hwnd, show ? SW_SHOWNA : SW_HIDE);
        return TRUE;
    }
    for (int b : {SB_HORZ, SB_VERT}) {
        if (bar != SB_BOTH && bar != b) continue;
        auto w = winimpl::Find(hwnd);
        if (auto* a = w ? qobject_cast<QAbstractScrollArea*>(w->widget) : nullptr) {
            Qt::ScrollBarPolicy policy = show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
            if (b == SB_VERT) a->setVerticalScrollBarPolicy(policy);
            else a->setHorizontalScrollBarPolicy(policy);
        } else if (HWND child = BarsOf(hwnd).bar[b]; IsWindow(child)) {
            ShowWindow(child, show ? SW_SHOWNA : SW_HIDE);
        }
        w.reset();
        // The style bit is changed whichever way the bar is shown, because GetScrollInfo answers
        // for a remembered bar only while the bit is set.
        DWORD flag = b == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
        DWORD style = DWORD(GetWindowLongPtrA(hwnd, GWL_STYLE));
        SetWindowLongPtrA(hwnd, GWL_STYLE, LONG_PTR(show ? (style | flag) : (style & ~flag)));
    }
    return TRUE;
}

// Lets a child window stand for a bar of hwnd; the scroll calls above then go to it. The child is
// not owned, and once it is destroyed, or if null is given, they return to the remembered values.
void SetWindowScrollBar(HWND hwnd, int bar, HWND scrollBar)
{
    if (!IsWindow(hwnd) || (bar != SB_HORZ && bar != SB_VERT)) return;
    BarsOf(hwnd).bar[bar] = scrollBar;
}

// Takes the larger ascent and the larger descent separately, since characters of both fonts share
// one baseline. With 11 and 3 for the font and 14 and 4 for the Chinese one, the line needs 18. If
// no Chinese font is found, the font's own height is the answer.
int commimpl::TextLineHeight(const QFont& font)
{
    QFontMetrics fm(font);
    int ascent = fm.ascent(), descent = fm.descent();
    QRawFont chinese = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
    if (chinese.isValid()) {
        // Rounded as the font's own metrics round them.
        ascent = std::max(ascent, int(std::lround(chinese.ascent())));
        descent = std::max(descent, int(std::lround(chinese.descent())));
    }
    return std::max(fm.height(), ascent + descent);
}
