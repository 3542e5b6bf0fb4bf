// The HTML viewer over QTextBrowser.
#include "platform/windows/htmlview.h"
#include "platform/base/gbk.h"
#include "platform/system/shell.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QTextDocument>
#include <QtWidgets/QTextBrowser>

#include <algorithm>
#include <cstring>

namespace {

HtmlViewFetcher& Fetcher()
{
    static HtmlViewFetcher fetcher;
    return fetcher;
}

bool Outside(const QUrl& url)
{
    QString s = url.scheme().toLower();
    return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto");
}

// A web page the viewer fetches itself.
bool Fetched(const QUrl& url) { return Fetcher() && url.scheme().toLower() == QLatin1String("http"); }

// A page's text: UTF-8 when its head says so, else the site's GBK.
QString PageText(const std::string& body)
{
    const QByteArray head = QByteArray::fromStdString(body.substr(0, 1024)).toLower();
    if (head.contains("charset=utf-8") || head.contains("charset=\"utf-8")) return QString::fromStdString(body);
    return QString::fromStdString(GbkToUtf8(body));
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
        // A host with no scheme ("news.example.com:8080/a.html") is a web
        // address to a browser, unless a file of that name is there.
        QString local = address;
        local.replace(QChar(u'\\'), QChar(u'/'));
        if (Fetcher() && !address.contains(QLatin1String("://")) && !QFileInfo(local).isFile() &&
            !address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            url = QUrl(QStringLiteral("http://") + address);
        if (Fetched(url)) {
            location = url.toString();
            setSource(url);
            return true;
        }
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
        const QUrl file = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        // The same page again is read again: a report rewrites its page and
        // pictures under the same names.
        if (file == source()) reload();
        else setSource(file);
        return true;
    }

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (!Fetched(name)) return LocalResource(type, name);
        std::string body;
        const bool got = Fetcher()(name.toString().toStdString(), &body);
        if (type != QTextDocument::HtmlResource && type != QTextDocument::StyleSheetResource)
            return got ? QVariant(QByteArray::fromStdString(body)) : QVariant();
        if (!got)
            return QStringLiteral("<p>%1</p>").arg(name.toString().toHtmlEscaped());
        return PageText(body);
    }

private:
    // A page or picture beside the shown page. Pages may name their pictures
    // with backslashes (".\images\a.bmp"), which a browser takes for
    // slashes; a page's text is GBK unless its head says UTF-8.
    QVariant LocalResource(int type, const QUrl& name)
    {
        QUrl url = name;
        QString written = name.toString();
        if (written.contains(QChar(u'\\')) || written.contains(QLatin1String("%5C"), Qt::CaseInsensitive)) {
            written.replace(QLatin1String("%5C"), QLatin1String("/"), Qt::CaseInsensitive);
            written.replace(QChar(u'\\'), QChar(u'/'));
            url = QUrl(written);
        }
        QVariant got = QTextBrowser::loadResource(type, url);
        if (type == QTextDocument::HtmlResource && got.typeId() == QMetaType::QByteArray)
            return PageText(got.toByteArray().toStdString());
        return got;
    }

    void Follow(const QUrl& link)
    {
        QUrl url = source().resolved(link);
        if (Fetched(url)) {
            location = url.toString();
            setSource(url);
            return;
        }
        url = link;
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
        v->location = v->source().isLocalFile() ? v->source().toLocalFile() : v->source().toString();
        return TRUE;
    case HVM_GOFORWARD:
        if (!v->isForwardAvailable()) return FALSE;
        v->forward();
        v->location = v->source().isLocalFile() ? v->source().toLocalFile() : v->source().toString();
        return TRUE;
    case HVM_GETLOCATION: return CopyOut(Utf8ToGbk(v->location.toStdString()), wParam, lParam);
    case HVM_GETPLAINTEXT: return CopyOut(Utf8ToGbk(v->toPlainText().toStdString()), wParam, lParam);
    default: return DefWindowProcA(h, msg, wParam, lParam);
    }
}

}  // namespace

void SetHtmlViewFetcher(HtmlViewFetcher fetcher) { Fetcher() = std::move(fetcher); }

void RegisterHtmlViewControl()
{
    static bool done = false;
    if (done) return;
    RegisterStandardControls();
    done = winimpl::RegisterStockClass(WC_HTMLVIEW, CS_DBLCLKS, ViewProc, MakeView) != 0;
    if (done) winimpl::MoreStockBases().push_back({WC_HTMLVIEW, ViewProc, MakeView});
}
