#include "main_window.h"

#include <QCloseEvent>
#include <QFile>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "app_scheme.h"
#include "dialogs.h"
#include "drop_events.h"
#include "host/app_config.h"
#include "host/recovery/recovery_commands.h"
#include "host/settings/service_config.h"
#include "host_bridge.h"
#include "notifications.h"
#include "termination.h"
#include "web_page.h"

namespace qmr {

namespace {

// The page answers with null, or with {message, recoveryIds} when it holds unsaved work.
constexpr const char *kCloseQuestionScript =
    "typeof window.__qmrCloseQuestion === 'function' ? window.__qmrCloseQuestion() : null";
// A page that does not answer (hung, or its renderer gone) does not keep the window open; its
// recovery copies still hold the edits.
constexpr int kPageAnswerTimeoutMs = 4000;

QString resourceText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The bridge script with its configuration, after the web channel's own client. The block keeps the
// byte channel's address and secret out of the page's global scope: only the bridge holds them.
QWebEngineScript bridgeScript(const Json &byteChannel) {
    QString config = QString::fromStdString(pageConfig().dump());
    QWebEngineScript script;
    script.setName("qmr-bridge");
    script.setSourceCode(resourceText(":/qtwebchannel/qwebchannel.js") + "\n{\nconst __QMR_CONFIG__ = " + config +
                         ";\nconst __QMR_BYTES__ = " + QString::fromStdString(byteChannel.dump()) + ";\n" +
                         resourceText(":/shell/page_bridge.js") + "\n}\n");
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
    page->scripts().insert(bridgeScript(bridge.byteChannelConfig()));
    setPage(page);

    // The page's window.close() goes the way of the title bar's close button, question included.
    connect(page, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    new ShellRequests(*this, bridge);
    new DropEvents(*this, bridge);
    new Termination(*this, [this] { closeWithoutAsking(); });
    setUrl(QUrl(QString(kAppOrigin) + "/" + config.page));
}

void MainWindow::closeWithoutAsking() {
    mayClose_ = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (mayClose_) {
        event->accept();
        return;
    }
    event->ignore();
    if (!asking_) askPageBeforeClosing();
}

void MainWindow::askPageBeforeClosing() {
    asking_ = true;
    auto answered = std::make_shared<bool>(false);
    auto onAnswer = [this, answered](const QVariant &question) {
        if (*answered) return;
        *answered = true;
        answerCloseQuestion(question);
    };
    page()->runJavaScript(kCloseQuestionScript, QWebEngineScript::MainWorld, onAnswer);
    QTimer::singleShot(kPageAnswerTimeoutMs, this, [onAnswer] { onAnswer(QVariant()); });
}

void MainWindow::answerCloseQuestion(const QVariant &question) {
    const QVariantMap asked = question.toMap();
    const QString message = asked.value("message").toString();
    if (message.isEmpty()) {
        asking_ = false;
        closeWithoutAsking();
        return;
    }
    std::vector<std::string> ids;
    for (const QVariant &id : asked.value("recoveryIds").toList()) ids.push_back(id.toString().toStdString());
    confirmWithUser(*this, message, [this, ids](bool accepted) {
        asking_ = false;
        if (!accepted) return;
        removeRecoveryCopies(ids);
        closeWithoutAsking();
    });
}

} // namespace qmr
