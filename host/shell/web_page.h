// The page of the main window: it stays on the app's own origin. Navigation anywhere else is
// refused, and new windows (window.open, target="_blank") go to the system browser instead.
#pragma once

#include <QWebEnginePage>

namespace qmr {

class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit WebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override;
};

// Opens http, https, mailto and tel URLs with the system's default handler; false for other schemes.
bool openExternally(const QUrl &url);

} // namespace qmr
