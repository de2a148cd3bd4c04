// Shell requests from the page that need the window: the native open/save/folder dialogs, message
// boxes standing in for alert and confirm, and the opener. Each answers once through the bridge;
// dialogs are window-modal but never block the event loop.
#pragma once

#include <QObject>
#include <QWidget>

#include "host/command_table.h"

namespace qmr {

class HostBridge;

class ShellRequests : public QObject {
    Q_OBJECT
public:
    ShellRequests(QWidget &window, HostBridge &bridge);

private:
    void handle(const QString &id, const QString &name, const Json &args);
    void openDialog(const QString &id, const Json &args);
    void saveDialog(const QString &id, const Json &args);
    void messageBox(const QString &id, const Json &args, bool withCancel);
    void openTarget(const QString &id, const Json &args);

    QWidget &window_;
    HostBridge &bridge_;
};

// Qt's name filter text for the page's filters ({name, extensions}); "*" stands for every file.
QString nameFilters(const Json &filters);

} // namespace qmr
