// The HTML viewer over QTextBrowser.
#include "platform/windows/htmlview.h"
#include "platform/base/gbk.h"
#include "platform/system/shell.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QHash>
#include <QtCore/QPromise>
#include <QtCore/QThreadPool>
#include <QtCore/QUrl>
#include <QtGui/QTextDocument>
#include <QtWidgets/QTextBrowser>

#include <algorithm>
#include <cstring>
#include <memory>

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

// The only addresses a link may hand to the desktop: a link of a page can
// name anything (file:, javascript:, a program's own scheme), and the
// desktop would run what it names.
bool WebAddress(const QUrl& url)
{
    QString s = url.scheme().toLower();
    return (s == QLatin1String("http") || s == QLatin1String("https")) && !url.host().isEmpty();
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

// What a fetch brought: the body, or nothing.
struct Fetch {
    bool got = false;
    QByteArray body;
};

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
        // address to a browser, unless a file of that name is there; a path
        // (absolute, relative from ".", or written with backslashes) is
        // never looked up as a host.
        QString local = address;
        local.replace(QChar(u'\\'), QChar(u'/'));
        const bool written = address.startsWith(QChar(u'/')) || address.startsWith(QChar(u'.')) ||
                          address.contains(QChar(u'\\'));
        if (Fetcher() && !written && !address.contains(QLatin1String("://")) && !QFileInfo(local).isFile() &&
            !address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            url = QUrl(QStringLiteral("http://") + address);
        if (Fetched(url)) {
            Open(url);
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
    // A web page and what it names are fetched off the interface thread:
    // until they are here the page reads "opening" (a picture is left out),
    // and when they come the page is laid out again with them.
    QVariant loadResource(int type, const QUrl& name) override
    {
        const QUrl url = WebSource() ? source().resolved(name) : name;
        if (!Fetched(url)) return LocalResource(type, name);
        const QString key = url.toString();
        const bool page = type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource;
        auto arrived = fetched_.find(key);
        if (arrived == fetched_.end()) {
            Start(url, type);
            if (type != QTextDocument::HtmlResource) return QVariant();
            return QStringLiteral("<p>\u6b63\u5728\u6253\u5f00\u9875\u9762 %1 ...</p>").arg(key.toHtmlEscaped());
        }
        const Fetch got = *arrived;
        // A page is read again at every visit; what it names is kept.
        if (type == QTextDocument::HtmlResource) fetched_.erase(arrived);
        if (!got.got) {
            if (type != QTextDocument::HtmlResource) return QVariant();
            return QStringLiteral("<p>\u65e0\u6cd5\u6253\u5f00\u9875\u9762: %1</p>").arg(key.toHtmlEscaped());
        }
        return page ? QVariant(PageText(got.body.toStdString())) : QVariant(got.body);
    }

private:
    // Fetches that are under way, by address, and what came back.
    QHash<QString, std::shared_ptr<QFutureWatcher<Fetch>>> loading_;
    QHash<QString, Fetch> fetched_;

    bool WebSource() const { return Fetched(source()); }

    // Shows a web page: the one shown is read again.
    void Open(const QUrl& url)
    {
        location = url.toString();
        if (url == source()) reload();
        else setSource(url);
    }

    // Fetches an address on a worker thread; its answer comes back to this
    // view on the interface thread, and is dropped with the view.
    void Start(const QUrl& url, int type)
    {
        const QString key = url.toString();
        if (loading_.contains(key)) return;
        auto promise = std::make_shared<QPromise<Fetch>>();
        auto watcher = std::make_shared<QFutureWatcher<Fetch>>();
        connect(watcher.get(), &QFutureWatcherBase::finished, this, [this, key, type] { Arrived(key, type); });
        promise->start();
        watcher->setFuture(promise->future());
        loading_.insert(key, watcher);
        QThreadPool::globalInstance()->start([promise, fetch = Fetcher(), address = key.toStdString()] {
            Fetch result;
            std::string body;
            result.got = fetch(address, &body);
            if (result.got) result.body = QByteArray::fromStdString(body);
            promise->addResult(result);
            promise->finish();
        });
    }

    void Arrived(const QString& key, int type)
    {
        auto watcher = loading_.take(key);
        if (!watcher || watcher->future().resultCount() < 1) return;
        fetched_.insert(key, watcher->future().result());
        if (type == QTextDocument::HtmlResource) {
            // Shown when it is still the page asked for.
            if (source().toString() == key) reload();
            else fetched_.remove(key);
            return;
        }
        // A picture or style of the page shown: lay the page out again.
        if (WebSource()) document()->markContentsDirty(0, document()->characterCount());
    }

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
            Open(url);
            return;
        }
        if (WebAddress(url)) {
            ShellExecuteA(hwnd, "open", Utf8ToGbk(url.toString().toStdString()).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            return;
        }
        // A web page's links reach nothing on this machine.
        if (WebSource()) return;
        // A page beside the one shown (a relative link) or a file: address.
        QUrl target = source().resolved(link);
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
