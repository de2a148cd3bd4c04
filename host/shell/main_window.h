// The one window "main": a web view on the app's page, with the bridge injected into that page.
#pragma once

#include <QWebEngineView>

namespace qmr {

class HostBridge;

class MainWindow : public QWebEngineView {
    Q_OBJECT
public:
    MainWindow(QWebEngineProfile &profile, HostBridge &bridge);
};

} // namespace qmr
