/*
 * Checks that groupWords joins tokens at leading spaces and clamps and orders their times, then
 * checks what soundStart is expected to return for finished and still-arriving buffers of
 * kSpeechRate samples a second.
 */
#include "host/speech/word_timings.h"

#include <vector>

#include <gtest/gtest.h>

#include "host/speech/sound_start.h"

namespace qmr {
namespace {

TEST(WordTimings, TokensJoinIntoWordsAtLeadingSpaces) {
    const std::vector<TimedToken> tokens = {
        {" Hel", 1.0, 1.2}, {"lo", 1.2, 1.4}, {",", 1.4, 1.5}, {" wor", 1.6, 1.8}, {"ld", 1.8, 2.0}};
    // Traced: " Hel" opens a word at 1.0, "lo" and "," join it and carry its end to 1.5; " wor"
    // opens the second word at 1.6 and "ld" carries its end to 2.0.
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
    // Traced: "Oh" is clamped from 0.5 to 1.0; " " opens a word that trims to empty and is
    // dropped; " yes" is clamped from 0.8 to 1.0, equal to the previous start; the end of " no" is
    // clamped from 9.0 to 3.0.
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
    EXPECT_EQ(soundStart(samples, true), 0u) << "silence throughout";
    samples[3 * kSpeechRate] = -0.5f;
    EXPECT_EQ(soundStart(samples, true), 3 * kSpeechRate);
    samples[3 * kSpeechRate] = 0.01f;
    samples[16 * kSpeechRate] = 0.5f;
    // The 0.01 sample is expected to count as quiet, and 16 s lies within the last 5 s of the 20 s
    // buffer.
    EXPECT_EQ(soundStart(samples, true), 0u) << "quiet below the level, sound only in the last 5 s";
}

TEST(SoundStart, WaitsOnAnArrivingSoundUntilItsFirst30SecondsOfSoundHaveArrived) {
    std::vector<float> samples(70 * kSpeechRate, 0.0f);
    const std::span<const float> all(samples);
    EXPECT_EQ(soundStart(all.first(30 * kSpeechRate), false), std::nullopt) << "quiet so far";
    samples[10 * kSpeechRate] = 0.5f;
    EXPECT_EQ(soundStart(all.first(30 * kSpeechRate), false), std::nullopt) << "20 s of sound so far";
    // At 40 s the sound that began at 10 s has 30 s behind it, so its start is expected; at 30 s
    // only 20 s had arrived.
    EXPECT_EQ(soundStart(all.first(40 * kSpeechRate), false), 10 * kSpeechRate);
    EXPECT_EQ(soundStart(all.first(14 * kSpeechRate), true), 0u) << "the sound ended 4 s after it began";
    // Finished at 16 s, the sound at 10 s lies 6 s before the end, outside the last 5 s, unlike
    // the 14 s buffer just above.
    EXPECT_EQ(soundStart(all.first(16 * kSpeechRate), true), 10 * kSpeechRate);
}

} // namespace
} // namespace qmr
