// The least a Qt WebEngine window can do: show a web view, load an empty page, exit once it has
// loaded. Its whole-process time is the floor the app's start-up is measured against, so it uses the
// same Chromium switches, window size and OpenGL sharing as the app, and nothing else.
#include <QApplication>
#include <QWebEngineView>

int main(int argc, char **argv) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.isEmpty()) flags += ' ';
    flags += "--autoplay-policy=no-user-gesture-required --enable-features=SharedArrayBuffer";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QWebEngineView view;
    view.resize(1280, 820);
    int code = 1;
    QObject::connect(&view, &QWebEngineView::loadFinished, &app, [&code](bool ok) {
        code = ok ? 0 : 1;
        QCoreApplication::exit(code);
    });
    view.setHtml("<!doctype html><title>empty</title>");
    view.show();
    app.exec();
    return code;
}
