// The test harness: offscreen platform, window pictures and input events.
#include "platform/testing.h"
#include "platform/testing_screen.h"
#include "platform/windows/app.h"
#include "platform/base/gbk.h"
#include "platform/canvas/gdi.h"
#include "platform/canvas/gdi_internal.h"
#include "platform/windows/keys.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtGui/QStyleHints>
#include <QtGui/QWindow>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>

namespace wintest {

namespace {

QWidget* WidgetOf(HWND h)
{
    auto w = winimpl::Find(h);
    return w ? w->widget : nullptr;
}

Qt::MouseButton QtButton(Button b)
{
    switch (b) {
    case Button::Right: return Qt::RightButton;
    case Button::Middle: return Qt::MiddleButton;
    default: return Qt::LeftButton;
    }
}

// The pointer as the window system sees it: the buttons down, the top-level
// window it is in, and the window that holds it while a button is down (the
// window system's implicit grab: a press sends every later pointer event to
// the pressed window until the last button comes up).
Qt::MouseButtons g_held;
QPointer<QWindow> g_under;
QPointer<QWindow> g_grab;
// Event times: each new press gesture starts more than the double-click time
// after the last press, so two separate clicks of a test never make a
// double click; DoubleClick's second press comes at once.
ulong g_stamp = 0;
ulong g_lastPress = 0;
bool g_pressedOnce = false;
QElapsedTimer g_clock;

ulong NextStamp(bool newGesture)
{
    if (!g_clock.isValid()) g_clock.start();
    ulong now = ulong(g_clock.elapsed()) + 1;
    ulong stamp = std::max(now, g_stamp + 1);
    if (newGesture && g_pressedOnce)
        stamp = std::max(stamp, g_lastPress + ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval()) + 1);
    g_stamp = stamp;
    return stamp;
}

// The top-level window of the window system that input for the window goes
// through; null when it has none shown (the window or its top-level window
// is hidden, or a top-level window not shown yet has no window of its own):
// input then goes straight to the widget.
QWindow* SystemWindowOf(HWND hwnd)
{
    QWidget* wd = WidgetOf(hwnd);
    if (!wd || !wd->isVisible()) return nullptr;
    QWindow* win = wd->window()->windowHandle();
    return win && win->isVisible() ? win : nullptr;
}

QPoint GlobalOf(HWND hwnd, int x, int y)
{
    POINT client{x, y};
    ClientToScreen(hwnd, &client);
    return QPoint(client.x, client.y);
}

// The pointer stays inside the rectangle of ClipCursor.
QPoint ClipOf(QPoint p)
{
    RECT clip{};
    if (!GetClipCursor(&clip) || clip.right <= clip.left || clip.bottom <= clip.top) return p;
    // None set: the whole screen, and a test may point beyond it.
    if (clip.left == 0 && clip.top == 0 && clip.right == GetSystemMetrics(SM_CXSCREEN) &&
        clip.bottom == GetSystemMetrics(SM_CYSCREEN))
        return p;
    return QPoint(std::clamp(p.x(), int(clip.left), int(clip.right) - 1), std::clamp(p.y(), int(clip.top), int(clip.bottom) - 1));
}

// The pointer comes into win (from the window it was in): the window system's
// leave and enter, which Qt spreads to the widgets under the pointer.
void PointerAway()
{
    const QPointF away(-30000, -30000);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        nullptr, NextStamp(false), away, away, g_held, Qt::NoButton, QEvent::MouseMove, QGuiApplication::keyboardModifiers());
}

void EnterWindow(QWindow* win, QPoint global)
{
    if (g_under == win) return;
    QWindow* old = g_under;
    g_under = win;
    // It came from somewhere else (a window since closed, or outside), so
    // a first move to the point where Qt last saw it is a move all the same.
    if (win) PointerAway();
    QWindowSystemInterface::handleEnterLeaveEvent(win, old, win ? QPointF(win->mapFromGlobal(global)) : QPointF(),
                                                  QPointF(global));
    QWindowSystemInterface::flushWindowSystemEvents();
}

// Direct delivery to the widget, for windows that have no system window.
void SendMouseDirect(HWND hwnd, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held)
{
    QWidget* wd = WidgetOf(hwnd);
    if (!wd) return;
    // A stock control's inner widget under the point (the viewport of a
    // list) takes the event.
    QWidget* target = wd;
    if (QWidget* inner = wd->childAt(wd->mapFromGlobal(global))) {
        HWND owner = winimpl::WindowOfWidget(inner);
        if (!owner || owner == hwnd) target = inner;
    }
    QMouseEvent e(type, target->mapFromGlobal(QPointF(global)), QPointF(global), button, held,
                  QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(target, &e);
}

// One pointer event at client coordinates of hwnd. type is a press, release
// or move; the buttons held after it are g_held.
void SendMouse(HWND hwnd, QEvent::Type type, int x, int y, Qt::MouseButton button, bool newGesture = true)
{
    if (!WidgetOf(hwnd)) return;
    QPoint global = ClipOf(GlobalOf(hwnd, x, y));
    Qt::MouseButtons before = type == QEvent::MouseButtonPress ? (g_held & ~button)
                              : type == QEvent::MouseButtonRelease ? (g_held | button) : g_held;
    QWindow* win = nullptr;
    if (g_grab && before != Qt::NoButton) win = g_grab;  // held by the pressed window
    else win = SystemWindowOf(hwnd);
    if (!win) {
        SendMouseDirect(hwnd, type, global, button, g_held);
        if (g_held == Qt::NoButton) g_grab = nullptr;
        return;
    }
    if (win != g_grab) EnterWindow(win, global);
    ulong stamp = NextStamp(type == QEvent::MouseButtonPress && newGesture);
    if (type == QEvent::MouseButtonPress) {
        g_lastPress = stamp;
        g_pressedOnce = true;
        if (before == Qt::NoButton) g_grab = win;
    }
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        win, stamp, QPointF(win->mapFromGlobal(global)), QPointF(global), g_held, button, type,
        QGuiApplication::keyboardModifiers());
    if (g_held == Qt::NoButton && g_grab) {
        // The grab ends with the last button: the window under the pointer
        // (the one the test names) has it again.
        g_grab = nullptr;
        if (QWindow* now = SystemWindowOf(hwnd)) EnterWindow(now, global);
    }
}

Qt::KeyboardModifiers Mods(bool shift, bool ctrl, bool alt)
{
    Qt::KeyboardModifiers m;
    if (shift) m |= Qt::ShiftModifier;
    if (ctrl) m |= Qt::ControlModifier;
    if (alt) m |= Qt::AltModifier;
    return m;
}

// The window system gives keys to the focus widget of the window (or to an
// open pop-up, or a widget that grabbed the keyboard): through it when the
// window the test names is where Qt's keys go; else straight to its widget.
bool KeysGoThrough(QWidget* wd, QWindow* win)
{
    if (!win) return false;
    if (QApplication::activePopupWidget() || QWidget::keyboardGrabber()) return true;
    QWidget* focus = wd->window()->focusWidget();
    if (!focus) focus = wd->window();
    return focus == wd;
}

void SendKey(HWND hwnd, QEvent::Type type, int vk, bool shift, bool ctrl, bool alt, bool repeat = false,
             bool inTime = false)
{
    QWidget* wd = WidgetOf(hwnd);
    if (!wd) return;
    bool keypad = false;
    int key = winimpl::QtKeyFromVk(vk, &keypad);
    Qt::KeyboardModifiers m = Mods(shift, ctrl, alt);
    if (keypad) m |= Qt::KeypadModifier;
    QString text = type == QEvent::KeyPress ? QString::fromStdString(winimpl::KeyText(vk, shift, ctrl)) : QString();
    QWindow* win = SystemWindowOf(hwnd);
    if (KeysGoThrough(wd, win)) {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(win, NextStamp(false), type,
                                                                                           key, m, text, repeat);
        // A test reads what a release did right after it.
        if (type == QEvent::KeyRelease && !inTime) winimpl::ReleaseHeldKeyNow();
        return;
    }
    QKeyEvent e(type, key, m, text, repeat);
    QCoreApplication::sendEvent(wd, &e);
}

}  // namespace

void UseOffscreenPlatform()
{
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    winimpl::MarkTestHarness();
}

COLORREF Image::Colour(int x, int y) const
{
    uint32_t p = Pixel(x, y);
    return COLORREF(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
}

namespace {
void ToImage(const QImage& src, Image* out)
{
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    out->width = img.width();
    out->height = img.height();
    out->pixels.resize(size_t(img.width()) * size_t(img.height()));
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        std::copy(line, line + img.width(), out->pixels.begin() + ptrdiff_t(y) * img.width());
    }
}
}  // namespace

namespace {
// The client area of the window as the screen shows it, or the whole window.
QImage Render(HWND hwnd, bool whole)
{
    auto w = winimpl::Find(hwnd);
    if (!w || !w->widget) return QImage();
    QWidget* wd = w->widget;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    QRect area = whole ? wd->rect() : QRect(w->clientOffsetX, w->clientOffsetY, rc.right, rc.bottom);
    w.reset();
    winimpl::PaintTreeNow(hwnd);
    return wd->grab(area).toImage();
}
}  // namespace

size_t PictureBytes(HWND hwnd)
{
    auto w = winimpl::Find(hwnd);
    if (!w) return 0;
    size_t n = w->image ? size_t(w->image->sizeInBytes()) : 0;
    // The client picture of a framed window may be a view into the whole one.
    if (w->whole && w->whole != w->image) n = size_t(w->whole->sizeInBytes()) + (w->nativeFrame ? n : 0);
    return n;
}

size_t TopLevelWidgetCount() { return size_t(QApplication::topLevelWidgets().size()); }

bool GrabWindow(HWND hwnd, Image* out)
{
    if (!out || !IsWindow(hwnd)) return false;
    ToImage(Render(hwnd, false), out);
    return true;
}

bool GrabWholeWindow(HWND hwnd, Image* out)
{
    if (!out || !IsWindow(hwnd)) return false;
    ToImage(Render(hwnd, true), out);
    return true;
}

bool GrabScreen(int x, int y, int width, int height, Image* out)
{
    if (!out || width <= 0 || height <= 0 || !winimpl::EnsureApp()) return false;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    QPixmap grab = screen->grabWindow(0, x, y, width, height);
    if (grab.isNull()) return false;
    ToImage(grab.toImage(), out);
    return true;
}

bool SaveWindowPng(HWND hwnd, const std::string& path)
{
    if (!IsWindow(hwnd)) return false;
    return Render(hwnd, false).save(QString::fromStdString(path), "PNG");
}

bool LoadPng(const std::string& path, Image* out)
{
    QImage img;
    if (!out || !img.load(QString::fromStdString(path), "PNG")) return false;
    ToImage(img, out);
    return true;
}

bool SavePng(const Image& image, const std::string& path)
{
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * size_t(image.height))
        return false;
    QImage img(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) img.setPixel(x, y, image.Pixel(x, y));
    return img.save(QString::fromStdString(path), "PNG");
}

bool GrabDC(HDC dc, Image* out)
{
    if (!dc || !out) return false;
    int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    if (w <= 0 || h <= 0) return false;
    out->width = w;
    out->height = h;
    out->pixels.assign(size_t(w) * size_t(h), 0);
    HDC probe = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(probe, bmp);
    // Read through a copy: GetPixel of the context itself would stop at its clipping.
    BitBlt(probe, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = GetPixel(probe, x, y);
            out->pixels[size_t(y) * size_t(w) + size_t(x)] =
                0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
        }
    SelectObject(probe, old);
    DeleteObject(bmp);
    DeleteDC(probe);
    return true;
}

void MouseMove(HWND hwnd, int x, int y, unsigned buttonsHeld)
{
    // Buttons said to be held for this move only (a drag whose press the
    // test did not send).
    Qt::MouseButtons saved = g_held;
    if (buttonsHeld & MK_LBUTTON) g_held |= Qt::LeftButton;
    if (buttonsHeld & MK_RBUTTON) g_held |= Qt::RightButton;
    if (buttonsHeld & MK_MBUTTON) g_held |= Qt::MiddleButton;
    SendMouse(hwnd, QEvent::MouseMove, x, y, Qt::NoButton);
    g_held = saved;
}

void MouseDown(HWND hwnd, int x, int y, Button button)
{
    g_held |= QtButton(button);
    SendMouse(hwnd, QEvent::MouseButtonPress, x, y, QtButton(button));
}

void MouseUp(HWND hwnd, int x, int y, Button button)
{
    g_held &= ~QtButton(button);
    SendMouse(hwnd, QEvent::MouseButtonRelease, x, y, QtButton(button));
}

void Click(HWND hwnd, int x, int y, Button button)
{
    MouseDown(hwnd, x, y, button);
    MouseUp(hwnd, x, y, button);
}

void DoubleClick(HWND hwnd, int x, int y, Button button)
{
    Click(hwnd, x, y, button);
    // The second press at once: Qt makes it a double click.
    g_held |= QtButton(button);
    if (SystemWindowOf(hwnd) || g_grab) {
        SendMouse(hwnd, QEvent::MouseButtonPress, x, y, QtButton(button), false);
    } else {
        QWidget* wd = WidgetOf(hwnd);
        if (!wd) return;
        SendMouseDirect(hwnd, QEvent::MouseButtonDblClick, GlobalOf(hwnd, x, y), QtButton(button), g_held);
    }
    MouseUp(hwnd, x, y, button);
}

void Wheel(HWND hwnd, int x, int y, int delta)
{
    QWidget* wd = WidgetOf(hwnd);
    if (!wd) return;
    QPoint global = GlobalOf(hwnd, x, y);
    QWindow* win = (g_grab && g_held != Qt::NoButton) ? g_grab.data() : SystemWindowOf(hwnd);
    if (win) {
        if (win != g_grab) EnterWindow(win, global);
        QWindowSystemInterface::handleWheelEvent(win, NextStamp(false), QPointF(win->mapFromGlobal(global)),
                                                 QPointF(global), QPoint(), QPoint(0, delta),
                                                 QGuiApplication::keyboardModifiers());
        QWindowSystemInterface::flushWindowSystemEvents();
        return;
    }
    QWheelEvent e(wd->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(), QPoint(0, delta), g_held,
                  QGuiApplication::keyboardModifiers(), Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(wd, &e);
}

void MouseLeave(HWND hwnd)
{
    QWidget* wd = WidgetOf(hwnd);
    if (!wd) return;
    // The pointer leaves the window's top-level window for a place outside
    // the program.
    QWindow* win = SystemWindowOf(hwnd);
    if (win && !(g_grab && g_held != Qt::NoButton)) {
        QWindowSystemInterface::handleLeaveEvent<QWindowSystemInterface::SynchronousDelivery>(win);
        if (g_under == win) g_under = nullptr;
        // Where it went no window of ours lies; coming back to the same
        // point is then a move again.
        PointerAway();
        return;
    }
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(wd, &e);
}

void KeyDown(HWND hwnd, int vk, bool shift, bool ctrl, bool alt) { SendKey(hwnd, QEvent::KeyPress, vk, shift, ctrl, alt); }

void KeyUp(HWND hwnd, int vk, bool shift, bool ctrl, bool alt) { SendKey(hwnd, QEvent::KeyRelease, vk, shift, ctrl, alt); }

void RepeatKey(HWND hwnd, int vk, bool shift, bool ctrl, bool alt)
{
    SendKey(hwnd, QEvent::KeyRelease, vk, shift, ctrl, alt, true);
    SendKey(hwnd, QEvent::KeyPress, vk, shift, ctrl, alt, true);
}

namespace {
// A release and a press of one time stamp, neither marked; the press is
// queued (to be taken when the program comes back to its queue) when the
// program is busy for busyMs just after the release.
void SendUnmarkedRepeat(HWND hwnd, int vk, int busyMs)
{
    QWidget* wd = WidgetOf(hwnd);
    QWindow* win = SystemWindowOf(hwnd);
    if (!wd || !KeysGoThrough(wd, win)) return;
    bool keypad = false;
    const int key = winimpl::QtKeyFromVk(vk, &keypad);
    const Qt::KeyboardModifiers m = keypad ? Qt::KeypadModifier : Qt::NoModifier;
    const ulong stamp = NextStamp(false);
    const QString text = QString::fromStdString(winimpl::KeyText(vk, false, false));
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(win, stamp, QEvent::KeyRelease,
                                                                                       key, m, QString(), false);
    if (busyMs <= 0) {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(win, stamp, QEvent::KeyPress,
                                                                                           key, m, text, false);
        return;
    }
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(win, stamp, QEvent::KeyPress,
                                                                                        key, m, text, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(busyMs));
}
}  // namespace

void UnmarkedRepeatKey(HWND hwnd, int vk) { SendUnmarkedRepeat(hwnd, vk, 0); }

void UnmarkedRepeatKeyWhileBusy(HWND hwnd, int vk, int busyMs) { SendUnmarkedRepeat(hwnd, vk, busyMs); }

void KeyUpInTime(HWND hwnd, int vk) { SendKey(hwnd, QEvent::KeyRelease, vk, false, false, false, false, true); }

void PressKey(HWND hwnd, int vk, bool shift, bool ctrl, bool alt)
{
    KeyDown(hwnd, vk, shift, ctrl, alt);
    KeyUp(hwnd, vk, shift, ctrl, alt);
}

void TypeText(HWND hwnd, const std::string& gbk)
{
    QWidget* wd = WidgetOf(hwnd);
    if (!wd) return;
    QInputMethodEvent e;
    e.setCommitString(QString::fromStdString(GbkToUtf8(gbk)));
    QCoreApplication::sendEvent(wd, &e);
}

void CloseByUser(HWND hwnd)
{
    QWidget* wd = WidgetOf(hwnd);
    if (wd) wd->close();
}

namespace {
QMessageBox* ShownBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

std::vector<QAbstractButton*> BoxButtons(QMessageBox* box)
{
    std::vector<QAbstractButton*> out;
    for (QAbstractButton* b : box->buttons()) out.push_back(b);
    std::sort(out.begin(), out.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    return out;
}
}  // namespace

std::vector<std::string> MessageBoxButtons()
{
    std::vector<std::string> texts;
    QMessageBox* box = ShownBox();
    if (!box) return texts;
    for (QAbstractButton* b : BoxButtons(box)) {
        QString t = b->text();
        // "&Yes", or a translated text with "(&Y)" after it: the accelerator
        // mark is not part of the text.
        t.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
        t.remove(QLatin1Char('&'));
        texts.push_back(Utf8ToGbk(t.toStdString()));
    }
    return texts;
}

bool PressMessageBoxButton(size_t index)
{
    QMessageBox* box = ShownBox();
    if (!box) return false;
    auto buttons = BoxButtons(box);
    if (index >= buttons.size()) return false;
    buttons[index]->click();
    return true;
}

bool MessageBoxRect(RECT* out)
{
    QMessageBox* box = ShownBox();
    if (!box || !out) return false;
    QRect r = box->frameGeometry();
    *out = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return true;
}

bool MessageBoxButtonRect(size_t index, RECT* out)
{
    QMessageBox* box = ShownBox();
    if (!box || !out) return false;
    auto buttons = BoxButtons(box);
    if (index >= buttons.size() || !buttons[index]->isVisible()) return false;
    const QRect r(buttons[index]->mapToGlobal(QPoint(0, 0)), buttons[index]->size());
    *out = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return true;
}

std::string MessageBoxText()
{
    QMessageBox* box = ShownBox();
    return box ? Utf8ToGbk(box->text().toStdString()) : std::string();
}

bool HoldsKeyboard(HWND hwnd)
{
    QWidget* wd = WidgetOf(hwnd);
    QWindow* focus = QGuiApplication::focusWindow();
    return wd && focus && wd->window()->windowHandle() == focus;
}

HWND ToolkitFocus()
{
    return winimpl::WindowOfWidget(QApplication::focusWidget());
}

HWND FindChildWindow(HWND parent, const std::string& name)
{
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        auto w = winimpl::Find(c);
        if (w && (w->name == name || (w->name.empty() && w->text == name))) return c;
        if (HWND found = FindChildWindow(c, name)) return found;
    }
    return nullptr;
}

void RunFor(int milliseconds)
{
    RunUntil([](void*) { return false; }, nullptr, milliseconds);
}

struct PumpEventCount::Filter : QObject {
    int events = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() >= QEvent::User && e->type() <= QEvent::MaxUser) ++events;
        return false;
    }
};

PumpEventCount::PumpEventCount() : filter_(new Filter)
{
    if (winimpl::EnsureApp()) winimpl::Pump()->installEventFilter(filter_);
}

PumpEventCount::~PumpEventCount() { delete filter_; }

int PumpEventCount::Events() const { return filter_->events; }

bool RunUntil(bool (*done)(void*), void* context, int timeoutMs)
{
    if (done(context)) return true;
    ProcessMessages();
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done(context) || elapsed.elapsed() >= timeoutMs) loop.quit();
    });
    poll.start();
    loop.exec();
    return done(context);
}

void ShapeTextsOnce(bool on)
{
    winimpl::ClearShapedTexts();
    winimpl::g_shapedTextCache = on;
}

bool ControlDrawsWith(HWND control, HFONT font)
{
    auto w = winimpl::Find(control);
    if (!w || !w->widget || !font) return false;
    const QFont a = w->widget->font(), &b = font->font;
    return a.family() == b.family() && a.pixelSize() == b.pixelSize() && a.weight() == b.weight() &&
           a.italic() == b.italic() && a.underline() == b.underline() && a.strikeOut() == b.strikeOut() &&
           a.styleStrategy() == b.styleStrategy();
}

}  // namespace wintest

#include "platform/testing_frames.h"

bool wintest::GetCaptionButtons(HWND hwnd, CaptionButtons* out)
{
    auto w = winimpl::Find(hwnd);
    if (!out || !w || !w->widget || !w->widget->isWindow()) return false;
    const Qt::WindowFlags f = w->widget->windowFlags();
    // Without the customise hint the window system draws all of them.
    const bool all = !(f & Qt::CustomizeWindowHint);
    out->titled = !(f & Qt::FramelessWindowHint);
    out->close = out->titled && (all || (f & Qt::WindowCloseButtonHint));
    out->minimise = out->titled && (all || (f & Qt::WindowMinimizeButtonHint));
    out->maximise = out->titled && (all || (f & Qt::WindowMaximizeButtonHint));
    return true;
}
