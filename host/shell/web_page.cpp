#include "web_page.h"

#include <QDesktopServices>
#include <QTimer>

#include <cstdio>

#include "app_scheme.h"

namespace qmr {

namespace {

bool isAppOrigin(const QUrl &url) { return url.scheme() == kAppSchemeName && url.host() == "localhost"; }

// Catches the first navigation of a page the web view wanted to open as a new window, hands the URL
// to the system browser and goes away.
class ExternalLinkPage : public QWebEnginePage {
public:
    explicit ExternalLinkPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {
        QTimer::singleShot(10000, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override {
        openExternally(url);
        deleteLater();
        return false;
    }
};

} // namespace

bool openExternally(const QUrl &url) {
    static const QStringList allowed = {"http", "https", "mailto", "tel"};
    if (!allowed.contains(url.scheme())) return false;
    return QDesktopServices::openUrl(url);
}

WebPage::WebPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) {
    if (isAppOrigin(url)) return true;
    if (!isMainFrame && (url.scheme() == "about" || url.scheme() == "blob" || url.scheme() == "data")) return true;
    // A followed link leaves the app for the system browser; anything else is simply refused.
    if (type == NavigationTypeLinkClicked) openExternally(url);
    return false;
}

QWebEnginePage *WebPage::createWindow(WebWindowType) { return new ExternalLinkPage(profile(), this); }

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                       const QString &source) {
    // The page's console is the app's only log; show it on stderr when asked to.
    static const bool show = qEnvironmentVariableIsSet("QMR_CONSOLE");
    if (!show) return;
    static const char *names[] = {"info", "warning", "error"};
    std::fprintf(stderr, "[page %s] %s (%s:%d)\n", names[level], qPrintable(message), qPrintable(source), line);
}

} // namespace qmr
