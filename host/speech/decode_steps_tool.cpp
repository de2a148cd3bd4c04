// whisper.cpp's raw scores, step by step, on given log-mel features, for comparing the speech
// engine's runtime with another one on the same model:
//   whisper_decode_steps MODEL FEATURES --prompt T,T,T --steps N [--follow T,T,...] [--threads N]
// FEATURES holds 80 × 3000 little-endian floats, one mel band after the other. The encoder runs once;
// the decoder takes the prompt, then one token a step: the highest-scoring one, or the next of
// --follow, so that two runtimes can be fed the same tokens. Prints one line of JSON:
//   {"tokens":[best token of each step], "logits":["base64 of the step's floats", ...]}
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <whisper.h>

#include "host/speech/processor_backend.h"

namespace {

constexpr int kMels = 80;
constexpr int kFrames = 3000;

struct Options {
    std::string model;
    std::string features;
    std::vector<whisper_token> prompt;
    int steps = 0;
    std::vector<whisper_token> follow;
    int threads = 1;
};

bool parseNumber(std::string_view text, int &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool parseTokens(std::string_view text, std::vector<whisper_token> &tokens) {
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        int token = 0;
        if (!parseNumber(text.substr(0, comma), token)) return false;
        tokens.push_back(token);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return true;
}

bool parseOptions(int argc, char **argv, Options &options) {
    if (argc < 3) return false;
    options.model = argv[1];
    options.features = argv[2];
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string_view value = argv[i + 1];
        const bool parsed = name == "--prompt"    ? parseTokens(value, options.prompt)
                            : name == "--follow"  ? parseTokens(value, options.follow)
                            : name == "--steps"   ? parseNumber(value, options.steps)
                            : name == "--threads" ? parseNumber(value, options.threads)
                                                  : false;
        if (!parsed) return false;
    }
    return (argc - 3) % 2 == 0 && !options.prompt.empty() && options.steps > 0 && options.threads > 0 &&
           (options.follow.empty() || static_cast<int>(options.follow.size()) >= options.steps - 1);
}

std::string base64(const float *values, std::size_t count) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto *bytes = reinterpret_cast<const unsigned char *>(values);
    const std::size_t length = count * sizeof(float);
    std::string text;
    text.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        const std::uint32_t group = bytes[i] << 16 | (i + 1 < length ? bytes[i + 1] << 8 : 0) | (i + 2 < length ? bytes[i + 2] : 0);
        text += kDigits[group >> 18 & 63];
        text += kDigits[group >> 12 & 63];
        text += i + 1 < length ? kDigits[group >> 6 & 63] : '=';
        text += i + 2 < length ? kDigits[group & 63] : '=';
    }
    return text;
}

whisper_token bestToken(const float *scores, int count) {
    int best = 0;
    for (int id = 1; id < count; ++id) {
        if (scores[id] > scores[best]) best = id;
    }
    return best;
}

// Only what went wrong; whisper.cpp reports every step of its work otherwise.
void logProblems(ggml_log_level level, const char *text, void *) {
    if (level == GGML_LOG_LEVEL_WARN || level == GGML_LOG_LEVEL_ERROR) std::fputs(text, stderr);
}

int fail(const std::string &message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s MODEL FEATURES --prompt T,T,T --steps N [--follow T,T,...] [--threads N]\n", argv[0]);
        return 2;
    }
    std::ifstream in(options.features, std::ios::binary);
    std::vector<float> features(std::size_t(kMels) * kFrames);
    if (!in.read(reinterpret_cast<char *>(features.data()), static_cast<std::streamsize>(features.size() * sizeof(float))) ||
        in.peek() != std::ifstream::traits_type::eof())
        return fail("the features must be " + std::to_string(kMels) + " × " + std::to_string(kFrames) + " floats: " + options.features);

    whisper_log_set(logProblems, nullptr);
    if (auto backend = qmr::loadProcessorBackend(); !backend) return fail(backend.error());
    whisper_context_params params = whisper_context_default_params();
    // As the speech engine runs whisper.cpp: on the processor, without flash attention.
    params.use_gpu = false;
    params.flash_attn = false;
    whisper_context *context = whisper_init_from_file_with_params(options.model.c_str(), params);
    if (!context) return fail("the model could not be loaded: " + options.model);

    const int vocabulary = whisper_n_vocab(context);
    std::vector<whisper_token> chosen;
    std::vector<std::string> logits;
    bool ok = whisper_set_mel(context, features.data(), kFrames, kMels) == 0 &&
              whisper_encode(context, 0, options.threads) == 0;
    std::vector<whisper_token> input = options.prompt;
    int past = 0;
    for (int step = 0; ok && step < options.steps; ++step) {
        ok = whisper_decode(context, input.data(), static_cast<int>(input.size()), past, options.threads) == 0;
        if (!ok) break;
        past += static_cast<int>(input.size());
        // whisper.cpp keeps a row of scores for each token fed; only the last one's is filled.
        const float *scores = whisper_get_logits(context) + std::size_t(input.size() - 1) * vocabulary;
        chosen.push_back(bestToken(scores, vocabulary));
        logits.push_back(base64(scores, vocabulary));
        if (step + 1 < options.steps) input = {options.follow.empty() ? chosen.back() : options.follow[step]};
    }
    whisper_free(context);
    if (!ok) return fail("whisper.cpp failed to run the model");

    std::string json = "{\"tokens\":[";
    for (std::size_t i = 0; i < chosen.size(); ++i) json += (i ? "," : "") + std::to_string(chosen[i]);
    json += "],\"logits\":[";
    for (std::size_t i = 0; i < logits.size(); ++i) json += (i ? ",\"" : "\"") + logits[i] + "\"";
    json += "]}\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}
