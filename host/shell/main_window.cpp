#include "main_window.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "app_scheme.h"
#include "dialogs.h"
#include "drop_events.h"
#include "host/app_config.h"
#include "host/service_config.h"
#include "host_bridge.h"
#include "notifications.h"
#include "termination.h"
#include "web_page.h"

namespace qmr {

namespace {

QString resourceText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The bridge script with its configuration, after the web channel's own client.
QWebEngineScript bridgeScript() {
    QString config = QString::fromStdString(pageConfig().dump());
    QWebEngineScript script;
    script.setName("qmr-bridge");
    script.setSourceCode(resourceText(":/qtwebchannel/qwebchannel.js") + "\nconst __QMR_CONFIG__ = " + config +
                         ";\n" + resourceText(":/shell/page_bridge.js"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace

MainWindow::MainWindow(QWebEngineProfile &profile, HostBridge &bridge) {
    const auto &config = kAppConfig.window;
    setObjectName(config.label);
    setWindowTitle(config.title);
    resize(config.width, config.height);
    setMinimumSize(config.minWidth, config.minHeight);
    setAcceptDrops(true);

    auto *page = new WebPage(&profile, this);
    answerNotificationPermission(*page);
    presentNotificationsOnDesktop(profile);
    auto *channel = new QWebChannel(page);
    channel->registerObject("qmrHost", &bridge);
    page->setWebChannel(channel);
    page->scripts().insert(bridgeScript());
    setPage(page);

    new ShellRequests(*this, bridge);
    new DropEvents(*this, bridge);
    new Termination(*this);
    setUrl(QUrl(QString(kAppOrigin) + "/" + config.page));
}

} // namespace qmr
