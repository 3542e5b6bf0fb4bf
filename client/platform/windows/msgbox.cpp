// Message boxes shown with Qt; a test answerer may stand in for the user.
#include "platform/windows/msgbox.h"
#include "platform/base/gbk.h"
#include "platform/windows/window_internal.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex g_answererLock;
std::function<int(const MessageBoxCall&)> g_answerer;

QString FromGbk(LPCSTR s) { return s ? QString::fromStdString(GbkToUtf8(s)) : QString(); }

struct ButtonSpec {
    QMessageBox::StandardButton qt;
    int id;
};

std::vector<ButtonSpec> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
    }
}

// Every window belongs to the user-interface thread, so a box asked for by
// another thread is shown there while the asking thread waits. Before the
// application runs (start-up), the box waits for it; it never starts the
// application itself. 0 when the application is ending.
int AskOnUiThread(HWND owner, LPCSTR text, LPCSTR caption, UINT flags)
{
    std::string t = text ? text : "";
    std::string c = caption ? caption : "";
    for (;;) {
        if (QCoreApplication::closingDown()) return 0;
        QCoreApplication* app = QCoreApplication::startingUp() ? nullptr : QCoreApplication::instance();
        if (app) {
            int answer = 0;
            QMetaObject::invokeMethod(
                app, [&] { answer = MessageBoxA(owner, t.c_str(), c.c_str(), flags); }, Qt::BlockingQueuedConnection);
            return answer;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

void SetMessageBoxAnswerer(std::function<int(const MessageBoxCall&)> answerer)
{
    std::lock_guard<std::mutex> lock(g_answererLock);
    g_answerer = std::move(answerer);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags)
{
    bool appRuns = QCoreApplication::instance() && !QCoreApplication::startingUp();
    if (appRuns ? !winimpl::OnUiThread() : !winimpl::OnProcessMainThread())
        return AskOnUiThread(owner, text, caption, flags);
    std::function<int(const MessageBoxCall&)> answerer;
    {
        std::lock_guard<std::mutex> lock(g_answererLock);
        answerer = g_answerer;
    }
    if (answerer) return answerer(MessageBoxCall{owner, text ? text : "", caption ? caption : "", flags});
    if (!winimpl::EnsureApp()) return 0;

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONASTERISK: icon = QMessageBox::Information; break;
    default: break;
    }
    auto ownerRec = winimpl::Find(owner);
    QWidget* parent = ownerRec && ownerRec->widget ? ownerRec->widget->window() : nullptr;
    ownerRec.reset();
    QMessageBox box(icon, FromGbk(caption ? caption : "Error"), FromGbk(text), QMessageBox::NoButton, parent);
    if (flags & (MB_TOPMOST | MB_SYSTEMMODAL)) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    std::vector<ButtonSpec> buttons = ButtonsOf(flags);
    for (const ButtonSpec& b : buttons) box.addButton(b.qt);
    size_t def = (flags & MB_DEFMASK) >> 8;
    if (def < buttons.size()) box.setDefaultButton(buttons[def].qt);
    // Escape: Cancel when there is one, else the only or the "No" answer.
    int escapeId = buttons.size() == 1 ? buttons[0].id : 0;
    for (const ButtonSpec& b : buttons)
        if (b.id == IDCANCEL || (b.id == IDNO && escapeId == 0)) escapeId = b.id;
    for (const ButtonSpec& b : buttons)
        if (b.id == escapeId) box.setEscapeButton(b.qt);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const ButtonSpec& b : buttons)
        if (clicked && box.standardButton(clicked) == b.qt) return b.id;
    return escapeId ? escapeId : IDCANCEL;
}
