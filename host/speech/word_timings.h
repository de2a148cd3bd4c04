// The words of one segment with when each was spoken, from the segment's timed text tokens: a word
// starts at a token that begins with a space (or at the segment's first token) and takes in the
// tokens that follow it.
#pragma once

#include <string>
#include <vector>

namespace qmr {

struct TimedToken {
    std::string text;
    // Seconds from the start of the audio.
    double start;
    double end;
};

struct TimedWord {
    double start;
    double end;
    std::string text;
};

// Words with their text trimmed; empty words are left out. Times are held inside the segment and
// never run backwards, so a word never starts before the one in front of it.
std::vector<TimedWord> groupWords(const std::vector<TimedToken> &tokens, double segmentStart, double segmentEnd);

} // namespace qmr
