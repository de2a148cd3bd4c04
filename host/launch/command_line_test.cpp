#include "host/launch/command_line.h"

#include <gtest/gtest.h>

namespace qmr {
namespace {

using Action = LaunchRequest::Action;

TEST(CommandLine, WindowLaunchKeepsPathsAndLeavesQtAndChromiumOptionsAlone) {
    auto request = parseCommandLine({"talk.mp3", "--remote-debugging-port=9222", "--new-window", "--", "-odd.qmr"});
    EXPECT_EQ(request.action, Action::OpenWindow);
    EXPECT_TRUE(request.newWindow);
    EXPECT_EQ(request.paths, (std::vector<std::string>{"talk.mp3", "-odd.qmr"}));
}

TEST(CommandLine, HelpAndVersionWinWhereverTheyStand) {
    EXPECT_EQ(parseCommandLine({"--version"}).action, Action::ShowVersion);
    EXPECT_EQ(parseCommandLine({"a.mp3", "-h"}).action, Action::ShowHelp);
    EXPECT_EQ(parseCommandLine({"transcribe", "a.mp3", "--help"}).action, Action::ShowHelp);
    // After "--" it is a file name.
    EXPECT_EQ(parseCommandLine({"--", "--version"}).paths, (std::vector<std::string>{"--version"}));
}

TEST(CommandLine, TranscribeReadsEveryOptionInBothSpellings) {
    auto request = parseCommandLine({"transcribe", "a.mp3", "--engine", "server", "--language=de", "--task", "translate", "--model",
                                     "large-v3-turbo", "-f", "srt", "--output=out/", "--no-timestamps",
                                     "--speakers", "--accept-upload", "b.wav", "--jobs", "8", "--parallel-requests=16",
                                     "--verbose"});
    ASSERT_EQ(request.action, Action::Transcribe) << request.error;
    const auto &run = request.transcribe;
    EXPECT_EQ(run.files, (std::vector<std::string>{"a.mp3", "b.wav"}));
    EXPECT_EQ(run.engine, "server");
    EXPECT_EQ(run.language, "de");
    EXPECT_EQ(run.task, "translate");
    EXPECT_EQ(run.model, "large-v3-turbo");
    EXPECT_EQ(run.format, "srt");
    EXPECT_EQ(run.output, "out/");
    EXPECT_EQ(run.timestamps, false);
    EXPECT_EQ(run.speakers, true);
    EXPECT_TRUE(run.acceptUpload);
    EXPECT_EQ(run.jobs, 8);
    EXPECT_EQ(run.parallelRequests, 16);
    EXPECT_TRUE(run.verbose);
}

TEST(CommandLine, TranscribeDefaultsLeaveTheSettingsInCharge) {
    auto run = parseCommandLine({"transcribe", "a.mp3"}).transcribe;
    EXPECT_EQ(run.format, "txt");
    EXPECT_FALSE(run.engine || run.language || run.task || run.model || run.output || run.timestamps || run.speakers);
    EXPECT_FALSE(run.acceptUpload || run.verbose || run.jobs || run.parallelRequests);
}

TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"transcribe"}, "transcribe needs at least one file"},
        {{"transcribe", "a.mp3", "--format", "pdf"}, "unknown format pdf"},
        {{"transcribe", "a.mp3", "--engine", "Groq"}, "unknown engine Groq"},
        {{"transcribe", "a.mp3", "--model", "large"}, "unknown model large"},
        {{"transcribe", "a.mp3", "--task", "summarise"}, "unknown task summarise (one of: transcribe, translate)"},
        {{"transcribe", "a.mp3", "--task=translate", "--engine", "deepgram"}, "deepgram cannot translate"},
        {{"transcribe", "a.mp3", "--engine"}, "option --engine needs a value"},
        {{"transcribe", "a.mp3", "--output="}, "option --output needs a value"},
        {{"transcribe", "a.mp3", "--colour"}, "unknown option --colour"},
        {{"transcribe", "a.mp3", "--timestamps=yes"}, "unknown option --timestamps=yes"},
        {{"transcribe", "-"}, "standard input (-) is not supported"},
        {{"transcribe", "a.mp3", "--format", "docx", "-o", "-"}, "--output - writes text formats only"},
        {{"transcribe", "a.mp3", "--jobs", "0"}, "option --jobs needs a whole number from 1 to 8"},
        {{"transcribe", "a.mp3", "-j", "9"}, "option -j needs a whole number from 1 to 8"},
        {{"transcribe", "a.mp3", "--jobs=+2"}, "option --jobs needs a whole number from 1 to 8"},
        {{"transcribe", "a.mp3", "--parallel-requests", "17"}, "option --parallel-requests needs a whole number from 1 to 16"},
        {{"transcribe", "a.mp3", "--parallel-requests"}, "option --parallel-requests needs a whole number"},
    };
    for (const auto &test : cases) {
        auto request = parseCommandLine(test.args);
        EXPECT_EQ(request.action, Action::UsageError) << test.error;
        EXPECT_TRUE(request.error.starts_with(test.error)) << request.error;
    }
}

} // namespace
} // namespace qmr
