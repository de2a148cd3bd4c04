/*
 * Answers audio_peaks by first checking the arguments and turning the time range into fractional
 * bucket indices at 100 buckets a second. peaksOf fetches the buckets covering that range, either
 * from the cache or by decoding the file through a PeakRecorder and storing the result with
 * rememberPeaks. peakColumns reduces those buckets to the requested columns, with indices shifted
 * by where the slice starts. Each column's min and max are then sent as 16-bit samples.
 */
#include "host/media/peak_commands.h"

#include <algorithm>
#include <cmath>

#include "host/host_services.h"
#include "host/media/decode_pipeline.h"
#include "host/media/peak_recorder.h"

namespace qmr {

namespace {

// 16000 samples a second over 160 per bucket gives 100 buckets a second.
constexpr double kBucketsPerSecond = 16000.0 / static_cast<double>(kPeakBucketSamples);
constexpr std::int64_t kMaxColumns = 65536;

double secondsArgument(const CommandArgs &args, std::string_view key) {
    const Json &value = args.value(key);
    if (!value.is_number() || !std::isfinite(value.get<double>())) args.invalid(key, "a finite number");
    return value.get<double>();
}

std::size_t columnsArgument(const CommandArgs &args) {
    const Json &value = args.value("columns");
    if (!value.is_number_integer() || value.get<std::int64_t>() < 1 || value.get<std::int64_t>() > kMaxColumns)
        args.invalid("columns", "a whole number from 1 to 65536");
    return static_cast<std::size_t>(value.get<std::int64_t>());
}

// The buckets from `first` to `end` of the file's peaks: cached, or decoded now (keeping no samples) and cached.
std::expected<PeakSlice, std::string> peaksOf(const std::string &path, std::size_t first, std::size_t end, HostServices &host) {
    auto stamp = fileStamp(path);
    if (!stamp) return std::unexpected(stamp.error());
    const PeakCache cache = PeakCache::inAppData();
    if (std::optional<PeakSlice> cached = cache.loadRange(path, *stamp, first, end)) return std::move(*cached);
    PeakRecorder recorder;
    DecodeOptions options;
    options.stop = host.stopToken();
    options.receiver = &recorder;
    DecodeResult result = decodeFile(path, options);
    if (!result.ok()) return std::unexpected(result.error());
    Peaks peaks = recorder.finish();
    // The whole file's peaks are stored before the slice is cut from them.
    rememberPeaks(path, stamp, peaks);
    PeakSlice slice;
    slice.total = peaks.size();
    slice.first = std::min(first, peaks.size());
    const std::size_t last = std::min(end, peaks.size());
    if (last > slice.first) slice.peaks.assign(peaks.begin() + std::ptrdiff_t(slice.first), peaks.begin() + std::ptrdiff_t(last));
    return slice;
}

Reply audioPeaksCommand(const CommandArgs &args, HostServices &host) {
    const std::string path = args.path("path");
    const double start = secondsArgument(args, "start");
    const double end = secondsArgument(args, "end");
    if (!(end > start)) args.invalid("end", "a time after start");
    const std::size_t columns = columnsArgument(args);
    const double firstBucket = start * kBucketsPerSecond, endBucket = end * kBucketsPerSecond;
    // Every bucket a column touches: from the one holding the start to the one holding the end.
    const auto from = static_cast<std::size_t>(std::clamp(std::floor(firstBucket), 0.0, 1e15));
    // floor and ceil widen the range to whole buckets, and the extra one keeps the bucket holding
    // the end. 0 to 1 s asks for buckets 0 to 101, which the slice clamps to what exists. The
    // clamp keeps negative or huge times inside size_t.
    const auto to = static_cast<std::size_t>(std::clamp(std::ceil(endBucket) + 1.0, 0.0, 1e15));
    auto slice = peaksOf(path, from, to, host);
    if (!slice) return Reply::error(slice.error());
    const auto offset = static_cast<double>(slice->first);
    // Indices become relative to the slice: for 0.9 to 1.5 s, first 90 turns buckets 90..150 into
    // 0..60 over ten buckets, and the columns past them stay {0, 0}.
    const Peaks shown = peakColumns(slice->peaks, firstBucket - offset, endBucket - offset, columns);
    std::vector<std::int16_t> values;
    values.reserve(shown.size() * 2);
    for (const Peak &peak : shown) {
        values.push_back(peak.min);
        values.push_back(peak.max);
    }
    return Reply::bytes(RawBytes::fromSamples(std::move(values)));
}

} // namespace

void rememberPeaks(const std::string &path, const std::expected<FileStamp, std::string> &stamp, const Peaks &peaks) {
    // Without a stamp, or with no peaks, nothing is stored.
    if (!stamp || peaks.empty()) return;
    // A cache that cannot be written (a full disk) only costs a decode when the waveform is asked for.
    (void)PeakCache::inAppData().store(path, *stamp, peaks);
}

void registerPeakCommands(CommandTable &table) { table.add({"audio_peaks", RunMode::Task, audioPeaksCommand}); }

} // namespace qmr
