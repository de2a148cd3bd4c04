// The object the page talks to over the web channel. It carries named calls into the command table
// (inline ones on this thread, task ones on the thread pool), shell requests (dialogs, opener) to
// the window, and host events back to every listener of the page.
//
// Threads: slots run on the window's thread. `emitEvent`, `allowAsset`, `exitApp` and `stopToken`
// may be called from any thread; answers of task commands are posted back to the window's thread.
//
// Closing: `stopTasks` drops the task commands that wait for a thread and asks the running ones to
// stop; `waitForTasks` then waits a bounded time for them to end.
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <stop_token>

#include "host/command_table.h"
#include "host/host_services.h"

namespace qmr {

class AssetScope;
class ByteChannel;

class HostBridge : public QObject, public HostServices {
    Q_OBJECT
public:
    HostBridge(const CommandTable &commands, AssetScope &assets, ByteChannel &bytes, QObject *parent = nullptr);

    void emitEvent(std::string_view name, const Json &payload) override;
    void allowAsset(const std::filesystem::path &file) override;
    void exitApp(int code) override;
    std::stop_token stopToken() const override { return stop_.get_token(); }
    std::optional<Bytes> takeUpload(std::string_view token) override;
    std::shared_ptr<ByteStream> takeStream(std::string_view token) override;

    // What the page's bridge needs to use the byte channel: {url, secret}, or null without one.
    Json byteChannelConfig() const;

    // Answers a shell request that the window carried out (dialogs and the opener answer later).
    void answerShell(const QString &id, const Json &value);
    // Answers a shell request with the reason it failed; the page's promise rejects with it.
    void failShell(const QString &id, const QString &message);

    // Starts no queued task command any more and asks the running ones to stop. Idempotent.
    void stopTasks();
    // Waits until no task command runs; false when some still run after `limit`.
    bool waitForTasks(std::chrono::milliseconds limit);

public slots:
    void invoke(const QString &id, const QString &name, const QString &argsJson);
    void shell(const QString &id, const QString &name, const QString &argsJson);

signals:
    // `json` is the encoded answer. A raw-byte answer gives its size as `json` and the token under
    // which the page reads it from the byte channel as `bytesToken`.
    void answered(const QString &id, bool ok, const QString &json, const QString &bytesToken);
    void hostEvent(const QString &name, const QString &payloadJson);
    // Asks the window for a dialog or the opener; it answers through `answerShell`.
    void shellRequested(const QString &id, const QString &name, const Json &args);

private:
    void deliver(const QString &id, Reply reply);

    const CommandTable &commands_;
    AssetScope &assets_;
    ByteChannel &bytes_;
    std::stop_source stop_;
    QThreadPool tasks_;
};

} // namespace qmr
