// The waveform's peaks on the host.
//
//   bench_peaks [--runs N] FILE   FILE (an hour of audio) decoded N times without and N times with
//                                 the peaks summarised on the way, alternating; medians and the
//                                 difference (on a shared machine its noise exceeds the cost). Also the summary alone over the decoded samples in
//                                 memory (the cost without the decode's noise), and opening the
//                                 cached peaks of 1 h and 20 h at the timeline's first views.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "host/media/decode_pipeline.h"
#include "host/media/peak_cache.h"
#include "host/media/peak_recorder.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double millisSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Takes the samples and keeps only their number, as a stream to the page would pass them on.
struct Counter : qmr::SampleReceiver {
    std::size_t count = 0;
    void expect(std::size_t) override {}
    void receive(qmr::Samples chunk) override { count += chunk.size(); }
};

// The peak summary alone, timed where it runs: inside the decode, chunk by chunk.
struct TimedPeaks : qmr::SampleReceiver {
    qmr::PeakBuilder builder;
    double ms = 0;
    void expect(std::size_t) override {}
    void receive(qmr::Samples chunk) override {
        const auto start = Clock::now();
        builder.add(chunk);
        ms += millisSince(start);
    }
};

double timeDecode(const std::string &file, bool peaks) {
    Counter counter;
    qmr::PeakRecorder recorder(&counter);
    qmr::DecodeOptions options;
    options.receiver = peaks ? static_cast<qmr::SampleReceiver *>(&recorder) : &counter;
    const auto start = Clock::now();
    qmr::DecodeResult result = qmr::decodeFile(file, options);
    if (peaks) recorder.finish();
    const double ms = millisSince(start);
    if (!result.ok()) {
        std::fprintf(stderr, "decode failed: %s\n", result.error().c_str());
        std::exit(1);
    }
    return ms;
}

// Opening a cached file's timeline as the host answers it: the entry read, then the view's columns.
void timeOpen(const fs::path &folder, double hours, int runs) {
    const std::string media = fmt::format("/bench/{}h.mp3", hours);
    const qmr::FileStamp stamp{1, 2};
    std::mt19937 random(7);
    qmr::Peaks peaks(static_cast<std::size_t>(hours * 3600 * 100));
    for (qmr::Peak &peak : peaks) {
        const auto swing = static_cast<std::int16_t>(random() % 20000);
        peak = {static_cast<std::int16_t>(-swing), swing};
    }
    const qmr::PeakCache cache(folder);
    if (!cache.store(media, stamp, peaks)) std::exit(1);
    for (const auto &[label, seconds, columns] :
         {std::tuple{"opening view (60 s, 3 views of 1200 px)", 60.0, 3600}, std::tuple{"whole file (4096 columns)", hours * 3600, 4096}}) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            const auto start = Clock::now();
            // As the command reads it: only the buckets the view covers.
            auto loaded = cache.loadRange(media, stamp, 0, static_cast<std::size_t>(seconds * 100) + 1);
            qmr::Peaks shown = qmr::peakColumns(loaded->peaks, 0, seconds * 100, columns);
            times.push_back(millisSince(start));
            if (shown.size() != std::size_t(columns)) std::exit(1);
        }
        std::printf("open %g h, %s: median %.2f ms (entry %.1f MB)\n", hours, label, median(times),
                    double(fs::file_size(cache.entryPath(media))) / 1e6);
    }
}

} // namespace

int main(int argc, char **argv) {
    int runs = 5;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
        else file = arg;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: bench_peaks [--runs N] FILE\n");
        return 2;
    }

    std::vector<double> plain, peaked;
    // Which goes first alternates, so that neither always meets a warmer or a busier machine.
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) plain.push_back(timeDecode(file, false));
        peaked.push_back(timeDecode(file, true));
        if (run % 2 == 1) plain.push_back(timeDecode(file, false));
    }
    const double decodeMs = median(plain), withPeaksMs = median(peaked);
    std::printf("%s: decode median %.0f ms, decode with peaks %.0f ms (%+.1f %%)\n", fs::path(file).filename().c_str(), decodeMs,
                withPeaksMs, (withPeaksMs / decodeMs - 1) * 100);

    std::vector<double> inside;
    for (int run = 0; run < 3; ++run) {
        TimedPeaks timed;
        qmr::DecodeOptions options;
        options.receiver = &timed;
        if (!qmr::decodeFile(file, options).ok()) return 1;
        inside.push_back(timed.ms);
    }
    std::printf("peaks inside the decode: median %.1f ms = %.2f %% of the decode\n", median(inside), median(inside) / decodeMs * 100);

    const qmr::DecodeResult decoded = qmr::decodeFile(file);
    std::vector<double> alone;
    for (int run = 0; run < std::max(runs, 9); ++run) {
        qmr::PeakBuilder builder;
        const auto start = Clock::now();
        builder.add(decoded.samples());
        qmr::Peaks peaks = builder.finish();
        alone.push_back(millisSince(start));
        if (peaks.empty()) return 1;
    }
    std::printf("peaks alone over %zu samples: median %.1f ms = %.2f %% of the decode\n", decoded.samples().size(), median(alone),
                median(alone) / decodeMs * 100);

    const fs::path folder = fs::temp_directory_path() / fmt::format("qmr-bench-peaks-{}", ::getpid());
    timeOpen(folder, 1, std::max(runs, 9));
    timeOpen(folder, 20, std::max(runs, 9));
    fs::remove_all(folder);
    return 0;
}
