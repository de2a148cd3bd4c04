#include "host_bridge.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdlib>

#include "byte_channel.h"
#include "host/files/asset_scope.h"

namespace qmr {

namespace {

Json parseArguments(const QString &text) {
    Json args = Json::parse(text.toStdString(), nullptr, false);
    return args.is_discarded() ? Json::object() : args;
}

} // namespace

HostBridge::HostBridge(const CommandTable &commands, AssetScope &assets, ByteChannel &bytes, QObject *parent)
    : QObject(parent), commands_(commands), assets_(assets), bytes_(bytes) {
    // Task commands mostly wait on the network or on a child process: let several run at once.
    tasks_.setMaxThreadCount(16);
}

void HostBridge::invoke(const QString &id, const QString &name, const QString &argsJson) {
    commands_.dispatch(
        name.toStdString(), [argsJson] { return parseArguments(argsJson); }, *this,
        [this](std::function<void()> work) {
            // A call that arrives while the application closes is not started at all.
            if (!stop_.stop_requested()) tasks_.start(std::move(work));
        },
        [this, id](Reply reply) {
            // Task answers arrive on a worker thread; the page is answered from the window's thread.
            auto shared = std::make_shared<Reply>(std::move(reply));
            QMetaObject::invokeMethod(
                this, [this, id, shared] { deliver(id, std::move(*shared)); },
                Qt::AutoConnection);
        });
}

void HostBridge::deliver(const QString &id, Reply reply) {
    if (reply.kind() == Reply::Kind::Bytes) {
        if (!bytes_.listening()) {
            emit answered(id, false, R"("the host's byte channel has no port to send raw bytes on")", QString());
            return;
        }
        RawBytes data = reply.takeData();
        const QString size = QString::number(data.size());
        emit answered(id, true, size, QString::fromStdString(bytes_.parkAnswer(std::move(data))));
        return;
    }
    emit answered(id, reply.ok(), QString::fromStdString(reply.encodedJson()), QString());
}

void HostBridge::shell(const QString &id, const QString &name, const QString &argsJson) {
    emit shellRequested(id, name, parseArguments(argsJson));
}

void HostBridge::answerShell(const QString &id, const Json &value) {
    emit answered(id, true, QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace)),
                  QString());
}

void HostBridge::failShell(const QString &id, const QString &message) {
    emit answered(id, false, QString::fromStdString(Json(message.toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace)),
                  QString());
}

void HostBridge::stopTasks() {
    stop_.request_stop();
    tasks_.clear();
}

bool HostBridge::waitForTasks(std::chrono::milliseconds limit) { return tasks_.waitForDone(int(limit.count())); }

void HostBridge::emitEvent(std::string_view name, const Json &payload) {
    QString eventName = QString::fromUtf8(name.data(), qsizetype(name.size()));
    QString text = QString::fromStdString(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    QMetaObject::invokeMethod(this, [this, eventName, text] { emit hostEvent(eventName, text); }, Qt::AutoConnection);
}

void HostBridge::allowAsset(const std::filesystem::path &file) { assets_.allowFile(file); }

Json HostBridge::byteChannelConfig() const {
    if (!bytes_.listening()) return nullptr;
    return {{"url", bytes_.url()}, {"secret", bytes_.secret()}};
}

std::optional<Bytes> HostBridge::takeUpload(std::string_view token) { return bytes_.takeUpload(token); }

std::shared_ptr<ByteStream> HostBridge::takeStream(std::string_view token) { return bytes_.takeStream(token); }

void HostBridge::exitApp(int code) {
    auto *app = QCoreApplication::instance();
    // Without a running event loop there is no orderly way left: end the process at once.
    if (!app) std::_Exit(code);
    QMetaObject::invokeMethod(app, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

} // namespace qmr
