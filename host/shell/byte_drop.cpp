#include "byte_drop.h"

#include <QMutexLocker>
#include <QUuid>

namespace qmr {

QString ByteDrop::park(Bytes bytes) {
    QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QMutexLocker lock(&mutex_);
    parked_.insert(token, std::make_shared<Bytes>(std::move(bytes)));
    return token;
}

std::unique_ptr<Bytes> ByteDrop::take(const QString &token) {
    QMutexLocker lock(&mutex_);
    auto parked = parked_.take(token);
    if (!parked) return nullptr;
    return std::make_unique<Bytes>(std::move(*parked));
}

} // namespace qmr
