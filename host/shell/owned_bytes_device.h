// A read-only device over bytes it owns, so a large answer is served without a copy.
#pragma once

#include <QBuffer>

#include "host/command_table.h"

namespace qmr {

class OwnedBytesDevice : public QBuffer {
public:
    OwnedBytesDevice(Bytes bytes, QObject *parent) : QBuffer(parent), bytes_(std::move(bytes)) {
        setData(QByteArray::fromRawData(reinterpret_cast<const char *>(bytes_.data()),
                                        static_cast<qsizetype>(bytes_.size())));
        open(QIODevice::ReadOnly);
    }

private:
    Bytes bytes_;
};

} // namespace qmr
