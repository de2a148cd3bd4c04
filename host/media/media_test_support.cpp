#include "host/media/media_test_support.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/media/child_process.h"
#include "host/media/external_decoder.h"

namespace qmr::testing {

namespace fs = std::filesystem;

namespace {

void put(std::ofstream &out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The real ffmpeg, looked up once before any test changes PATH.
const fs::path &realFfmpeg() {
    static const fs::path path = findInFolders(ffmpegSearchFolders(std::getenv("PATH")), "ffmpeg").value_or("ffmpeg");
    return path;
}

} // namespace

namespace {

// A canonical WAV file: the 16-byte format chunk, then the data.
void writeWav(const fs::path &path, std::uint32_t format, std::uint32_t bits, int sampleRate, int channels,
              const void *data, std::uint32_t dataBytes) {
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(channels) * bits / 8;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, format, 2);
    put(out, static_cast<std::uint32_t>(channels), 2);
    put(out, static_cast<std::uint32_t>(sampleRate), 4);
    put(out, static_cast<std::uint32_t>(sampleRate) * blockAlign, 4);
    put(out, blockAlign, 2);
    put(out, bits, 2);
    out.write("data", 4);
    put(out, dataBytes, 4);
    out.write(static_cast<const char *>(data), dataBytes);
}

} // namespace

void writeFloatWav(const fs::path &path, int sampleRate, int channels, const std::vector<float> &interleaved) {
    writeWav(path, 3, 32, sampleRate, channels, interleaved.data(), static_cast<std::uint32_t>(interleaved.size() * 4));
}

void writePcm16Wav(const fs::path &path, int sampleRate, int channels, const std::vector<std::int16_t> &interleaved) {
    writeWav(path, 1, 16, sampleRate, channels, interleaved.data(), static_cast<std::uint32_t>(interleaved.size() * 2));
}

void runFfmpeg(const std::vector<std::string> &arguments) {
    std::vector<std::string> args{"-v", "error", "-y"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    auto run = runProcess(realFfmpeg(), args);
    ASSERT_TRUE(run.has_value()) << run.error();
    ASSERT_EQ(run->exitCode, 0) << run->standardError;
}

void makeTone(const fs::path &path, int rate, int channels, const std::vector<std::string> &encoding) {
    const std::string tone = "sine=frequency=440:duration=1:sample_rate=" + std::to_string(rate);
    std::vector<std::string> args{"-f", "lavfi", "-i", tone, "-ac", std::to_string(channels)};
    args.insert(args.end(), encoding.begin(), encoding.end());
    args.push_back(path.string());
    runFfmpeg(args);
}

void writeScript(const fs::path &path, const std::string &body) {
    {
        std::ofstream out(path, std::ios::binary);
        out << "#!/bin/sh\n" << body << "\n";
    }
    ::chmod(path.c_str(), 0755);
}

ScopedPath::ScopedPath(const std::string &value) {
    if (const char *old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", value.c_str(), 1);
}

ScopedPath::~ScopedPath() {
    if (old_)
        ::setenv("PATH", old_->c_str(), 1);
    else
        ::unsetenv("PATH");
}

ScriptedFfmpeg::ScriptedFfmpeg(const fs::path &folder, const std::string &body) : path_(folder.string()) {
    fs::create_directories(folder);
    writeScript(folder / "ffmpeg", body);
}

ProgressCallback ProgressLog::callback() {
    return [this](double percent) {
        std::lock_guard lock(mutex_);
        values_.push_back(percent);
    };
}

std::vector<double> ProgressLog::values() const {
    std::lock_guard lock(mutex_);
    return values_;
}

double rms(const Samples &samples) {
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    for (std::int16_t s : samples) sum += double(s) * double(s);
    return std::sqrt(sum / double(samples.size())) / 32767.0;
}

} // namespace qmr::testing
