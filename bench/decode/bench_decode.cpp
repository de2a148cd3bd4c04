// Times decodeFile against the ffmpeg program on the same files, side by side.
//
//   bench_decode [--runs N] FILE...   for each file: N runs of each, alternating; medians and ratio
//   bench_decode --once FILE          one decodeFile only (for an outside peak-memory reading)
//
// Ours runs in this process; ffmpeg runs as a whole process with its output read through a pipe,
// as the fallback reads it. Both produce 16 kHz mono 16-bit samples.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/media/child_process.h"
#include "host/media/decode_pipeline.h"
#include "host/media/external_decoder.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// One decode with our pipeline; answers seconds and the sample count.
std::pair<double, std::size_t> timeOurs(const std::string &file) {
    auto start = Clock::now();
    qmr::DecodeResult result = qmr::decodeFile(file);
    double seconds = secondsSince(start);
    if (!result.ok()) {
        std::fprintf(stderr, "decodeFile failed on %s: %s\n", file.c_str(), result.error().c_str());
        std::exit(1);
    }
    return {seconds, result.samples().size()};
}

std::pair<double, std::size_t> timeFfmpeg(const std::filesystem::path &ffmpeg, const std::string &file) {
    const std::vector<std::string> args{"-nostdin", "-loglevel", "error", "-i", file,    "-vn", "-ac",
                                        "1",        "-ar",       "16000", "-f", "s16le", "-"};
    auto start = Clock::now();
    auto run = qmr::runProcess(ffmpeg, args);
    double seconds = secondsSince(start);
    if (!run || run->exitCode != 0) {
        std::fprintf(stderr, "ffmpeg failed on %s\n", file.c_str());
        std::exit(1);
    }
    return {seconds, run->standardOutput.size() / 2};
}

} // namespace

int main(int argc, char **argv) {
    int runs = 5;
    bool once = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--once")
            once = true;
        else
            files.push_back(arg);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: bench_decode [--runs N | --once] FILE...\n");
        return 2;
    }
    if (once) {
        for (const auto &file : files) fmt::print("{}: {} samples\n", file, timeOurs(file).second);
        return 0;
    }

    const auto ffmpeg = qmr::findFfmpeg();
    if (!ffmpeg) {
        std::fprintf(stderr, "no ffmpeg program found\n");
        return 1;
    }
    fmt::print("{:<28} {:>10} {:>12} {:>7} {:>12} {:>12}\n", "file", "ours (s)", "ffmpeg (s)", "ratio", "our samples",
               "ffmpeg's");
    for (const auto &file : files) {
        std::vector<double> ours, theirs;
        std::size_t ourSamples = 0, theirSamples = 0;
        for (int run = 0; run < runs; ++run) {
            auto [a, n] = timeOurs(file);
            auto [b, m] = timeFfmpeg(*ffmpeg, file);
            ours.push_back(a);
            theirs.push_back(b);
            ourSamples = n;
            theirSamples = m;
        }
        const double a = median(ours), b = median(theirs);
        fmt::print("{:<28} {:>10.3f} {:>12.3f} {:>7.3f} {:>12} {:>12}\n",
                   std::filesystem::path(file).filename().string(), a, b, a / b, ourSamples, theirSamples);
    }
    return 0;
}
