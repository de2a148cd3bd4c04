/*
 * Loads a named transcript from the recorded test data and checks a new run's segments against it,
 * both per segment and per word. Texts must match exactly, and start and end times may differ by
 * at most kTick. The counts are asserted before any indexing, so a length mismatch stops the
 * comparison rather than reading past the end.
 */
#include "host/speech/transcript_comparison.h"

#include <fstream>

#include <gtest/gtest.h>

namespace qmr::testing {

namespace {
// Slightly more than one hundredth, so a difference of exactly one tick still passes despite
// floating-point rounding.
constexpr double kTick = 0.0101;

void expectSameTimes(const Json &recorded, const Json &now, const std::string &what) {
    EXPECT_EQ(recorded["text"], now["text"]) << what;
    EXPECT_NEAR(recorded["start"].get<double>(), now["start"].get<double>(), kTick) << what;
    EXPECT_NEAR(recorded["end"].get<double>(), now["end"].get<double>(), kTick) << what;
}
} // namespace

Json recordedTranscript(const std::string &name) {
    std::ifstream file(QMR_SPEECH_TESTDATA "/recorded_transcripts.json");
    return Json::parse(file).at(name);
}

void expectSameTranscript(const Json &recordedSegments, const Json &segments) {
    // ASSERT_EQ returns from this function on failure, so the loop never indexes past the shorter
    // list.
    ASSERT_EQ(recordedSegments.size(), segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string where = "segment " + std::to_string(i);
        expectSameTimes(recordedSegments[i], segments[i], where);
        const Json &recordedWords = recordedSegments[i]["words"], &words = segments[i]["words"];
        ASSERT_EQ(recordedWords.size(), words.size()) << where;
        for (std::size_t w = 0; w < words.size(); ++w)
            expectSameTimes(recordedWords[w], words[w], where + ", word " + std::to_string(w));
    }
}

} // namespace qmr::testing
