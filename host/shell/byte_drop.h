// Raw-byte answers waiting to be picked up by the page. A command's bytes are parked here under a
// random token and served once through the app scheme, so they reach the page as a binary body
// instead of Base64 text inside JSON. Thread-safe: tasks park from worker threads.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>

#include "host/command_table.h"

namespace qmr {

class ByteDrop {
public:
    // Parks the bytes and answers the token the page uses to fetch them.
    QString park(Bytes bytes);
    // Hands the bytes over once; null when the token is unknown or already taken.
    std::unique_ptr<Bytes> take(const QString &token);

private:
    QMutex mutex_;
    QHash<QString, std::shared_ptr<Bytes>> parked_;
};

} // namespace qmr
