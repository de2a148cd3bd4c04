#include "drop_events.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "host_bridge.h"

namespace qmr {

namespace {

Json localPaths(const QMimeData *data) {
    Json paths = Json::array();
    if (!data) return paths;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

Json position(const QWidget &window, const QObject *watched, QPointF local) {
    QPointF inWindow = local;
    if (auto *widget = qobject_cast<const QWidget *>(watched)) inWindow = widget->mapTo(&window, local.toPoint());
    return {{"x", inWindow.x()}, {"y", inWindow.y()}};
}

bool belongsTo(const QObject *watched, const QWidget &window) {
    auto *widget = qobject_cast<const QWidget *>(watched);
    return widget && (widget == &window || window.isAncestorOf(widget));
}

} // namespace

DropEvents::DropEvents(QWidget &window, HostBridge &bridge) : QObject(&window), window_(window), bridge_(bridge) {
    qApp->installEventFilter(this);
}

bool DropEvents::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::DragLeave: break;
    default: return false;
    }
    if (!belongsTo(watched, window_)) return false;

    if (event->type() == QEvent::DragLeave) {
        bridge_.emitEvent(kDragDropEvent, {{"type", "leave"}});
        return true;
    }
    auto *drop = static_cast<QDropEvent *>(event);
    if (!drop->mimeData() || !drop->mimeData()->hasUrls()) return false;
    drop->acceptProposedAction();
    const char *type = event->type() == QEvent::DragEnter ? "enter" : event->type() == QEvent::DragMove ? "over" : "drop";
    Json payload = {{"type", type}};
    if (event->type() != QEvent::DragMove) payload["paths"] = localPaths(drop->mimeData());
    payload["position"] = position(window_, watched, drop->position());
    bridge_.emitEvent(kDragDropEvent, payload);
    return true;
}

} // namespace qmr
