/*
 * Checks the address, then hands the post to the web module loaded on demand; without that module
 * a queued call gives done a failed reply, so true means the address was admitted, not that
 * anything was sent.
 */
#include "https_post.h"

#include "platform/ondemand/modules.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QUrl>

#include <atomic>

namespace {

std::atomic<bool> g_loopbackHttp{false};

bool Admitted(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return g_loopbackHttp && scheme == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

}  // namespace

bool HttpsPost(const std::string& address, const std::string& body, const std::string& contentType,
               std::function<void(const HttpsReply&)> done)
{
    // Strict parsing leaves a malformed address invalid instead of repairing it, so Admitted
    // refuses it.
    const QUrl url(QString::fromLatin1(address.data(), qsizetype(address.size())), QUrl::StrictMode);
    if (!Admitted(url)) return false;
    // Qt's network module and its libraries load with the first post.
    if (const ondemand::WebModule* web = ondemand::Web()) {
        web->post(address, body, contentType, std::move(done));
        return true;
    }
    HttpsReply failed;
    // ok stays false and status 0, as for any post without a reply.
    failed.error = "the network library of the program could not be loaded";
    // As a reply would: later, on the user-interface thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [failed, done = std::move(done)] {
            if (done) done(failed);
        },
        Qt::QueuedConnection);
    return true;
}

void AdmitLoopbackHttpForTests(bool on) { g_loopbackHttp = on; }
