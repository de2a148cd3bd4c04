// The waveform's command through the real command table: the peaks of a decoded file, the cache
// that serves them until the file changes, and the peaks a transcription decode leaves behind.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "host/base/test_support.h"
#include "host/media/decode_pipeline.h"
#include "host/media/media_test_support.h"
#include "host/media/peak_cache.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using namespace qmr::testing;

// One bucket per 160 samples by plain min and max, the last one possibly short, to check the real
// builder against.
Peaks reference(const Samples &samples) {
    Peaks peaks;
    for (std::size_t at = 0; at < samples.size(); at += kPeakBucketSamples) {
        const auto end = samples.begin() + std::min(samples.size(), at + kPeakBucketSamples);
        peaks.push_back({*std::min_element(samples.begin() + at, end), *std::max_element(samples.begin() + at, end)});
    }
    return peaks;
}

// Each four reply bytes are a little-endian min then max; a trailing partial group is ignored.
Peaks peaksFromReply(const Reply &reply) {
    Peaks peaks;
    const auto &bytes = reply.data();
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
        peaks.push_back({std::int16_t(bytes.data()[at] | bytes.data()[at + 1] << 8),
                         std::int16_t(bytes.data()[at + 2] | bytes.data()[at + 3] << 8)});
    return peaks;
}

Reply askPeaks(const fs::path &path, double start, double end, int columns) {
    // Goes through the registered command, so argument checks and the cache path are both
    // exercised.
    return call("audio_peaks", {{"path", path.string()}, {"start", start}, {"end", end}, {"columns", columns}});
}

TEST(AudioPeaks, AnswersEveryBucketOfTheDecodedAudioAndCachesThem) {
    ScratchHome scratch;
    const fs::path tone = scratch.path() / "tone.flac";
    makeTone(tone, 44100, 2, {"-c:a", "flac"});
    const Peaks expected = reference(decodeFile(tone.string()).samples());
    // One second at 16 kHz: 16000 samples over 160 a bucket make 100.
    ASSERT_EQ(expected.size(), 100u);

    Reply reply = askPeaks(tone, 0, 1, 100);
    ASSERT_TRUE(reply.ok()) << reply.message();
    EXPECT_EQ(peaksFromReply(reply), expected);
    EXPECT_TRUE(fs::exists(PeakCache::inAppData().entryPath(tone.string())));

    // From 0.9 s to half a second past the end, in 30 columns of two buckets: only the first 5 hold audio.
    Peaks tail = peaksFromReply(askPeaks(tone, 0.9, 1.5, 30));
    ASSERT_EQ(tail.size(), 30u);
    EXPECT_EQ(tail[0], (Peak{std::min(expected[90].min, expected[91].min), std::max(expected[90].max, expected[91].max)}));
    EXPECT_EQ(tail[4], (Peak{std::min(expected[98].min, expected[99].min), std::max(expected[98].max, expected[99].max)}));
    EXPECT_EQ(tail[5], Peak{});
    EXPECT_EQ(tail[29], Peak{});
}

TEST(AudioPeaks, ServesTheCacheUntilTheFileChanges) {
    ScratchHome scratch;
    const fs::path clip = scratch.path() / "clip.wav";
    writePcm16Wav(clip, 16000, 1, std::vector<std::int16_t>(1600, 1000));
    // 1000 comes back as 999: 1000/32768 scaled by 32767 is about 999.97, truncated toward zero.
    ASSERT_EQ(peaksFromReply(askPeaks(clip, 0, 0.1, 1)), (Peaks{{999, 999}}));

    // What is cached for this version is what is answered: no decode happens.
    const PeakCache cache = PeakCache::inAppData();
    // Ten buckets cover 0 to 0.1 s. One column takes their min and max, so {-7, 7} proves the
    // stored entry was used.
    ASSERT_TRUE(cache.store(clip.string(), *fileStamp(clip), Peaks(10, Peak{-7, 7})));
    EXPECT_EQ(peaksFromReply(askPeaks(clip, 0, 0.1, 1)), (Peaks{{-7, 7}}));

    // Same size, new content and time: decoded again.
    writePcm16Wav(clip, 16000, 1, std::vector<std::int16_t>(1600, -2000));
    // The size is the same (1600 samples both times), so only the later time marks the new
    // version.
    fs::last_write_time(clip, fs::last_write_time(clip) + std::chrono::seconds(5));
    EXPECT_EQ(peaksFromReply(askPeaks(clip, 0, 0.1, 1)), (Peaks{{-1999, -1999}}));

    // Another size at the same time: decoded again.
    const auto time = fs::last_write_time(clip);
    writePcm16Wav(clip, 16000, 1, std::vector<std::int16_t>(3200, 300));
    // Putting the old time back leaves only the size, 3200 samples instead of 1600, to tell the
    // versions apart.
    fs::last_write_time(clip, time);
    EXPECT_EQ(peaksFromReply(askPeaks(clip, 0, 0.2, 1)), (Peaks{{299, 299}}));
}

TEST(AudioPeaks, AnEntryForAnotherPathOrACutEntryIsNotUsed) {
    ScratchHome scratch;
    const PeakCache cache(scratch.path() / "peaks");
    const FileStamp stamp{10, 20};
    ASSERT_TRUE(cache.store("/a.wav", stamp, Peaks{{1, 2}}));
    EXPECT_EQ(cache.load("/a.wav", stamp), (Peaks{{1, 2}}));
    // The modification time differs by one, so there is no match.
    EXPECT_EQ(cache.load("/a.wav", FileStamp{10, 21}), std::nullopt);
    // Another path whose entry would have the same name still finds nothing of a.wav's.
    fs::copy_file(cache.entryPath("/a.wav"), cache.entryPath("/b.wav"));
    EXPECT_EQ(cache.load("/b.wav", stamp), std::nullopt);
    // One byte short, the data no longer holds exactly four bytes per bucket.
    fs::resize_file(cache.entryPath("/a.wav"), fs::file_size(cache.entryPath("/a.wav")) - 1);
    EXPECT_EQ(cache.load("/a.wav", stamp), std::nullopt);
}

TEST(AudioPeaks, ADecodeForTranscriptionLeavesThePeaksBehind) {
    ScratchHome scratch;
    const fs::path tone = scratch.path() / "tone.mp3";
    makeTone(tone, 48000, 1, {"-c:a", "libmp3lame"});
    RecordingHost host;
    Reply decoded = call(host, "decode_audio", {{"path", tone.string()}});
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    Samples samples(decoded.data().size() / 2);
    // The reply's bytes are copied straight into 16-bit samples.
    std::memcpy(samples.data(), decoded.data().data(), samples.size() * 2);
    EXPECT_EQ(PeakCache::inAppData().load(tone.string(), *fileStamp(tone)), reference(samples));
}

TEST(AudioPeaks, RefusesBadRangesAndNamesAMissingFile) {
    ScratchHome scratch;
    const fs::path clip = scratch.path() / "clip.wav";
    writePcm16Wav(clip, 16000, 1, std::vector<std::int16_t>(160, 1));
    // End equal to start, zero columns, and more than 65536 columns are each refused.
    EXPECT_FALSE(askPeaks(clip, 1, 1, 10).ok());
    EXPECT_FALSE(askPeaks(clip, 0, 1, 0).ok());
    EXPECT_FALSE(askPeaks(clip, 0, 1, 70000).ok());
    Reply missing = askPeaks(scratch.path() / "gone.wav", 0, 1, 10);
    ASSERT_FALSE(missing.ok());
    // The missing file's error comes from fileStamp's system text.
    EXPECT_NE(missing.message().find("(os error 2)"), std::string::npos) << missing.message();
}

} // namespace
} // namespace qmr
