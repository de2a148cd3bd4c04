/*
 * Builds a segment's words from its timed tokens in two passes: the first joins tokens into words
 * at leading spaces and clamps each time into the segment, the second trims each word, drops empty
 * ones and moves starts forward so no word starts before the previous kept word.
 */
#include "host/speech/word_timings.h"

#include <algorithm>

namespace qmr {

namespace {

// Only spaces, tabs and newlines are stripped; an all-blank string gives an empty one, which
// groupWords then drops.
std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

} // namespace

std::vector<TimedWord> groupWords(const std::vector<TimedToken> &tokens, double segmentStart, double segmentEnd) {
    std::vector<TimedWord> words;
    // The upper bound is never below segmentStart, so a segment whose end precedes its start still
    // gives std::clamp a valid range.
    auto inside = [&](double time) { return std::clamp(time, segmentStart, std::max(segmentStart, segmentEnd)); };
    for (const TimedToken &token : tokens) {
        const bool opensWord = words.empty() || (!token.text.empty() && token.text.front() == ' ');
        if (opensWord) {
            words.push_back({inside(token.start), inside(token.end), token.text});
        } else {
            words.back().text += token.text;
            words.back().end = inside(token.end);
        }
    }
    std::vector<TimedWord> result;
    double last = segmentStart;
    for (TimedWord &word : words) {
        word.text = trimmed(word.text);
        if (word.text.empty()) continue;
        // last is updated only by kept words, so a dropped blank word never pushes later starts
        // forward.
        word.start = std::max(word.start, last);
        word.end = std::max(word.end, word.start);
        last = word.start;
        result.push_back(std::move(word));
    }
    return result;
}

} // namespace qmr
