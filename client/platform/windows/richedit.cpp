// The rich edit control over QTextEdit. Its class procedure carries out the
// messages code sends and offers mouse messages over links to the parent
// before Qt sees them. Links are marked with extra selections, so marking
// them never enters the undo history nor changes the text.
#include "platform/windows/richedit.h"
#include "platform/base/gbk.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QMimeData>
#include <QtCore/QSignalBlocker>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Text is UTF-16 inside the widget and GBK in messages. Offsets and lengths in messages count GBK
// bytes, so they must go through CharAt and ByteAt before they meet a QTextCursor.
QString ToQ(std::string_view gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }
std::string ToGbk(const QString& s) { return Utf8ToGbk(s.toStdString()); }

// The pair is replaced before the lone CR; the other way round "a\r\nb" would become two line
// breaks instead of one.
QString Normalise(QString s)
{
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar(u'\r'), QChar(u'\n'));
    return s;
}

// Accepts printable ASCII without the space, less the quotes, brackets and other marks that
// usually enclose an address. Bytes from 0x7F up are refused, so a double-byte character ends an
// address.
bool UrlByte(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7F) return false;
    return c != '"' && c != '<' && c != '>' && c != '\'' && c != '`' && c != '{' && c != '}' && c != '|' &&
           c != '\\' && c != '^';
}

// The edit widget together with a mirror of its text that the message code reads. Each
// contentsChanged signal runs TextChanged, which rebuilds text, offsets and links, so RichProc can
// change the document freely and find the mirror current straight afterwards.
class RichWidget : public QTextEdit {
public:
    RichWidget(HWND h, QWidget* parent) : QTextEdit(parent), hwnd(h)
    {
        setAcceptRichText(false);
        setUndoRedoEnabled(true);
        connect(document(), &QTextDocument::contentsChanged, this, [this] { TextChanged(); });
    }

    HWND hwnd;
    DWORD eventMask = 0;
    bool autoUrl = false;
    int limit = 0;       // GBK bytes; 0: none
    int quiet = 0;       // changes made by messages send no notice
    // Qt counts a paragraph break as one position and toPlainText turns it into one newline, so an
    // index into this string is also a cursor position in the document.
    QString text;        // the plain text, kept in step with the document
    std::vector<int> offsets;  // GBK byte offset of each character, and of the end
    std::vector<std::pair<int, int>> links;  // character ranges [start, end)
    // Kept by EM_SETPARAFORMAT when the format covers the whole text, and put back by WM_SETTEXT;
    // it means nothing until hasParagraph is true.
    QTextBlockFormat paragraph;  // the paragraph format of new text
    bool hasParagraph = false;

    // Character index of a byte offset (a byte inside a character: the next).
    int CharAt(LONG bytes) const
    {
        // A negative offset means the end of the text, which is how an end of -1 reaches Select.
        // Otherwise the table is searched: for a letter, a double-byte character and a letter the
        // offsets are 0, 1, 3, 4, so byte 2 gives index 2, the last letter.
        if (bytes < 0) return int(text.size());
        auto it = std::lower_bound(offsets.begin(), offsets.end(), int(bytes));
        return it == offsets.end() ? int(text.size()) : int(it - offsets.begin());
    }
    LONG ByteAt(int chars) const
    {
        // The index is held within the table, whose last entry is the total length. The table must
        // have at least one entry, here and in Bytes; MakeRich and TextChanged both see to that.
        chars = std::clamp(chars, 0, int(offsets.size()) - 1);
        return offsets[size_t(chars)];
    }
    LONG Bytes() const { return offsets.back(); }

    // The link under a point of the widget, as a character range; false
    // when none.
    bool LinkAt(QPoint widgetPoint, std::pair<int, int>* link) const
    {
        if (!autoUrl || links.empty()) return false;
        QPoint vp = viewport()->mapFrom(this, widgetPoint);
        if (!viewport()->rect().contains(vp)) return false;
        // The layout measures from the top left of the document, not of the visible part, so the
        // scroll positions are added before the hit test.
        QPointF docPoint(vp.x() + horizontalScrollBar()->value(), vp.y() + verticalScrollBar()->value());
        int pos = document()->documentLayout()->hitTest(docPoint, Qt::ExactHit);
        if (pos < 0) return false;
        // hitTest answers the nearer edge of a character: look at both sides.
        for (const auto& l : links) {
            if (pos >= l.first && pos < l.second) {
                QTextCursor c(document());
                c.setPosition(pos);
                QRect r = cursorRect(c);
                // A hit on the link's first position from the left of it is the right half of the
                // character before the link, so it does not count. At the start of a paragraph
                // there is no such character on the line, and the hit stands.
                if (pos == l.first && vp.x() < r.left() && c.block().position() != pos) continue;
                *link = l;
                return true;
            }
            if (pos == l.second && pos > l.first) {
                QTextCursor c(document());
                c.setPosition(pos);
                // The right half of the link's last character is answered as the position after
                // the link. It still belongs to the link when the point lies left of that
                // position.
                if (vp.x() < cursorRect(c).left()) {
                    *link = l;
                    return true;
                }
            }
        }
        return false;
    }

    // Finds the links afresh and marks them blue and underlined. It works from text and offsets,
    // so both must be up to date. With autoUrl off the list stays empty, which also removes the
    // old marks.
    void Relink()
    {
        links.clear();
        if (autoUrl)
            for (const CHARRANGE& r : FindTextLinks(ToGbk(text))) links.emplace_back(CharAt(r.cpMin), CharAt(r.cpMax));
        QList<QTextEdit::ExtraSelection> marks;
        for (const auto& l : links) {
            QTextEdit::ExtraSelection s;
            s.cursor = QTextCursor(document());
            s.cursor.setPosition(l.first);
            s.cursor.setPosition(l.second, QTextCursor::KeepAnchor);
            s.format.setForeground(QColor(0, 0, 255));
            s.format.setFontUnderline(true);
            marks.push_back(s);
        }
        // The selections replace the earlier set as a whole. They are not part of the document, so
        // no contentsChanged follows and TextChanged is not entered again.
        setExtraSelections(marks);
    }

private:
    void TextChanged()
    {
        text = toPlainText();
        // One entry more than there are characters: an empty text still has the single offset 0,
        // which Bytes and ByteAt rely on.
        offsets.assign(size_t(text.size()) + 1, 0);
        int n = 0;
        for (int i = 0; i < text.size(); ++i) {
            offsets[size_t(i)] = n;
            QChar c = text[i];
            if (c.unicode() < 0x80) {
                ++n;
            } else if (c.isHighSurrogate() && i + 1 < text.size()) {
                // The two halves are converted together, because half a surrogate pair has no
                // encoding of its own.
                n += int(ToGbk(text.mid(i, 2)).size());
                offsets[size_t(++i)] = n;  // the low half belongs to the same character
            } else {
                n += int(ToGbk(QString(c)).size());
            }
        }
        offsets.back() = n;
        // Links are found only after the offsets are complete, since CharAt searches them, and
        // before the notice, so that a parent asking for text or positions while handling
        // EN_CHANGE gets the new state.
        Relink();
        if (!quiet && (eventMask & ENM_CHANGE)) {
            HWND parent = GetParent(hwnd);
            if (parent)
                SendMessageA(parent, WM_COMMAND, MAKEWPARAM(int(GetWindowLongPtrA(hwnd, GWL_ID)), EN_CHANGE),
                             LPARAM(hwnd));
        }
    }
};

// Null when the window is not found or its widget is of another kind; RichProc then leaves the
// message to the default procedure.
RichWidget* RichOf(HWND h)
{
    auto w = winimpl::Find(h);
    return w ? dynamic_cast<RichWidget*>(w->widget) : nullptr;
}

// Builds the widget from the window style: WS_HSCROLL means long lines run on and scroll sideways,
// and without it they wrap at the widget's width.
QWidget* MakeRich(HWND h, QWidget* parent, DWORD style)
{
    auto* r = new RichWidget(h, parent);
    r->setReadOnly(style & ES_READONLY);
    r->setLineWrapMode((style & WS_HSCROLL) ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    r->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    r->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    r->setTabChangesFocus(false);
    // Nothing has changed the document yet, so TextChanged has not run; this gives the empty text
    // its one offset.
    r->offsets.assign(1, 0);
    winimpl::BindInnerWidget(h, r->viewport());
    winimpl::TakeWindowFrame(r);
    return r;
}

// Holds back EN_CHANGE for the length of a scope. A counter rather than a flag lets scopes nest,
// and the destructor ends the silence on every way out. Only the notice is held back: the mirror
// and the links are still refreshed.
struct Quiet {
    explicit Quiet(RichWidget* w) : r(w) { ++r->quiet; }
    ~Quiet() { --r->quiet; }
    RichWidget* r;
};

// Copies with a closing zero that counts against the capacity, and returns the length without it:
// "hello" into 4 bytes gives "hel" and 3. With no buffer or no room nothing is written.
LRESULT CopyOut(const std::string& s, size_t capacity, char* out)
{
    if (!out || capacity == 0) return 0;
    size_t n = std::min(s.size(), capacity - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
    return LRESULT(n);
}

// Selects by byte offsets. 0 and -1 take the whole text, any other negative start puts the caret
// at the end with nothing selected, and offsets past the end stop there. The caret is left at the
// end offset, the anchor at the start.
void Select(RichWidget* r, LONG startBytes, LONG endBytes)
{
    int start, end;
    if (startBytes == 0 && endBytes == -1) {
        start = 0;
        end = int(r->text.size());
    } else if (startBytes < 0) {
        start = end = int(r->text.size());
    } else {
        start = r->CharAt(startBytes);
        end = r->CharAt(endBytes);
    }
    QTextCursor c = r->textCursor();
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    r->setTextCursor(c);
}

// The smaller offset comes first whichever way the selection was made, so cpMax less cpMin is
// never negative for the limit checks.
CHARRANGE Selection(RichWidget* r)
{
    QTextCursor c = r->textCursor();
    return CHARRANGE{r->ByteAt(c.selectionStart()), r->ByteAt(c.selectionEnd())};
}

// Whether a typed or pasted text fits the limit.
bool Fits(RichWidget* r, const QString& insert)
{
    if (r->limit <= 0) return true;
    CHARRANGE sel = Selection(r);
    // The insertion replaces the selection, so the selected bytes are taken off first: with a
    // limit of 10, 8 bytes of text, 4 of them selected, and 5 to insert, the result is 9 and fits.
    LONG after = r->Bytes() - (sel.cpMax - sel.cpMin) + LONG(ToGbk(insert).size());
    return after <= r->limit;
}

bool IsLinkMouse(UINT msg)
{
    switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: return true;
    default: return false;
    }
}

// Offers a mouse message over a link to the parent; true when it took it.
bool OfferLink(RichWidget* r, HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::pair<int, int> link;
    POINT origin = winimpl::ClientOrigin(h);
    // The message gives client coordinates while LinkAt expects a point of the whole widget, so
    // the client origin is added; EM_POSFROMCHAR subtracts it for the opposite way.
    bool over = r->LinkAt(QPoint(GET_X_LPARAM(lParam) + origin.x, GET_Y_LPARAM(lParam) + origin.y), &link);
    // The pointer shape follows the link even when the parent has not asked for link notices, so
    // this comes before the event mask is tested.
    if (msg == WM_MOUSEMOVE) r->viewport()->setCursor(over ? Qt::PointingHandCursor : Qt::IBeamCursor);
    if (!over || !(r->eventMask & ENM_LINK)) return false;
    HWND parent = GetParent(h);
    if (!parent) return false;
    // The record lives on this stack frame and is valid only while the parent handles the message.
    // The link range goes out in GBK bytes, ready for EM_GETTEXTRANGE or EM_EXSETSEL.
    ENLINK e{};
    e.nmhdr.hwndFrom = h;
    e.nmhdr.idFrom = UINT_PTR(GetWindowLongPtrA(h, GWL_ID));
    e.nmhdr.code = EN_LINK;
    e.msg = msg;
    e.wParam = wParam;
    e.lParam = lParam;
    e.chrg = CHARRANGE{r->ByteAt(link.first), r->ByteAt(link.second)};
    return SendMessageA(parent, WM_NOTIFY, WPARAM(e.nmhdr.idFrom), LPARAM(&e)) != 0;
}

bool ClipboardHasText()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasText();
}

// The class procedure. Mouse messages go to the parent first if over a link; edit messages are
// carried out on the widget and document; the rest goes to DefWindowProcA.
LRESULT RichProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    RichWidget* r = RichOf(h);
    if (!r) return DefWindowProcA(h, msg, wParam, lParam);
    if (IsLinkMouse(msg)) {
        if (OfferLink(r, h, msg, wParam, lParam)) return 0;
        return DefWindowProcA(h, msg, wParam, lParam);
    }
    switch (msg) {
    case WM_SETTEXT: {
        // Text set by code raises no EN_CHANGE.
        Quiet q(r);
        r->setPlainText(Normalise(ToQ(lParam ? reinterpret_cast<const char*>(lParam) : "")));
        if (r->hasParagraph) {
            QTextCursor all(r->document());
            all.select(QTextCursor::Document);
            all.setBlockFormat(r->paragraph);
            // Otherwise an undo right after the text was set would take the paragraph format back.
            r->document()->clearUndoRedoStacks();
        }
        // Stays last, because applying the block format marks the document as modified again.
        r->document()->setModified(false);
        return TRUE;
    }
    case WM_GETTEXT: return CopyOut(ToGbk(r->text), size_t(wParam), reinterpret_cast<char*>(lParam));
    case WM_GETTEXTLENGTH: return r->Bytes();
    case WM_CHAR: {
        // Typed characters past the limit are refused, as by the edit.
        if (wParam >= 0x20 && r->limit > 0 && !r->isReadOnly()) {
            CHARRANGE sel = Selection(r);
            if (r->Bytes() - (sel.cpMax - sel.cpMin) + 1 > r->limit) return 0;
        }
        return DefWindowProcA(h, msg, wParam, lParam);
    }
    case EM_SETREADONLY: {
        r->setReadOnly(wParam != 0);
        DWORD style = DWORD(GetWindowLongPtrA(h, GWL_STYLE));
        // The style bit is kept in step with the widget, so code that reads GWL_STYLE sees the
        // current state.
        SetWindowLongPtrA(h, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
        return TRUE;
    }
    case EM_LIMITTEXT:
    // The two messages carry the limit in different parameters. It is checked for typing and
    // WM_PASTE; WM_SETTEXT and EM_REPLACESEL do not consult it.
    case EM_EXLIMITTEXT: r->limit = int(msg == EM_LIMITTEXT ? wParam : WPARAM(lParam)); return 0;
    case EM_GETLIMITTEXT: return r->limit;
    case EM_SETSEL: Select(r, LONG(wParam), LONG(lParam)); return 0;
    case EM_EXSETSEL: {
        auto* cr = reinterpret_cast<const CHARRANGE*>(lParam);
        if (cr) Select(r, cr->cpMin, cr->cpMax);
        CHARRANGE now = Selection(r);
        return now.cpMax;
    }
    case EM_GETSEL: {
        CHARRANGE s = Selection(r);
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(s.cpMin);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(s.cpMax);
        // Each half of the result has 16 bits, so larger offsets are reported as 65535; the exact
        // values go through the two pointers.
        return LRESULT(MAKELPARAM(std::min<LONG>(s.cpMin, 0xFFFF), std::min<LONG>(s.cpMax, 0xFFFF)));
    }
    case EM_EXGETSEL:
        if (lParam) *reinterpret_cast<CHARRANGE*>(lParam) = Selection(r);
        return 0;
    // Inserts through the cursor, which does not look at the read-only state, so code can add text
    // to a read-only control. A zero wParam drops the whole undo history, earlier steps included.
    case EM_REPLACESEL: {
        QString t = Normalise(ToQ(lParam ? reinterpret_cast<const char*>(lParam) : ""));
        r->textCursor().insertText(t);  // announced like a change of the user
        if (!wParam) r->document()->clearUndoRedoStacks();
        return 0;
    }
    case EM_GETTEXTRANGE: {
        auto* tr = reinterpret_cast<TEXTRANGEA*>(lParam);
        if (!tr || !tr->lpstrText) return 0;
        LONG total = r->Bytes();
        // Both ends are held within the text, and a negative cpMax means its end: with 10 bytes,
        // the range 8 to 20 gives the last 2. The record has no buffer size, so the caller must
        // provide the length of the range plus one byte for the closing zero.
        LONG a = std::clamp<LONG>(tr->chrg.cpMin, 0, total);
        LONG b = tr->chrg.cpMax < 0 ? total : std::clamp<LONG>(tr->chrg.cpMax, 0, total);
        if (b < a) std::swap(a, b);
        std::string all = ToGbk(r->text);
        std::string part = all.substr(size_t(a), size_t(b - a));
        std::memcpy(tr->lpstrText, part.data(), part.size());
        tr->lpstrText[part.size()] = 0;
        return LRESULT(part.size());
    }
    // A line in this and the other line messages is a paragraph of the document; wrapping does not
    // add lines.
    case EM_GETLINECOUNT: return std::max(1, r->document()->blockCount());
    case EM_POSFROMCHAR: {
        auto* pt = reinterpret_cast<POINTL*>(wParam);
        if (!pt) return 0;
        QTextCursor c(r->document());
        c.setPosition(std::clamp(r->CharAt(LONG(lParam)), 0, int(r->text.size())));
        POINT origin = winimpl::ClientOrigin(h);
        // cursorRect answers in viewport coordinates, which are taken to the widget and then to
        // the client area. A character scrolled out of view can give negative values.
        QPoint at = r->viewport()->mapTo(r, r->cursorRect(c).topLeft()) - QPoint(origin.x, origin.y);
        pt->x = at.x();
        pt->y = at.y();
        return 0;
    }
    case EM_LINEINDEX: {
        int line = int(wParam);
        // A negative line stands for the one with the caret; a number past the last line gives -1.
        if (line < 0) line = r->textCursor().blockNumber();
        QTextBlock b = r->document()->findBlockByNumber(line);
        return b.isValid() ? LRESULT(r->ByteAt(b.position())) : -1;
    }
    case EM_LINEFROMCHAR: {
        int pos = LONG(wParam) < 0 ? r->textCursor().selectionStart() : r->CharAt(LONG(wParam));
        return r->document()->findBlock(pos).blockNumber();
    }
    case EM_LINELENGTH: {
        int pos = LONG(wParam) < 0 ? r->textCursor().selectionStart() : r->CharAt(LONG(wParam));
        QTextBlock b = r->document()->findBlock(pos);
        // Counts the GBK bytes of the whole paragraph that holds the offset, without its line
        // break.
        return b.isValid() ? LRESULT(ToGbk(b.text()).size()) : 0;
    }
    case EM_GETMODIFY: return r->document()->isModified() ? TRUE : FALSE;
    case EM_SETMODIFY: r->document()->setModified(wParam != 0); return 0;
    case EM_CANUNDO: return r->document()->isUndoAvailable() ? TRUE : FALSE;
    case EM_CANREDO: return r->document()->isRedoAvailable() ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO:
        if (!r->document()->isUndoAvailable() || r->isReadOnly()) return FALSE;
        r->undo();
        return TRUE;
    case EM_REDO:
        if (!r->document()->isRedoAvailable() || r->isReadOnly()) return FALSE;
        r->redo();
        return TRUE;
    case EM_EMPTYUNDOBUFFER: r->document()->clearUndoRedoStacks(); return 0;
    case WM_COPY: r->copy(); return 0;
    case WM_CUT:
        if (!r->isReadOnly()) r->cut();
        return 0;
    case WM_CLEAR:
        // Removing through the cursor bypasses the widget's own read-only check, so the test above
        // is needed. The clipboard is left alone.
        if (!r->isReadOnly()) r->textCursor().removeSelectedText();
        return 0;
    case WM_PASTE: {
        if (r->isReadOnly() || !ClipboardHasText()) return 0;
        QString t = Normalise(QGuiApplication::clipboard()->text());
        // A paste is all or nothing: text that would pass the limit is refused whole rather than
        // cut.
        if (!Fits(r, t)) return 0;
        r->textCursor().insertText(t);
        return 0;
    }
    case EM_CANPASTE: return !r->isReadOnly() && ClipboardHasText() ? TRUE : FALSE;
    case EM_SETEVENTMASK: {
        DWORD old = r->eventMask;
        r->eventMask = DWORD(lParam);
        return LRESULT(old);
    }
    case EM_GETEVENTMASK: return LRESULT(r->eventMask);
    case EM_AUTOURLDETECT:
        r->autoUrl = wParam != 0;
        // The text has not changed, so nothing else would bring the marks into line with the new
        // setting.
        r->Relink();
        return 0;
    case EM_GETAUTOURLDETECT: return r->autoUrl ? TRUE : FALSE;
    case EM_SETBKGNDCOLOR: {
        QPalette p = r->palette();
        COLORREF c = wParam ? GetSysColor(COLOR_WINDOW) : COLORREF(lParam);
        p.setColor(QPalette::Base, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
        r->setPalette(p);
        return 0;
    }
    case EM_SETPARAFORMAT: {
        auto* pf = reinterpret_cast<const PARAFORMAT*>(lParam);
        if (!pf) return FALSE;
        QTextCursor c = r->textCursor();
        QTextBlockFormat f = c.blockFormat();
        // Only the fields named in dwMask are taken over; the others keep the values of the
        // caret's paragraph. Indents are divided by 15 for Qt, so 300 becomes a margin of 20, and
        // EM_GETPARAFORMAT multiplies them back.
        if (pf->dwMask & PFM_STARTINDENT) f.setLeftMargin(pf->dxStartIndent / 15.0);
        if (pf->dwMask & PFM_RIGHTINDENT) f.setRightMargin(pf->dxRightIndent / 15.0);
        if (pf->dwMask & PFM_OFFSET) f.setTextIndent(-pf->dxOffset / 15.0);
        if (pf->dwMask & PFM_ALIGNMENT)
            f.setAlignment(pf->wAlignment == PFA_RIGHT    ? Qt::AlignRight
                           : pf->wAlignment == PFA_CENTER ? Qt::AlignHCenter
                                                          : Qt::AlignLeft);
        // The paragraphs of the selection take the format; one set over the
        // whole (or empty) text is also what later text gets.
        bool whole = c.selectionStart() == 0 && c.selectionEnd() == int(r->text.size());
        if (whole) {
            r->paragraph = f;
            r->hasParagraph = true;
        }
        // A format change also makes the document report changed contents, which would otherwise
        // reach the parent as EN_CHANGE.
        Quiet q(r);
        c.setBlockFormat(f);
        return TRUE;
    }
    case EM_GETPARAFORMAT: {
        auto* pf = reinterpret_cast<PARAFORMAT*>(lParam);
        if (!pf) return 0;
        QTextBlockFormat f = r->textCursor().blockFormat();
        pf->dwMask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT;
        pf->dxStartIndent = LONG(f.leftMargin() * 15);
        pf->dxRightIndent = LONG(f.rightMargin() * 15);
        pf->dxOffset = LONG(-f.textIndent() * 15);
        pf->wAlignment = (f.alignment() & Qt::AlignRight)     ? PFA_RIGHT
                         : (f.alignment() & Qt::AlignHCenter) ? PFA_CENTER
                                                              : PFA_LEFT;
        return LRESULT(pf->dwMask);
    }
    default: return DefWindowProcA(h, msg, wParam, lParam);
    }
}

}  // namespace

// Returns the addresses as byte ranges, end excluded, in rising order and without overlap.
// "(news:x)." gives 1 to 7: the prefix is found at 1, the run goes on to 9, and the full stop and
// closing bracket are trimmed.
std::vector<CHARRANGE> FindTextLinks(std::string_view gbk)
{
    static const char* const kPrefixes[] = {"http://", "https://", "ftp://", "mailto:", "news:", "file:", "www."};
    std::vector<CHARRANGE> out;
    size_t n = gbk.size();
    size_t i = 0;
    bool afterUrlByte = false;  // the character before i is a letter or digit: no address starts at i
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(gbk[i]);
        // Both bytes are skipped at once, since the second byte of a GBK character can have the
        // value of an ASCII letter and would otherwise be read as one.
        if (IsGbkLeadByte(c) && i + 1 < n) {  // a double-byte character
            i += 2;
            afterUrlByte = false;
            continue;
        }
        size_t prefix = 0;
        if (!afterUrlByte)
            for (const char* p : kPrefixes) {
                size_t len = std::strlen(p);
                if (n - i >= len && GbkEqualNoCase(gbk.substr(i, len), p)) {
                    prefix = len;
                    break;
                }
            }
        if (!prefix) {
            afterUrlByte = std::isalnum(c) != 0;
            ++i;
            continue;
        }
        // The run takes in every address byte, then closing punctuation is given back, but never
        // part of the prefix. A prefix with nothing after it is therefore no link.
        size_t end = i;
        while (end < n && UrlByte(static_cast<unsigned char>(gbk[end]))) ++end;
        while (end > i + prefix && std::strchr(".,;:!?)]", gbk[end - 1])) --end;
        if (end > i + prefix) out.push_back(CHARRANGE{LONG(i), LONG(end)});
        afterUrlByte = end > i && std::isalnum(static_cast<unsigned char>(gbk[end - 1]));
        // The scan goes on after the address, with the trimmed punctuation still to be read, and
        // moves at least one byte so that the loop ends.
        i = std::max(end, i + 1);
    }
    return out;
}

// Calls after a successful one do nothing. If the registration fails, done stays false and the
// next call tries again, so the class enters the list of stock bases only once, and only when it
// exists.
void RegisterRichEditControl()
{
    static bool done = false;
    if (done) return;
    RegisterStandardControls();
    done = winimpl::RegisterStockClass(WC_RICHEDIT, CS_DBLCLKS, RichProc, MakeRich) != 0;
    if (done) winimpl::MoreStockBases().push_back({WC_RICHEDIT, RichProc, MakeRich});
}
