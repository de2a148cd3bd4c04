/*
 * Serves asset-scheme requests from the web view. A request whose host is localhost and whose
 * decoded path the scope permits gets that file's bytes, typed by mimeTypeFor. Any other request
 * fails as denied, and a file that cannot be opened fails as not found.
 */
#include "asset_scheme.h"

#include <QFile>
#include <QWebEngineUrlRequestJob>

#include "app_scheme.h"
#include "host/files/asset_scope.h"

namespace qmr {

AssetSchemeHandler::AssetSchemeHandler(const AssetScope &scope, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), scope_(scope) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job) {
    const QUrl url = job->requestUrl();
    const QString path = url.path(QUrl::FullyDecoded);
    if (url.host() != "localhost" || path.isEmpty() || !scope_.permits(path.toStdString())) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The file is parented to the job, so the job's teardown frees it; if the open fails it is
    // deleted at once.
    auto *file = new QFile(path, job);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(mimeTypeFor(path), file);
}

} // namespace qmr
