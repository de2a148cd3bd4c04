#include "application.h"

#include <QApplication>
#include <QIcon>
#include <QResource>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app_scheme.h"
#include "asset_scheme.h"
#include "byte_channel.h"
#include "content_policy.h"
#include "host/app_config.h"
#include "host/base/app_paths.h"
#include "host/files/asset_scope.h"
#include "host/settings/service_config.h"
#include "host_bridge.h"
#include "main_window.h"
#include "single_instance.h"

extern "C" const unsigned char qmr_web_resources[];

// Resources compiled into a static library must be registered by name, outside any namespace.
static void registerShellResources() { Q_INIT_RESOURCE(shell); }

namespace qmr {

namespace {

// How long closing waits for stopped task commands to end.
constexpr std::chrono::milliseconds kTaskStopGrace{1500};
// After the page has loaded, its boot (settings, languages, the first screen) comes first; the
// command modules load after that, still long before anyone has picked a file.
constexpr std::chrono::milliseconds kModulePreloadDelay{2000};

void registerSchemes() {
    using Flag = QWebEngineUrlScheme::Flag;
    QWebEngineUrlScheme app(kAppSchemeName);
    app.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // No local access: the page reads local files only through the asset scheme's allowed set.
    app.setFlags(Flag::SecureScheme | Flag::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(app);

    QWebEngineUrlScheme asset(kAssetSchemeName);
    asset.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    asset.setFlags(Flag::SecureScheme | Flag::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(asset);
}

// Chromium switches for the web view: media may play without a user gesture, and
// SharedArrayBuffer lets the speech runtime's WebAssembly use threads. WebAssembly goes
// straight to the optimising compiler: with the baseline compiler first, the speech model ran
// in slower code until the optimiser caught up (5 minutes of speech on 2 cores: transcription
// about a tenth longer, language detection, the first run, twice as long). The price is about
// 10 s more when the runtime starts, once per run of the app.
void addBrowserArguments() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.isEmpty()) flags += ' ';
    flags += "--autoplay-policy=no-user-gesture-required --enable-features=SharedArrayBuffer --js-flags=--no-liftoff";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

QStringList toQt(const std::vector<std::string> &paths) {
    QStringList list;
    for (const auto &path : paths) list << QString::fromStdString(path);
    return list;
}

std::vector<std::string> fromQt(const QStringList &paths) {
    std::vector<std::string> list;
    for (const auto &path : paths) list.push_back(path.toStdString());
    return list;
}

} // namespace

int runApplication(int argc, char **argv, const AppContext &context) {
    registerSchemes();
    addBrowserArguments();
    QApplication::setApplicationName(kAppConfig.productName);
    QApplication::setApplicationVersion(kAppConfig.version);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    // The paths are already absolute; handing them over before any web work keeps a second launch quick.
    SingleInstance instance;
    if (context.joinRunningInstance) {
        auto paths = context.inbox->takePaths();
        if (SingleInstance::handOver(toQt(paths))) return 0;
        context.inbox->addPaths(paths);
        if (!instance.listen()) qWarning("files opened later will start a second window: %s",
                                         qPrintable(SingleInstance::socketPath()));
    }

    QResource::registerResource(qmr_web_resources);
    registerShellResources();
    app.setWindowIcon(QIcon(":/web/favicon.svg"));
    // Lets the desktop match the window to its entry and icon (Wayland asks by this name).
    QGuiApplication::setDesktopFileName(QString(kAppConfig.identifier));

    AssetScope assets;
    // The model cache is served from the start; media files are added one by one at run time.
    assets.allowFolder(modelsPath());
    ByteChannel byteChannel;
    if (!byteChannel.listening()) qWarning("no local port for raw bytes: files and audio cannot reach the page");

    // A command-line run may go on beside the open window, so it keeps nothing in the shared profile.
    QWebEngineProfile profile(context.headless ? QString() : QString(kAppConfig.identifier));
    std::vector<std::string> origins{urlOrigin(hubPrefix())};
    const Json services = apiHosts();
    for (const Json &origin : services) origins.push_back(origin.get<std::string>());
    // The page reads and sends raw bytes through the byte channel.
    if (byteChannel.listening()) origins.push_back(byteChannel.url());
    AppSchemeHandler appScheme(contentSecurityPolicy(origins));
    AssetSchemeHandler assetScheme(assets);
    profile.installUrlSchemeHandler(kAppSchemeName, &appScheme);
    profile.installUrlSchemeHandler(kAssetSchemeName, &assetScheme);

    HostBridge bridge(context.commands, assets, byteChannel);
    MainWindow window(profile, bridge);
    QObject::connect(&instance, &SingleInstance::pathsReceived, &window, [&](const QStringList &paths) {
        context.inbox->addPaths(fromQt(paths));
        bridge.emitEvent("open-paths", nullptr);
        if (window.isMinimized()) window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.show();
    // Declared after the window, so that it is joined before the window goes.
    std::jthread moduleLoader;
    if (context.preloadModules) {
        QObject::connect(
            &window, &QWebEngineView::loadFinished, &window,
            [&] { QTimer::singleShot(kModulePreloadDelay, &window, [&] { moduleLoader = std::jthread(context.preloadModules); }); },
            Qt::SingleShotConnection);
    }
    const int code = app.exec();

    // The window is gone: what the page started (an upload, a model download, a decode) has no one
    // to answer any more. It is stopped; a download keeps what arrived for the next start.
    bridge.stopTasks();
    if (!bridge.waitForTasks(kTaskStopGrace)) {
        // Work that does not notice the stop must not keep a process without a window alive. The
        // destructors are skipped: they would wait for that very work.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

} // namespace qmr
