/*
 * Provides test doubles. RecordingHost keeps everything it is given under one mutex, so commands
 * running on worker threads can report to it. ScratchHome points HOME and XDG_DATA_HOME at a
 * random temporary folder and puts them back on destruction. call dispatches through one shared
 * command table and blocks until the reply arrives.
 */
#include "host/base/test_support.h"

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <thread>

#include "host/commands.h"

namespace qmr::testing {

namespace fs = std::filesystem;

void RecordingHost::emitEvent(std::string_view name, const Json &payload) {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(name), payload);
}

void RecordingHost::allowAsset(const fs::path &file) {
    std::lock_guard lock(mutex_);
    allowed_.push_back(file);
}

void RecordingHost::exitApp(int code) {
    std::lock_guard lock(mutex_);
    exitCode_ = code;
}

// Each stream can be taken once: it is moved out and its entry erased, so a second take with the
// same token gets null.
std::shared_ptr<ByteStream> RecordingHost::takeStream(std::string_view token) {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(token);
    if (it == streams_.end()) return nullptr;
    std::shared_ptr<ByteStream> stream = std::move(it->second);
    streams_.erase(it);
    return stream;
}

void RecordingHost::addStream(std::string token, std::shared_ptr<ByteStream> stream) {
    std::lock_guard lock(mutex_);
    streams_.emplace(std::move(token), std::move(stream));
}

std::optional<Bytes> RecordingHost::takeUpload(std::string_view token) {
    std::lock_guard lock(mutex_);
    auto it = uploads_.find(token);
    if (it == uploads_.end()) return std::nullopt;
    Bytes bytes = std::move(it->second);
    uploads_.erase(it);
    return bytes;
}

void RecordingHost::addUpload(std::string token, Bytes bytes) {
    std::lock_guard lock(mutex_);
    // insert_or_assign lets a later upload under the same token replace the earlier one.
    uploads_.insert_or_assign(std::move(token), std::move(bytes));
}

std::vector<std::pair<std::string, Json>> RecordingHost::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<fs::path> RecordingHost::allowed() const {
    std::lock_guard lock(mutex_);
    return allowed_;
}

int RecordingHost::exitCode() const {
    std::lock_guard lock(mutex_);
    return exitCode_;
}

namespace {

// An unset variable reads as "", which restore then answers by unsetting it again.
std::string getenvOr(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

void restore(const char *name, const std::string &value) {
    if (value.empty()) ::unsetenv(name);
    else ::setenv(name, value.c_str(), 1);
}

} // namespace

ScratchHome::ScratchHome() : oldHome_(getenvOr("HOME")), oldXdg_(getenvOr("XDG_DATA_HOME")) {
    std::random_device rd;
    // The folder name carries one random_device number, such as qmr-test-12345 under the system
    // temp directory.
    path_ = fs::temp_directory_path() / ("qmr-test-" + std::to_string(rd()));
    fs::create_directories(path_);
    ::setenv("HOME", path_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (path_ / "data").c_str(), 1);
}

ScratchHome::~ScratchHome() {
    restore("HOME", oldHome_);
    restore("XDG_DATA_HOME", oldXdg_);
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path ScratchHome::dataDir() const { return path_ / "data" / "app.quillmere.desktop"; }

Reply call(RecordingHost &host, std::string_view name, Json args) {
    // The table is built once per process, on the first call, and is shared by every later call.
    static const CommandTable table = buildCommandTable();
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Reply> answer;
    std::vector<std::thread> workers;
    // Each piece of task work gets a new thread. The reply callback may run on any of them, so it
    // fills answer under the mutex and signals done.
    table.dispatch(
        name, std::move(args), host, [&](std::function<void()> work) { workers.emplace_back(std::move(work)); },
        [&](Reply reply) {
            std::lock_guard lock(mutex);
            answer.emplace(std::move(reply));
            done.notify_one();
        });
    // Joining first means every worker has finished before the wait. The predicate also covers a
    // reply that arrived before waiting began.
    for (auto &worker : workers) worker.join();
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return answer.has_value(); });
    return std::move(*answer);
}

Reply call(std::string_view name, Json args) {
    RecordingHost host;
    return call(host, name, std::move(args));
}

void writeFile(const fs::path &path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace qmr::testing
