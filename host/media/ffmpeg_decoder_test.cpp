// The built-in stage on real files: exact samples from WAV files written sample by sample, every
// promised container and codec from files the ffmpeg program generates, and bad input.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/media/external_decoder.h"
#include "host/media/ffmpeg_decoder.h"
#include "host/media/media_test_support.h"
#include "host/media/mono_resampler.h"
#include "host/base/test_support.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using namespace qmr::testing;

class BuiltInDecoder : public ::testing::Test {
protected:
    fs::path file(const std::string &name) const { return scratch_.path() / name; }

    // Decodes `path` from the file and from memory; both must give `expected`.
    static void expectSamples(const fs::path &path, const Samples &expected, const std::string &name);

    static DecodeResult decode(const fs::path &path, ProgressLog *log = nullptr) {
        return decodeFileBuiltIn(path.string(), log ? log->callback() : ProgressCallback());
    }

    ScratchHome scratch_;
};

// Frame i holds i / 64 in every channel, so each output sample tells which frames it averaged.
std::vector<float> ramp(int frames, int channels) {
    std::vector<float> values;
    for (int i = 0; i < frames; ++i) values.insert(values.end(), std::size_t(channels), float(i) / 64.0f);
    return values;
}

struct ExactCase {
    const char *name;
    int rate;
    int channels;
    std::vector<float> interleaved;
    Samples expected;
};

TEST_F(BuiltInDecoder, GivesExactSamplesForKnownInput) {
    const std::vector<ExactCase> cases{
        {"16 kHz identity with clipping, last frame included",
         16000,
         1,
         {0.0f, 0.5f, -1.0f, 1.5f, -2.0f, 0.25f, 0.999f, -0.75f},
         {0, 16383, -32767, 32767, -32767, 8191, 32734, -24575}},
        {"48 kHz stereo: means of three frames",
         48000,
         2,
         ramp(7, 2),
         {quantise(1.0f / 64), quantise(4.0f / 64), quantise(6.0f / 64)}},
        {"44.1 kHz: windows of 3, 3, 3, 3, 2 frames",
         44100,
         1,
         ramp(15, 1),
         {quantise(1.0f / 64), quantise(4.0f / 64), quantise(7.0f / 64), quantise(10.0f / 64), quantise(12.5f / 64),
          quantise(14.0f / 64)}},
        {"8 kHz: frames and midpoints, 2n - 1 samples",
         8000,
         1,
         {0.0f, 0.5f, -0.5f},
         {0, quantise(0.25f), quantise(0.5f), 0, quantise(-0.5f)}},
    };
    for (const auto &c : cases) {
        const fs::path path = file("exact.wav");
        writeFloatWav(path, c.rate, c.channels, c.interleaved);
        expectSamples(path, c.expected, c.name);
    }

    // 16-bit samples reach the same values as the library's conversion, x / 32768, then x 32767.
    const fs::path path = file("pcm16.wav");
    writePcm16Wav(path, 16000, 1, {-32768, -16384, 0, 16384, 32767, 1, -1});
    expectSamples(path, {-32767, -16383, 0, 16383, 32766, 0, 0}, "16-bit mono");
    // Frames mix to -0.5, 0.5 and -0.25; one window of three at 48 kHz.
    writePcm16Wav(path, 48000, 2, {-32768, 0, 16384, 16384, -16384, 0});
    expectSamples(path, {quantise(static_cast<float>(-0.25 / 3))}, "16-bit stereo");
}

void BuiltInDecoder::expectSamples(const fs::path &path, const Samples &expected, const std::string &name) {
    DecodeResult result = decode(path);
    ASSERT_TRUE(result.ok()) << name << ": " << result.error();
    EXPECT_EQ(result.samples(), expected) << name;

    // The same bytes from memory, as the fuzz target reads them.
    const std::string bytes = readFile(path);
    MemoryInput memory(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    EXPECT_EQ(decodeBuiltIn(memory, "wav", {}).samples(), expected) << name;
}

struct FormatCase {
    const char *file;
    int rate;
    std::vector<std::string> encoding;
};

TEST_F(BuiltInDecoder, ReadsEveryPromisedContainerAndCodec) {
    const std::vector<FormatCase> cases{
        {"tone.mp3", 44100, {"-c:a", "libmp3lame", "-b:a", "96k"}},
        {"bare.mp3", 44100, {"-c:a", "libmp3lame", "-write_xing", "0"}},
        {"tone.m4a", 44100, {"-c:a", "aac"}},
        {"tone.mp4", 48000, {"-c:a", "aac"}},
        {"tone.mov", 44100, {"-c:a", "aac"}},
        {"bare.aac", 44100, {"-c:a", "aac", "-f", "adts"}},
        {"pcm16.wav", 44100, {"-c:a", "pcm_s16le"}},
        {"pcm_u8_8k.wav", 8000, {"-c:a", "pcm_u8"}},
        {"pcm24.wav", 96000, {"-c:a", "pcm_s24le"}},
        {"pcm32.wav", 22050, {"-c:a", "pcm_s32le"}},
        {"double.wav", 32000, {"-c:a", "pcm_f64le"}},
        {"adpcm_ms.wav", 44100, {"-c:a", "adpcm_ms"}},
        {"adpcm_ima.wav", 11025, {"-c:a", "adpcm_ima_wav"}},
        {"tone.flac", 44100, {"-c:a", "flac"}},
        {"tone.ogg", 44100, {"-c:a", "libvorbis"}},
        {"tone.aiff", 44100, {}},
        {"tone.caf", 44100, {"-c:a", "alac"}},
        {"alac.m4a", 44100, {"-c:a", "alac"}},
        {"tone.mkv", 48000, {"-c:a", "aac"}},
        {"tone.webm", 48000, {"-c:a", "libopus"}},
        {"vorbis.webm", 44100, {"-c:a", "libvorbis"}},
    };
    const std::filesystem::path ffmpeg = findFfmpeg().value();
    for (const auto &c : cases) {
        const fs::path path = file(c.file);
        for (int channels : {1, 2}) {
            makeTone(path, c.rate, channels, c.encoding);
            DecodeResult result = decode(path);
            ASSERT_TRUE(result.ok()) << c.file << ": " << result.error();
            // The ffmpeg program reads the same length and level (its filters differ from ours).
            DecodeResult reference = decodeWithFfmpeg(ffmpeg, path.string());
            ASSERT_TRUE(reference.ok()) << reference.error();
            EXPECT_NEAR(double(result.samples().size()), double(reference.samples().size()), 2.0)
                << c.file << " channels " << channels;
            EXPECT_NEAR(rms(result.samples()), rms(reference.samples()), 0.002) << c.file << " channels " << channels;
            EXPECT_GT(rms(result.samples()), 0.05) << c.file << " channels " << channels;
        }
    }
}

TEST_F(BuiltInDecoder, ChoosesTheFirstTrackWithACodecAndAKnownRate) {
    const fs::path path = file("video_first.mkv");
    runFfmpeg({"-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=10", "-f", "lavfi", "-i",
               "sine=frequency=440:duration=1:sample_rate=44100", "-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a",
               "aac", path.string()});
    DecodeResult result = decode(path);
    ASSERT_TRUE(result.ok()) << result.error();
    DecodeResult reference = decodeWithFfmpeg(findFfmpeg().value(), path.string());
    EXPECT_NEAR(double(result.samples().size()), double(reference.samples().size()), 2.0);
    EXPECT_GT(rms(result.samples()), 0.05);

    const fs::path videoOnly = file("video_only.mp4");
    runFfmpeg({"-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=10", "-c:v", "mpeg4", videoOnly.string()});
    EXPECT_EQ(decode(videoOnly).error(), "no audio track");

    // An audio track whose declared sample rate is 0 has no known rate.
    const fs::path rateless = file("rate0.mkv");
    makeTone(rateless, 16000, 1, {"-c:a", "pcm_s16le"});
    std::string bytes = readFile(rateless);
    const std::size_t rate = bytes.find("\xB5\x88"); // SamplingFrequency, an 8-byte float
    ASSERT_NE(rate, std::string::npos);
    bytes.replace(rate + 2, 8, 8, '\0');
    writeFile(rateless, bytes);
    EXPECT_EQ(decode(rateless).error(), "no audio track");
}

TEST_F(BuiltInDecoder, ReportsRisingProgressUpTo100) {
    const fs::path path = file("long.flac");
    makeTone(path, 44100, 2, {"-c:a", "flac"});
    ProgressLog log;
    ASSERT_TRUE(decode(path, &log).ok());
    const std::vector<double> sent = log.values();
    ASSERT_GT(sent.size(), 10u);
    EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
    EXPECT_LE(*std::max_element(sent.begin(), sent.end()), 100.0);
    EXPECT_EQ(sent.back(), 100.0);
    for (double p : sent) EXPECT_EQ(p, std::floor(p));
}

TEST_F(BuiltInDecoder, ReportsProgressFromAnEstimatedLengthBelow100UntilTheEnd) {
    // Bare AAC and an MP3 without its info frame declare no length; the library estimates one from
    // the bit rate. Progress follows the estimate, rises, and stays below 100 until the end.
    for (const auto &[name, encoding] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"bare.aac", {"-c:a", "aac", "-f", "adts"}},
             {"bare.mp3", {"-c:a", "libmp3lame", "-b:a", "64k", "-write_xing", "0"}}}) {
        const fs::path path = file(name);
        makeTone(path, 44100, 1, encoding);
        ProgressLog log;
        ASSERT_TRUE(decode(path, &log).ok()) << name;
        const std::vector<double> sent = log.values();
        ASSERT_GT(sent.size(), 10u) << name;
        EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end())) << name;
        EXPECT_LE(sent[sent.size() - 2], 99.0) << name;
        EXPECT_GE(sent[sent.size() - 2], 80.0) << name;
        EXPECT_EQ(sent.back(), 100.0) << name;
    }
}

TEST_F(BuiltInDecoder, SkipsACorruptPacketInTheMiddle) {
    // FLAC in Matroska: the container delimits the packets, so a frame whose sync code is broken
    // reaches the decoder, which rejects it as malformed. Every frame holds 1024 samples at 16 kHz.
    const fs::path path = file("corrupt.mkv");
    makeTone(path, 16000, 1, {"-c:a", "flac", "-frame_size", "1024"});
    DecodeResult clean = decode(path);
    ASSERT_TRUE(clean.ok()) << clean.error();
    ASSERT_EQ(clean.samples().size(), 16000u);

    std::string bytes = readFile(path);
    std::vector<std::size_t> syncs;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && static_cast<unsigned char>(bytes[i + 1]) == 0xF8)
            syncs.push_back(i);
    ASSERT_EQ(syncs.size(), 16u) << "one sync code per frame expected";
    bytes[syncs[8]] = 0;
    bytes[syncs[8] + 1] = 0;
    writeFile(path, bytes);

    ProgressLog log;
    DecodeResult damaged = decode(path, &log);
    ASSERT_TRUE(damaged.ok()) << damaged.error();
    ASSERT_EQ(damaged.samples().size(), 16000u - 1024u);
    const Samples &all = clean.samples();
    EXPECT_TRUE(std::equal(all.begin(), all.begin() + 8 * 1024, damaged.samples().begin()));
    EXPECT_TRUE(std::equal(all.begin() + 9 * 1024, all.end(), damaged.samples().begin() + 8 * 1024));
    EXPECT_EQ(log.values().back(), 100.0);
}

TEST_F(BuiltInDecoder, KeepsWhatATruncatedFileHolds) {
    for (const auto &[name, encoding] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{{"cut.mp3", {"-c:a", "libmp3lame"}},
                                                                       {"cut.wav", {"-c:a", "pcm_s16le"}},
                                                                       {"cut.aac", {"-c:a", "aac", "-f", "adts"}}}) {
        const fs::path path = file(name);
        makeTone(path, 44100, 2, encoding);
        fs::resize_file(path, fs::file_size(path) / 2);
        ProgressLog log;
        DecodeResult result = decode(path, &log);
        ASSERT_TRUE(result.ok()) << name << ": " << result.error();
        EXPECT_NEAR(double(result.samples().size()), 8000.0, 1200.0) << name;
        EXPECT_EQ(log.values().back(), 100.0) << name;
    }
}

TEST_F(BuiltInDecoder, FailsWithAClearTextOnBadInput) {
    writeFile(file("empty.mp3"), "");
    writeFile(file("text.mp3"), "This is a plain text file that only pretends to be an MP3.\n");
    writeFile(file("text"), "This is a plain text file without a name that could mislead the probe.\n");
    fs::create_directory(file("folder.wav"));
    const fs::path headerOnly = file("no_frames.wav");
    writeFloatWav(headerOnly, 16000, 1, {});

    ProgressLog log;
    EXPECT_EQ(decode(file("missing.wav"), &log).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(decode(file("folder.wav"), &log).error(), "Is a directory (os error 21)");
    EXPECT_EQ(decode(file("text"), &log).error(), "Invalid data found when processing input");
    // With the extension's hint the probe tries MP3, whose reader gives its own text.
    EXPECT_FALSE(decode(file("empty.mp3"), &log).error().empty());
    EXPECT_FALSE(decode(file("text.mp3"), &log).error().empty());
    EXPECT_TRUE(log.values().empty());
    EXPECT_EQ(decode(headerOnly, &log).error(), "empty");
    // Only the decode that read its whole input ("empty") closes with 100.
    EXPECT_EQ(log.values(), std::vector<double>{100.0});
    // A named pipe: neither a file nor a folder, and opening it must not wait for a writer.
    const fs::path pipe = file("pipe.wav");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(decode(pipe).error(), "not a regular file");
}

TEST_F(BuiltInDecoder, FailsOnAnUnreadableFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const fs::path path = file("locked.wav");
    writeFloatWav(path, 16000, 1, {0.5f});
    fs::permissions(path, fs::perms::none);
    EXPECT_EQ(decode(path).error(), "Permission denied (os error 13)");
}

TEST(BuiltInDecoderLimits, RefusesAHeaderThatClaimsAHugeChunk) {
    // Found by fuzzing: 253 bytes of WAV whose metadata chunk claims 1.7 GB, which the library's
    // reader used to allocate and clear before noticing that the data is not there.
    DecodeResult result = decodeFileBuiltIn(QMR_MEDIA_TESTDATA "/huge_list_chunk.wav", {});
    EXPECT_FALSE(result.ok());
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, 1024 * 1024) << "peak resident memory in KiB";
}

TEST(ProbeHint, TakesTheLastComponentsExtensionAsItIs) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/music/song.mp3", "mp3"},  {"/music/SONG.MP3", "MP3"},
        {"/music/.mp3", ""},         {"/music/archive.tar.flac", "flac"},
        {"/music.d/noext", ""},      {"/music/..", ""},
        {"/music/file.", ""},        {"relative/x.Ogg", "Ogg"},
        {"/music/bad.\xff\xfe", ""},
    };
    for (const auto &[path, hint] : cases) EXPECT_EQ(probeHint(path), hint) << path;
}

} // namespace
} // namespace qmr
