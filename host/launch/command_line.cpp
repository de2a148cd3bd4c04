/*
 * Turns the program's arguments, without the program name, into a LaunchRequest. A first pass over
 * everything before -- returns help or version at once. If the first argument is transcribe,
 * parseTranscribe reads the options and files, then checks each choice against the fixed lists
 * here. Any other launch collects paths and the --new-window flag. usageText prints the same
 * lists, so the help text and the checks share them.
 */
#include "host/launch/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qmr {

namespace {

// These are the fixed choices the options are checked against, and usageText lists them from these
// same arrays.
constexpr std::array kEngines{"whisper-local", "groq", "openai", "assemblyai", "deepgram", "server"};
constexpr std::array kModels{"tiny", "base", "small", "large-v3-turbo"};
constexpr std::array kTasks{"transcribe", "translate"};
// The engines that can translate into English (the page checks the same for an engine from the settings).
constexpr std::array kTranslatingEngines{"whisper-local", "groq", "openai", "server"};

template <typename List>
bool contains(const List &list, std::string_view value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

template <typename List>
std::string joined(const List &list) {
    // For example, kTasks gives "transcribe, translate".
    std::string text;
    for (std::string_view item : list) {
        if (!text.empty()) text += ", ";
        text += item;
    }
    return text;
}

LaunchRequest usageError(std::string message) {
    // Only action and error are set, and every other field keeps its default.
    LaunchRequest request;
    request.action = LaunchRequest::Action::UsageError;
    request.error = std::move(message);
    return request;
}

// Splits "--name=value" into its two halves; other arguments have no inline value.
std::pair<std::string_view, std::optional<std::string_view>> splitOption(std::string_view arg) {
    // Only long options split, at the first =. --engine=groq gives --engine and groq, and
    // --engine= gives an empty value. -j=4 is not split and later fails as an unknown option.
    auto equals = arg.find('=');
    if (!arg.starts_with("--") || equals == std::string_view::npos) return {arg, std::nullopt};
    return {arg.substr(0, equals), arg.substr(equals + 1)};
}

// A short run of decimal digits as a number; anything else (signs, spaces, huge values) is none.
std::optional<int> wholeNumber(std::string_view text) {
    // At most four digits keeps the value far inside int's range. "12" gives 12 and "007" gives 7,
    // while "+3", "-1" or an empty string give none.
    if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int number = 0;
    for (char c : text) number = number * 10 + (c - '0');
    return number;
}

LaunchRequest parseTranscribe(const std::vector<std::string> &args) {
    LaunchRequest request;
    request.action = LaunchRequest::Action::Transcribe;
    TranscribeRequest &run = request.transcribe;
    bool onlyFiles = false;
    // Index 0 holds the word transcribe itself.
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // A lone - is collected as a file here and refused after the loop with its own message.
        if (onlyFiles || arg == "-" || !arg.starts_with('-')) {
            run.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        auto [name, inlineValue] = splitOption(arg);
        // Takes the inline value, or else consumes the next argument and moves i past it. So
        // --engine groq and --engine=groq are the same, and a trailing --engine has no value.
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return std::string(*inlineValue);
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        // Flags take no value. With an inline value this returns false, so --speakers=yes falls
        // through to the unknown-option error.
        auto flag = [&](std::optional<bool> &target, bool on) {
            if (inlineValue) return false;
            target = on;
            return true;
        };
        // This is reached for --help with an inline value, which the first pass in
        // parseCommandLine does not match.
        if (name == "--help" || name == "-h") {
            request.action = LaunchRequest::Action::ShowHelp;
            return request;
        }
        if (name == "--timestamps" && flag(run.timestamps, true)) continue;
        if (name == "--no-timestamps" && flag(run.timestamps, false)) continue;
        if (name == "--speakers" && flag(run.speakers, true)) continue;
        if (name == "--no-speakers" && flag(run.speakers, false)) continue;
        if (name == "--accept-upload" && !inlineValue) {
            run.acceptUpload = true;
            continue;
        }
        if ((name == "--verbose" || name == "-v") && !inlineValue) {
            run.verbose = true;
            continue;
        }
        // -j and --jobs allow 1 to 8 and set jobs, while --parallel-requests allows 1 to 16. "-j
        // 9", "-j abc" and a missing value all give the same range message.
        if (name == "--jobs" || name == "-j" || name == "--parallel-requests") {
            bool jobs = name != "--parallel-requests";
            int most = jobs ? 8 : 16;
            auto given = value();
            auto number = given ? wholeNumber(*given) : std::nullopt;
            if (!number || *number < 1 || *number > most)
                return usageError("option " + std::string(name) + " needs a whole number from 1 to " + std::to_string(most));
            (jobs ? run.jobs : run.parallelRequests) = *number;
            continue;
        }
        // Points at the optional field this option fills. Format is handled apart because it is a
        // plain string assigned directly.
        std::optional<std::string> *target = name == "--engine"     ? &run.engine
                                             : name == "--language" ? &run.language
                                             : name == "--task"     ? &run.task
                                             : name == "--model"    ? &run.model
                                             : name == "--output" || name == "-o" ? &run.output
                                                                                   : nullptr;
        bool isFormat = name == "--format" || name == "-f";
        if (!target && !isFormat) return usageError("unknown option " + std::string(arg));
        auto given = value();
        // An empty value such as --language= counts as none. A repeated option overwrites the
        // earlier value.
        if (!given || given->empty()) return usageError("option " + std::string(name) + " needs a value");
        if (isFormat) {
            run.format = *given;
        } else {
            *target = *given;
        }
    }
    // The checks run in this order, and only the first failure is reported.
    if (run.files.empty()) return usageError("transcribe needs at least one file");
    if (std::count(run.files.begin(), run.files.end(), "-") > 0)
        return usageError("standard input (-) is not supported; give the path of each file");
    if (!contains(commandLineFormats(), run.format))
        return usageError("unknown format " + run.format + " (one of: " + joined(commandLineFormats()) + ")");
    if (run.engine && !contains(kEngines, *run.engine))
        return usageError("unknown engine " + *run.engine + " (one of: " + joined(kEngines) + ")");
    if (run.task && !contains(kTasks, *run.task))
        return usageError("unknown task " + *run.task + " (one of: " + joined(kTasks) + ")");
    // An unset task or engine skips this check, because an empty optional never equals
    // "translate". --task translate --engine deepgram fails here.
    if (run.task == "translate" && run.engine && !contains(kTranslatingEngines, *run.engine))
        return usageError(*run.engine + " cannot translate (translating engines: " + joined(kTranslatingEngines) + ")");
    if (run.model && !contains(kModels, *run.model))
        return usageError("unknown model " + *run.model + " (one of: " + joined(kModels) + ")");
    // Standard output takes text formats only, so docx and odt are refused there.
    if (run.output == "-" && (run.format == "docx" || run.format == "odt"))
        return usageError("--output - writes text formats only; " + run.format + " needs a file");
    return request;
}

} // namespace

// Built once on first use. The reference stays valid for the whole run, and both the parser and
// usageText read it.
const std::vector<std::string> &commandLineFormats() {
    static const std::vector<std::string> formats{"txt", "srt", "vtt", "json", "docx", "odt",
                                                  "rtf", "md",  "html", "csv", "qmr"};
    return formats;
}

LaunchRequest parseCommandLine(const std::vector<std::string> &args) {
    // The pass stops at --, so in "quillmere -- --help" the --help is a file name. Before --, help
    // and version win anywhere, even inside a transcribe run.
    for (const auto &arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") return LaunchRequest{.action = LaunchRequest::Action::ShowHelp};
        if (arg == "--version") return LaunchRequest{.action = LaunchRequest::Action::ShowVersion};
    }
    // transcribe counts only as the first argument; anywhere else it is an ordinary path.
    if (!args.empty() && args.front() == "transcribe") return parseTranscribe(args);

    LaunchRequest request;
    bool onlyPaths = false;
    for (const auto &arg : args) {
        // In window mode, a lone - and any unknown dash option are dropped without an error.
        if (onlyPaths || !arg.starts_with('-')) {
            request.paths.push_back(arg);
        } else if (arg == "--") {
            onlyPaths = true;
        } else if (arg == "--new-window") {
            request.newWindow = true;
        }
    }
    return request;
}

std::string usageText() {
    // The engine, model and format lists are joined from the arrays above, so the help shows
    // exactly what the parser accepts.
    return "Usage:\n"
           "  quillmere [--new-window] [FILE...]\n"
           "      Opens the window. Media files are added as jobs; .qmr projects and .srt/.vtt subtitles\n"
           "      are opened (subtitles with the media file of the same name beside them). While\n"
           "      Quillmere runs, the files go to its window unless --new-window is given.\n"
           "  quillmere transcribe FILE... [options]\n"
           "      Transcribes without a window and writes one export per file.\n"
           "\n"
           "Options of transcribe (unset choices come from the app's settings):\n"
           "  --engine ID          " + joined(kEngines) + "\n"
           "  --language CODE      spoken language, such as en or de, or auto\n"
           "  --task TASK          transcribe, or translate into English (whisper-local, groq,\n"
           "                       openai and server)\n"
           "  --model NAME         offline model: " + joined(kModels) + "\n"
           "  --format FORMAT      " + joined(commandLineFormats()) + " (default txt)\n"
           "  --output PATH        a file, a folder, or - for standard output (text formats);\n"
           "                       default: next to each input file\n"
           "  --timestamps, --no-timestamps, --speakers, --no-speakers\n"
           "  --accept-upload      send audio to an online service whose upload warning was not\n"
           "                       accepted in the app\n"
           "  -j, --jobs N         files transcribed at once with online engines, 1 to 8\n"
           "                       (offline jobs run one at a time)\n"
           "  --parallel-requests N  pieces of one file sent at once to the own server, 1 to 16\n"
           "  -v, --verbose        also show the web engine's start-up diagnostics on stderr\n"
           "\n"
           "Keys and the server address come from the settings, or from the environment:\n"
           "  QMR_GROQ_KEY, QMR_OPENAI_KEY, QMR_ASSEMBLYAI_KEY, QMR_DEEPGRAM_KEY, QMR_SERVER_KEY,\n"
           "  QMR_SERVER_URL, QMR_SERVER_MODEL\n"
           "\n"
           "Exit status: 0 when every file was transcribed, 1 when one failed, 2 for a usage error.\n"
           "\n"
           "  -h, --help           this text\n"
           "  --version            the version\n";
}

} // namespace qmr
