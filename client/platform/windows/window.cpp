// Windows over Qt widgets: the handle table, classes, creation and
// destruction, placing, focus, capture, cursors, painting through backing
// images, the default window procedure and the translation of Qt's input
// events into window messages.
#include "platform/windows/window.h"
#include "platform/system/clock.h"
#include "platform/base/gbk.h"
#include "platform/windows/keys.h"
#include "platform/windows/menu_internal.h"
#include "platform/windows/window_internal.h"
#include "platform/canvas/gdi_internal.h"
#include "platform/windows/cursor_files.h"
#include "platform/windows/dragdrop.h"
#include "platform/windows/screen.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtGui/QScreen>
#include <QtGui/QGuiApplication>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <unordered_map>

using winimpl::Find;
using winimpl::Window;
using winimpl::WindowClass;

namespace winimpl {
Window::Window() : update(new QRegion) {}
Window::~Window() = default;
}  // namespace winimpl

namespace {

// Handles: any thread reads the table; only the user-interface thread
// changes it. Handle values are never reused.
std::mutex g_tableLock;
std::unordered_map<HWND, std::shared_ptr<Window>> g_windows;
uintptr_t g_nextHandle = 0x10000;

// User-interface thread only.
std::vector<std::shared_ptr<WindowClass>> g_classes;
ATOM g_nextAtom = 0xC000;
std::unordered_map<QObject*, HWND> g_widgets;
std::vector<HWND> g_dirty;
HWND g_focus = nullptr;
HWND g_lastFocusLost = nullptr;
HWND g_capture = nullptr;
HWND g_mouseWindow = nullptr;
HCURSOR g_cursor = nullptr;
bool g_cursorKnown = false;
QPoint g_cursorPos;
QObject* g_bridge = nullptr;

// Set while a message made from a Qt event runs: tells whether the message
// reached the default procedure, so Qt's own handling should run.
struct DefaultProbe {
    HWND hwnd;
    UINT msg;
    bool reached;
};
DefaultProbe* g_probe = nullptr;

// Activation: the active top-level window of the program (none while the
// program is in the background), and the activations asked of the window
// system whose echo is still to come.
HWND g_active = nullptr;
bool g_appActive = false;
// Top-level windows in the order they were last active, the latest last:
// where the activation goes when the active window leaves.
std::vector<HWND> g_activeOrder;
// ClipCursor: the pointer positions reported stay inside it. On a real
// display the pointer itself is held there too: whenever it is found
// outside (at each of our pointer events, and by a short poll for the
// moves over other programs' windows) it is put back at the nearest point
// inside. Nothing is taken from the window system for this (no pointer
// grab, which would take the other programs' clicks and clash with Qt's
// own grabs of menus), so nothing is left held when the program ends.
bool g_clipOn = false;
QRect g_clip;
QPointer<QTimer> g_clipTimer;

bool HoldsRealPointer() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

QPoint InsideClip(QPoint p)
{
    return QPoint(std::clamp(p.x(), g_clip.left(), g_clip.right()), std::clamp(p.y(), g_clip.top(), g_clip.bottom()));
}

// Puts the real pointer back inside the rectangle when it left it.
void HoldPointerInClip(QPoint at)
{
    if (!g_clipOn || !HoldsRealPointer()) return;
    QPoint inside = InsideClip(at);
    if (inside != at) QCursor::setPos(inside);
}
// Hover tracking (TrackMouseEvent TME_HOVER): one window at a time.
HWND g_hoverWindow = nullptr;
QPoint g_hoverAnchor;
QTimer* g_hoverTimer = nullptr;
// A stock control that took a press: its widget holds the pointer until
// the release, after which the control hears WM_CAPTURECHANGED.
HWND g_stockPressed = nullptr;
std::vector<HWND> g_activationsAsked;
DWORD g_lastInput = 0;
// The window SetFocus is about to focus while it activates that window's
// top-level window: the default activation leaves the focus to it.
HWND g_focusAsked = nullptr;

QWidget* WidgetOf(HWND h)
{
    auto w = Find(h);
    return w ? w->widget : nullptr;
}

HWND TopLevelOf(HWND h)
{
    auto w = Find(h);
    while (w && (w->style & WS_CHILD) && w->parent) {
        h = w->parent;
        w = Find(h);
    }
    return w ? h : nullptr;
}

std::vector<HWND> TopLevelWindows();

void TellApp(bool active)
{
    for (HWND t : TopLevelWindows())
        if (IsWindow(t)) winimpl::SendDirect(t, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

// Makes to the active window: WM_ACTIVATEAPP when the program comes to or
// leaves the foreground, WM_ACTIVATE inactive to the old window, then
// active to the new one, each naming the other.
void Activate(HWND to, WPARAM how = WA_ACTIVE)
{
    if (to && !IsWindow(to)) to = nullptr;
    HWND old = IsWindow(g_active) ? g_active : nullptr;
    if (old == to) return;
    g_active = to;
    if (to) {
        std::erase(g_activeOrder, to);
        g_activeOrder.push_back(to);
    }
    if (to && !g_appActive) {
        g_appActive = true;
        TellApp(true);
    }
    if (old) winimpl::SendDirect(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), LPARAM(to));
    if (to && g_active == to && IsWindow(to))
        winimpl::SendDirect(to, WM_ACTIVATE, MAKEWPARAM(int(how), IsIconic(to) ? 1 : 0), LPARAM(old));
    if (!to && g_appActive) {
        g_appActive = false;
        TellApp(false);
    }
}

// Asks the window system to activate the widget's window; its echo is
// then not taken for a change by the user.
void AskActivation(HWND h, QWidget* widget)
{
    if (!widget || !widget->isVisible()) return;
    g_activationsAsked.push_back(h);
    if (g_activationsAsked.size() > 32) g_activationsAsked.erase(g_activationsAsked.begin());
    widget->activateWindow();
}

// A shown top-level window that activation may go to.
bool CanTakeActivation(HWND h)
{
    auto w = Find(h);
    return w && !(w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOACTIVATE) && w->widget && w->widget->isVisible() &&
           !(w->widget->windowFlags() & Qt::BypassWindowManagerHint);
}

// When the active window goes away the activation passes on, as the window
// system does on Windows: to its owner when shown, else to the window that
// was active before it. The window system is asked too, since where no
// window manager runs (a bare X server) nobody else hands the keyboard on.
// A window disabled only while a modal window was up still takes it: the
// modal loop enables it again right after.
void ActivateAfter(HWND leaving)
{
    std::erase(g_activeOrder, leaving);
    if (g_active != leaving) return;
    auto w = Find(leaving);
    HWND next = w && !(w->style & WS_CHILD) ? w->parent : nullptr;
    w.reset();
    if (next && !CanTakeActivation(next)) next = nullptr;
    for (auto it = g_activeOrder.rbegin(); !next && it != g_activeOrder.rend(); ++it)
        if (CanTakeActivation(*it)) next = *it;
    Activate(next);
    if (next && g_active == next) AskActivation(next, WidgetOf(next));
}

bool HasMargins(const RECT& nc) { return nc.left || nc.top || nc.right || nc.bottom; }

// The size of the whole window, frame included.
QSize OuterSizeOf(const Window& w)
{
    if (!w.widget) return QSize(w.width, w.height);
    QSize s = w.widget->size();
    if (w.nativeFrame) s += QSize(w.nc.left + w.nc.right, w.nc.top + w.nc.bottom);
    return s;
}

QRect ClientRectOf(const Window& w)
{
    if (!w.widget) return QRect(0, 0, w.width, w.height);
    if (w.nativeFrame) return QRect(QPoint(0, 0), w.widget->size());
    QSize s = w.widget->size();
    return QRect(0, 0, std::max(0, s.width() - w.nc.left - w.nc.right), std::max(0, s.height() - w.nc.top - w.nc.bottom));
}

// Where the client area starts inside the window's widget.
QPoint ClientOffset(const Window& w)
{
    if (!w.widget || w.nativeFrame) return QPoint(0, 0);
    return QPoint(w.nc.left, w.nc.top);
}

// Where a child's widget lies inside its parent's widget, for a window
// position in the parent's client coordinates.
QPoint ParentOffset(const Window& w)
{
    if (!(w.style & WS_CHILD) || !w.widget || w.widget->isWindow()) return QPoint(0, 0);
    auto p = Find(w.parent);
    return p ? ClientOffset(*p) : QPoint(0, 0);
}

// The window rectangle: in the parent's client coordinates for a child, on
// the screen for a top-level window.
QRect OuterRectOf(const Window& w)
{
    if (!w.widget) return QRect(w.x, w.y, w.width, w.height);
    if (w.widget->isWindow()) {
        QPoint at = w.widget->geometry().topLeft();
        if (w.nativeFrame) at -= QPoint(w.nc.left, w.nc.top);
        return QRect(at, OuterSizeOf(w));
    }
    return QRect(w.widget->pos() - ParentOffset(w), w.widget->size());
}

void PlaceWidget(Window& w, const QRect& outer)
{
    if (!w.widget) return;
    QRect g = outer;
    if (w.widget->isWindow()) {
        if (w.nativeFrame) g.adjust(w.nc.left, w.nc.top, -w.nc.right, -w.nc.bottom);
    } else {
        g.translate(ParentOffset(w));
    }
    g.setSize(g.size().expandedTo(QSize(0, 0)));
    if (g != w.widget->geometry()) w.widget->setGeometry(g);
}

QRect ToQRect(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

RECT ToRECT(const QRect& r)
{
    if (r.isEmpty()) return RECT{0, 0, 0, 0};
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

std::shared_ptr<WindowClass> FindClass(LPCSTR name)
{
    for (auto& c : g_classes) {
        if (IS_INTRESOURCE(name)) {
            if (c->atom == ATOM(uintptr_t(name))) return c;
        } else if (name && GbkEqualNoCase(c->name, name)) {
            return c;
        }
    }
    return nullptr;
}

// Set while a message posted or sent to a stock control is handed to its
// widget as a Qt event: that event is not translated back into a message.
int g_injecting = 0;

// Translates Qt's events of window widgets into window messages.
bool TranslateEvent(HWND hwnd, QWidget* widget, QEvent* e);

class EventBridge : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto it = g_widgets.find(o);
        if (it == g_widgets.end() || g_injecting) return false;
        return TranslateEvent(it->second, static_cast<QWidget*>(o), e);
    }
};

// The widget of a self-painted window: shows the backing image.
class HostWidget : public QWidget {
public:
    HostWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), hwnd(hwnd)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_InputMethodEnabled);
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
    }
    HWND hwnd;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        auto w = Find(hwnd);
        if (!w) return;
        if (w->blank) {
            QPainter(this).fillRect(e->rect(), Qt::white);
            return;
        }
        const QImage* shown = (w->nativeFrame || !w->whole) ? w->image.get() : w->whole.get();
        if (!shown || shown->isNull()) return;
        QPainter p(this);
        p.drawImage(e->rect().topLeft(), *shown, e->rect());
    }
};

// Paints a stock control through its window procedure. Whenever Qt would
// paint the widget, the effect takes Qt's picture of it (children
// included); when that picture changed, the client is invalid and the
// procedure chain paints it into the backing image (the default procedure
// copies Qt's picture there). What is shown is the window's whole image, so
// a subclass that paints over or instead of the default, or draws with
// GetDC afterwards, is what the screen shows.
void PaintStockChain(HWND h);

class StockEffect : public QGraphicsEffect {
public:
    explicit StockEffect(HWND h) : hwnd(h) {}
    HWND hwnd;

protected:
    void draw(QPainter* painter) override
    {
        auto w = Find(hwnd);
        // Painted, so shown: a control made hidden gets its pictures now.
        if (w && !w->inStockPaint) winimpl::MakePictures(*w);
        if (!w || !w->widget || !w->whole || w->whole->isNull() || w->inStockPaint) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        auto look = winimpl::NewFilledImage(w->whole->size(), Qt::white);
        {
            QPainter p(look.get());
            p.drawPixmap(offset, source);
        }
        bool changed = !w->look || *w->look != *look;
        if (changed) w->look = look;
        w->inStockPaint = true;
        w.reset();
        if (changed) InvalidateRect(hwnd, nullptr, TRUE);
        PaintStockChain(hwnd);
        w = Find(hwnd);
        if (!w) return;
        w->inStockPaint = false;
        if (w->whole && !w->whole->isNull()) painter->drawImage(QPoint(0, 0), *w->whole);
        // The caret of an edit that has the focus: the layer's, drawn over
        // whatever painted the control (Qt's own is off).
        if (w->widget && GetFocus() == hwnd) {
            QRect caret = winimpl::StockCaretRect(w->widget);
            if (!caret.isEmpty()) painter->fillRect(caret, w->widget->palette().color(QPalette::Text));
        }
    }
};

int DepthOf(HWND h)
{
    int d = 0;
    for (auto w = Find(h); w && (w->style & WS_CHILD) && w->parent; w = Find(w->parent)) ++d;
    return d;
}

void AddDirty(HWND h)
{
    if (std::find(g_dirty.begin(), g_dirty.end(), h) == g_dirty.end()) g_dirty.push_back(h);
    winimpl::SchedulePaint();
}

// A fresh white picture holding what the old one showed at offset.
std::shared_ptr<QImage> Carried(QSize size, const QImage* old, QPoint at)
{
    auto img = winimpl::NewWindowImage(size);
    if (img->isNull()) return img;
    if (old && !old->isNull()) {
        QPainter p(img.get());
        p.drawImage(at, *old);
    }
    return img;
}

// The window has a client area of some pixels, made or still blank.
bool HasClientPixels(const Window& w)
{
    return w.blank ? w.blankClientW > 0 && w.blankClientH > 0 : w.image && !w.image->isNull();
}

// The client picture of a window whose whole picture has the client at off:
// a view into the whole one that keeps it alive.
std::shared_ptr<QImage> ClientView(const std::shared_ptr<QImage>& whole, QPoint off, QSize client)
{
    if (whole->isNull() || client.isEmpty()) return std::make_shared<QImage>();
    uchar* bits = whole->bits() + qsizetype(off.y()) * whole->bytesPerLine() + qsizetype(off.x()) * 4;
    QImage* view = new QImage(bits, client.width(), client.height(), whole->bytesPerLine(), QImage::Format_RGB32);
    return std::shared_ptr<QImage>(view, [whole](QImage* v) { delete v; });
}

// Brings the pictures in line with the window's size and frame, keeping what
// the client showed; the newly exposed strips of the client (the whole
// client with CS_HREDRAW / CS_VREDRAW) need painting. A blank window only
// notes the sizes its pictures will have.
void RebuildImages(Window& w)
{
    if (!w.widget || !winimpl::HasPictures(w)) return;
    QSize outer = OuterSizeOf(w);
    QRect client = ClientRectOf(w);
    QPoint off = ClientOffset(w);
    bool framed = HasMargins(w.nc);
    const bool sameOffset = off == QPoint(w.clientOffsetX, w.clientOffsetY);
    QSize oldClient;
    if (w.blank) {
        oldClient = QSize(w.blankClientW, w.blankClientH);
        if (sameOffset && oldClient == client.size() && QSize(w.blankOuterW, w.blankOuterH) == outer) return;
        w.blankClientW = client.width();
        w.blankClientH = client.height();
        w.blankOuterW = outer.width();
        w.blankOuterH = outer.height();
    } else {
        oldClient = w.image->size();
        bool sameLayout = w.image->size() == client.size() && w.whole && w.whole->size() == outer && sameOffset &&
                          (framed || w.whole == w.image);
        if (sameLayout) return;
    }
    if (!w.blank) {
        std::shared_ptr<QImage> oldImage = w.image, oldWhole = w.whole;
        if (!framed) {
            w.image = Carried(client.size(), oldImage.get(), QPoint(0, 0));
            w.whole = w.image;
        } else if (w.nativeFrame) {
            w.image = Carried(client.size(), oldImage.get(), QPoint(0, 0));
            w.whole = Carried(outer, oldWhole.get(), QPoint(0, 0));
        } else {
            auto whole = Carried(outer, oldWhole.get(), QPoint(0, 0));
            if (!whole->isNull() && oldImage && !oldImage->isNull()) {
                QPainter p(whole.get());
                p.drawImage(off, *oldImage);
            }
            w.whole = whole;
            w.image = ClientView(whole, off, client.size());
        }
    }
    w.clientOffsetX = off.x();
    w.clientOffsetY = off.y();
    QSize size = client.size();
    QRegion exposed(QRect(QPoint(0, 0), size));
    if (!(w.cls->style & (CS_HREDRAW | CS_VREDRAW))) exposed -= QRegion(QRect(QPoint(0, 0), oldClient));
    *w.update &= QRegion(QRect(QPoint(0, 0), size));
    if (framed) w.ncDirty = true;
    if (!exposed.isEmpty()) {
        *w.update += exposed;
        w.erase = true;
    }
    if (!exposed.isEmpty() || framed) AddDirty(w.handle);
}

// Sends WM_SIZE / WM_MOVE when the client size or position changed since the
// last ones sent.
void GeometryChanged(HWND h)
{
    auto w = Find(h);
    if (!w) return;
    WPARAM kind = SIZE_RESTORED;
    if (w->widget) {
        if (w->widget->isMinimized()) kind = SIZE_MINIMIZED;
        else if (w->widget->isMaximized()) kind = SIZE_MAXIMIZED;
    }
    // WM_SIZE carries the client size, WM_MOVE the client's origin.
    QSize size = ClientRectOf(*w).size();
    QPoint pos = OuterRectOf(*w).topLeft() + QPoint(w->nc.left, w->nc.top);
    RebuildImages(*w);
    if (size.width() != w->sentW || size.height() != w->sentH) {
        w->sentW = size.width();
        w->sentH = size.height();
        winimpl::SendDirect(h, WM_SIZE, kind, MAKELPARAM(size.width(), size.height()));
    }
    w = Find(h);
    if (w && (pos.x() != w->sentX || pos.y() != w->sentY)) {
        w->sentX = pos.x();
        w->sentY = pos.y();
        winimpl::SendDirect(h, WM_MOVE, 0, MAKELPARAM(pos.x(), pos.y()));
    }
}

// A move or size of a window that follows the pointer (the default
// procedure's answer to SC_MOVE / SC_SIZE where the window system cannot do
// it): edges says which sides follow, none for a move.
struct FrameDrag {
    HWND hwnd = nullptr;
    int edges = 0;
    QPoint start;
    QRect startRect;
    MINMAXINFO limits{};
};
FrameDrag g_drag;
constexpr int kDragLeft = 1, kDragRight = 2, kDragTop = 4, kDragBottom = 8;

// Queues the painting that waited while the window (or an ancestor) was
// hidden: the window's and its descendants'.
void RequeuePending(HWND h)
{
    auto w = Find(h);
    if (!w) return;
    if (!w->update->isEmpty() || w->ncDirty) AddDirty(h);
    std::vector<HWND> children = w->children;
    w.reset();
    for (HWND c : children) RequeuePending(c);
}

// A self-painted window whose class has no background brush starts from
// what the screen shows beneath it, so drawing that inverts pixels (XOR)
// inverts what the user sees: a child from its parent's pixels (the frame
// and client both), a top-level window from the screen. True when the
// window's pixels were replaced.
bool TakeWhatLiesBeneath(Window& w)
{
    if (w.stock || w.cls->background || !w.widget || !winimpl::HasPictures(w)) return false;
    if (!(w.style & WS_CHILD)) {
        if (!w.widget->isWindow()) return false;
        winimpl::MakePictures(w);
        // The widget is the client alone under a frame the window system
        // draws, else the whole window.
        const std::shared_ptr<QImage>& pic = w.nativeFrame ? w.image : w.whole;
        if (!pic || pic->isNull()) return false;
        QImage beneath;
        if (!winimpl::PictureBeneath(QRect(w.widget->mapToGlobal(QPoint(0, 0)), pic->size()), w.widget, &beneath))
            return false;
        QPainter painter(pic.get());
        painter.drawImage(QPoint(0, 0), beneath);
        painter.end();
        w.widget->update();
        return true;
    }
    auto p = Find(w.parent);
    if (!p || !winimpl::HasPictures(*p)) return false;
    if (p->blank && w.blank) {
        // White beneath a window that shows white.
        w.widget->update();
        return true;
    }
    winimpl::MakePictures(w);
    if (w.whole->isNull()) return false;
    QRect at = OuterRectOf(w);
    QPainter painter(w.whole.get());
    if (p->blank) painter.fillRect(w.whole->rect(), Qt::white);
    else if (!p->image || p->image->isNull()) return false;
    else painter.drawImage(QPoint(0, 0), *p->image, at);
    if (w.widget) w.widget->update();
    return true;
}

// The classic frame of the styles: how far the client lies inside the
// window on each side.
RECT DefaultFrame(DWORD style, DWORD ex)
{
    int b = 0;
    if (style & WS_THICKFRAME) b = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME)) b = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER) b = GetSystemMetrics(SM_CXBORDER);
    if (ex & WS_EX_CLIENTEDGE) b += GetSystemMetrics(SM_CXEDGE);
    if (ex & WS_EX_STATICEDGE) b += GetSystemMetrics(SM_CXBORDER);
    int caption = 0;
    if ((style & WS_CAPTION) == WS_CAPTION)
        caption = GetSystemMetrics((ex & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    return RECT{b, b + caption, b, b};
}

bool HasFrameStyles(DWORD style, DWORD ex) { return HasMargins(DefaultFrame(style, ex)); }

RECT ToWinRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// Asks the window for its client rectangle within the window rectangle
// outer (WM_NCCALCSIZE) and keeps the margins.
void CalcFrame(HWND h, const QRect& outer, bool initial)
{
    auto w = Find(h);
    if (!w || !w->widget || w->inner || (w->stock && !winimpl::TakesWindowFrame(w->widget))) return;
    RECT r = ToWinRect(outer);
    RECT client = r;
    if (initial) {
        w.reset();
        winimpl::SendDirect(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
    } else {
        QRect oldOuter = OuterRectOf(*w);
        RECT oldClient = ToWinRect(ClientRectOf(*w).translated(oldOuter.topLeft() + QPoint(w->nc.left, w->nc.top)));
        WINDOWPOS pos{h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, 0};
        NCCALCSIZE_PARAMS params{{r, ToWinRect(oldOuter), oldClient}, &pos};
        w.reset();
        winimpl::SendDirect(h, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
        client = params.rgrc[0];
    }
    w = Find(h);
    if (!w) return;
    int width = r.right - r.left, height = r.bottom - r.top;
    RECT nc{std::clamp(int(client.left - r.left), 0, width), std::clamp(int(client.top - r.top), 0, height), 0, 0};
    nc.right = std::clamp(int(r.right - client.right), 0, width - int(nc.left));
    nc.bottom = std::clamp(int(r.bottom - client.bottom), 0, height - int(nc.top));
    w->nc = nc;
    // A stock control's widget lays out its contents inside the frame.
    if (w->stock) winimpl::FitStockContents(w->widget, nc);
}

// The default WM_NCPAINT: the classic edges of the styles.
void PaintDefaultFrame(HWND h)
{
    auto w = Find(h);
    if (!w || w->nativeFrame || !HasMargins(w->nc)) return;
    QSize outer = OuterSizeOf(*w);
    DWORD style = w->style, ex = w->exStyle;
    std::string title = w->text;
    w.reset();
    HDC dc = GetWindowDC(h);
    if (!dc) return;
    RECT r{0, 0, outer.width(), outer.height()};
    auto ring = [&](HBRUSH b) {
        FrameRect(dc, &r, b);
        r.left += 1, r.top += 1, r.right -= 1, r.bottom -= 1;
    };
    if (style & WS_THICKFRAME) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        for (int i = 2; i < GetSystemMetrics(SM_CXFRAME); ++i) ring(GetSysColorBrush(COLOR_BTNFACE));
    } else if ((style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME)) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        for (int i = 2; i < GetSystemMetrics(SM_CXDLGFRAME); ++i) ring(GetSysColorBrush(COLOR_BTNFACE));
    } else if (style & WS_BORDER) {
        ring(GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    if ((style & WS_CAPTION) == WS_CAPTION) {
        int height = GetSystemMetrics((ex & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
        RECT band{r.left, r.top, r.right, r.top + height - 1};
        FillRect(dc, &band, GetSysColorBrush(COLOR_ACTIVECAPTION));
        RECT line{r.left, band.bottom, r.right, band.bottom + 1};
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
        band.left += 3;
        DrawTextA(dc, title.c_str(), int(title.size()), &band, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        r.top += height;
    }
    if (ex & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (ex & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    ReleaseDC(h, dc);
}

// Sends WM_NCPAINT when the frame waits for painting.
void PaintFrameNow(HWND h)
{
    auto w = Find(h);
    if (!w || !w->ncDirty) return;
    w->ncDirty = false;
    if (!HasMargins(w->nc) || w->nativeFrame) return;
    w.reset();
    winimpl::SendDirect(h, WM_NCPAINT, 1, 0);
}

MINMAXINFO DefaultLimits(const Window& w)
{
    MINMAXINFO m{};
    int big = 32767;
    if (w.widget && w.widget->isWindow()) {
        int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
        m.ptMaxSize = POINT{cx + w.nc.left + w.nc.right, cy + w.nc.top + w.nc.bottom};
        m.ptMaxPosition = POINT{-w.nc.left, -w.nc.left};
        m.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        m.ptMaxTrackSize = m.ptMaxSize;
    } else {
        m.ptMaxSize = POINT{big, big};
        m.ptMinTrackSize = POINT{w.nc.left + w.nc.right, w.nc.top + w.nc.bottom};
        m.ptMaxTrackSize = POINT{big, big};
    }
    return m;
}

// SC_MOVE / SC_SIZE: the window system moves or sizes a top-level window
// where it can; otherwise the window follows the pointer until the button
// is released.
void StartDrag(HWND h, WPARAM command)
{
    int edges = 0;
    if ((command & 0xFFF0) == SC_SIZE) {
        static const int byCode[9] = {0,
                                      kDragLeft,
                                      kDragRight,
                                      kDragTop,
                                      kDragTop | kDragLeft,
                                      kDragTop | kDragRight,
                                      kDragBottom,
                                      kDragBottom | kDragLeft,
                                      kDragBottom | kDragRight};
        size_t code = command & 0x0F;
        if (code == 0 || code > 8) return;  // sizing by the keyboard is not offered
        edges = byCode[code];
    }
    auto w = Find(h);
    if (!w || !w->widget) return;
    MINMAXINFO limits = DefaultLimits(*w);
    w.reset();
    winimpl::SendDirect(h, WM_ENTERSIZEMOVE, 0, 0);
    winimpl::SendDirect(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    w = Find(h);
    if (!w || !w->widget) return;
    if (w->widget->isWindow() && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        if (QWindow* win = w->widget->windowHandle()) {
            Qt::Edges qe;
            if (edges & kDragLeft) qe |= Qt::LeftEdge;
            if (edges & kDragRight) qe |= Qt::RightEdge;
            if (edges & kDragTop) qe |= Qt::TopEdge;
            if (edges & kDragBottom) qe |= Qt::BottomEdge;
            if (edges == 0 ? win->startSystemMove() : win->startSystemResize(qe)) {
                w.reset();
                winimpl::SendDirect(h, WM_EXITSIZEMOVE, 0, 0);
                return;
            }
        }
    }
    g_drag.hwnd = h;
    g_drag.edges = edges;
    g_drag.start = g_cursorKnown ? g_cursorPos : QCursor::pos();
    g_drag.startRect = OuterRectOf(*w);
    g_drag.limits = limits;
}

void DestroyTree(HWND h);

void ChangeFocus(HWND to)
{
    HWND old = g_focus;
    if (old == to) return;
    g_focus = to;
    if (to) {
        if (auto t = Find(TopLevelOf(to))) t->lastFocus = to;
    }
    if (old && IsWindow(old)) winimpl::SendDirect(old, WM_KILLFOCUS, WPARAM(to), 0);
    if (to && g_focus == to) winimpl::SendDirect(to, WM_SETFOCUS, WPARAM(old ? old : g_lastFocusLost), 0);
    g_lastFocusLost = nullptr;
}

WPARAM MouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m)
{
    WPARAM k = 0;
    if (b & Qt::LeftButton) k |= MK_LBUTTON;
    if (b & Qt::RightButton) k |= MK_RBUTTON;
    if (b & Qt::MiddleButton) k |= MK_MBUTTON;
    if (m & Qt::ShiftModifier) k |= MK_SHIFT;
    if (m & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

// Delivers a queued input message; true when it went through to the default
// procedure (Qt's own handling should then run).
bool DeliverInput(MSG m)
{
    DefaultProbe probe{m.hwnd, m.message, false};
    DefaultProbe* saved = g_probe;
    g_probe = &probe;
    bool dispatched = winimpl::DeliverQueued(&m);
    g_probe = saved;
    return dispatched && probe.reached;
}

MSG MakeMsg(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    MSG m{h, msg, w, l, GetTickCount(), {g_cursorPos.x(), g_cursorPos.y()}};
    return m;
}

// The frame and then the client of a stock control, when they wait for
// painting (see StockEffect).
void PaintStockChain(HWND h)
{
    auto w = Find(h);
    if (!w || w->noRedraw) return;
    if (w->ncDirty) {
        w.reset();
        PaintFrameNow(h);
        w = Find(h);
        if (!w) return;
    }
    if (w->update->isEmpty()) return;
    w->defaultPainted = false;
    w.reset();
    MSG m = MakeMsg(h, WM_PAINT, 0, 0);
    {
        winimpl::RawWaitScope raw(false);
        winimpl::DeliverQueued(&m);
    }
    winimpl::ValidateAll(h);
}

// A stock control's widget paints now when it can (the effect then runs
// the procedure chain); false when it cannot (hidden).
bool RepaintStock(HWND h)
{
    auto w = Find(h);
    if (!w || !w->stock || !w->widget || w->inStockPaint || w->noRedraw) return false;
    if (!w->widget->isVisible() || !w->widget->graphicsEffect()) return false;
    QWidget* wd = w->widget;
    w.reset();
    wd->repaint();
    return true;
}

void EndDrag()
{
    HWND h = g_drag.hwnd;
    g_drag.hwnd = nullptr;
    if (IsWindow(h)) winimpl::SendDirect(h, WM_EXITSIZEMOVE, 0, 0);
}

void FollowDrag(QPoint global)
{
    QPoint d = global - g_drag.start;
    QRect r = g_drag.startRect;
    if (g_drag.edges == 0) {
        r.translate(d);
    } else {
        int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
        if (g_drag.edges & kDragLeft) left += d.x();
        if (g_drag.edges & kDragRight) right += d.x();
        if (g_drag.edges & kDragTop) top += d.y();
        if (g_drag.edges & kDragBottom) bottom += d.y();
        const MINMAXINFO& m = g_drag.limits;
        int w = std::clamp(right - left, int(m.ptMinTrackSize.x), std::max(int(m.ptMinTrackSize.x), int(m.ptMaxTrackSize.x)));
        int h = std::clamp(bottom - top, int(m.ptMinTrackSize.y), std::max(int(m.ptMinTrackSize.y), int(m.ptMaxTrackSize.y)));
        if (g_drag.edges & kDragLeft) left = right - w;
        else right = left + w;
        if (g_drag.edges & kDragTop) top = bottom - h;
        else bottom = top + h;
        r = QRect(left, top, right - left, bottom - top);
    }
    SetWindowPos(g_drag.hwnd, nullptr, r.x(), r.y(), r.width(), r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

UINT NonClientMessage(UINT clientMsg) { return clientMsg - WM_MOUSEMOVE + WM_NCMOUSEMOVE; }

void SendLeave(HWND h)
{
    auto t = Find(h);
    if (!t || !t->trackLeave) return;
    t->trackLeave = false;
    t.reset();
    MSG m = MakeMsg(h, WM_MOUSELEAVE, 0, 0);
    winimpl::DeliverQueued(&m);
}

void HoverTimeout()
{
    HWND h = g_hoverWindow;
    g_hoverWindow = nullptr;
    auto w = Find(h);
    if (!w || !w->widget) return;
    QPoint local = w->widget->mapFromGlobal(g_cursorPos);
    if (!w->widget->rect().contains(local)) return;
    local -= ClientOffset(*w);
    w.reset();
    PostMessageA(h, WM_MOUSEHOVER, 0, MAKELPARAM(local.x(), local.y()));
}

bool TranslateMouse(HWND hwnd, QMouseEvent* me)
{
    QPoint global = me->globalPosition().toPoint();
    if (g_clipOn) {
        HoldPointerInClip(global);
        global = InsideClip(global);
    }
    g_cursorPos = global;
    g_cursorKnown = true;
    winimpl::NoteButtons(me->buttons() & Qt::LeftButton, me->buttons() & Qt::RightButton,
                         me->buttons() & Qt::MiddleButton);
    winimpl::NoteModifiers(me->modifiers() & Qt::ShiftModifier, me->modifiers() & Qt::ControlModifier,
                           me->modifiers() & Qt::AltModifier);
    if (g_drag.hwnd) {
        if (!IsWindow(g_drag.hwnd)) {
            g_drag.hwnd = nullptr;
        } else {
            bool held = me->buttons() & Qt::LeftButton;
            if (me->type() == QEvent::MouseMove && held) FollowDrag(global);
            if (me->type() == QEvent::MouseButtonRelease || !held) {
                if (me->type() == QEvent::MouseButtonRelease) FollowDrag(global);
                EndDrag();
            }
            return true;
        }
    }
    HWND target = hwnd;
    bool captured = false;
    if (g_capture) {
        auto c = Find(g_capture);
        if (c && c->widget) {
            target = g_capture;
            captured = true;
        }
    }
    // A press holds the pointer for the pressed window until the release
    // (the window system's implicit grab, which Qt keeps): off the window it
    // hears the moves and the release in client coordinates, as under a
    // capture, not as a click on nothing.
    if (!captured && (me->type() == QEvent::MouseButtonRelease ||
                      (me->type() == QEvent::MouseMove && me->buttons() != Qt::NoButton))) {
        QWidget* wd = WidgetOf(target);
        if (wd && !wd->rect().contains(wd->mapFromGlobal(global))) captured = true;
    }
    // A window that asked for WM_MOUSELEAVE hears it when the pointer goes
    // to another window, its own children included.
    if (!captured && g_mouseWindow && g_mouseWindow != target) SendLeave(g_mouseWindow);
    g_mouseWindow = target;
    if (g_hoverWindow) {
        if (g_hoverWindow != target) {
            g_hoverWindow = nullptr;
        } else if ((global - g_hoverAnchor).manhattanLength() > 2 && g_hoverTimer) {
            g_hoverAnchor = global;
            g_hoverTimer->start();
        }
    }
    auto w = Find(target);
    if (!w || !w->widget) return true;
    int base;
    switch (me->button()) {
    case Qt::LeftButton: base = WM_LBUTTONDOWN; break;
    case Qt::RightButton: base = WM_RBUTTONDOWN; break;
    case Qt::MiddleButton: base = WM_MBUTTONDOWN; break;
    default: base = 0; break;
    }
    UINT msg;
    switch (me->type()) {
    case QEvent::MouseMove: msg = WM_MOUSEMOVE; break;
    case QEvent::MouseButtonPress: msg = base; break;
    case QEvent::MouseButtonDblClick: msg = base ? UINT(base + 2) : 0; break;
    case QEvent::MouseButtonRelease: msg = base ? UINT(base + 1) : 0; break;
    default: msg = 0; break;
    }
    bool selfPainted = winimpl::HasPictures(*w) && !w->stock;
    if (!msg) return selfPainted;
    bool classDblClks = (w->cls->style & CS_DBLCLKS) != 0;
    QPoint local = w->widget->mapFromGlobal(global) - ClientOffset(*w);
    w.reset();
    // Outside a capture the window says what lies under the pointer, and
    // sets the cursor for it.
    LRESULT hit = HTCLIENT;
    if (!captured) {
        hit = winimpl::SendDirect(target, WM_NCHITTEST, 0, MAKELPARAM(global.x(), global.y()));
        if (!IsWindow(target)) return true;
        UINT clientMsg = (msg == UINT(base + 2) && !classDblClks) ? UINT(base) : msg;
        // A press in an inactive window asks whether to activate it.
        HWND topWin = TopLevelOf(target);
        if (base && msg != WM_MOUSEMOVE && msg != UINT(base + 1) && topWin && topWin != g_active) {
            LRESULT ma = winimpl::SendDirect(target, WM_MOUSEACTIVATE, WPARAM(topWin), MAKELPARAM(int(hit), int(clientMsg)));
            if (!IsWindow(target)) return true;
            if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) {
                AskActivation(topWin, WidgetOf(topWin));
                Activate(topWin, WA_CLICKACTIVE);
            }
            if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT || !IsWindow(target)) return true;
        }
        winimpl::SendDirect(target, WM_SETCURSOR, WPARAM(target), MAKELPARAM(int(hit), int(clientMsg)));
        if (!IsWindow(target)) return true;
    }
    if (hit != HTCLIENT) {
        DeliverInput(MakeMsg(target, NonClientMessage(msg), WPARAM(hit), MAKELPARAM(global.x(), global.y())));
        return true;
    }
    if (msg == UINT(base + 2) && !classDblClks) msg = base;
    bool reached = DeliverInput(MakeMsg(target, msg, MouseKeys(me->buttons(), me->modifiers()),
                                        MAKELPARAM(local.x(), local.y())));
    bool qtHandles = !(selfPainted || !reached || target != hwnd);
    if (qtHandles && !selfPainted && me->type() == QEvent::MouseButtonPress) g_stockPressed = target;
    if (g_stockPressed == target && me->type() == QEvent::MouseButtonRelease && me->buttons() == Qt::NoButton) {
        // The control's own hold on the pointer ends after Qt's release.
        g_stockPressed = nullptr;
        QMetaObject::invokeMethod(
            winimpl::Pump(), [target] {
                if (IsWindow(target)) winimpl::SendDirect(target, WM_CAPTURECHANGED, 0, 0);
            },
            Qt::QueuedConnection);
    }
    return !qtHandles;
}

// Under X a held key repeats as release and press pairs that carry one
// time stamp. Qt marks such a release as a repeat only when the press is
// already queued behind it, and now and then the press is not yet there: a
// held key then seems to be let go and pressed again. A release bound for a
// self-painted window is therefore held back a moment: the press of the same
// key with the same time makes the pair a repeat; anything else, or the
// moment passing, lets the release go first.
struct HeldRelease {
    HWND hwnd = nullptr;
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode = 0, virtualKey = 0, nativeModifiers = 0;
    ulong time = 0;
    bool pending = false;
    unsigned serial = 0;
};
HeldRelease g_heldRelease;
bool g_pairedRepeat = false;  // the press being translated ends a held release's pair
constexpr int kReleaseHoldMs = 15;

bool TranslateKey(HWND hwnd, QKeyEvent* ke, bool selfPainted)
{
    Qt::KeyboardModifiers mods = ke->modifiers();
    bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier;
    bool down = ke->type() == QEvent::KeyPress;
    // A held key repeats as presses only: the window system's release of an
    // auto-repeated pair is no release of the key.
    if (!down && ke->isAutoRepeat()) return true;
    int vk = winimpl::VkFromQtKey(ke->key(), mods & Qt::KeypadModifier);
    if (vk == 0 && !ke->text().isEmpty()) vk = VK_PROCESSKEY;
    winimpl::NoteModifiers(shift || (down && vk == VK_SHIFT), ctrl || (down && vk == VK_CONTROL),
                           alt || (down && vk == VK_MENU));
    winimpl::NoteKey(vk, down);
    bool sys = alt || vk == VK_F10;
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM lParam = 1;
    if (alt) lParam |= LPARAM(1) << 29;
    if (down && (ke->isAutoRepeat() || g_pairedRepeat)) lParam |= LPARAM(1) << 30;
    if (!down) lParam |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    MSG m = MakeMsg(hwnd, msg, WPARAM(vk), lParam);
    DefaultProbe probe{hwnd, msg, false};
    DefaultProbe* saved = g_probe;
    g_probe = &probe;
    bool dispatched = winimpl::DeliverQueued(&m);
    g_probe = saved;
    bool allReached = dispatched && probe.reached;
    // A key whose code the filter cleared is consumed: no character, and
    // the widget does not see it either.
    if (dispatched && m.wParam == 0 && vk != 0) allReached = false;
    // The character follows unless the filter took the key or cleared its code.
    if (down && dispatched && m.wParam != 0 && !ke->text().isEmpty()) {
        std::string gbk = Utf8ToGbk(ke->text().toStdString());
        for (unsigned char c : gbk) {
            if (!IsWindow(m.hwnd)) break;
            allReached = DeliverInput(MakeMsg(m.hwnd, alt ? WM_SYSCHAR : WM_CHAR, WPARAM(c), lParam)) && allReached;
        }
    }
    return selfPainted || !allReached;
}

// The held release goes to its window now (the window system's order).
void ReleaseHeldKey()
{
    if (!g_heldRelease.pending) return;
    g_heldRelease.pending = false;
    const HeldRelease r = g_heldRelease;
    if (!IsWindow(r.hwnd)) return;
    QKeyEvent e(QEvent::KeyRelease, r.key, r.modifiers, r.scanCode, r.virtualKey, r.nativeModifiers);
    TranslateKey(r.hwnd, &e, true);
}

// A key event: a held release first (or the pair it makes with this
// press), then this one, a release of a self-painted window held back.
bool TranslateKeyInOrder(HWND hwnd, QKeyEvent* ke, bool selfPainted)
{
    const bool down = ke->type() == QEvent::KeyPress;
    if (g_heldRelease.pending) {
        if (down && hwnd == g_heldRelease.hwnd && ke->key() == g_heldRelease.key && ke->timestamp() == g_heldRelease.time) {
            g_heldRelease.pending = false;
            g_pairedRepeat = true;
            const bool handled = TranslateKey(hwnd, ke, selfPainted);
            g_pairedRepeat = false;
            return handled;
        }
        ReleaseHeldKey();
        if (!IsWindow(hwnd)) return true;
    }
    if (!down && selfPainted && ke->spontaneous() && !ke->isAutoRepeat() && ke->timestamp() != 0) {
        g_heldRelease = {hwnd, ke->key(), ke->modifiers(), ke->nativeScanCode(), ke->nativeVirtualKey(),
                         ke->nativeModifiers(), ke->timestamp(), true, g_heldRelease.serial + 1};
        const unsigned serial = g_heldRelease.serial;
        QTimer::singleShot(kReleaseHoldMs, winimpl::Pump(), [serial] {
            if (g_heldRelease.serial != serial || !g_heldRelease.pending) return;
            // A busy program comes to its timers before the window system's
            // events that waited meanwhile: the press that pairs with this
            // release may be among them, so they go first.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (g_heldRelease.serial == serial) ReleaseHeldKey();
        });
        return true;
    }
    return TranslateKey(hwnd, ke, selfPainted);
}

bool TranslateEvent(HWND hwnd, QWidget* widget, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::InputMethod:
        g_lastInput = GetTickCount();
        ReleaseHeldKey();
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: g_lastInput = GetTickCount(); break;
    default: break;
    }
    auto w = Find(hwnd);
    if (!w) return false;
    bool selfPainted = winimpl::HasPictures(*w) && !w->stock;
    w.reset();
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return TranslateMouse(hwnd, static_cast<QMouseEvent*>(e));
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        QPoint global = we->globalPosition().toPoint();
        int delta = we->angleDelta().y();
        if (delta == 0) return selfPainted;
        WPARAM wp = MAKEWPARAM(int(MouseKeys(we->buttons(), we->modifiers())), delta);
        // The wheel goes to the focus window (then up its parents), not to
        // the window under the pointer.
        HWND target = IsWindow(g_focus) ? g_focus : hwnd;
        g_cursorPos = global;
        g_cursorKnown = true;
        bool reached = DeliverInput(MakeMsg(target, WM_MOUSEWHEEL, wp, MAKELPARAM(global.x(), global.y())));
        if (target != hwnd) {
            auto t = Find(target);
            if (reached && t && t->stock) {
                t.reset();
                ++g_injecting;
                QWidget* tw = WidgetOf(target);
                if (tw) {
                    QWheelEvent copy(tw->mapFromGlobal(global), global, we->pixelDelta(), we->angleDelta(), we->buttons(),
                                     we->modifiers(), we->phase(), we->inverted());
                    QCoreApplication::sendEvent(tw, &copy);
                }
                --g_injecting;
            }
            return true;
        }
        return selfPainted || !reached;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return TranslateKeyInOrder(hwnd, static_cast<QKeyEvent*>(e), selfPainted);
    case QEvent::InputMethod: {
        auto* ie = static_cast<QInputMethodEvent*>(e);
        if (ie->commitString().isEmpty()) return selfPainted;
        std::string gbk = Utf8ToGbk(ie->commitString().toStdString());
        bool allReached = true;
        for (unsigned char c : gbk) {
            if (!IsWindow(hwnd)) break;
            allReached = DeliverInput(MakeMsg(hwnd, WM_CHAR, WPARAM(c), 1)) && allReached;
        }
        return selfPainted || !allReached;
    }
    case QEvent::FocusIn:
        ChangeFocus(hwnd);
        return false;
    case QEvent::FocusOut:
        if (g_focus == hwnd) {
            HWND next = winimpl::WindowOfWidget(QApplication::focusWidget());
            if (next == hwnd) return false;
            g_focus = nullptr;
            g_lastFocusLost = hwnd;
            winimpl::SendDirect(hwnd, WM_KILLFOCUS, WPARAM(next), 0);
        }
        return false;
    case QEvent::Leave:
        SendLeave(hwnd);
        if (g_hoverWindow == hwnd) g_hoverWindow = nullptr;
        return false;
    case QEvent::Resize:
    case QEvent::Move:
        GeometryChanged(hwnd);
        return false;
    case QEvent::ContextMenu:
        // The window system's context-menu request: WM_CONTEXTMENU from the
        // right button's release stands for it (see menu.h).
        return e->spontaneous();
    case QEvent::WindowActivate: {
        // The window system's activation: an echo of ours, or the user's.
        if (!widget->isWindow()) return false;
        auto it = std::find(g_activationsAsked.begin(), g_activationsAsked.end(), hwnd);
        if (it != g_activationsAsked.end()) g_activationsAsked.erase(g_activationsAsked.begin(), it + 1);
        else Activate(hwnd);
        return false;
    }
    case QEvent::Close:
        // The frame's close button: the window decides (WM_CLOSE; the
        // default procedure destroys it).
        e->ignore();
        winimpl::SendDirect(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    default:
        return false;
    }
}

}  // namespace

namespace winimpl {
void ReleaseHeldKeyNow() { ReleaseHeldKey(); }

bool HasPictures(const Window& w) { return w.blank || w.image; }

void MakePictures(Window& w)
{
    if (!w.blank) return;
    w.blank = false;
    const QSize client(w.blankClientW, w.blankClientH), outer(w.blankOuterW, w.blankOuterH);
    if (!HasMargins(w.nc)) {
        w.image = NewWindowImage(client);
        w.whole = w.image;
    } else if (w.nativeFrame) {
        w.image = NewWindowImage(client);
        w.whole = NewWindowImage(outer);
    } else {
        w.whole = NewWindowImage(outer);
        const QPoint off(w.clientOffsetX, w.clientOffsetY);
        w.image = ClientView(w.whole, off, client.boundedTo(outer - QSize(off.x(), off.y())));
    }
}

std::shared_ptr<Window> Find(HWND hwnd)
{
    if (!hwnd) return nullptr;
    std::lock_guard<std::mutex> lock(g_tableLock);
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() ? nullptr : it->second;
}

HWND WindowOfWidget(QObject* widget)
{
    if (!widget) return nullptr;
    auto it = g_widgets.find(widget);
    return it == g_widgets.end() ? nullptr : it->second;
}

void ValidateAll(HWND hwnd)
{
    auto w = Find(hwnd);
    if (!w) return;
    *w->update = QRegion();
    w->erase = false;
}

void RunPaintPass()
{
    std::vector<HWND> dirty;
    dirty.swap(g_dirty);
    std::stable_sort(dirty.begin(), dirty.end(), [](HWND a, HWND b) { return DepthOf(a) < DepthOf(b); });
    for (HWND h : dirty) {
        auto w = Find(h);
        if (!w) continue;
        // Hidden windows and windows with redrawing off keep what waits
        // for painting until they are shown or redrawing is on again.
        if (w->noRedraw || (w->widget && !IsWindowVisible(h))) continue;
        if (w->ncDirty) {
            w.reset();
            PaintFrameNow(h);
            w = Find(h);
        }
        if (!w || w->update->isEmpty()) continue;
        w.reset();
        if (RepaintStock(h)) continue;
        MSG m = MakeMsg(h, WM_PAINT, 0, 0);
        DeliverQueued(&m);
    }
}

void PaintTreeNow(HWND hwnd)
{
    UpdateWindow(hwnd);
    auto w = Find(hwnd);
    if (!w) return;
    std::vector<HWND> children = w->children;
    w.reset();
    for (HWND c : children) PaintTreeNow(c);
}

ATOM RegisterStockClass(const char* name, UINT style, WNDPROC proc, QWidget* (*makeWidget)(HWND, QWidget*, DWORD))
{
    if (!EnsureApp() || FindClass(name)) return 0;
    auto c = std::make_shared<WindowClass>();
    c->name = name;
    c->atom = g_nextAtom++;
    c->style = style;
    c->proc = proc;
    c->makeWidget = makeWidget;
    g_classes.push_back(c);
    return c->atom;
}

HWND AdoptInnerWidget(HWND hwnd, QWidget* inner, const char* className, DWORD style, LONG_PTR id)
{
    auto p = Find(hwnd);
    auto cls = FindClass(className);
    if (!p || !p->widget || !inner || !cls || g_widgets.count(inner)) return nullptr;
    auto w = std::make_shared<Window>();
    HWND h = reinterpret_cast<HWND>(g_nextHandle += 0x10);
    w->handle = h;
    w->cls = cls;
    w->proc = cls->proc;
    w->style = style | WS_CHILD;
    w->parent = hwnd;
    w->id = id;
    w->widget = inner;
    w->stock = true;
    w->inner = true;
    w->image = winimpl::NewWindowImage(inner->size());
    w->whole = w->image;
    if (!g_bridge) g_bridge = new EventBridge;
    inner->installEventFilter(g_bridge);
    inner->setMouseTracking(true);
    inner->setGraphicsEffect(new StockEffect(h));
    g_widgets[inner] = h;
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        g_windows[h] = w;
    }
    // The inner window comes first among the control's children (GW_CHILD).
    p->children.insert(p->children.begin(), h);
    w.reset();
    p.reset();
    GeometryChanged(h);
    return IsWindow(h) ? h : nullptr;
}

POINT ClientOrigin(HWND hwnd)
{
    auto w = Find(hwnd);
    if (!w) return POINT{0, 0};
    QPoint off = ClientOffset(*w);
    return POINT{off.x(), off.y()};
}

void BindInnerWidget(HWND hwnd, QWidget* inner)
{
    if (!g_bridge) g_bridge = new EventBridge;
    inner->installEventFilter(g_bridge);
    inner->setMouseTracking(true);
    g_widgets[inner] = hwnd;
}

}  // namespace winimpl

namespace {
std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> all;
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (auto& kv : g_windows)
        if (!(kv.second->style & WS_CHILD) && kv.second->widget) all.push_back(kv.first);
    std::sort(all.begin(), all.end());
    return all;
}
}  // namespace

namespace winimpl {

void DestroyAllWindows()
{
    std::vector<HWND> all;
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        for (auto& kv : g_windows)
            if (!(kv.second->style & WS_CHILD)) all.push_back(kv.first);
    }
    for (HWND h : all) DestroyWindow(h);
}

}  // namespace winimpl

ATOM RegisterClassExA(const WNDCLASSEXA* wc)
{
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName || !wc->lpfnWndProc)
        return 0;
    if (!winimpl::EnsureApp()) return 0;
    if (FindClass(wc->lpszClassName)) return 0;
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->atom = g_nextAtom++;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    g_classes.push_back(c);
    return c->atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    auto c = FindClass(className);
    if (!c) return FALSE;
    g_classes.erase(std::find(g_classes.begin(), g_classes.end(), c));
    return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param)
{
    if (!winimpl::EnsureApp()) return nullptr;
    auto cls = FindClass(className);
    if (!cls) return nullptr;
    bool messageOnly = parent == HWND_MESSAGE;
    std::shared_ptr<Window> parentRec;
    if (parent && !messageOnly) {
        parentRec = Find(parent);
        if (!parentRec || parentRec->destroying) return nullptr;
        if ((style & WS_CHILD) && parentRec->messageOnly) messageOnly = true;
    }
    if ((style & WS_CHILD) && !parentRec && !messageOnly) return nullptr;
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);

    auto w = std::make_shared<Window>();
    HWND h = reinterpret_cast<HWND>(g_nextHandle += 0x10);
    w->handle = h;
    w->cls = cls;
    w->proc = cls->proc;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->parent = messageOnly ? nullptr : parent;
    w->messageOnly = messageOnly;
    w->id = (style & WS_CHILD) ? LONG_PTR(menuOrId) : 0;
    w->text = windowName ? windowName : "";
    if (messageOnly) {
        w->x = x;
        w->y = y;
        w->width = width;
        w->height = height;
    } else {
        Qt::WindowFlags flags = Qt::Widget;
        if (!(style & WS_CHILD)) {
            flags = (exStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
            if ((style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
            // The caption's buttons are the style's: none without the system
            // menu (no close box either), else the close box and the
            // minimise and maximise boxes the style asks for.
            else {
                flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
                if (style & WS_SYSMENU) {
                    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
                    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
                    if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
                }
            }
            if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
            if (exStyle & WS_EX_NOACTIVATE) flags |= Qt::WindowDoesNotAcceptFocus;
        }
        QWidget* widget = nullptr;
        if (cls->makeWidget && parentRec && (style & WS_CHILD)) {
            widget = cls->makeWidget(h, parentRec->widget, style);
            widget->setMouseTracking(true);
            // Input a stock control leaves alone is not its parent's (no
            // second WM_RBUTTONUP, hence no second context menu, there).
            widget->setAttribute(Qt::WA_NoMousePropagation);
            widget->setGraphicsEffect(new StockEffect(h));
            // The frame is the window's (non-client area), not Qt's.
            winimpl::FitStockContents(widget, RECT{0, 0, 0, 0});
            w->stock = true;
        } else {
            widget = new HostWidget(h, parentRec ? parentRec->widget : nullptr, flags);
        }
        widget->hide();
        w->widget = widget;
        w->nativeFrame = !(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION;
        PlaceWidget(*w, QRect(x, y, width, height));
        if (!(style & WS_CHILD)) widget->setWindowTitle(QString::fromStdString(GbkToUtf8(w->text)));
        if (style & WS_DISABLED) widget->setEnabled(false);
        if (cls->cursor) widget->setCursor(CursorOf(cls->cursor));
        if (!g_bridge) g_bridge = new EventBridge;
        widget->installEventFilter(g_bridge);
        g_widgets[widget] = h;
        w->widget = widget;
        w->blank = true;
        w->blankClientW = w->blankOuterW = std::max(0, width);
        w->blankClientH = w->blankOuterH = std::max(0, height);
    }
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        g_windows[h] = w;
    }
    if (parentRec && !messageOnly) parentRec->children.push_back(h);
    w.reset();
    parentRec.reset();

    CREATESTRUCTA cs{param, instance, menuOrId, parent, height, width, y, x, LONG(style), windowName, className, exStyle};
    if (!winimpl::SendDirect(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(h);
        return nullptr;
    }
    // A window with a frame learns its client area before WM_CREATE.
    if (!messageOnly && HasFrameStyles(style, exStyle)) {
        QRect outer(x, y, width, height);
        CalcFrame(h, outer, true);
        if (auto fw = Find(h)) {
            PlaceWidget(*fw, outer);
            fw->ncDirty = true;
        }
    }
    if (!IsWindow(h) || winimpl::SendDirect(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!IsWindow(h)) return nullptr;
    GeometryChanged(h);
    if (!IsWindow(h)) return nullptr;
    // A top-level window takes the screen beneath it when it is shown (every
    // window starts hidden); only a child takes its parent's pixels now.
    if (auto cw = Find(h); cw && (cw->style & WS_CHILD)) TakeWhatLiesBeneath(*cw);
    InvalidateRect(h, nullptr, TRUE);
    if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
    return IsWindow(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND h)
{
    if (!winimpl::OnUiThread()) return FALSE;
    auto w = Find(h);
    if (!w || w->destroying) return FALSE;
    w->destroying = true;
    if (w->widget && !w->inner) w->widget->hide();
    w->style &= ~WS_VISIBLE;
    w.reset();
    ActivateAfter(h);
    // Owned top-level windows go first.
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        for (auto& kv : g_windows)
            if (kv.second->parent == h && !(kv.second->style & WS_CHILD)) owned.push_back(kv.first);
    }
    for (HWND o : owned) DestroyWindow(o);
    if (g_capture == h) ReleaseCapture();
    winimpl::SendDirect(h, WM_DESTROY, 0, 0);
    DestroyTree(h);
    return TRUE;
}

namespace {

// After WM_DESTROY: the children, WM_NCDESTROY, then the handle dies.
void DestroyTree(HWND h)
{
    auto w = Find(h);
    if (!w) return;
    std::vector<HWND> children = w->children;
    w.reset();
    for (HWND c : children) {
        auto cw = Find(c);
        if (!cw || cw->destroying) continue;
        cw->destroying = true;
        cw->style &= ~WS_VISIBLE;
        cw.reset();
        if (g_capture == c) ReleaseCapture();
        winimpl::SendDirect(c, WM_DESTROY, 0, 0);
        DestroyTree(c);
    }
    winimpl::SendDirect(h, WM_NCDESTROY, 0, 0);
    winimpl::KillWindowTimers(h);
    RevokeDragDrop(h);  // the window's drop target is released with it
    w = Find(h);
    if (!w) return;
    if (g_focus == h) g_focus = nullptr;
    if (g_lastFocusLost == h) g_lastFocusLost = nullptr;
    if (g_mouseWindow == h) g_mouseWindow = nullptr;
    if (g_hoverWindow == h) g_hoverWindow = nullptr;
    if (g_stockPressed == h) g_stockPressed = nullptr;
    if (g_active == h) g_active = nullptr;
    std::erase(g_activeOrder, h);
    if (w->parent && (w->style & WS_CHILD)) {
        if (auto p = Find(w->parent)) p->children.erase(std::remove(p->children.begin(), p->children.end(), h), p->children.end());
    }
    g_dirty.erase(std::remove(g_dirty.begin(), g_dirty.end(), h), g_dirty.end());
    if (QWidget* widget = w->widget) {
        for (auto it = g_widgets.begin(); it != g_widgets.end();) {
            if (it->second == h) {
                it->first->removeEventFilter(g_bridge);
                it = g_widgets.erase(it);
            } else {
                ++it;
            }
        }
        if (auto* host = dynamic_cast<HostWidget*>(widget)) host->hwnd = nullptr;
        // An inner part belongs to its control's widget, which deletes it.
        if (!w->inner) {
            widget->hide();
            widget->deleteLater();
        }
        w->widget = nullptr;
    }
    std::lock_guard<std::mutex> lock(g_tableLock);
    g_windows.erase(h);
}

}  // namespace

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

BOOL IsChild(HWND parent, HWND hwnd)
{
    auto w = Find(hwnd);
    while (w && (w->style & WS_CHILD) && w->parent) {
        if (w->parent == parent) return TRUE;
        w = Find(w->parent);
    }
    return FALSE;
}

HWND GetParent(HWND hwnd)
{
    auto w = Find(hwnd);
    if (!w) return nullptr;
    return (w->style & (WS_CHILD | WS_POPUP)) ? w->parent : nullptr;
}

HWND SetParent(HWND hwnd, HWND newParent)
{
    auto w = Find(hwnd);
    if (!w || w->messageOnly) return nullptr;
    std::shared_ptr<Window> np;
    if (newParent) {
        np = Find(newParent);
        if (!np || np->messageOnly || newParent == hwnd || IsChild(hwnd, newParent)) return nullptr;
    }
    HWND old = w->parent;
    if (old && (w->style & WS_CHILD)) {
        if (auto op = Find(old)) op->children.erase(std::remove(op->children.begin(), op->children.end(), hwnd), op->children.end());
    }
    bool visible = (w->style & WS_VISIBLE) != 0;
    QRect geo = OuterRectOf(*w);
    if (np && (w->style & WS_CHILD)) {
        w->widget->setParent(np->widget, Qt::Widget);
        np->children.push_back(hwnd);
    } else {
        Qt::WindowFlags flags = Qt::Window;
        if ((w->style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
        w->widget->setParent(np ? np->widget : nullptr, flags);
    }
    w->parent = newParent;
    w->nativeFrame = false;
    PlaceWidget(*w, geo);
    RebuildImages(*w);
    if (visible) w->widget->show();
    return old;
}

HWND GetWindow(HWND hwnd, UINT command)
{
    auto w = Find(hwnd);
    if (!w) return nullptr;
    switch (command) {
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front();
    case GW_OWNER: return (w->style & WS_CHILD) ? nullptr : w->parent;
    case GW_HWNDNEXT: {
        if (!(w->style & WS_CHILD)) {
            // Top-level windows lie in the order they were last active, the
            // active one on top: the next below is the shown one active before.
            w.reset();
            auto it = std::find(g_activeOrder.rbegin(), g_activeOrder.rend(), hwnd);
            if (it == g_activeOrder.rend()) return nullptr;
            for (++it; it != g_activeOrder.rend(); ++it)
                if (IsWindow(*it) && IsWindowVisible(*it)) return *it;
            return nullptr;
        }
        auto p = Find(w->parent);
        if (!p) return nullptr;
        auto it = std::find(p->children.begin(), p->children.end(), hwnd);
        if (it == p->children.end() || ++it == p->children.end()) return nullptr;
        return *it;
    }
    default: return nullptr;
    }
}

namespace {

bool IsKeyOrButton(UINT msg)
{
    switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL: return true;
    default: return false;
    }
}

// A key, character, button or wheel message that code posted or sent to a
// stock control: its widget gets it as the window system's event would
// come. A GBK character comes in two WM_CHARs: the first waits.
void InjectInput(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = Find(h);
    if (!w || !w->widget) return;
    QWidget* wd = w->widget;
    Qt::KeyboardModifiers mods;
    if (GetKeyState(VK_SHIFT) < 0) mods |= Qt::ShiftModifier;
    if (GetKeyState(VK_CONTROL) < 0) mods |= Qt::ControlModifier;
    ++g_injecting;
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        bool keypad = false;
        int key = winimpl::QtKeyFromVk(int(wParam), &keypad);
        if (!key) break;
        bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
        QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, key, keypad ? mods | Qt::KeypadModifier : mods);
        QCoreApplication::sendEvent(wd, &e);
        break;
    }
    case WM_CHAR: {
        auto c = static_cast<unsigned char>(wParam);
        std::string bytes;
        if (w->pendingLead) {
            bytes = {char(w->pendingLead), char(c)};
            w->pendingLead = 0;
        } else if (IsGbkLeadByte(c)) {
            w->pendingLead = c;
            break;
        } else {
            bytes = std::string(1, char(c));
        }
        int key = Qt::Key_unknown;
        QString text = QString::fromStdString(GbkToUtf8(bytes));
        switch (c) {
        case 8: key = Qt::Key_Backspace; text.clear(); break;
        case 9: key = Qt::Key_Tab; break;
        case 13: key = Qt::Key_Return; break;
        case 27: key = Qt::Key_Escape; break;
        default:
            if (c < 32) text.clear();
            else if (c < 128 && std::isalnum(c)) key = std::toupper(c);
            break;
        }
        if (key == Qt::Key_unknown && text.isEmpty()) break;
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(wd, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QCoreApplication::sendEvent(wd, &release);
        break;
    }
    case WM_MOUSEWHEEL: {
        QPoint global(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        QWheelEvent e(wd->mapFromGlobal(global), global, QPoint(), QPoint(0, GET_WHEEL_DELTA_WPARAM(wParam)),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(wd, &e);
        break;
    }
    default: {
        bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN;
        Qt::MouseButton b = (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) ? Qt::LeftButton : Qt::RightButton;
        QPoint local = QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) + ClientOffset(*w);
        QWidget* target = wd;
        if (QWidget* inner = wd->childAt(local)) target = inner;
        QPoint global = wd->mapToGlobal(local);
        QMouseEvent e(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, target->mapFromGlobal(global),
                      global, b, down ? Qt::MouseButtons(b) : Qt::NoButton, mods);
        QCoreApplication::sendEvent(target, &e);
        break;
    }
    }
    --g_injecting;
}

}  // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    bool fromWindowSystem = g_probe && g_probe->hwnd == hwnd && g_probe->msg == msg;
    if (fromWindowSystem) g_probe->reached = true;
    auto w = Find(hwnd);
    if (!w) return 0;
    if (LRESULT r = 0; menuimpl::DefaultMessage(hwnd, msg, wParam, lParam, &r)) return r;
    if (w->stock && fromWindowSystem && msg == WM_LBUTTONDOWN && w->widget && (w->widget->focusPolicy() & Qt::ClickFocus) &&
        !(w->style & WS_DISABLED) && GetFocus() != hwnd) {
        // A control takes the focus when clicked.
        w.reset();
        SetFocus(hwnd);
        w = Find(hwnd);
        if (!w) return 0;
    }
    if (w->stock && !fromWindowSystem && IsKeyOrButton(msg) && winimpl::OnUiThread()) {
        w.reset();
        InjectInput(hwnd, msg, wParam, lParam);
        if (msg != WM_MOUSEWHEEL) return 0;
        w = Find(hwnd);
        if (!w) return 0;
    }
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_ACTIVATE: {
        // The activated window takes the focus: back to the window inside it
        // that had it when it was deactivated, else the window itself. Not
        // while minimised, nor when the focus is already inside or is on its
        // way there.
        if (LOWORD(wParam) == WA_INACTIVE || HIWORD(wParam) != 0 || (w->style & WS_CHILD)) return 0;
        HWND focus = GetFocus();
        if (g_focusAsked && (g_focusAsked == hwnd || IsChild(hwnd, g_focusAsked))) return 0;
        if (focus && (focus == hwnd || IsChild(hwnd, focus))) return 0;
        HWND to = w->lastFocus;
        w.reset();
        bool usable = to && IsWindow(to) && (to == hwnd || IsChild(hwnd, to));
        for (HWND a = to; usable && a && a != hwnd; a = GetParent(a))
            usable = IsWindowVisible(a) && IsWindowEnabled(a);
        SetFocus(usable ? to : hwnd);
        return 0;
    }
    case WM_PAINT: {
        if (w->stock) {
            // Qt's picture of the control, into the part being painted.
            w->defaultPainted = true;
            std::shared_ptr<QImage> look = w->look;
            QPoint off(w->clientOffsetX, w->clientOffsetY);
            w.reset();
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            QImage* target = dc ? winimpl::TargetOf(dc) : nullptr;
            if (target && look && !look->isNull()) {
                QRect r = ToQRect(ps.rcPaint);
                QPainter p(target);
                p.drawImage(r.topLeft(), *look, r.translated(off));
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        if (w->stock && wParam && w->widget) {
            // The control's background colour, as Qt fills it.
            QColor c = w->widget->palette().color(w->widget->backgroundRole());
            w.reset();
            RECT r;
            GetClientRect(hwnd, &r);
            HBRUSH b = CreateSolidBrush(RGB(c.red(), c.green(), c.blue()));
            FillRect(reinterpret_cast<HDC>(wParam), &r, b);
            DeleteObject(b);
            return 1;
        }
        HBRUSH brush = w->cls->background;
        if (!brush || !wParam) return 0;
        RECT r;
        GetClientRect(hwnd, &r);
        return FillRect(reinterpret_cast<HDC>(wParam), &r, brush) ? 1 : 0;
    }
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (w->widget && w->widget->isWindow()) w->widget->setWindowTitle(QString::fromStdString(GbkToUtf8(w->text)));
        return TRUE;
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam) return 0;
        size_t n = std::min(w->text.size(), size_t(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_SETFONT: {
        if (!w->stock) return 0;
        auto font = reinterpret_cast<HFONT>(wParam);
        w->font = font;
        if (w->widget) w->widget->setFont(font ? font->font : QApplication::font());
        w.reset();
        if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->stock ? w->font : nullptr);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        // The system's colours for a control that asks its parent.
        bool field = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
        auto dc = reinterpret_cast<HDC>(wParam);
        if (dc) {
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
        }
        return reinterpret_cast<LRESULT>(GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: return SendMessageA(hwnd, WM_CLOSE, 0, 0);
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_MOVE:
        case SC_SIZE: w.reset(); StartDrag(hwnd, wParam); return 0;
        default: return 0;
        }
    case WM_MOUSEWHEEL:
        // Unhandled wheel turns go up to the parent.
        if ((w->style & WS_CHILD) && w->parent) return SendMessageA(w->parent, msg, wParam, lParam);
        return 0;
    case WM_NCCALCSIZE: {
        if (!lParam || (w->stock && w->widget && !winimpl::TakesWindowFrame(w->widget))) return 0;
        RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        RECT f = DefaultFrame(w->style, w->exStyle);
        r->left += f.left;
        r->top += f.top;
        r->right = std::max(r->left, LONG(r->right - f.right));
        r->bottom = std::max(r->top, LONG(r->bottom - f.bottom));
        return 0;
    }
    case WM_NCHITTEST: {
        if (!w->widget) return HTNOWHERE;
        QPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        QRect outer(w->widget->mapToGlobal(QPoint(0, 0)) - (w->nativeFrame ? QPoint(w->nc.left, w->nc.top) : QPoint(0, 0)),
                    OuterSizeOf(*w));
        if (!outer.contains(p)) return HTNOWHERE;
        QRect client = ClientRectOf(*w).translated(outer.topLeft() + QPoint(w->nc.left, w->nc.top));
        if (client.contains(p)) return HTCLIENT;
        if (w->style & WS_THICKFRAME) {
            int b = GetSystemMetrics(SM_CXFRAME), corner = b + GetSystemMetrics(SM_CYCAPTION) - 1;
            int x = p.x() - outer.left(), y = p.y() - outer.top(), cx = outer.width(), cy = outer.height();
            bool l = x < b, r = x >= cx - b, t = y < b, bt = y >= cy - b;
            if (l || r) t = t || y < corner, bt = bt || y >= cy - corner;
            if (t || bt) l = l || x < corner, r = r || x >= cx - corner;
            if (t) return l ? HTTOPLEFT : r ? HTTOPRIGHT : HTTOP;
            if (bt) return l ? HTBOTTOMLEFT : r ? HTBOTTOMRIGHT : HTBOTTOM;
            if (l) return HTLEFT;
            if (r) return HTRIGHT;
        }
        if ((w->style & WS_CAPTION) == WS_CAPTION && p.y() < client.top()) return HTCAPTION;
        return HTBORDER;
    }
    case WM_NCPAINT:
        w.reset();
        PaintDefaultFrame(hwnd);
        return 0;
    case WM_SETCURSOR: {
        // The parent may decide first; then the cursor of the class in the
        // client area, a sizing cursor on a sizing edge.
        if ((w->style & WS_CHILD) && w->parent && SendMessageA(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        switch (SHORT(LOWORD(uintptr_t(lParam)))) {
        case HTCLIENT:
            if (!w->cls->cursor) return FALSE;
            SetCursor(w->cls->cursor);
            return TRUE;
        case HTLEFT:
        case HTRIGHT: SetCursor(LoadCursorA(nullptr, IDC_SIZEWE)); return TRUE;
        case HTTOP:
        case HTBOTTOM: SetCursor(LoadCursorA(nullptr, IDC_SIZENS)); return TRUE;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT: SetCursor(LoadCursorA(nullptr, IDC_SIZENWSE)); return TRUE;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT: SetCursor(LoadCursorA(nullptr, IDC_SIZENESW)); return TRUE;
        default: SetCursor(LoadCursorA(nullptr, IDC_ARROW)); return TRUE;
        }
    }
    case WM_SETREDRAW:
        w->noRedraw = !wParam;
        if (w->widget) w->widget->setUpdatesEnabled(wParam != 0);
        if (wParam) {
            w.reset();
            RequeuePending(hwnd);
        }
        return 0;
    case WM_MOUSEACTIVATE: {
        if ((w->style & WS_CHILD) && w->parent) {
            HWND parent = w->parent;
            w.reset();
            if (LRESULT r = SendMessageA(parent, WM_MOUSEACTIVATE, wParam, lParam)) return r;
            w = Find(hwnd);
            if (!w) return MA_NOACTIVATE;
        }
        auto top = Find(TopLevelOf(hwnd));
        return top && (top->exStyle & WS_EX_NOACTIVATE) ? MA_NOACTIVATE : MA_ACTIVATE;
    }
    case WM_NCLBUTTONDOWN:
        if (wParam == WPARAM(HTCAPTION)) return SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lParam);
        if (wParam >= WPARAM(HTLEFT) && wParam <= WPARAM(HTBOTTOMRIGHT))
            return SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE + (wParam - HTLEFT + WMSZ_LEFT), lParam);
        return 0;
    default: return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!proc) return 0;
    return proc(hwnd, msg, wParam, lParam);
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    auto w = Find(hwnd);
    if (!w) return 0;
    switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    case GWL_ID: return w->id;
    case GWL_STYLE: return LONG_PTR(w->style);
    case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
    case GWL_USERDATA: return w->userData;
    default: return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    auto w = Find(hwnd);
    if (!w) return 0;
    LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    switch (index) {
    case GWL_WNDPROC:
        if (!value) return 0;
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_ID: w->id = value; break;
    case GWL_STYLE: {
        // Frame bits take effect with SetWindowPos(SWP_FRAMECHANGED);
        // WS_VISIBLE and WS_DISABLED at once, without messages.
        DWORD style = DWORD(value);
        w->style = style;
        if (QWidget* wd = w->widget) {
            wd->setEnabled(!(style & WS_DISABLED));
            bool show = (style & WS_VISIBLE) != 0;
            if (show != !wd->isHidden()) {
                if (show) {
                    wd->setAttribute(Qt::WA_ShowWithoutActivating, true);
                    wd->show();
                    wd->setAttribute(Qt::WA_ShowWithoutActivating, false);
                    w->ncDirty = HasMargins(w->nc);
                    if (w->ncDirty) AddDirty(hwnd);
                } else {
                    wd->hide();
                }
            }
        }
        break;
    }
    case GWL_EXSTYLE: w->exStyle = DWORD(value); break;
    case GWL_USERDATA: w->userData = value; break;
    case GWL_HWNDPARENT:
        if (!(w->style & WS_CHILD)) {
            // A new owner: the window now stays in front of it (and goes
            // with it), as an owned window does.
            HWND owner = reinterpret_cast<HWND>(value);
            auto o = owner ? Find(owner) : nullptr;
            if (owner && !o) break;
            w->parent = owner;
            if (w->widget) {
                QWidget* to = o ? o->widget : nullptr;
                o.reset();
                const bool shown = w->widget->isVisible();
                w->widget->setParent(to, w->widget->windowFlags());
                if (shown) w->widget->show();
            }
        }
        break;
    default: return 0;
    }
    return old;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
    if (!IsWindow(hwnd)) return FALSE;
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) { return int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

int GetClassNameA(HWND hwnd, LPSTR buffer, int size)
{
    auto w = Find(hwnd);
    if (!w || !buffer || size <= 0) return 0;
    size_t n = std::min(w->cls->name.size(), size_t(size) - 1);
    std::memcpy(buffer, w->cls->name.data(), n);
    buffer[n] = 0;
    return int(n);
}

void SetWindowName(HWND hwnd, const char* name)
{
    if (auto w = Find(hwnd)) {
        w->name = name ? name : "";
        if (w->widget) w->widget->setObjectName(QString::fromStdString(GbkToUtf8(w->name)));
    }
}

std::string GetWindowName(HWND hwnd)
{
    auto w = Find(hwnd);
    return w ? w->name : std::string();
}

BOOL ShowWindow(HWND hwnd, int command)
{
    auto w = Find(hwnd);
    if (!w) return FALSE;
    bool was = (w->style & WS_VISIBLE) != 0;
    bool show = command != SW_HIDE;
    if (show != was) {
        w.reset();
        winimpl::SendDirect(hwnd, WM_SHOWWINDOW, show, 0);
        w = Find(hwnd);
        if (!w) return was;
    }
    if (show) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
    if (show && !was && HasMargins(w->nc) && !w->nativeFrame) {
        w->ncDirty = true;
        AddDirty(hwnd);
    }
    if (show && !was) {
        // Pixels taken from beneath replace what the window showed before
        // it was hidden: all of it is painted again, as when first shown.
        if (TakeWhatLiesBeneath(*w)) {
            if (HasClientPixels(*w)) {
                *w->update = QRegion(ClientRectOf(*w));
                w->erase = true;
            }
            if (HasMargins(w->nc) && !w->nativeFrame) w->ncDirty = true;
        }
        RequeuePending(hwnd);
    }
    if (QWidget* widget = w->widget) {
        bool top = widget->isWindow();
        // A window that is never activated is not activated by Qt either
        // when it shows.
        const bool quiet = top && show && (w->exStyle & WS_EX_NOACTIVATE);
        if (quiet) widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
        switch (command) {
        case SW_HIDE: widget->hide(); break;
        case SW_SHOWMAXIMIZED: top ? widget->showMaximized() : widget->show(); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED: top ? widget->showMinimized() : widget->show(); break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
            widget->show();
            widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL: top ? widget->showNormal() : widget->show(); break;
        default: widget->show(); break;
        }
        if (quiet) widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
        bool activate =
            top && show && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !(w->exStyle & WS_EX_NOACTIVATE);
        if (activate) {
            AskActivation(hwnd, widget);
            w.reset();
            Activate(hwnd);
            w = Find(hwnd);
            if (!w) return was;
        }
    }
    if (!show && was) {
        w.reset();
        ActivateAfter(hwnd);
    }
    w.reset();
    GeometryChanged(hwnd);
    return was;
}

BOOL IsWindowVisible(HWND hwnd)
{
    for (auto w = Find(hwnd); w; w = (w->style & WS_CHILD) ? Find(w->parent) : nullptr) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!(w->style & WS_CHILD)) return TRUE;
    }
    return FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    auto w = Find(hwnd);
    if (!w) return FALSE;
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    if (w->widget) w->widget->setEnabled(enable);
    w.reset();
    if (!enable && (g_focus == hwnd)) ChangeFocus(nullptr);
    if (enable) {
        // Disabling took the toolkit's focus from the window inside (it
        // refuses the focus for a disabled window, and a modal window's end
        // may hand the focus back before its owner is enabled again). Give
        // it back to the window that holds the focus here, so the toolkit's
        // own activation does not move it to the first control.
        HWND f = GetFocus();
        QWidget* fw = f && (f == hwnd || IsChild(hwnd, f)) ? WidgetOf(f) : nullptr;
        if (fw && fw->isEnabled() && QApplication::focusWidget() != fw) fw->setFocus(Qt::OtherFocusReason);
    }
    winimpl::SendDirect(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    auto w = Find(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd)
{
    QWidget* wd = WidgetOf(hwnd);
    return wd && wd->isWindow() && wd->isMaximized() ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    QWidget* wd = WidgetOf(hwnd);
    return wd && wd->isWindow() && wd->isMinimized() ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    auto w = Find(hwnd);
    if (!w) return FALSE;
    WINDOWPOS pos{hwnd, insertAfter, x, y, std::max(width, 0), std::max(height, 0), flags};
    if (!(flags & SWP_NOSENDCHANGING)) {
        w.reset();
        winimpl::SendDirect(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        w = Find(hwnd);
        if (!w) return FALSE;
    }
    QRect old = OuterRectOf(*w);
    QRect r = old;
    if (!(pos.flags & SWP_NOMOVE)) r.moveTo(pos.x, pos.y);
    if (!(pos.flags & SWP_NOSIZE)) r.setSize(QSize(std::max(pos.cx, 0), std::max(pos.cy, 0)));
    bool frameChanged = (pos.flags & SWP_FRAMECHANGED) != 0;
    if (w->widget && (r.size() != old.size() || frameChanged)) {
        RECT before = w->nc;
        w.reset();
        CalcFrame(hwnd, r, false);
        w = Find(hwnd);
        if (!w) return FALSE;
        if (std::memcmp(&before, &w->nc, sizeof before) != 0) frameChanged = true;
    }
    if (QWidget* widget = w->widget) {
        PlaceWidget(*w, r);
        if (!(pos.flags & SWP_NOZORDER)) {
            // A sibling named: the window goes straight beneath it (the
            // special places are no window's handle).
            auto after = Find(pos.hwndInsertAfter);
            if (after && after->widget && after->widget != widget && after->widget->parentWidget() == widget->parentWidget())
                widget->stackUnder(after->widget);
            else if (pos.hwndInsertAfter == HWND_BOTTOM) widget->lower();
            else widget->raise();
        }
    } else {
        w->x = r.x();
        w->y = r.y();
        w->width = r.width();
        w->height = r.height();
    }
    if (frameChanged && w->widget) {
        // The client moved inside the window: all of it is painted again.
        RebuildImages(*w);
        w->ncDirty = true;
        if (HasClientPixels(*w)) {
            *w->update = QRegion(ClientRectOf(*w));
            w->erase = true;
        }
        AddDirty(hwnd);
    }
    w.reset();
    GeometryChanged(hwnd);
    if (!IsWindow(hwnd)) return FALSE;
    pos.x = r.x();
    pos.y = r.y();
    pos.cx = r.width();
    pos.cy = r.height();
    winimpl::SendDirect(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (pos.flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (pos.flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (pos.flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    if (!(pos.flags & SWP_NOREDRAW) && !(pos.flags & SWP_NOSIZE)) InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    auto w = Find(hwnd);
    if (!w || !rect) return FALSE;
    QRect r = ClientRectOf(*w);
    *rect = RECT{0, 0, r.width(), r.height()};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    auto w = Find(hwnd);
    if (!w || !rect) return FALSE;
    if (!w->widget) {
        *rect = RECT{w->x, w->y, w->x + w->width, w->y + w->height};
        return TRUE;
    }
    QRect r(w->widget->mapToGlobal(QPoint(0, 0)), OuterSizeOf(*w));
    if (w->nativeFrame) r.translate(-w->nc.left, -w->nc.top);
    *rect = ToWinRect(r);
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    auto w = Find(hwnd);
    if (!w || !w->widget || !point) return FALSE;
    QPoint p = w->widget->mapToGlobal(QPoint(point->x, point->y) + ClientOffset(*w));
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    auto w = Find(hwnd);
    if (!w || !w->widget || !point) return FALSE;
    QPoint p = w->widget->mapFromGlobal(QPoint(point->x, point->y)) - ClientOffset(*w);
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL BringWindowToTop(HWND hwnd)
{
    QWidget* wd = WidgetOf(hwnd);
    if (!wd) return FALSE;
    wd->raise();
    if (wd->isWindow() && wd->isVisible()) {
        AskActivation(hwnd, wd);
        Activate(hwnd);
    }
    return TRUE;
}

HWND SetActiveWindow(HWND hwnd)
{
    HWND old = GetActiveWindow();
    HWND top = TopLevelOf(hwnd);
    if (!top || !winimpl::OnUiThread()) return nullptr;
    auto w = Find(top);
    if (!w || (w->exStyle & WS_EX_NOACTIVATE)) return old;
    QWidget* wd = w->widget;
    w.reset();
    AskActivation(top, wd);
    Activate(top);
    return old;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    if (!TopLevelOf(hwnd)) return FALSE;
    SetActiveWindow(hwnd);
    return GetActiveWindow() == TopLevelOf(hwnd) ? TRUE : FALSE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetFocus(HWND hwnd)
{
    if (!winimpl::OnUiThread()) return nullptr;
    HWND old = IsWindow(g_focus) ? g_focus : nullptr;
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    // The window's top-level window becomes the active one first.
    HWND top = TopLevelOf(hwnd);
    if (QWidget* tw = WidgetOf(top); tw && tw->isVisible() && top != g_active) {
        auto t = Find(top);
        if (t && !(t->exStyle & WS_EX_NOACTIVATE)) {
            t.reset();
            AskActivation(top, tw);
            HWND savedAsked = g_focusAsked;
            g_focusAsked = hwnd;
            Activate(top);
            g_focusAsked = savedAsked;
        }
    }
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    ChangeFocus(hwnd);
    if (QWidget* wd = WidgetOf(hwnd)) wd->setFocus(Qt::OtherFocusReason);
    return old;
}

HWND GetFocus() { return IsWindow(g_focus) ? g_focus : nullptr; }

HWND GetActiveWindow() { return IsWindow(g_active) ? g_active : nullptr; }

HWND SetCapture(HWND hwnd)
{
    HWND old = IsWindow(g_capture) ? g_capture : nullptr;
    auto w = Find(hwnd);
    if (!w || !winimpl::OnUiThread()) return old;
    if (old == hwnd) return old;
    if (QWidget* ow = WidgetOf(old)) {
        if (QWidget::mouseGrabber() == ow) ow->releaseMouse();
    }
    g_capture = hwnd;
    // Offscreen windows cannot grab; capture then works by redirection alone.
    if (w->widget && w->widget->isVisible() && QGuiApplication::platformName() != QLatin1String("offscreen"))
        w->widget->grabMouse();
    w.reset();
    if (old) winimpl::SendDirect(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture()
{
    HWND old = g_capture;
    g_capture = nullptr;
    if (!old) return TRUE;
    if (QWidget* ow = WidgetOf(old)) {
        if (QWidget::mouseGrabber() == ow) ow->releaseMouse();
    }
    if (IsWindow(old)) winimpl::SendDirect(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return IsWindow(g_capture) ? g_capture : nullptr; }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track)
{
    if (!track) return FALSE;
    auto w = Find(track->hwndTrack);
    if (!w) return FALSE;
    if (track->dwFlags & TME_CANCEL) {
        if (track->dwFlags & TME_LEAVE) w->trackLeave = false;
        if ((track->dwFlags & TME_HOVER) && g_hoverWindow == track->hwndTrack) g_hoverWindow = nullptr;
        return TRUE;
    }
    if (track->dwFlags & TME_HOVER) {
        if (!g_hoverTimer) {
            g_hoverTimer = new QTimer(winimpl::Pump());
            g_hoverTimer->setSingleShot(true);
            g_hoverTimer->setTimerType(Qt::PreciseTimer);
            QObject::connect(g_hoverTimer, &QTimer::timeout, [] { HoverTimeout(); });
        }
        g_hoverWindow = track->hwndTrack;
        g_hoverAnchor = g_cursorPos;
        g_hoverTimer->start(int(track->dwHoverTime == HOVER_DEFAULT ? 400 : std::min<DWORD>(track->dwHoverTime, 60000)));
    }
    if (!(track->dwFlags & TME_LEAVE)) return TRUE;
    // The pointer where GetCursorPos tells it: until a move or SetCursorPos
    // placed it, where the window system has it.
    const QPoint pointer = g_cursorKnown ? g_cursorPos : QCursor::pos();
    const bool inside = w->widget && w->widget->rect().contains(w->widget->mapFromGlobal(pointer));
    if (inside) {
        w->trackLeave = true;
    } else {
        w->trackLeave = false;
        PostMessageA(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
    }
    return TRUE;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point) return FALSE;
    QPoint p = g_cursorKnown ? g_cursorPos : QCursor::pos();
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    if (!winimpl::EnsureApp()) return FALSE;
    QPoint p(x, y);
    if (g_clipOn) p = InsideClip(p);
    g_cursorPos = p;
    g_cursorKnown = true;
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        // The window system moves the pointer and reports the move.
        QCursor::setPos(p);
        return TRUE;
    }
    // Offscreen there is no pointer: the window under the point hears the move.
    if (QWidget* under = QApplication::widgetAt(p)) {
        if (winimpl::WindowOfWidget(under)) {
            QMouseEvent e(QEvent::MouseMove, under->mapFromGlobal(p), p, Qt::NoButton, QApplication::mouseButtons(),
                          QApplication::keyboardModifiers());
            QCoreApplication::sendEvent(under, &e);
        }
    }
    return TRUE;
}

BOOL ClipCursor(const RECT* rect)
{
    g_clipOn = rect != nullptr && rect->right > rect->left && rect->bottom > rect->top;
    if (g_clipOn) g_clip = ToQRect(*rect);
    if (!winimpl::OnUiThread() || !winimpl::EnsureApp() || !HoldsRealPointer()) return TRUE;
    if (!g_clipOn) {
        if (g_clipTimer) g_clipTimer->stop();
        return TRUE;
    }
    if (!g_clipTimer) {
        g_clipTimer = new QTimer(winimpl::Pump());
        g_clipTimer->setInterval(10);
        QObject::connect(g_clipTimer, &QTimer::timeout, [] {
            if (g_clipOn) HoldPointerInClip(QCursor::pos());
            else g_clipTimer->stop();
        });
    }
    g_clipTimer->start();
    HoldPointerInClip(QCursor::pos());
    return TRUE;
}

BOOL GetClipCursor(RECT* rect)
{
    if (!rect) return FALSE;
    if (g_clipOn) *rect = ToWinRect(g_clip);
    else *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
}

BOOL GetLastInputInfo(LASTINPUTINFO* info)
{
    if (!info) return FALSE;
    info->dwTime = g_lastInput;
    return TRUE;
}

void keybd_event(BYTE vk, BYTE, DWORD flags, ULONG_PTR)
{
    // Typed into the program's own focus window only, as the keyboard would.
    if (!winimpl::OnUiThread()) return;
    QWidget* wd = WidgetOf(GetFocus());
    if (!wd) return;
    bool keypad = false;
    int key = winimpl::QtKeyFromVk(vk, &keypad);
    if (!key) return;
    bool up = flags & KEYEVENTF_KEYUP;
    Qt::KeyboardModifiers mods;
    if (GetKeyState(VK_SHIFT) < 0) mods |= Qt::ShiftModifier;
    if (GetKeyState(VK_CONTROL) < 0) mods |= Qt::ControlModifier;
    if (GetKeyState(VK_MENU) < 0) mods |= Qt::AltModifier;
    if (keypad) mods |= Qt::KeypadModifier;
    QString text = up ? QString() : QString::fromStdString(winimpl::KeyText(vk, mods & Qt::ShiftModifier, mods & Qt::ControlModifier));
    QKeyEvent e(up ? QEvent::KeyRelease : QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(wd, &e);
}

HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name)
{
    // The program's own cursors are files beside it, asked for by name.
    if (module) return IS_INTRESOURCE(name) ? nullptr : LoadProgramCursor(name);
    if (!IS_INTRESOURCE(name)) return nullptr;
    uintptr_t id = uintptr_t(name);
    if ((id >= 32512 && id <= 32516) || (id >= 32642 && id <= 32650 && id != 32647))
        return reinterpret_cast<HCURSOR>(id);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = g_cursor;
    g_cursor = cursor;
    HWND target = IsWindow(g_capture) ? g_capture : g_mouseWindow;
    if (QWidget* wd = WidgetOf(target)) wd->setCursor(CursorOf(cursor));
    return old;
}

void SetProgramCursor(HCURSOR cursor)
{
    static bool overridden = false;
    if (!winimpl::EnsureApp()) return;
    if (overridden) QApplication::restoreOverrideCursor();
    overridden = cursor != nullptr;
    if (overridden) QApplication::setOverrideCursor(CursorOf(cursor));
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CYSMCAPTION: return 15;
    default: break;
    }
    QScreen* s = winimpl::EnsureApp() ? QGuiApplication::primaryScreen() : nullptr;
    if (!s) return 0;
    switch (index) {
    case SM_CXSCREEN: return s->geometry().width();
    case SM_CYSCREEN: return s->geometry().height();
    default: return winimpl::ScreenMetric(index);
    }
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (!winimpl::HasPictures(*w)) return TRUE;
    QRect client = ClientRectOf(*w);
    QRect r = rect ? ToQRect(*rect) & client : client;
    if (r.isEmpty()) return TRUE;
    *w->update += r;
    if (erase) w->erase = true;
    AddDirty(hwnd);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (rect) *w->update -= QRegion(ToQRect(*rect));
    else *w->update = QRegion();
    if (w->update->isEmpty()) w->erase = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL)
{
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = ToRECT(w->update->boundingRect());
    return w->update->isEmpty() ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd)
{
    auto w = Find(hwnd);
    if (!w) return FALSE;
    // A hidden window (or one inside a hidden window) is not painted: what
    // it has to paint waits until it shows, as the system keeps it.
    if (!IsWindowVisible(hwnd)) return TRUE;
    if (w->ncDirty) {
        w.reset();
        PaintFrameNow(hwnd);
        w = Find(hwnd);
        if (!w) return FALSE;
    }
    if (w->update->isEmpty()) return TRUE;
    WNDPROC proc = w->proc;
    bool stock = w->stock;
    w.reset();
    if (stock && RepaintStock(hwnd)) return TRUE;
    if (stock) w = Find(hwnd);
    if (w) w->defaultPainted = false;
    w.reset();
    {
        winimpl::RawWaitScope raw(false);
        proc(hwnd, WM_PAINT, 0, 0);
    }
    winimpl::ValidateAll(hwnd);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, void*, UINT flags)
{
    auto w = Find(hwnd);
    if (!w) return FALSE;
    std::vector<HWND> children = (flags & RDW_ALLCHILDREN) ? w->children : std::vector<HWND>();
    w.reset();
    if ((flags & RDW_INVALIDATE) && (flags & RDW_FRAME)) {
        if (auto f = Find(hwnd); f && HasMargins(f->nc) && !f->nativeFrame) {
            f->ncDirty = true;
            AddDirty(hwnd);
        }
    }
    if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
    for (HWND c : children) RedrawWindow(c, nullptr, nullptr, flags);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    if (!paint) return nullptr;
    *paint = PAINTSTRUCT{};
    auto w = Find(hwnd);
    if (!w || !winimpl::HasPictures(*w)) return nullptr;
    if (w->ncDirty) {
        w.reset();
        PaintFrameNow(hwnd);
        w = Find(hwnd);
        if (!w || !winimpl::HasPictures(*w)) return nullptr;
    }
    QRegion region = *w->update;
    bool erase = w->erase;
    *w->update = QRegion();
    w->erase = false;
    HDC dc = winimpl::MakeWindowDC(w, &region);
    w.reset();
    paint->hdc = dc;
    paint->rcPaint = ToRECT(region.boundingRect());
    paint->fErase = FALSE;
    if (erase) paint->fErase = winimpl::SendDirect(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return FALSE;
    winimpl::FreeDC(paint->hdc);
    if (auto w = Find(hwnd); w && w->widget && !w->inStockPaint)
        w->widget->update(ToQRect(paint->rcPaint).translated(ClientOffset(*w)));
    return TRUE;
}

HDC GetDC(HWND hwnd)
{
    if (!hwnd) return winimpl::MakeScreenDC();
    auto w = Find(hwnd);
    if (!w || !winimpl::HasPictures(*w)) return nullptr;
    return winimpl::MakeWindowDC(w, nullptr);
}

HDC GetWindowDC(HWND hwnd)
{
    auto w = Find(hwnd);
    if (!w || !winimpl::HasPictures(*w)) return nullptr;
    return winimpl::MakeWindowDC(w, nullptr, true);
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle)
{
    if (!rect) return FALSE;
    RECT f = DefaultFrame(style, exStyle);
    rect->left -= f.left;
    rect->top -= f.top;
    rect->right += f.right;
    rect->bottom += f.bottom;
    return TRUE;
}

HCURSOR GetCursor() { return g_cursor; }

int ReleaseDC(HWND, HDC dc)
{
    if (!dc) return 0;
    winimpl::FreeDC(dc);
    return 1;
}
