/*
 * Converts speech results into the JSON the worker sends: a list of segments, each with its timed
 * words, and a whole result with segments, duration, language and engine stats.
 */
#include "host/speech/worker_protocol.h"

namespace qmr {

namespace {

Json segmentJson(const SpeechSegment &segment) {
    Json words = Json::array();
    // A segment without words still gets an empty "words" array, so the key is always present.
    for (const TimedWord &word : segment.words) words.push_back({{"start", word.start}, {"end", word.end}, {"text", word.text}});
    return {{"start", segment.start}, {"end", segment.end}, {"text", segment.text}, {"words", std::move(words)}};
}

Json statsJson(const SpeechStats &stats) {
    return {{"threads", stats.threads},
            {"loadSeconds", stats.loadSeconds},
            {"detectionSeconds", stats.detectionSeconds},
            {"windows", stats.windows},
            {"tokens", stats.tokens},
            {"encoderMsPerWindow", stats.encoderMsPerWindow},
            {"decoderMsPerToken", stats.decoderMsPerToken}};
}

} // namespace

Json segmentsJson(const std::vector<SpeechSegment> &segments) {
    Json list = Json::array();
    for (const SpeechSegment &segment : segments) list.push_back(segmentJson(segment));
    return list;
}

// Segments here go through the same segmentsJson as streamed "segments" messages, so both have one
// shape.
Json resultJson(const SpeechResult &result) {
    return {{"segments", segmentsJson(result.segments)},
            {"duration", result.duration},
            {"language", result.language},
            {"stats", statsJson(result.stats)}};
}

} // namespace qmr
