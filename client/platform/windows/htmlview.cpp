// The HTML viewer over QTextBrowser.
#include "platform/windows/htmlview.h"
#include "platform/base/gbk.h"
#include "platform/system/shell.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtWidgets/QTextBrowser>

#include <algorithm>
#include <cstring>

namespace {

bool Outside(const QUrl& url)
{
    QString s = url.scheme().toLower();
    return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto");
}

class HtmlWidget : public QTextBrowser {
public:
    HtmlWidget(HWND h, QWidget* parent) : QTextBrowser(parent), hwnd(h)
    {
        setOpenLinks(false);
        setOpenExternalLinks(false);
        connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { Follow(url); });
    }
    HWND hwnd;
    QString location;

    // Shows a page: local ones here, outside ones by a link page.
    bool Show(const QString& address)
    {
        location = address;
        if (address.isEmpty() || address.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0) {
            setHtml(QString());
            return true;
        }
        QUrl url(address);
        if (url.scheme().size() > 1 && Outside(url)) {
            QString a = address.toHtmlEscaped();
            setHtml(QStringLiteral("<p><a href=\"%1\">%1</a></p>").arg(a));
            return false;
        }
        QString path = url.isLocalFile() ? url.toLocalFile() : address;
        path.replace(QChar(u'\\'), QChar(u'/'));
        if (!QFileInfo(path).isFile()) {
            setHtml(QString());
            return false;
        }
        setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        return true;
    }

private:
    void Follow(const QUrl& url)
    {
        if (Outside(url)) {
            ShellExecuteA(hwnd, "open", Utf8ToGbk(url.toString().toStdString()).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            return;
        }
        // A page beside the one shown (a relative link) or a file: address.
        QUrl target = source().resolved(url);
        if (target.isLocalFile() && QFileInfo(target.toLocalFile()).isFile()) {
            location = target.toLocalFile();
            setSource(target);
        }
    }
};

HtmlWidget* ViewOf(HWND h)
{
    auto w = winimpl::Find(h);
    return w ? dynamic_cast<HtmlWidget*>(w->widget) : nullptr;
}

QWidget* MakeView(HWND h, QWidget* parent, DWORD)
{
    auto* v = new HtmlWidget(h, parent);
    winimpl::BindInnerWidget(h, v->viewport());
    return v;
}

LRESULT CopyOut(const std::string& s, WPARAM size, LPARAM buffer)
{
    if (!size || !buffer) return LRESULT(s.size());
    size_t n = std::min(s.size(), size_t(size) - 1);
    std::memcpy(reinterpret_cast<char*>(buffer), s.data(), n);
    reinterpret_cast<char*>(buffer)[n] = 0;
    return LRESULT(n);
}

LRESULT ViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HtmlWidget* v = ViewOf(h);
    if (!v) return DefWindowProcA(h, msg, wParam, lParam);
    switch (msg) {
    case HVM_NAVIGATE:
        return v->Show(QString::fromStdString(GbkToUtf8(lParam ? reinterpret_cast<const char*>(lParam) : ""))) ? TRUE
                                                                                                                 : FALSE;
    case HVM_SETHTML:
        v->location = QStringLiteral("about:blank");
        v->setHtml(QString::fromUtf8(lParam ? reinterpret_cast<const char*>(lParam) : ""));
        return TRUE;
    case HVM_GOBACK:
        if (!v->isBackwardAvailable()) return FALSE;
        v->backward();
        v->location = v->source().toLocalFile();
        return TRUE;
    case HVM_GOFORWARD:
        if (!v->isForwardAvailable()) return FALSE;
        v->forward();
        v->location = v->source().toLocalFile();
        return TRUE;
    case HVM_GETLOCATION: return CopyOut(Utf8ToGbk(v->location.toStdString()), wParam, lParam);
    case HVM_GETPLAINTEXT: return CopyOut(Utf8ToGbk(v->toPlainText().toStdString()), wParam, lParam);
    default: return DefWindowProcA(h, msg, wParam, lParam);
    }
}

}  // namespace

void RegisterHtmlViewControl()
{
    static bool done = false;
    if (done) return;
    RegisterStandardControls();
    done = winimpl::RegisterStockClass(WC_HTMLVIEW, CS_DBLCLKS, ViewProc, MakeView) != 0;
    if (done) winimpl::MoreStockBases().push_back({WC_HTMLVIEW, ViewProc, MakeView});
}
