// What the process was asked to do by its command line: open the window (with files to open), run a
// transcription without a window, or print help or the version. Pure: no Qt, no I/O.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qmr {

// `quillmere transcribe FILE... [options]`: the choices left unset fall back to the settings.
struct TranscribeRequest {
    std::vector<std::string> files;
    std::optional<std::string> engine;
    std::optional<std::string> language;
    // "transcribe" or "translate" (into English).
    std::optional<std::string> task;
    std::optional<std::string> model;
    std::string format = "txt";
    // A file, a folder, or "-" for standard output; unset: next to each input file.
    std::optional<std::string> output;
    std::optional<bool> timestamps;
    std::optional<bool> speakers;
    bool acceptUpload = false;
    // Files transcribed at once with online engines (1-8), and pieces of one file sent at once to
    // the own server (1-16); unset: the settings'.
    std::optional<int> jobs;
    std::optional<int> parallelRequests;
    // Leave the web engine's start-up diagnostics on standard error.
    bool verbose = false;
};

struct LaunchRequest {
    enum class Action { OpenWindow, Transcribe, ShowHelp, ShowVersion, UsageError };
    Action action = Action::OpenWindow;
    // OpenWindow: media files and projects to open, as given.
    std::vector<std::string> paths;
    // OpenWindow: do not hand the paths to an instance that is already running.
    bool newWindow = false;
    TranscribeRequest transcribe;
    // UsageError: what was wrong, without the program name.
    std::string error;
};

// Reads the arguments after the program name. Arguments of the window mode that start with a dash
// and are not ours belong to Qt or Chromium and are left to them; after "--" every argument is a path.
LaunchRequest parseCommandLine(const std::vector<std::string> &args);

// The text of `--help`.
std::string usageText();

// The formats the command line writes (PDF needs the print dialog and is left out).
const std::vector<std::string> &commandLineFormats();

} // namespace qmr
