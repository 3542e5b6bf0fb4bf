// Windows over Qt widgets: the handle table, classes, creation and
// destruction, placing, focus, capture, cursors, painting through backing
// images, the default window procedure and the translation of Qt's input
// events into window messages.
#include "platform/windows/window.h"
#include "platform/system/clock.h"
#include "platform/base/gbk.h"
#include "platform/windows/keys.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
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
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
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

QRect ClientRectOf(const Window& w)
{
    if (w.widget) return QRect(QPoint(0, 0), w.widget->size());
    return QRect(0, 0, w.width, w.height);
}

QRect ToQRect(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

RECT ToRECT(const QRect& r)
{
    if (r.isEmpty()) return RECT{0, 0, 0, 0};
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

Qt::CursorShape ShapeOf(HCURSOR c)
{
    switch (uintptr_t(c)) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    case 0: return Qt::BlankCursor;
    default: return Qt::ArrowCursor;
    }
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

// Translates Qt's events of window widgets into window messages.
bool TranslateEvent(HWND hwnd, QWidget* widget, QEvent* e);

class EventBridge : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto it = g_widgets.find(o);
        if (it == g_widgets.end()) return false;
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
        if (!w || !w->image || w->image->isNull()) return;
        QPainter p(this);
        p.drawImage(e->rect().topLeft(), *w->image, e->rect());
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

// Replaces the backing image by one of the new size, keeping what it showed;
// the newly exposed strips (the whole window with CS_HREDRAW / CS_VREDRAW)
// need painting.
void ResizeImage(Window& w, QSize size)
{
    if (!w.image) return;
    QSize old = w.image->size();
    if (old == size) return;
    auto img = std::make_shared<QImage>(size.expandedTo(QSize(0, 0)), QImage::Format_RGB32);
    if (!img->isNull()) {
        img->fill(Qt::white);
        if (!w.image->isNull()) {
            QPainter p(img.get());
            p.drawImage(0, 0, *w.image);
        }
    }
    w.image = img;
    QRegion exposed(QRect(QPoint(0, 0), size));
    if (!(w.cls->style & (CS_HREDRAW | CS_VREDRAW))) exposed -= QRegion(QRect(QPoint(0, 0), old));
    *w.update &= QRegion(QRect(QPoint(0, 0), size));
    if (!exposed.isEmpty()) {
        *w.update += exposed;
        w.erase = true;
        AddDirty(w.handle);
    }
}

// Sends WM_SIZE / WM_MOVE when the client size or position changed since the
// last ones sent.
void GeometryChanged(HWND h)
{
    auto w = Find(h);
    if (!w) return;
    QSize size;
    QPoint pos;
    WPARAM kind = SIZE_RESTORED;
    if (w->widget) {
        size = w->widget->size();
        pos = w->widget->isWindow() ? w->widget->geometry().topLeft() : w->widget->pos();
        if (w->widget->isMinimized()) kind = SIZE_MINIMIZED;
        else if (w->widget->isMaximized()) kind = SIZE_MAXIMIZED;
    } else {
        size = QSize(w->width, w->height);
        pos = QPoint(w->x, w->y);
    }
    if (size.width() != w->sentW || size.height() != w->sentH) {
        ResizeImage(*w, size);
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

void DestroyTree(HWND h);

void ChangeFocus(HWND to)
{
    HWND old = g_focus;
    if (old == to) return;
    g_focus = to;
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

bool TranslateMouse(HWND hwnd, QMouseEvent* me)
{
    QPoint global = me->globalPosition().toPoint();
    QPoint local = me->position().toPoint();
    g_cursorPos = global;
    g_cursorKnown = true;
    winimpl::NoteButtons(me->buttons() & Qt::LeftButton, me->buttons() & Qt::RightButton,
                         me->buttons() & Qt::MiddleButton);
    winimpl::NoteModifiers(me->modifiers() & Qt::ShiftModifier, me->modifiers() & Qt::ControlModifier,
                           me->modifiers() & Qt::AltModifier);
    HWND target = hwnd;
    if (g_capture && g_capture != hwnd) {
        auto c = Find(g_capture);
        if (c && c->widget) {
            target = g_capture;
            local = c->widget->mapFromGlobal(global);
        }
    }
    g_mouseWindow = target;
    auto w = Find(target);
    if (!w) return true;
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
    case QEvent::MouseButtonDblClick: msg = base ? UINT(base + ((w->cls->style & CS_DBLCLKS) ? 2 : 0)) : 0; break;
    case QEvent::MouseButtonRelease: msg = base ? UINT(base + 1) : 0; break;
    default: msg = 0; break;
    }
    bool selfPainted = w->image != nullptr && !w->stock;
    if (!msg) return selfPainted;
    bool reached = DeliverInput(MakeMsg(target, msg, MouseKeys(me->buttons(), me->modifiers()),
                                        MAKELPARAM(local.x(), local.y())));
    return selfPainted || !reached || target != hwnd;
}

bool TranslateKey(HWND hwnd, QKeyEvent* ke, bool selfPainted)
{
    Qt::KeyboardModifiers mods = ke->modifiers();
    bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier;
    bool down = ke->type() == QEvent::KeyPress;
    int vk = winimpl::VkFromQtKey(ke->key(), mods & Qt::KeypadModifier);
    if (vk == 0 && !ke->text().isEmpty()) vk = VK_PROCESSKEY;
    winimpl::NoteModifiers(shift || (down && vk == VK_SHIFT), ctrl || (down && vk == VK_CONTROL),
                           alt || (down && vk == VK_MENU));
    winimpl::NoteKey(vk, down);
    bool sys = alt || vk == VK_F10;
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM lParam = 1;
    if (alt) lParam |= LPARAM(1) << 29;
    if (down && ke->isAutoRepeat()) lParam |= LPARAM(1) << 30;
    if (!down) lParam |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    MSG m = MakeMsg(hwnd, msg, WPARAM(vk), lParam);
    DefaultProbe probe{hwnd, msg, false};
    DefaultProbe* saved = g_probe;
    g_probe = &probe;
    bool dispatched = winimpl::DeliverQueued(&m);
    g_probe = saved;
    bool allReached = dispatched && probe.reached;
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

bool TranslateEvent(HWND hwnd, QWidget* widget, QEvent* e)
{
    auto w = Find(hwnd);
    if (!w) return false;
    bool selfPainted = w->image != nullptr && !w->stock;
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
        bool reached = DeliverInput(MakeMsg(hwnd, WM_MOUSEWHEEL, wp, MAKELPARAM(global.x(), global.y())));
        return selfPainted || !reached;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return TranslateKey(hwnd, static_cast<QKeyEvent*>(e), selfPainted);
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
    case QEvent::Leave: {
        auto t = Find(hwnd);
        if (t && t->trackLeave) {
            t->trackLeave = false;
            MSG m = MakeMsg(hwnd, WM_MOUSELEAVE, 0, 0);
            winimpl::DeliverQueued(&m);
        }
        return false;
    }
    case QEvent::Resize:
    case QEvent::Move:
        GeometryChanged(hwnd);
        return false;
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

QWidget* WidgetOf(HWND h)
{
    auto w = Find(h);
    return w ? w->widget : nullptr;
}

}  // namespace

namespace winimpl {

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
        if (!w || w->update->isEmpty()) continue;
        w.reset();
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

void BindInnerWidget(HWND hwnd, QWidget* inner)
{
    if (!g_bridge) g_bridge = new EventBridge;
    inner->installEventFilter(g_bridge);
    inner->setMouseTracking(true);
    g_widgets[inner] = hwnd;
}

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
            if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
        }
        QWidget* widget = nullptr;
        if (cls->makeWidget && parentRec && (style & WS_CHILD)) {
            widget = cls->makeWidget(h, parentRec->widget, style);
            widget->setMouseTracking(true);
            w->stock = true;
        } else {
            widget = new HostWidget(h, parentRec ? parentRec->widget : nullptr, flags);
        }
        widget->hide();
        widget->setGeometry(x, y, width, height);
        if (!(style & WS_CHILD)) widget->setWindowTitle(QString::fromStdString(GbkToUtf8(w->text)));
        if (style & WS_DISABLED) widget->setEnabled(false);
        if (cls->cursor) widget->setCursor(ShapeOf(cls->cursor));
        if (!g_bridge) g_bridge = new EventBridge;
        widget->installEventFilter(g_bridge);
        g_widgets[widget] = h;
        w->widget = widget;
        w->image = std::make_shared<QImage>(QSize(width, height), QImage::Format_RGB32);
        if (!w->image->isNull()) w->image->fill(Qt::white);
    }
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        g_windows[h] = w;
    }
    if (parentRec && !messageOnly) parentRec->children.push_back(h);
    w.reset();
    parentRec.reset();

    CREATESTRUCTA cs{param, instance, menuOrId, parent, height, width, y, x, LONG(style), windowName, className, exStyle};
    if (!winimpl::SendDirect(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        winimpl::SendDirect(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!IsWindow(h)) return nullptr;
    GeometryChanged(h);
    if (!IsWindow(h)) return nullptr;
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
    if (w->widget) w->widget->hide();
    w->style &= ~WS_VISIBLE;
    w.reset();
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
    w = Find(h);
    if (!w) return;
    if (g_focus == h) g_focus = nullptr;
    if (g_lastFocusLost == h) g_lastFocusLost = nullptr;
    if (g_mouseWindow == h) g_mouseWindow = nullptr;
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
        widget->hide();
        widget->deleteLater();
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
    QRect geo = w->widget->geometry();
    if (np && (w->style & WS_CHILD)) {
        w->widget->setParent(np->widget, Qt::Widget);
        np->children.push_back(hwnd);
    } else {
        Qt::WindowFlags flags = Qt::Window;
        if ((w->style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
        w->widget->setParent(np ? np->widget : nullptr, flags);
    }
    w->widget->setGeometry(geo);
    w->parent = newParent;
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
        if (!(w->style & WS_CHILD)) return nullptr;
        auto p = Find(w->parent);
        if (!p) return nullptr;
        auto it = std::find(p->children.begin(), p->children.end(), hwnd);
        if (it == p->children.end() || ++it == p->children.end()) return nullptr;
        return *it;
    }
    default: return nullptr;
    }
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (g_probe && g_probe->hwnd == hwnd && g_probe->msg == msg) g_probe->reached = true;
    auto w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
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
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: return SendMessageA(hwnd, WM_CLOSE, 0, 0);
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        default: return 0;
        }
    case WM_MOUSEWHEEL:
        // Unhandled wheel turns go up to the parent.
        if ((w->style & WS_CHILD) && w->parent) return SendMessageA(w->parent, msg, wParam, lParam);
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
    case GWL_STYLE: w->style = (DWORD(value) & ~WS_VISIBLE) | (w->style & WS_VISIBLE); break;
    case GWL_EXSTYLE: w->exStyle = DWORD(value); break;
    case GWL_USERDATA: w->userData = value; break;
    case GWL_HWNDPARENT:
        if (!(w->style & WS_CHILD)) w->parent = reinterpret_cast<HWND>(value);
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
    if (QWidget* widget = w->widget) {
        bool top = widget->isWindow();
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
        if (top && show && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !(w->exStyle & WS_EX_NOACTIVATE))
            widget->activateWindow();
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
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (QWidget* widget = w->widget) {
        QRect g = widget->geometry();
        if (!(flags & SWP_NOMOVE)) g.moveTo(x, y);
        if (!(flags & SWP_NOSIZE)) g.setSize(QSize(width, height));
        if (g != widget->geometry()) widget->setGeometry(g);
        if (!(flags & SWP_NOZORDER)) {
            if (insertAfter == HWND_BOTTOM) widget->lower();
            else widget->raise();
        }
    } else {
        if (!(flags & SWP_NOMOVE)) {
            w->x = x;
            w->y = y;
        }
        if (!(flags & SWP_NOSIZE)) {
            w->width = width;
            w->height = height;
        }
    }
    w.reset();
    GeometryChanged(hwnd);
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    if (!(flags & SWP_NOREDRAW) && !(flags & SWP_NOSIZE)) InvalidateRect(hwnd, nullptr, TRUE);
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
    QRect r = w->widget->isWindow() ? w->widget->frameGeometry()
                                    : QRect(w->widget->mapToGlobal(QPoint(0, 0)), w->widget->size());
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    QWidget* wd = WidgetOf(hwnd);
    if (!wd || !point) return FALSE;
    QPoint p = wd->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    QWidget* wd = WidgetOf(hwnd);
    if (!wd || !point) return FALSE;
    QPoint p = wd->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL BringWindowToTop(HWND hwnd)
{
    QWidget* wd = WidgetOf(hwnd);
    if (!wd) return FALSE;
    wd->raise();
    if (wd->isWindow() && wd->isVisible()) wd->activateWindow();
    return TRUE;
}

HWND SetFocus(HWND hwnd)
{
    if (!winimpl::OnUiThread()) return nullptr;
    HWND old = IsWindow(g_focus) ? g_focus : nullptr;
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    ChangeFocus(hwnd);
    if (QWidget* wd = WidgetOf(hwnd)) {
        if (wd->window()->isVisible()) wd->window()->activateWindow();
        wd->setFocus(Qt::OtherFocusReason);
    }
    return old;
}

HWND GetFocus() { return IsWindow(g_focus) ? g_focus : nullptr; }

HWND GetActiveWindow() { return winimpl::WindowOfWidget(QApplication::activeWindow()); }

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
        return TRUE;
    }
    if (!(track->dwFlags & TME_LEAVE)) return TRUE;
    bool inside = false;
    if (w->widget && g_cursorKnown) inside = w->widget->rect().contains(w->widget->mapFromGlobal(g_cursorPos));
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

HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name)
{
    if (module || !IS_INTRESOURCE(name)) return nullptr;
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
    if (QWidget* wd = WidgetOf(target)) wd->setCursor(ShapeOf(cursor));
    return old;
}

void SetProgramCursor(HCURSOR cursor)
{
    static bool overridden = false;
    if (!winimpl::EnsureApp()) return;
    if (overridden) QApplication::restoreOverrideCursor();
    overridden = cursor != nullptr;
    if (overridden) QApplication::setOverrideCursor(ShapeOf(cursor));
}

int GetSystemMetrics(int index)
{
    QScreen* s = winimpl::EnsureApp() ? QGuiApplication::primaryScreen() : nullptr;
    if (!s) return 0;
    switch (index) {
    case SM_CXSCREEN: return s->geometry().width();
    case SM_CYSCREEN: return s->geometry().height();
    default: return 0;
    }
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (!w->image) return TRUE;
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
    if (w->update->isEmpty()) return TRUE;
    WNDPROC proc = w->proc;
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
    if (!w || !w->image) return nullptr;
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
    if (QWidget* wd = WidgetOf(hwnd)) wd->update(ToQRect(paint->rcPaint));
    return TRUE;
}

HDC GetDC(HWND hwnd)
{
    if (!hwnd) return CreateCompatibleDC(nullptr);  // the screen: for measuring
    auto w = Find(hwnd);
    if (!w || !w->image) return nullptr;
    return winimpl::MakeWindowDC(w, nullptr);
}

int ReleaseDC(HWND, HDC dc)
{
    if (!dc) return 0;
    winimpl::FreeDC(dc);
    return 1;
}
