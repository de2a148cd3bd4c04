// The two stages together: when the built-in stage fails, the ffmpeg program's answer or the
// joined failure text.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "host/media/decode_pipeline.h"
#include "host/media/ffmpeg_decoder.h"
#include "host/media/media_test_support.h"
#include "host/base/test_support.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using namespace qmr::testing;

class DecodePipeline : public ::testing::Test {
protected:
    void SetUp() override {
        rejected_ = scratch_.path() / "notes.mp3";
        writeFile(rejected_, "plain text, not audio\n");
        builtInError_ = decodeFileBuiltIn(rejected_.string(), {}).error();
        ASSERT_FALSE(builtInError_.empty());
    }

    DecodeOptions withFfmpeg(std::optional<fs::path> ffmpeg) {
        DecodeOptions options;
        options.onProgress = log_.callback();
        options.findFfmpeg = [ffmpeg] { return ffmpeg; };
        return options;
    }

    fs::path script(const std::string &body) {
        const fs::path path = scratch_.path() / "ffmpeg";
        writeScript(path, body);
        return path;
    }

    ScratchHome scratch_;
    fs::path rejected_;
    std::string builtInError_;
    ProgressLog log_;
};

TEST_F(DecodePipeline, JoinsBothTextsWhenNoFfmpegIsInstalled) {
    DecodeResult result = decodeFile(rejected_.string(), withFfmpeg(std::nullopt));
    EXPECT_EQ(result.error(), builtInError_ + " | ffmpeg: not installed");
    EXPECT_TRUE(log_.values().empty());

    result = decodeFile((scratch_.path() / "missing.wav").string(), withFfmpeg(std::nullopt));
    EXPECT_EQ(result.error(), "No such file or directory (os error 2) | ffmpeg: not installed");
}

TEST_F(DecodePipeline, TakesFfmpegsSamplesWhenTheBuiltInStageFails) {
    DecodeResult result = decodeFile(rejected_.string(), withFfmpeg(script("printf '\\001\\002\\003\\004\\005'")));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.samples(), (Samples{0x0201, 0x0403}));
    EXPECT_TRUE(log_.values().empty()); // nothing is reported while ffmpeg runs
}

TEST_F(DecodePipeline, FallsBackAfterAnEmptyBuiltInResultToo) {
    const fs::path silent = scratch_.path() / "no_frames.wav";
    writeFloatWav(silent, 16000, 1, {});
    DecodeResult result = decodeFile(silent.string(), withFfmpeg(script("printf '\\377\\177'")));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.samples(), Samples{32767});
    EXPECT_EQ(log_.values(), std::vector<double>{100.0});

    result = decodeFile(silent.string(), withFfmpeg(script("exit 0")));
    EXPECT_EQ(result.error(), "empty | ffmpeg: ");
}

TEST_F(DecodePipeline, ReportsTheStartOfFfmpegsErrorOutput) {
    std::string longLine(1000, 'x');
    DecodeResult result = decodeFile(rejected_.string(), withFfmpeg(script("printf '" + longLine + "' >&2; exit 1")));
    EXPECT_EQ(result.error(), builtInError_ + " | ffmpeg: " + std::string(300, 'x'));

    // The real program says why it cannot read the file.
    result = decodeFile(rejected_.string(), withFfmpeg(findFfmpeg()));
    ASSERT_FALSE(result.ok());
    const std::string prefix = builtInError_ + " | ffmpeg: ";
    EXPECT_EQ(result.error().rfind(prefix, 0), 0u) << result.error();
    EXPECT_NE(result.error().find("notes.mp3"), std::string::npos) << result.error();
}

TEST_F(DecodePipeline, DecodesThroughTheRealFfmpegWhatTheBuiltInStageRefuses) {
    // A playlist makes the library open other files; the built-in stage never does, the program may.
    const fs::path segment = scratch_.path() / "part.aac";
    makeTone(segment, 16000, 1, {"-c:a", "aac", "-f", "adts"});
    const fs::path playlist = scratch_.path() / "list.m3u8";
    writeFile(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\npart.aac\n#EXT-X-ENDLIST\n");

    DecodeResult refused = decodeFile(playlist.string(), withFfmpeg(std::nullopt));
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find(" | ffmpeg: not installed"), std::string::npos);

    DecodeResult result = decodeFile(playlist.string(), withFfmpeg(findFfmpeg()));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_NEAR(double(result.samples().size()), 16000.0, 1600.0);
}

} // namespace
} // namespace qmr
