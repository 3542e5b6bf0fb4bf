// Web form posts through Qt's network module: a library of its own, loaded
// on the first post (platform/ondemand/modules.h).
#include "platform/net/https_post.h"
#include "platform/ondemand/modules.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace {

QNetworkAccessManager* Manager()
{
    // Made on first use on the user-interface thread and kept for the
    // process (its connections are reused).
    static QNetworkAccessManager* manager = new QNetworkAccessManager();
    return manager;
}

void Post(const std::string& address, const std::string& body, const std::string& contentType,
          std::function<void(const HttpsReply&)> done)
{
    const QUrl url(QString::fromLatin1(address.data(), qsizetype(address.size())), QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray::fromStdString(contentType));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    // Redirects stay on https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = Manager()->post(request, QByteArray::fromStdString(body));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        HttpsReply r;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        r.status = status.isValid() ? status.toInt() : 0;
        r.ok = r.status != 0;
        r.body = reply->readAll().toStdString();
        if (reply->error() != QNetworkReply::NoError) r.error = reply->errorString().toStdString();
        reply->deleteLater();
        if (done) done(r);
    });
}

const ondemand::WebModule kTable{ondemand::kModuleVersion, Post};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ondemand::WebModule* cl_web_module() { return &kTable; }
