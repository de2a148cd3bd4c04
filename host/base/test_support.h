// Shared pieces of the host's unit tests: a recording HostServices, a private data folder,
// and a synchronous way to call a command of the real table.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/command_table.h"
#include "host/host_services.h"

namespace qmr::testing {

class RecordingHost : public HostServices {
public:
    void emitEvent(std::string_view name, const Json &payload) override;
    void allowAsset(const std::filesystem::path &file) override;
    void exitApp(int code) override;
    std::optional<Bytes> takeUpload(std::string_view token) override;
    std::shared_ptr<ByteStream> takeStream(std::string_view token) override;
    std::stop_token stopToken() const override { return stop_.get_token(); }
    // As the application closing does: long work stops at its next check.
    void requestStop() { stop_.request_stop(); }

    // Makes bytes available to `takeUpload` under `token`, as the byte channel does for the page.
    void addUpload(std::string token, Bytes bytes);
    // Makes a stream available to `takeStream` under `token`, as the byte channel does for the page.
    void addStream(std::string token, std::shared_ptr<ByteStream> stream);

    std::vector<std::pair<std::string, Json>> events() const;
    std::vector<std::filesystem::path> allowed() const;
    int exitCode() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Json>> events_;
    std::vector<std::filesystem::path> allowed_;
    std::map<std::string, Bytes, std::less<>> uploads_;
    std::map<std::string, std::shared_ptr<ByteStream>, std::less<>> streams_;
    int exitCode_ = -1;
    std::stop_source stop_;
};

// A fresh temporary folder that is also the process's HOME and XDG_DATA_HOME while it lives.
class ScratchHome {
public:
    ScratchHome();
    ~ScratchHome();
    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path dataDir() const;

private:
    std::filesystem::path path_;
    std::string oldHome_, oldXdg_;
};

// Calls one command of the full table and waits for its answer (task commands run on a thread).
Reply call(std::string_view name, Json args = Json::object());
Reply call(RecordingHost &host, std::string_view name, Json args = Json::object());

void writeFile(const std::filesystem::path &path, std::string_view bytes);
std::string readFile(const std::filesystem::path &path);

} // namespace qmr::testing
