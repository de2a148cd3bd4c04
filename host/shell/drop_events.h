// Files dragged onto the window: the web view must not navigate to a dropped file, so the shell
// takes the drag itself and tells the page ("qmr://drag-drop" with `type` enter, over, leave or
// drop; `paths` for enter and drop; `position` in window pixels).
#pragma once

#include <QObject>
#include <QWidget>

namespace qmr {

class HostBridge;

inline constexpr const char *kDragDropEvent = "qmr://drag-drop";

class DropEvents : public QObject {
    Q_OBJECT
public:
    DropEvents(QWidget &window, HostBridge &bridge);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &window_;
    HostBridge &bridge_;
};

} // namespace qmr
