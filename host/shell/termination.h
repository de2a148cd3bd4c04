// SIGTERM and SIGINT close the window like the user would, so the app ends through its normal exit
// path (exit code 0). The signal handler only writes to a socket; the window's thread does the rest.
#pragma once

#include <QObject>
#include <QWidget>

class QSocketNotifier;

namespace qmr {

class Termination : public QObject {
    Q_OBJECT
public:
    explicit Termination(QWidget &window);
    ~Termination() override;

private:
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace qmr
