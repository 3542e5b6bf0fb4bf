// The window-text dump: SIGUSR1 only writes a byte to a pipe (all a signal
// handler may safely do); the user-interface thread sees the pipe readable
// and writes the file between two messages.
#include "platform/windows/text_dump.h"
#include "platform/base/gbk.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QSaveFile>
#include <QtCore/QSocketNotifier>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Answers SIGUSR1 with a file holding the texts of the visible windows. WatchWindowTextRequests
// makes the pipe, puts a notifier on its read end and only then installs the handler, so a signal
// never meets an unopened pipe. Each signal leads through the notifier to WriteDump, which empties
// the pipe and saves what VisibleWindowTexts collects by walking the window tree with Describe.
// The pipe and the path are shared by these steps and live as long as the process.
int g_wake[2] = {-1, -1};
std::string g_path;

void OnRequest(int)
{
    // The signal can land between a failed call and the code that reads its errno, so the value is
    // put back after the write.
    const int saved = errno;
    const char byte = 1;
    // When the pipe is full the non-blocking write fails and the byte is dropped; nothing is lost,
    // as the bytes already waiting keep the pipe readable.
    [[maybe_unused]] ssize_t n = ::write(g_wake[1], &byte, 1);
    errno = saved;
}

std::string OneLine(const std::string& utf8)
{
    std::string out;
    for (char c : utf8) {
        if (c == '\r') continue;
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += ' ';
        else out += c;
    }
    return out;
}

// UTF-8. A page view (the class library names its class after its own)
// gives its page's words.
std::string TextOf(HWND h, const winimpl::Window& w)
{
    if (auto* page = qobject_cast<QTextBrowser*>(w.widget)) return page->toPlainText().toStdString();
    std::string text;
    const int n = GetWindowTextLengthA(h);
    if (n > 0) {
        text.resize(size_t(n) + 1);
        GetWindowTextA(h, text.data(), int(text.size()));
        text.resize(std::strlen(text.c_str()));
    }
    return GbkToUtf8(text);
}

void Describe(HWND h, const char* kind, std::string& out)
{
    auto w = winimpl::Find(h);
    if (!w) return;
    out += kind;
    out += '\t' + OneLine(w->cls ? w->cls->name : std::string()) + '\t' + OneLine(w->name) + '\t' +
           OneLine(TextOf(h, *w)) + '\n';
    // Walks a copy, so a change to the child list during the walk cannot invalidate the loop.
    for (HWND c : std::vector<HWND>(w->children))
        if (IsWindowVisible(c)) Describe(c, "child", out);
}

void WriteDump()
{
    char drained[64];
    // Reads until the non-blocking pipe is empty, so several signals in a row give one dump. Bytes
    // left behind would fire the notifier again.
    while (::read(g_wake[0], drained, sizeof drained) > 0) {
    }
    QSaveFile file(QString::fromStdString(g_path));
    if (!file.open(QIODevice::WriteOnly)) return;
    const std::string text = VisibleWindowTexts();
    file.write(text.data(), qint64(text.size()));
    file.commit();
}

}  // namespace

std::string VisibleWindowTexts()
{
    std::string out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        HWND h = winimpl::WindowOfWidget(top);
        if (h && IsWindowVisible(h)) Describe(h, "window", out);
    }
    return out;
}

bool WatchWindowTextRequests(const std::string& path)
{
    if (path.empty() || !winimpl::OnUiThread() || !winimpl::Pump()) return false;
    g_path = path;
    if (g_wake[0] >= 0) return true;
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_wake[0] = g_wake[1] = -1;
        return false;
    }
    auto* notifier = new QSocketNotifier(g_wake[0], QSocketNotifier::Read, winimpl::Pump());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { WriteDump(); });
    struct sigaction action {};
    action.sa_handler = OnRequest;
    sigemptyset(&action.sa_mask);
    // Lets interrupted system calls resume where the system allows it, instead of failing with
    // EINTR in unrelated code.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGUSR1, &action, nullptr) == 0;
}
