#include "platform/windows/screen.h"

#include "platform/canvas/gdi_internal.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QHash>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QWindow>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <climits>
#include <functional>

namespace {

QList<QScreen*> Screens()
{
    if (!winimpl::EnsureApp()) return {};
    return QGuiApplication::screens();
}

RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect ToQ(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

HMONITOR Handle(qsizetype index) { return reinterpret_cast<HMONITOR>(intptr_t(index + 1)); }

QScreen* ScreenOf(HMONITOR m)
{
    QList<QScreen*> all = Screens();
    intptr_t i = reinterpret_cast<intptr_t>(m) - 1;
    return i >= 0 && i < all.size() ? all[i] : nullptr;
}

long long Distance(const QRect& r, const QPoint& p)
{
    long long dx = p.x() < r.left() ? r.left() - p.x() : p.x() > r.right() ? p.x() - r.right() : 0;
    long long dy = p.y() < r.top() ? r.top() - p.y() : p.y() > r.bottom() ? p.y() - r.bottom() : 0;
    return dx * dx + dy * dy;
}

HMONITOR Best(const QRect& area, DWORD flags)
{
    QList<QScreen*> all = Screens();
    if (all.isEmpty()) return nullptr;
    qsizetype best = -1;
    long long bestArea = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        QRect common = all[i]->geometry() & area;
        long long a = common.isEmpty() ? 0 : (long long)common.width() * common.height();
        if (a > bestArea) best = i, bestArea = a;
    }
    if (best >= 0) return Handle(best);
    if (flags == MONITOR_DEFAULTTOPRIMARY) return Handle(0);
    if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
    long long bestDistance = LLONG_MAX;
    for (qsizetype i = 0; i < all.size(); ++i) {
        long long d = Distance(all[i]->geometry(), area.center());
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return Handle(best);
}

}  // namespace

BOOL winimpl::ScreenParameter(UINT action, void* param)
{
    if (action != SPI_GETWORKAREA || !param) return FALSE;
    QList<QScreen*> all = Screens();
    if (all.isEmpty()) return FALSE;
    *static_cast<RECT*>(param) = ToRect(all[0]->availableGeometry());
    return TRUE;
}

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) { return Best(QRect(pt.x, pt.y, 1, 1), flags); }

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags)
{
    if (!rect) return nullptr;
    QRect r = ToQ(*rect);
    if (r.isEmpty()) r = QRect(rect->left, rect->top, 1, 1);
    return Best(r, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags)
{
    RECT r;
    if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : Best(QRect(0, 0, 1, 1), flags);
    return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info)
{
    QScreen* s = ScreenOf(monitor);
    if (!s || !info) return FALSE;
    info->rcMonitor = ToRect(s->geometry());
    info->rcWork = ToRect(s->availableGeometry());
    info->dwFlags = s == Screens().first() ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

namespace winimpl {

int ScreenMetric(int index)
{
    switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL: return 16;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    default: break;
    }
    QList<QScreen*> all = Screens();
    if (all.isEmpty()) return 0;
    QRect work = all[0]->availableGeometry();
    QRect virt = all[0]->virtualGeometry();
    switch (index) {
    case SM_CXFULLSCREEN: return work.width();
    case SM_CYFULLSCREEN: return work.height() - GetSystemMetrics(SM_CYCAPTION);
    case SM_CXMAXIMIZED: return work.width() + 2 * GetSystemMetrics(SM_CXFRAME);
    case SM_CYMAXIMIZED: return work.height() + 2 * GetSystemMetrics(SM_CYFRAME);
    case SM_XVIRTUALSCREEN: return virt.left();
    case SM_YVIRTUALSCREEN: return virt.top();
    case SM_CXVIRTUALSCREEN: return virt.width();
    case SM_CYVIRTUALSCREEN: return virt.height();
    case SM_CMONITORS: return int(all.size());
    default: return 0;
    }
}

namespace {

// Draws the visible top-level windows of the program, bottom to top, onto
// painter, whose origin lies at origin on the screen: those above above
// are left out (windows it owns, top-most ones when it is not), and above
// itself. No window is asked to paint, so this is safe from inside painting
// or measuring. Widgets Qt paints itself (stock controls) show as their
// windows' backing images.
void DrawOurWindows(QPainter& p, QPoint origin, const QWidget* above)
{
    std::function<void(QWidget*)> draw = [&](QWidget* w) {
        if (!w->isVisible()) return;
        if (auto win = Find(WindowOfWidget(w))) {
            const std::shared_ptr<QImage>& pic = win->nativeFrame || !win->whole ? win->image : win->whole;
            if (win->blank) p.fillRect(QRect(w->mapToGlobal(QPoint(0, 0)) - origin, w->size()), Qt::white);
            else if (pic) p.drawImage(w->mapToGlobal(QPoint(0, 0)) - origin, *pic);
        }
        for (QObject* o : w->children())
            if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) draw(c);
    };
    HWND aboveHwnd = above ? WindowOfWidget(const_cast<QWidget*>(above)) : nullptr;
    auto aboveRec = Find(aboveHwnd);
    bool aboveTopMost = aboveRec && (aboveRec->exStyle & WS_EX_TOPMOST);
    aboveRec.reset();
    auto liesAbove = [&](QWidget* w) {
        if (!above) return false;
        if (w == above) return true;
        HWND h = WindowOfWidget(w);
        auto rec = Find(h);
        if (!rec) return false;
        if (!aboveTopMost && (rec->exStyle & WS_EX_TOPMOST)) return true;
        for (HWND o = GetWindow(h, GW_OWNER); o; o = GetWindow(o, GW_OWNER))
            if (o == aboveHwnd) return true;
        return false;
    };
    // Qt's list of top-level windows runs from the bottom of the stack to
    // its top (offscreen, that is also how the window under a point is found).
    QHash<QWindow*, QWidget*> widgets;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QWindow* h = w->windowHandle()) widgets.insert(h, w);
    for (QWindow* h : QGuiApplication::topLevelWindows()) {
        QWidget* w = widgets.value(h);
        if (!w || w->isMinimized() || liesAbove(w)) continue;
        draw(w);
    }
}

QColor DesktopColour()
{
    COLORREF desk = GetSysColor(COLOR_BACKGROUND);
    return QColor(GetRValue(desk), GetGValue(desk), GetBValue(desk));
}

}  // namespace

HDC MakeScreenDC()
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc || Screens().isEmpty()) return dc;
    // Most takers only measure text: the picture of every window is put
    // together only when the pixels are first read or drawn on.
    dc->compose = [](HDC target) {
        QList<QScreen*> all = Screens();
        if (all.isEmpty()) return;
        QRect virt = all[0]->virtualGeometry();
        auto image = std::make_shared<QImage>(virt.size(), QImage::Format_RGB32);
        if (image->isNull()) return;
        image->fill(DesktopColour());
        QPainter p(image.get());
        DrawOurWindows(p, virt.topLeft(), nullptr);
        p.end();
        target->ownImage = std::move(image);
    };
    return dc;
}

bool PictureBeneath(const QRect& area, const QWidget* above, QImage* out)
{
    QList<QScreen*> all = Screens();
    if (all.isEmpty() || area.isEmpty() || !out) return false;
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        // The real pixels, other programs' windows and the desktop included.
        // Our own windows go on top from their pictures: the window system
        // shows what they painted only after a round trip (a window shown
        // and painted a moment ago still reads as the desktop there), while
        // their pictures are always current.
        QScreen* screen = QGuiApplication::screenAt(area.center());
        if (!screen) screen = all[0];
        QPoint at = area.topLeft() - screen->geometry().topLeft();
        QPixmap grab = screen->grabWindow(0, at.x(), at.y(), area.width(), area.height());
        if (!grab.isNull()) {
            QImage image = grab.toImage().convertToFormat(QImage::Format_RGB32);
            if (image.size() != area.size()) image = image.scaled(area.size());
            QPainter p(&image);
            DrawOurWindows(p, area.topLeft(), above);
            p.end();
            *out = std::move(image);
            return true;
        }
    }
    QImage image(area.size(), QImage::Format_RGB32);
    if (image.isNull()) return false;
    image.fill(DesktopColour());
    QPainter p(&image);
    DrawOurWindows(p, area.topLeft(), above);
    p.end();
    *out = std::move(image);
    return true;
}

}  // namespace winimpl
