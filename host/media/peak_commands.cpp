#include "host/media/peak_commands.h"

#include <cmath>

#include "host/host_services.h"
#include "host/media/decode_pipeline.h"
#include "host/media/peak_recorder.h"

namespace qmr {

namespace {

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

// The file's peaks: cached, or decoded now (keeping no samples) and cached.
std::expected<Peaks, std::string> peaksOf(const std::string &path, HostServices &host) {
    auto stamp = fileStamp(path);
    if (!stamp) return std::unexpected(stamp.error());
    const PeakCache cache = PeakCache::inAppData();
    if (std::optional<Peaks> cached = cache.load(path, *stamp)) return std::move(*cached);
    PeakRecorder recorder;
    DecodeOptions options;
    options.stop = host.stopToken();
    options.receiver = &recorder;
    DecodeResult result = decodeFile(path, options);
    if (!result.ok()) return std::unexpected(result.error());
    Peaks peaks = recorder.finish();
    rememberPeaks(path, stamp, peaks);
    return peaks;
}

Reply audioPeaksCommand(const CommandArgs &args, HostServices &host) {
    const std::string path = args.path("path");
    const double start = secondsArgument(args, "start");
    const double end = secondsArgument(args, "end");
    if (!(end > start)) args.invalid("end", "a time after start");
    const std::size_t columns = columnsArgument(args);
    auto peaks = peaksOf(path, host);
    if (!peaks) return Reply::error(peaks.error());
    const Peaks shown = peakColumns(*peaks, start * kBucketsPerSecond, end * kBucketsPerSecond, columns);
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
    if (!stamp || peaks.empty()) return;
    // A cache that cannot be written (a full disk) only costs a decode when the waveform is asked for.
    (void)PeakCache::inAppData().store(path, *stamp, peaks);
}

void registerPeakCommands(CommandTable &table) { table.add({"audio_peaks", RunMode::Task, audioPeaksCommand}); }

} // namespace qmr
