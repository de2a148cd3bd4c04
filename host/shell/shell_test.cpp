// Shell pieces that can be checked without a web view: file drops become page events and stop
// there, dialog filters, and the app scheme's content types.
#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_scheme.h"
#include "byte_channel.h"
#include "content_policy.h"
#include "dialogs.h"
#include "drop_events.h"
#include "host/files/asset_scope.h"
#include "host_bridge.h"
#include "test_dialogs.h"

namespace qmr {
namespace {

struct ShellFixture : ::testing::Test {
    CommandTable commands;
    AssetScope assets;
    ByteChannel bytes;
    HostBridge bridge{commands, assets, bytes};
    QWidget window;
    QWidget child{&window};
    DropEvents dropEvents{window, bridge};
};

TEST_F(ShellFixture, DroppedFilesReachThePageAsEventsAndNotTheWebView) {
    QSignalSpy events(&bridge, &HostBridge::hostEvent);
    window.setAcceptDrops(true);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/media/a b.mp3"), QUrl("https://example.com/x")});

    QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(&child, &enter));
    QDropEvent drop(QPointF(7, 8), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(&child, &drop));
    EXPECT_TRUE(drop.isAccepted());

    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0][0].toString(), "qmr://drag-drop");
    EXPECT_EQ(events[0][1].toString().toStdString(),
              R"({"type":"enter","paths":["/media/a b.mp3"],"position":{"x":5.0,"y":6.0}})");
    EXPECT_EQ(events[1][1].toString().toStdString(),
              R"({"type":"drop","paths":["/media/a b.mp3"],"position":{"x":7.0,"y":8.0}})");
}

TEST_F(ShellFixture, DragsOutsideTheWindowAreLeftAlone) {
    QSignalSpy events(&bridge, &HostBridge::hostEvent);
    QWidget other;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/a.mp3")});
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&other, &enter);
    EXPECT_EQ(events.size(), 0);
}

TEST(DialogFilters, BecomeQtNameFilters) {
    Json filters = Json::parse(R"([{"name":"Audio","extensions":["mp3","wav"]},{"name":"All","extensions":["*"]}])");
    EXPECT_EQ(nameFilters(filters), "Audio (*.mp3 *.wav);;All (*)");
    EXPECT_EQ(nameFilters(Json::object()), "");
}

std::string readAll(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const std::filesystem::path &path, const std::string &text) { std::ofstream(path) << text; }

TEST(TestDialogs, AnswerFromTheQueueInOrderAndLogEveryRequest) {
    QTemporaryDir dir;
    std::filesystem::path queue = dir.filePath("answers").toStdString();
    writeAll(queue, "{\"kind\":\"open\",\"paths\":[\"/a.mp3\"]}\n\n"
                    "{\"kind\":\"confirm\",\"accept\":true}\n"
                    "not json\n"
                    "{\"kind\":\"save\",\"path\":\"/x.qmr\"}\n"
                    "{\"cancel\":true}\n");
    TestDialogs dialogs(queue);

    struct Case {
        Json request, expected;
    };
    const Case cases[] = {
        {{{"kind", "open"}, {"title", "Add"}}, {{"kind", "open"}, {"paths", {"/a.mp3"}}}},
        {{{"kind", "confirm"}}, {{"kind", "confirm"}, {"accept", true}}},
        {{{"kind", "save"}}, {{"cancel", true}}},  // the line was not JSON
        {{{"kind", "folder"}}, {{"cancel", true}}}, // a save answer does not fit a folder request
        {{{"kind", "print"}}, {{"cancel", true}}},  // an explicit cancel
        {{{"kind", "message"}}, {{"cancel", true}}}, // the queue is empty now
    };
    for (const auto &c : cases) EXPECT_EQ(dialogs.answer(c.request), c.expected) << c.request.dump();

    EXPECT_EQ(readAll(queue), "");
    EXPECT_EQ(readAll(queue.string() + ".log"),
              "{\"kind\":\"open\",\"title\":\"Add\"}\n{\"kind\":\"confirm\"}\n{\"kind\":\"save\"}\n"
              "{\"kind\":\"folder\"}\n{\"kind\":\"print\"}\n{\"kind\":\"message\"}\n");
}

TEST(TestDialogs, AMissingQueueFileCancels) {
    QTemporaryDir dir;
    TestDialogs dialogs(dir.filePath("none").toStdString());
    EXPECT_EQ(dialogs.answer({{"kind", "open"}}), Json({{"cancel", true}}));
}

// The shell's requests take scripted answers in the shapes the page expects from the real dialogs
// (main() points QMR_TEST_DIALOGS at a scratch file for this binary).
TEST_F(ShellFixture, ScriptedDialogsAnswerThePageWithoutOpeningAWindow) {
    const std::filesystem::path queue = qgetenv("QMR_TEST_DIALOGS").toStdString();
    writeAll(queue, R"({"kind":"open","paths":["/a.mp3","/b.wav"]}
{"kind":"open","paths":["/a.mp3","/b.wav"]}
{"kind":"folder","path":"/d"}
{"kind":"save","path":"/x.qmr"}
{"kind":"confirm","accept":false}
{"kind":"confirm","accept":true}
{"kind":"message"}
{"kind":"print","path":"/out.pdf"}
{"cancel":true}
)");
    ShellRequests requests(window, bridge);
    QSignalSpy answers(&bridge, &HostBridge::answered);
    const std::pair<const char *, const char *> calls[] = {
        {"dialog_open", R"({"multiple":true,"title":"Add files"})"},
        {"dialog_open", R"({"title":"One"})"},
        {"dialog_open", R"({"directory":true})"},
        {"dialog_save", R"({"defaultPath":"talk.qmr"})"},
        {"confirm", R"({"message":"Remove?"})"},
        {"confirm", R"({"message":"Close?"})"},
        {"message", R"({"message":"Hi"})"},
    };
    for (const auto &[name, args] : calls) bridge.shell("1", name, args);
    QStringList got;
    for (const auto &answer : answers) got << answer[2].toString();
    EXPECT_EQ(got, QStringList({R"(["/a.mp3","/b.wav"])", R"("/a.mp3")", R"("/d")", R"("/x.qmr")", "false", "true",
                                "null"}));
    EXPECT_EQ(scriptedPrintTarget("Talk"), std::optional<QString>("/out.pdf"));
    EXPECT_EQ(scriptedPrintTarget("Talk"), std::optional<QString>(QString())); // cancelled
    EXPECT_EQ(scriptedPrintTarget("Talk"), std::optional<QString>(QString())); // nothing queued
    std::string log = readAll(queue.string() + ".log");
    EXPECT_NE(log.find(R"({"kind":"save","title":"","defaultPath":"talk.qmr","filters":[]})"), std::string::npos);
    EXPECT_NE(log.find(R"({"kind":"confirm","title":"","message":"Close?"})"), std::string::npos);
}

TEST(AppScheme, ServesScriptsAndDataWithTheTypesTheWebViewNeeds) {
    EXPECT_EQ(mimeTypeFor("/assets/index-1.js"), "text/javascript");
    EXPECT_EQ(mimeTypeFor("/assets/ort.wasm"), "application/wasm");
    EXPECT_EQ(mimeTypeFor("/locales/en.xml"), "application/xml");
    EXPECT_EQ(mimeTypeFor("/favicon.svg"), "image/svg+xml");
    EXPECT_EQ(mimeTypeFor("/media/talk.mp3"), "audio/mpeg");
}

TEST(AppScheme, GivesPagesAPolicyThatAllowsOnlyTheAppsOwnScriptsAndTheOriginsInUse) {
    const QByteArray policy = contentSecurityPolicy(
        {"https://huggingface.co", "http://127.0.0.1:8123", "https://api.groq.com/path", "https://x.com; script-src *", "ftp://a"});
    EXPECT_TRUE(policy.contains("script-src 'self' 'wasm-unsafe-eval';"));
    EXPECT_TRUE(policy.contains("object-src 'none'"));
    EXPECT_TRUE(policy.contains("connect-src 'self' asset: https://huggingface.co http://127.0.0.1:8123;"));
    // Inline code may style the page, never script it.
    EXPECT_EQ(policy.count("'unsafe-inline'"), 1);
    EXPECT_TRUE(policy.contains("style-src 'self' 'unsafe-inline';"));
    EXPECT_EQ(urlOrigin("https://huggingface.co/onnx/x"), "https://huggingface.co");
    EXPECT_EQ(urlOrigin("https://h/x y"), "https://h");
    EXPECT_EQ(urlOrigin("javascript:alert(1)"), "");

    const QByteArray page = "<!doctype html><html><head><meta charset=\"UTF-8\" /><script src=\"/a.js\"></script></head></html>";
    EXPECT_EQ(withContentPolicy(page, "P"),
              "<!doctype html><html><head><meta charset=\"UTF-8\" /><meta http-equiv=\"Content-Security-Policy\" "
              "content=\"P\"><script src=\"/a.js\"></script></head></html>");
}

// A task command that runs until the application closes.
struct TaskFixture : ::testing::Test {
    std::atomic<int> started{0}, stopped{0};
    CommandTable commands;
    AssetScope assets;
    ByteChannel bytes;

    TaskFixture() {
        commands.add({"wait", RunMode::Task, [this](const CommandArgs &, HostServices &host) {
                          ++started;
                          auto token = host.stopToken();
                          for (int i = 0; i < 1000 && !token.stop_requested(); ++i)
                              std::this_thread::sleep_for(std::chrono::milliseconds(10));
                          if (token.stop_requested()) ++stopped;
                          return Reply::error("cancelled");
                      }});
    }
};

TEST_F(TaskFixture, ClosingStopsRunningTasksAndStartsNoQueuedOne) {
    HostBridge bridge(commands, assets, bytes);
    for (int i = 0; i < 40; ++i) bridge.invoke(QString::number(i), "wait", "{}");
    while (started < 16) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto closing = std::chrono::steady_clock::now();
    bridge.stopTasks();
    EXPECT_TRUE(bridge.waitForTasks(std::chrono::seconds(2)));
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(1));
    EXPECT_EQ(started.load(), stopped.load());
    EXPECT_LT(started.load(), 40);
    // A call that arrives afterwards is not started either.
    bridge.invoke("late", "wait", "{}");
    EXPECT_TRUE(bridge.waitForTasks(std::chrono::milliseconds(100)));
    EXPECT_EQ(started.load(), stopped.load());
}

TEST_F(ShellFixture, UnknownShellRequestsAreRefusedWithAnError) {
    ShellRequests requests(window, bridge);
    QSignalSpy answers(&bridge, &HostBridge::answered);
    bridge.shell("7", "format_disk", "{}");
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0][0].toString(), "7");
    EXPECT_FALSE(answers[0][1].toBool());
    EXPECT_EQ(answers[0][2].toString(), "\"shell request format_disk not found\"");
}

} // namespace
} // namespace qmr

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    qputenv("QMR_TEST_DIALOGS", scratch.filePath("dialogs").toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
