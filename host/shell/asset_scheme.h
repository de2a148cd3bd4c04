// The asset URL scheme: serves local files, but only those in the allowed set
// (asset://localhost/<percent-encoded absolute path>). Seekable, so media can jump around.
#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace qmr {

class AssetScope;

inline constexpr const char *kAssetSchemeName = "asset";

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit AssetSchemeHandler(const AssetScope &scope, QObject *parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    const AssetScope &scope_;
};

} // namespace qmr
