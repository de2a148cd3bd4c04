// Throughput and memory of the HTTP bridge and the model cache against a loopback server, side by
// side with the curl program on the same files and the same server in the same run.
//
//   bench_net [--upload-mb N] [--download-mb N] [--runs N]
//
// The server runs in a child process, so the memory figures are the client's alone.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/net/loopback_server.h"
#include "host/base/test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qmr::Json;

constexpr std::size_t kPiece = 256 << 10;

std::string patternBlock() {
    std::string block(kPiece, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + i / 509);
    return block;
}

// "/upload" swallows the body; "/hub/<bytes>.bin" streams that many bytes with their length.
void serve(const qmr::testing::ReceivedRequest &request, qmr::testing::ResponseWriter &out) {
    static const std::string block = patternBlock();
    if (request.target == "/upload") return out.respond(200, fmt::format("{} bytes", request.bodySize));
    const std::string name = request.target.substr(request.target.rfind('/') + 1);
    const std::uint64_t size = std::strtoull(name.c_str(), nullptr, 10);
    if (!out.head(200, {{"Content-Length", std::to_string(size)}})) return;
    for (std::uint64_t sent = 0; sent < size; sent += kPiece)
        if (!out.write(std::string_view(block).substr(0, std::min<std::uint64_t>(kPiece, size - sent)))) return;
}

// Starts the server in a child process; answers its pid and base URL.
std::pair<pid_t, std::string> startServerProcess() {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) std::exit(2);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        qmr::testing::LoopbackServer server(serve);
        std::string url = server.url("");
        if (::write(pipeFds[1], url.data(), url.size()) < 0) std::_Exit(2);
        ::close(pipeFds[1]);
        ::pause(); // until the parent ends us
        std::_Exit(0);
    }
    ::close(pipeFds[1]);
    char buffer[128] = {};
    ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer - 1);
    ::close(pipeFds[0]);
    if (n <= 0) std::exit(2);
    return {pid, std::string(buffer, static_cast<std::size_t>(n))};
}

std::uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;    // user + system time, of this process or of the finished child
    std::uint64_t growth = 0; // peak resident size above the size at the start, bytes
};

double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Times `work` while sampling the process's resident size. `who` says whose processor time counts:
// this process (RUSAGE_SELF) or the children it waits for (RUSAGE_CHILDREN).
Run measure(int who, const std::function<void()> &work) {
    const std::uint64_t before = residentBytes();
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> peak{before};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max<std::uint64_t>(peak, residentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const double cpuBefore = cpuSeconds(who);
    auto started = Clock::now();
    work();
    Run run{std::chrono::duration<double>(Clock::now() - started).count(), cpuSeconds(who) - cpuBefore, 0};
    done = true;
    sampler.join();
    run.growth = peak - before;
    return run;
}

void runCurl(const std::string &arguments) {
    if (std::system(("curl -s -S -o /dev/null " + arguments).c_str()) != 0) {
        std::fprintf(stderr, "curl failed: %s\n", arguments.c_str());
        std::exit(1);
    }
}

template <class T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class Field> std::vector<Field> column(const std::vector<Run> &runs, Field Run::*field) {
    std::vector<Field> out;
    for (const Run &run : runs) out.push_back(run.*field);
    return out;
}

// Medians: wall-clock throughput, processor seconds per GB, and the growth of our resident size.
void report(const std::string &what, std::uint64_t bytes, const std::vector<Run> &ours, const std::vector<Run> &curl,
            const std::string &extra = {}) {
    const double mb = static_cast<double>(bytes) / 1e6;
    const double oursRate = mb / median(column(ours, &Run::seconds));
    const double curlRate = mb / median(column(curl, &Run::seconds));
    const auto growth = column(ours, &Run::growth);
    std::printf("%s\n  throughput  ours %7.1f MB/s   curl %7.1f MB/s   ratio %.2f\n", what.c_str(), oursRate, curlRate,
                oursRate / curlRate);
    std::printf("  seconds     ours %s   curl %s\n", fmt::format("{:.2f}", fmt::join(column(ours, &Run::seconds), " ")).c_str(),
                fmt::format("{:.2f}", fmt::join(column(curl, &Run::seconds), " ")).c_str());
    std::printf("  cpu per GB  ours %7.2f s      curl %7.2f s\n", median(column(ours, &Run::cpuSeconds)) * 1000 / mb,
                median(column(curl, &Run::cpuSeconds)) * 1000 / mb);
    std::printf("  memory      growth %.1f MiB (largest %.1f MiB)%s\n", static_cast<double>(median(growth)) / (1 << 20),
                static_cast<double>(*std::max_element(growth.begin(), growth.end())) / (1 << 20), extra.c_str());
}

void fail(const qmr::Reply &reply) {
    if (reply.ok()) return;
    std::fprintf(stderr, "command failed: %s\n", reply.message().c_str());
    std::exit(1);
}

// Runs each side `runs` times, taking turns at going first so that neither always runs on the
// heels of the other (a file deletion, a warm cache).
void alternate(int runs, const std::function<void()> &ours, const std::function<void()> &theirs) {
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) ours(), theirs();
        else theirs(), ours();
    }
}

} // namespace

int main(int argc, char **argv) {
    std::uint64_t uploadMb = 1024, downloadMb = 500;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--upload-mb") uploadMb = std::strtoull(argv[i + 1], nullptr, 10);
        else if (flag == "--download-mb") downloadMb = std::strtoull(argv[i + 1], nullptr, 10);
        else if (flag == "--runs") runs = std::atoi(argv[i + 1]);
    }
    // Fork before any thread exists in this process.
    auto [serverPid, base] = startServerProcess();
    qmr::testing::ScratchHome home;
    ::setenv("QMR_HUB_PREFIX", (base + "/hub/").c_str(), 1);

    // Upload: a file of uploadMb MiB, sent as the body of a POST.
    const std::uint64_t uploadBytes = uploadMb << 20;
    const fs::path file = home.path() / "upload.bin";
    {
        const std::string block = patternBlock();
        std::ofstream out(file, std::ios::binary);
        for (std::uint64_t written = 0; written < uploadBytes; written += block.size()) out.write(block.data(), block.size());
    }
    const Json uploadArgs = {{"method", "POST"},
                             {"url", base + "/upload"},
                             {"headers", Json::array({Json::array({"Content-Type", "application/octet-stream"})})},
                             {"path", file.string()}};
    std::vector<Run> ourUploads, curlUploads;
    alternate(
        runs,
        [&] {
            ourUploads.push_back(
                measure(RUSAGE_SELF, [&] { fail(qmr::testing::call("http_upload_file", uploadArgs)); }));
        },
        [&] {
            curlUploads.push_back(measure(RUSAGE_CHILDREN, [&] {
                runCurl(fmt::format("-X POST -H 'Content-Type: application/octet-stream' -H 'Expect:' -T '{}' '{}/upload'",
                                    file.string(), base));
            }));
        });
    fs::remove(file);
    report(fmt::format("http_upload_file, {} MiB file", uploadMb), uploadBytes, ourUploads, curlUploads);

    // Download: a model file of downloadMb MB into the cache, against curl writing the same bytes to disk.
    const std::uint64_t downloadBytes = downloadMb * 1'000'000;
    const std::string url = fmt::format("{}/hub/{}.bin", base, downloadBytes);
    const fs::path curlOut = home.path() / "curl.bin";
    std::vector<Run> ourFetches, curlFetches;
    std::size_t mostEvents = 0;
    alternate(
        runs,
        [&] {
            qmr::testing::RecordingHost host;
            ourFetches.push_back(
                measure(RUSAGE_SELF, [&] { fail(qmr::testing::call(host, "model_fetch", {{"url", url}})); }));
            mostEvents = std::max(mostEvents, host.events().size());
            fail(qmr::testing::call("models_clear"));
        },
        [&] {
            curlFetches.push_back(measure(RUSAGE_CHILDREN, [&] {
                runCurl(fmt::format("-o '{}' '{}'", curlOut.string(), url));
            }));
            fs::remove(curlOut);
        });
    report(fmt::format("model_fetch, {} MB file", downloadMb), downloadBytes, ourFetches, curlFetches,
           fmt::format("\n  events      at most {} per download (allowed {})", mostEvents, downloadBytes / 2'000'001 + 1));

    ::kill(serverPid, SIGTERM);
    ::waitpid(serverPid, nullptr, 0);
    return 0;
}
