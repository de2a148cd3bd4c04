#include "host/media/external_decoder.h"

#include <cstdlib>
#include <system_error>

#include "host/base/text_utils.h"

namespace qmr {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kErrorCharacters = 300;

// The first `count` characters (code points, not bytes) of valid UTF-8 text.
std::string firstCharacters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCharacter && seen++ == count) return std::string(text.substr(0, i));
    }
    return std::string(text);
}

// FFmpeg takes "name:rest" for a URL of the protocol "name". A relative path is marked as a file
// so that FFmpeg reads the same file from disk that the built-in stage read, and never fetches it
// from elsewhere. Absolute paths cannot be taken for URLs and pass unchanged.
std::string inputArgument(const std::string &file) { return fs::path(file).is_absolute() ? file : "file:" + file; }

} // namespace

std::vector<std::string> splitPathList(std::string_view value, PathListStyle style) {
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (char c : value) {
        if (style == PathListStyle::Windows && c == '"')
            quoted = !quoted;
        else if (!quoted && c == (style == PathListStyle::Windows ? ';' : ':'))
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::vector<fs::path> ffmpegSearchFolders(const char *pathVariable) {
#ifdef _WIN32
    constexpr PathListStyle style = PathListStyle::Windows;
#else
    constexpr PathListStyle style = PathListStyle::Posix;
#endif
    std::vector<fs::path> folders;
    if (pathVariable) {
        for (std::string &part : splitPathList(pathVariable, style)) {
            fs::path folder(std::move(part));
            if (folder.is_absolute()) folders.push_back(std::move(folder));
        }
    }
    for (const char *folder : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/snap/bin"})
        folders.emplace_back(folder);
#ifdef _WIN32
    // Drive folders exist only on Windows; elsewhere they would be relative names.
    for (const char *folder : {"C:\\ffmpeg\\bin", "C:\\Program Files\\ffmpeg\\bin"}) folders.emplace_back(folder);
#endif
    return folders;
}

std::optional<fs::path> findInFolders(const std::vector<fs::path> &folders, std::string_view name) {
    for (const fs::path &folder : folders) {
        fs::path candidate = folder / name;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> findFfmpeg() {
    return findInFolders(ffmpegSearchFolders(std::getenv("PATH")), kFfmpegExecutable);
}

std::vector<std::string> ffmpegArguments(const std::string &file) {
    return {"-nostdin", "-hide_banner", "-loglevel", "error", "-i", inputArgument(file), "-vn", "-ac", "1",
            "-ar",      "16000",        "-f",        "s16le", "-"};
}

DecodeResult samplesFromRun(const ProcessOutput &run) {
    const std::string &out = run.standardOutput;
    if (run.exitCode != 0 || out.empty())
        return DecodeResult::failure(firstCharacters(lossyUtf8(run.standardError), kErrorCharacters));
    Samples samples(out.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        auto low = static_cast<unsigned char>(out[2 * i]);
        auto high = static_cast<unsigned char>(out[2 * i + 1]);
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
    }
    return DecodeResult::success(std::move(samples));
}

DecodeResult decodeWithFfmpeg(const fs::path &ffmpeg, const std::string &file, std::stop_token stop) {
    auto run = runProcess(ffmpeg, ffmpegArguments(file), std::move(stop));
    if (!run) return DecodeResult::failure(run.error());
    return samplesFromRun(*run);
}

} // namespace qmr
