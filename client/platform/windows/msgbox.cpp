// Message boxes shown with Qt; a test answerer may stand in for the user.
#include "platform/windows/msgbox.h"
#include "platform/base/gbk.h"
#include "platform/windows/window_internal.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QTextLayout>

#include <algorithm>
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

// The text as the box shows it: its lines as they wrap at the width the box
// gives its text (between words, or anywhere in a word longer than a line),
// at most as many as fill half the screen's height. A longer text, such as a refusal of many
// kilobytes from a peer, is cut after the last line that fits, with an
// ellipsis, so that the box and its buttons stay on the screen.
QString FittedText(const QString& text, const QFont& font, const QRect& screen)
{
    // The box gives its text at least half the screen's width up to 500
    // pixels, less its icon and margins: lines that narrow are never wrapped
    // again.
    const int width = std::max(100, std::min(screen.width() / 2, 500) - 150);
    const int height = std::max(100, screen.height() / 2);
    const QFontMetrics metrics(font);
    const int lineHeight = std::max(1, metrics.lineSpacing());
    const int mostLines = std::max(1, height / lineHeight);
    // No more characters can show than the narrowest fill the lines: the
    // rest is never laid out.
    const qsizetype mostChars =
        qsizetype(mostLines + 1) * (width / std::max(1, metrics.horizontalAdvance(QLatin1Char('.'))) + 1);
    QStringList lines;
    bool cut = false;
    const QStringList paragraphs = text.left(mostChars).split(QLatin1Char('\n'));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (qsizetype p = 0; p < paragraphs.size() && !cut; ++p) {
        QString paragraph = paragraphs[p];
        if (paragraph.endsWith(QLatin1Char('\r'))) paragraph.chop(1);
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            if (lines.size() == mostLines) {
                cut = true;
                break;
            }
            lines.push_back(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    if (!cut && text.size() <= mostChars) return lines.join(QLatin1Char('\n'));
    const QString ellipsis(QChar(0x2026));
    QString last = lines.isEmpty() ? QString() : lines.takeLast();
    while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width) last.chop(1);
    lines.push_back(last + ellipsis);
    return lines.join(QLatin1Char('\n'));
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
    QMessageBox box(icon, FromGbk(caption ? caption : "Error"), QString(), QMessageBox::NoButton, parent);
    // Shown as it stands, as the system's boxes show text: a peer's text is
    // never taken for markup.
    box.setTextFormat(Qt::PlainText);
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QString whole = FromGbk(text);
    // Measured in the font the box's text label draws with (a theme may give
    // message boxes a font of their own).
    const QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFont font = label ? label->font() : box.font();
    box.setText(screen ? FittedText(whole, font, screen->availableGeometry()) : whole);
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
