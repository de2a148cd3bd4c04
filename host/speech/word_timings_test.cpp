#include "host/speech/word_timings.h"

#include <vector>

#include <gtest/gtest.h>

#include "host/speech/sound_start.h"

namespace qmr {
namespace {

TEST(WordTimings, TokensJoinIntoWordsAtLeadingSpaces) {
    const std::vector<TimedToken> tokens = {
        {" Hel", 1.0, 1.2}, {"lo", 1.2, 1.4}, {",", 1.4, 1.5}, {" wor", 1.6, 1.8}, {"ld", 1.8, 2.0}};
    const std::vector<TimedWord> words = groupWords(tokens, 1.0, 2.0);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, "Hello,");
    EXPECT_DOUBLE_EQ(words[0].start, 1.0);
    EXPECT_DOUBLE_EQ(words[0].end, 1.5);
    EXPECT_EQ(words[1].text, "world");
    EXPECT_DOUBLE_EQ(words[1].start, 1.6);
    EXPECT_DOUBLE_EQ(words[1].end, 2.0);
}

TEST(WordTimings, TimesStayInsideTheSegmentAndNeverRunBackwards) {
    // A first token without a space still opens a word; blank tokens make no word; a token timed
    // before its neighbour or outside the segment is pulled into line.
    const std::vector<TimedToken> tokens = {
        {"Oh", 0.5, 1.3}, {" ", 1.3, 1.4}, {" yes", 0.8, 1.6}, {" no", 2.5, 9.0}};
    const std::vector<TimedWord> words = groupWords(tokens, 1.0, 3.0);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].text, "Oh");
    EXPECT_DOUBLE_EQ(words[0].start, 1.0);
    EXPECT_DOUBLE_EQ(words[1].start, 1.0);
    EXPECT_DOUBLE_EQ(words[2].end, 3.0);
    for (const TimedWord &word : words) {
        EXPECT_LE(word.start, word.end);
        EXPECT_GE(word.start, 1.0);
        EXPECT_LE(word.end, 3.0);
    }
}

TEST(SoundStart, FindsTheFirstSoundUnlessItLiesInTheLastSeconds) {
    std::vector<float> samples(20 * kSpeechRate, 0.0f);
    EXPECT_EQ(soundStart(samples), 0u) << "silence throughout";
    samples[3 * kSpeechRate] = -0.5f;
    EXPECT_EQ(soundStart(samples), 3 * kSpeechRate);
    samples[3 * kSpeechRate] = 0.01f;
    samples[16 * kSpeechRate] = 0.5f;
    EXPECT_EQ(soundStart(samples), 0u) << "quiet below the level, sound only in the last 5 s";
}

} // namespace
} // namespace qmr
