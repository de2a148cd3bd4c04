/*
 * Writes a model file in whisper.cpp's format: hyperparameters, a mel filter bank, a vocabulary of
 * made-up words, then encoder and decoder tensors whose random weights come from a seeded xorshift
 * generator, so a given seed always produces the same bytes. syntheticSchedule fixes which token
 * is wanted at each decoder position. writeSyntheticModel fills each row of the decoder's position
 * table with a scaled copy of that token's embedding, which makes greedy decoding follow the
 * schedule. ModelWriter keeps the stream and the generator and writes each tensor record,
 * quantizing Q8_0 data through ggml. The writes follow the order the format lays out, so
 * reordering them breaks loading.
 */
#include "host/speech/synthetic_model.h"

#include <cmath>
#include <cstdint>
#include <fstream>

#include <ggml.h>

namespace qmr {

namespace {

// Number of rows in the token embedding; ids from kTextVocabulary upward have no text in the file.
constexpr int kVocabulary = 51865;
// Tokens with a text in the file; whisper.cpp names the special tokens after them itself.
constexpr int kTextVocabulary = 50257;
constexpr int kAudioContext = 1500;
constexpr int kTextContext = 448;
constexpr int kMels = 80;
// 400-point FFT gives 400/2+1 = 201 frequency bins.
constexpr int kFftBins = 201;
constexpr int kFtypeQ8 = 7 + 1000 * GGML_QNT_VERSION;

constexpr int kEndOfText = 50257;
constexpr int kEnglish = 50259;
constexpr int kFirstTimestamp = 50364;
// Schedule positions 0 and 1 both want the language token, and position 2 wants the first
// timestamp.
constexpr int kPromptLength = 3;
constexpr int kSegmentsPerWindow = 5;
constexpr int kTextPerSegment = 18;
// How far a position's wanted token stands above the rest: about 300 logits, a certainty.
constexpr float kPointing = 4.0f;

// A fast deterministic generator; uniform values are as good as normal ones for random weights.
class Random {
public:
    // Adding one keeps seed 0 from giving a zero state, which xorshift never leaves; multiplying
    // by the odd constant keeps any nonzero seed+1 nonzero.
    explicit Random(unsigned seed) : state_(0x9E3779B97F4A7C15ull * (seed + 1)) {}
    float uniform(float limit) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        // The top 24 bits divided by 2^24 lie in [0,1); times 2 minus 1 maps them to [-1,1), then
        // the result is scaled by limit.
        return (static_cast<float>(state_ >> 40) / static_cast<float>(1 << 24) * 2 - 1) * limit;
    }

private:
    std::uint64_t state_;
};

// A pronounceable word for each text token, so that the transcript reads like one.
std::string tokenText(int id) {
    // The id is written in base 20, lowest digit first, one syllable per digit: 0 gives " ka", 21
    // gives " lolo".
    static const char *syllables[] = {"ka", "lo", "mi", "ne", "ru", "ta", "vo", "si", "de", "pa",
                                      "go", "li", "ma", "no", "re", "su", "te", "vi", "bo", "fa"};
    if (id == 220) return " ";
    std::string word = " ";
    int rest = id;
    do {
        word += syllables[rest % 20];
        rest /= 20;
    } while (rest > 0);
    return word;
}

// The mel filters of whisper's feature extractor (Slaney's scale, 400-point FFT at 16 kHz).
std::vector<float> melFilters() {
    // Linear below 1000 Hz (1000 Hz is 15 mel), logarithmic above, so 8000 Hz comes to about 45.25
    // mel.
    auto toMel = [](double hz) { return hz < 1000 ? hz * 3 / 200 : 15 + std::log(hz / 1000) / (std::log(6.4) / 27); };
    auto toHz = [](double mel) { return mel < 15 ? mel * 200 / 3 : 1000 * std::exp((mel - 15) * (std::log(6.4) / 27)); };
    std::vector<double> points(kMels + 2);
    // 82 points evenly spaced in mel from 0 to 8000 Hz; filter m rises from points[m] to
    // points[m+1] and falls back to zero at points[m+2].
    for (int i = 0; i < kMels + 2; ++i) points[i] = toHz(toMel(8000) * i / (kMels + 1));
    std::vector<float> filters(kMels * kFftBins);
    for (int m = 0; m < kMels; ++m) {
        // Scaling by 2 over the triangle's width in Hz gives every filter the same area.
        const double norm = 2 / (points[m + 2] - points[m]);
        for (int k = 0; k < kFftBins; ++k) {
            // Bin k's frequency is k × 40 Hz, so bin 200 is 8000 Hz.
            const double hz = k * 16000.0 / 400;
            const double lower = (hz - points[m]) / (points[m + 1] - points[m]);
            const double upper = (points[m + 2] - hz) / (points[m + 2] - points[m + 1]);
            // The smaller of the two slopes, clipped at zero, draws the triangle.
            filters[m * kFftBins + k] = static_cast<float>(std::max(0.0, std::min(lower, upper)) * norm);
        }
    }
    return filters;
}

class ModelWriter {
public:
    // Holds references only, so the stream and the generator must outlive the writer.
    ModelWriter(std::ofstream &out, Random &random) : out_(out), random_(random) {}

    // Writes the value's raw bytes in the host's byte order.
    template <class T> void value(T v) { out_.write(reinterpret_cast<const char *>(&v), sizeof v); }

    // ne is ggml's order: the row length first.
    void tensor(const std::string &name, std::vector<int> ne, ggml_type type, const std::vector<float> &data) {
        value<std::int32_t>(static_cast<std::int32_t>(ne.size()));
        value<std::int32_t>(static_cast<std::int32_t>(name.size()));
        value<std::int32_t>(type);
        for (int n : ne) value<std::int32_t>(n);
        out_.write(name.data(), static_cast<std::streamsize>(name.size()));
        const std::int64_t rowLength = ne[0];
        // For example, a 384→1536 linear has ne {384,1536}, so it has 1536 rows of 384 values
        // each.
        const std::int64_t rows = static_cast<std::int64_t>(data.size()) / rowLength;
        if (type == GGML_TYPE_F32) {
            out_.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size() * 4));
        } else if (type == GGML_TYPE_F16) {
            std::vector<ggml_fp16_t> half(data.size());
            ggml_fp32_to_fp16_row(data.data(), half.data(), static_cast<std::int64_t>(data.size()));
            out_.write(reinterpret_cast<const char *>(half.data()), static_cast<std::streamsize>(half.size() * 2));
        } else {
            // The buffer size is ggml's packed size for one row of this type, times the number of
            // rows.
            std::vector<char> packed(ggml_row_size(type, rowLength) * rows);
            ggml_quantize_chunk(type, data.data(), packed.data(), 0, rows, rowLength, nullptr);
            out_.write(packed.data(), static_cast<std::streamsize>(packed.size()));
        }
    }

    std::vector<float> random(std::size_t count, float limit) {
        std::vector<float> values(count);
        for (float &v : values) v = random_.uniform(limit);
        return values;
    }

    void filled(const std::string &name, int length, float v) {
        tensor(name, {length}, GGML_TYPE_F32, std::vector<float>(length, v));
    }
    // Scale 1 and shift 0, so the layer norm leaves its normalized input unchanged.
    void norm(const std::string &prefix, int width) {
        filled(prefix + ".weight", width, 1);
        filled(prefix + ".bias", width, 0);
    }
    // Weight shape {in, out}, stored as Q8_0; the optional bias is all zeros.
    void linear(const std::string &prefix, int in, int out, float limit, bool bias = true) {
        tensor(prefix + ".weight", {in, out}, GGML_TYPE_Q8_0, random(std::size_t(in) * out, limit));
        if (bias) filled(prefix + ".bias", out, 0);
    }
    void attention(const std::string &prefix, int width, float limit) {
        linear(prefix + ".query", width, width, limit);
        // The key projection is written without a bias.
        linear(prefix + ".key", width, width, limit, false);
        linear(prefix + ".value", width, width, limit);
        linear(prefix + ".out", width, width, limit);
    }
    void feedForward(const std::string &prefix, int width, float limit) {
        norm(prefix + ".mlp_ln", width);
        // The hidden layer is four times the width wide.
        linear(prefix + ".mlp.0", width, 4 * width, limit);
        linear(prefix + ".mlp.2", 4 * width, width, limit);
    }

private:
    std::ofstream &out_;
    Random &random_;
};

} // namespace

std::expected<SyntheticShape, std::string> syntheticShape(const std::string &size) {
    if (size == "tiny") return SyntheticShape{384, 6, 4};
    if (size == "base") return SyntheticShape{512, 8, 6};
    if (size == "small") return SyntheticShape{768, 12, 12};
    return std::unexpected("unknown model size: " + size);
}

SyntheticSchedule syntheticSchedule() {
    // Every position not set below wants end-of-text, so decoding stops once the schedule runs
    // out.
    std::vector<int> next(kTextContext, kEndOfText);
    // One decoder step after the start token is how a language is detected: the speech "is" English.
    next[0] = kEnglish;
    next[1] = kEnglish;
    int position = kPromptLength - 1;
    next[position++] = kFirstTimestamp;
    // step is 300, so the segments close at timestamps kFirstTimestamp+300, +600 and so on up to
    // +1500.
    const int step = 1500 / kSegmentsPerWindow;
    for (int segment = 1; segment <= kSegmentsPerWindow; ++segment) {
        // Text ids run from 1000 to 39999 and change with each position; position 3 gets 1000 +
        // 23757 = 24757.
        for (int i = 0; i < kTextPerSegment; ++i, ++position) next[position] = 1000 + (position * 7919) % 39000;
        next[position++] = kFirstTimestamp + segment * step;
        // A repeated timestamp opens the next segment where the last one closed.
        if (segment < kSegmentsPerWindow) next[position++] = kFirstTimestamp + segment * step;
    }
    // Segments 1 to 4 take 20 positions each and segment 5 takes 19, so position ends at 102; 102
    // − 2 + 1 = 101 tokens, from the timestamp at position 2 through end-of-text at 102.
    return {next, position - (kPromptLength - 1) + 1};
}

std::expected<void, std::string> writeSyntheticModel(const std::filesystem::path &file, const SyntheticShape &shape,
                                                     unsigned seed) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected("cannot write " + file.string());
    Random random(seed);
    ModelWriter writer(out, random);
    const int width = shape.width;

    // After the magic word come the hyperparameters in the format's order; the audio and text
    // halves share width, heads and layers.
    writer.value<std::uint32_t>(0x67676d6c);
    for (int v : {kVocabulary, kAudioContext, width, shape.heads, shape.layers, kTextContext, width, shape.heads,
                  shape.layers, kMels, kFtypeQ8})
        writer.value<std::int32_t>(v);
    // The mel filter block: its row count, its bin count, then 80 × 201 floats.
    writer.value<std::int32_t>(kMels);
    writer.value<std::int32_t>(kFftBins);
    const std::vector<float> filters = melFilters();
    out.write(reinterpret_cast<const char *>(filters.data()), static_cast<std::streamsize>(filters.size() * 4));
    // The text token count, then each token's text with a byte length in front.
    writer.value<std::int32_t>(kTextVocabulary);
    for (int id = 0; id < kTextVocabulary; ++id) {
        const std::string text = id == kTextVocabulary - 1 ? "" : tokenText(id);
        writer.value<std::uint32_t>(static_cast<std::uint32_t>(text.size()));
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    // For width 384 this is about 0.051.
    const float encoderLimit = 1.0f / std::sqrt(static_cast<float>(width));
    writer.tensor("encoder.positional_embedding", {width, kAudioContext}, GGML_TYPE_F32,
                  writer.random(std::size_t(width) * kAudioContext, 0.1f));
    // A kernel of 3 over the 80 mel channels into width outputs; the limit is 1/√240, about 0.065.
    writer.tensor("encoder.conv1.weight", {3, kMels, width}, GGML_TYPE_F16,
                  writer.random(std::size_t(3) * kMels * width, 1.0f / std::sqrt(3.0f * kMels)));
    writer.tensor("encoder.conv1.bias", {1, width}, GGML_TYPE_F32, std::vector<float>(width, 0));
    writer.tensor("encoder.conv2.weight", {3, width, width}, GGML_TYPE_F16,
                  writer.random(std::size_t(3) * width * width, 1.0f / std::sqrt(3.0f * width)));
    writer.tensor("encoder.conv2.bias", {1, width}, GGML_TYPE_F32, std::vector<float>(width, 0));
    writer.norm("encoder.ln_post", width);
    for (int layer = 0; layer < shape.layers; ++layer) {
        const std::string prefix = "encoder.blocks." + std::to_string(layer);
        writer.norm(prefix + ".attn_ln", width);
        writer.attention(prefix + ".attn", width, encoderLimit);
        writer.feedForward(prefix, width, encoderLimit);
    }

    // The token table, standard-normal-sized, serves as the input embedding and the output projection.
    const std::vector<float> tokens = writer.random(std::size_t(width) * kVocabulary, std::sqrt(3.0f));
    writer.tensor("decoder.token_embedding.weight", {width, kVocabulary}, GGML_TYPE_Q8_0, tokens);
    std::vector<float> positions(std::size_t(width) * kTextContext);
    const SyntheticSchedule schedule = syntheticSchedule();
    for (int p = 0; p < kTextContext; ++p) {
        // Row p is kPointing times the unquantized embedding row of token next[p], while the table
        // itself is written as Q8_0.
        for (int i = 0; i < width; ++i) positions[std::size_t(p) * width + i] = kPointing * tokens[std::size_t(schedule.next[p]) * width + i];
    }
    writer.tensor("decoder.positional_embedding", {width, kTextContext}, GGML_TYPE_F32, positions);
    writer.norm("decoder.ln", width);
    // Small layers: they cost what a real decoder costs but barely move the pointed-at token.
    const float decoderLimit = 0.02f;
    for (int layer = 0; layer < shape.layers; ++layer) {
        const std::string prefix = "decoder.blocks." + std::to_string(layer);
        writer.norm(prefix + ".attn_ln", width);
        writer.attention(prefix + ".attn", width, decoderLimit);
        writer.norm(prefix + ".cross_attn_ln", width);
        writer.attention(prefix + ".cross_attn", width, decoderLimit);
        writer.feedForward(prefix, width, decoderLimit);
    }
    // Closing flushes the stream, so a failed final write shows up in the check that follows.
    out.close();
    if (!out) return std::unexpected("cannot write " + file.string());
    return {};
}

} // namespace qmr
