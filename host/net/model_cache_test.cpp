/*
 * Exercises the model cache against a loopback server that plays the hub. serveHub picks a
 * response by the last path segment of each request, and a few atomics let a test break off,
 * stall, change the version of, or refuse ranges for "versioned.bin". Most tests go through the
 * command layer with call("model_fetch", …) and related commands. They check the outcome through
 * the files under the data folder, the progress events RecordingHost records and the requests the
 * server logged. A few tests call fetchModelFile directly to set a silence limit or a stop token.
 * The switches are globals shared with the server's handler, so SetUp resets all of them before
 * every test.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "host/net/loopback_server.h"
#include "host/net/model_cache.h"
#include "host/base/test_support.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::call;
using testing::LoopbackServer;
using testing::ReceivedRequest;
using testing::RecordingHost;
using testing::ResponseWriter;

// Byte i is seed plus i mod 251, so different seeds give different files. Because 65536 mod 251 is
// 25, a piece written at a neighbouring piece's offset would not compare equal.
std::string bodyOf(std::size_t size, char seed) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(seed + i % 251);
    return body;
}

// Sends `body` in pieces of `piece` bytes, declaring its length or not, optionally breaking off
// after `stopAt` bytes or pausing between pieces.
void sendBody(ResponseWriter &out, const std::string &body, bool declareLength, std::size_t piece = 65536,
              std::size_t stopAt = SIZE_MAX, std::chrono::milliseconds pause = 0ms) {
    testing::HeaderLines headers;
    if (declareLength) headers.emplace_back("Content-Length", std::to_string(body.size()));
    if (!out.head(200, headers)) return;
    // The loop stops at the body end or at stopAt, whichever comes first, and the last piece is
    // cut to end exactly at stopAt. With stopAt 1,000,000 and 65536-byte pieces, fifteen full
    // pieces (983,040 bytes) go out, then 16,960 more. A failed head, write or pause means the
    // client has gone, so sending just ends.
    for (std::size_t at = 0; at < std::min(body.size(), stopAt); at += piece) {
        if (!out.write(std::string_view(body).substr(at, std::min(piece, stopAt - at))) || !out.pause(pause)) return;
    }
}

// These are atomics because the server's handler reads them on its own thread while the test
// thread sets them.
std::atomic<bool> breakDownloads{false};
// The version of "versioned.bin" the hub serves now, and whether it honours ranges at all.
std::atomic<int> version{1};
std::atomic<bool> servesRanges{true};
// After how many bytes "versioned.bin" breaks off, or stalls instead.
std::atomic<std::size_t> cutAt{SIZE_MAX};
std::atomic<bool> stallAtCut{false};

// A file with a strong ETag that answers range requests as a real server does: the rest from the
// asked position when If-Range still names the current version, the whole file otherwise.
void serveVersioned(const ReceivedRequest &request, ResponseWriter &out) {
    // Versions 1 and 2 differ in content and in ETag, so a finished file that mixed bytes of both
    // would fail the comparison.
    const std::string body = bodyOf(3'000'000, version == 1 ? 'v' : 'V');
    const std::string etag = version == 1 ? "\"one\"" : "\"two\"";
    std::size_t from = 0;
    std::optional<std::string> range = request.value("Range");
    // A range is honoured only when ranges are on, the header has the "bytes=" form and If-Range
    // equals the current ETag. std::stoull reads "1000000-" up to the dash, giving from =
    // 1,000,000. Any mismatch leaves from at 0, and the whole file goes out with status 200.
    if (servesRanges && range && range->starts_with("bytes=") && request.value("If-Range") == etag)
        from = std::stoull(range->substr(6));
    testing::HeaderLines headers{{"ETag", etag}, {"Content-Length", std::to_string(body.size() - from)}};
    // For from = 1,000,000 this is "bytes 1000000-2999999/3000000", with a Content-Length of
    // 2,000,000.
    if (from > 0)
        headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", from, body.size() - 1, body.size()));
    if (!out.head(from > 0 ? 206 : 200, headers)) return;
    // cutAt is an absolute offset into the file, not a count from `from`.
    const std::size_t end = std::min(body.size(), cutAt.load());
    for (std::size_t at = from; at < end; at += 65536)
        if (!out.write(std::string_view(body).substr(at, std::min<std::size_t>(65536, end - at)))) return;
    // Holding the connection open without sending data, rather than closing it, is what trips the
    // client's silence limit.
    if (end < body.size() && stallAtCut) out.pause(10s);
}

// moved.json redirects from under /hub/ to /cdn/, outside the hub prefix, and the second request
// is answered under the same name. w.onnx and w.onnx_data send small pieces with 20 ms pauses, so
// a download lasts long enough for a concurrent fetch to overlap it. Any other name, such as
// tokenizer.json, gets 404.
void serveHub(const ReceivedRequest &request, ResponseWriter &out) {
    const std::string_view file = std::string_view(request.target).substr(request.target.rfind('/') + 1);
    if (file == "versioned.bin") serveVersioned(request, out);
    else if (file == "five.bin") sendBody(out, bodyOf(5'000'000, 'f'), true);
    else if (file == "unsized.bin") sendBody(out, bodyOf(3'000'000, 'u'), false);
    else if (file == "broken.bin") sendBody(out, bodyOf(3'000'000, 'b'), true, 65536, breakDownloads ? 1'000'000 : SIZE_MAX);
    else if (file == "empty.json") out.respond(200, "");
    else if (file == "moved.json" && request.target.starts_with("/hub/")) out.respond(302, "", {{"Location", "/cdn/moved.json"}});
    else if (file == "moved.json") out.respond(200, "{\"cdn\":true}");
    else if (file == "w.onnx") sendBody(out, bodyOf(400'000, 'w'), true, 40'000, SIZE_MAX, 20ms);
    else if (file == "w.onnx_data") sendBody(out, bodyOf(300'000, 'd'), true, 30'000, SIZE_MAX, 20ms);
    else out.respond(404, "Entry not found");
}

class ModelCache : public ::testing::Test {
protected:
    testing::ScratchHome home;
    // The declaration order matters: prefix is initialised from server, which must already exist.
    LoopbackServer server{serveHub};
    const std::string prefix = server.url("/hub/");

    // Points QMR_HUB_PREFIX at this server's hub path and resets every switch, because the globals
    // outlive each test.
    void SetUp() override {
        ::setenv("QMR_HUB_PREFIX", prefix.c_str(), 1);
        breakDownloads = false;
        version = 1;
        servesRanges = true;
        cutAt = SIZE_MAX;
        stallAtCut = false;
    }
    void TearDown() override { ::unsetenv("QMR_HUB_PREFIX"); }

    std::string urlOf(std::string_view file) const { return prefix + "org/whisper-x/resolve/main/" + std::string(file); }
    fs::path models() const { return home.dataDir() / "models"; }
    // This is the cache name of urlOf(file): the prefix is removed and each "/" becomes "_", e.g.
    // "org_whisper-x_resolve_main_five.bin".
    fs::path cached(std::string_view file) const { return models() / ("org_whisper-x_resolve_main_" + std::string(file)); }
    Reply fetch(RecordingHost &host, std::string_view file) const { return call(host, "model_fetch", {{"url", urlOf(file)}}); }
    std::uint64_t cacheSize() const { return call("models_size").value().get<std::uint64_t>(); }

    // Collects the payloads of all recorded events and fails the test if any event is not a
    // model-progress event.
    static std::vector<Json> progress(const RecordingHost &host) {
        std::vector<Json> out;
        for (const auto &[name, payload] : host.events()) {
            EXPECT_EQ(name, "qmr://model-progress");
            out.push_back(payload);
        }
        return out;
    }
    Json event(std::string_view file, std::uint64_t loaded, std::uint64_t total) const {
        return {{"url", urlOf(file)}, {"loaded", loaded}, {"total", total}};
    }
};

// The prefix given twice is removed twice. "?" and "=" become "_", and the extension runs from the
// last dot, so "a_b.onnx_download_true" downloads into "a_b.part". Each multi-byte character, like
// "%", becomes one "_". A leading dot is not an extension. A name already ending in ".part" gets
// ".part" appended, so its temporary name differs from it. "m/w.onnx_data" shares "m_w.part" with
// "m/w.onnx".
TEST(ModelCacheNames, FollowTheUrlAfterTheHubPrefix) {
    const std::string hub = "https://hub.test/";
    struct Case {
        std::string url, name, temporary;
    } cases[] = {
        {hub + "onnx-community/whisper-base/resolve/main/config.json",
         "onnx-community_whisper-base_resolve_main_config.json", "onnx-community_whisper-base_resolve_main_config.part"},
        {hub + hub + "a/b.onnx?download=true", "a_b.onnx_download_true", "a_b.part"},
        {hub + "r\xC3\xA9sum\xE2\x82\xAC%20_x", "r_sum__20_x", "r_sum__20_x.part"},
        {hub + ".gitattributes", ".gitattributes", ".gitattributes.part"},
        {hub + "m/w.onnx_data", "m_w.onnx_data", "m_w.part"},
        {hub + "m/chunk.part", "m_chunk.part", "m_chunk.part.part"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(modelCacheName(c.url, hub), c.name) << c.url;
        EXPECT_EQ(modelTemporaryName(c.name), c.temporary) << c.url;
    }
}

TEST(ModelCacheProgress, ReportsAtTheFirstPieceMoreThanTwoMillionBytesOnward) {
    ProgressThrottle throttle;
    std::vector<std::uint64_t> reported;
    // 31 pieces of 65536 make 2,031,616, the first total above 2,000,000 (30 pieces make
    // 1,966,080). The next report comes 31 pieces later at 4,063,232. The remaining 936,768 bytes
    // never exceed the step.
    for (std::uint64_t left = 5'000'000; left > 0; left -= std::min<std::uint64_t>(left, 65536))
        if (throttle.add(std::min<std::uint64_t>(left, 65536))) reported.push_back(throttle.loaded());
    EXPECT_EQ(reported, (std::vector<std::uint64_t>{2'031'616, 4'063'232}));
    EXPECT_EQ(throttle.loaded(), 5'000'000u);
}

TEST_F(ModelCache, DownloadsOnceWithProgressThenAnswersFromTheCache) {
    RecordingHost host;
    auto first = fetch(host, "five.bin");
    ASSERT_TRUE(first.ok()) << first.message();
    EXPECT_EQ(first.value(), cached("five.bin").string());
    EXPECT_EQ(testing::readFile(cached("five.bin")), bodyOf(5'000'000, 'f'));
    EXPECT_FALSE(fs::exists(models() / "org_whisper-x_resolve_main_five.part"));
    // The third event is the closing report, not a throttle report.
    EXPECT_EQ(progress(host), (std::vector<Json>{event("five.bin", 2'031'616, 5'000'000),
                                                 event("five.bin", 4'063'232, 5'000'000),
                                                 event("five.bin", 5'000'000, 5'000'000)}));

    RecordingHost again;
    auto second = fetch(again, "five.bin");
    EXPECT_EQ(second.value(), first.value());
    // Answered from the cache: no events at all, and the server saw only the first request.
    EXPECT_TRUE(again.events().empty());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ModelCache, AFileSetAsideIsDownloadedAgainOnTheNextFetch) {
    RecordingHost host;
    ASSERT_TRUE(fetch(host, "five.bin").ok());
    // Overwrites the cached file so the set-aside copy can be told apart from the fresh download.
    testing::writeFile(cached("five.bin"), "cut off");
    auto aside = call("model_set_aside", {{"url", urlOf("five.bin")}});
    ASSERT_TRUE(aside.ok()) << aside.message();
    EXPECT_EQ(aside.value(), cached("five.bin").string() + ".damaged");
    EXPECT_EQ(testing::readFile(cached("five.bin").string() + ".damaged"), "cut off");

    RecordingHost again;
    ASSERT_TRUE(fetch(again, "five.bin").ok());
    EXPECT_EQ(testing::readFile(cached("five.bin")), bodyOf(5'000'000, 'f'));
    // Only the last event is checked; it is the closing report of the second download.
    EXPECT_EQ(progress(again).back(), event("five.bin", 5'000'000, 5'000'000));
    EXPECT_EQ(server.requests().size(), 2u);
    // Nothing to set aside, and nothing off the hub.
    EXPECT_TRUE(call("model_set_aside", {{"url", urlOf("missing.bin")}}).value().is_null());
    EXPECT_EQ(call("model_set_aside", {{"url", "https://elsewhere.test/a.bin"}}).message(), "URL not allowed");
}

TEST_F(ModelCache, UndeclaredLengthReportsTotalZeroUntilTheClosingEvent) {
    RecordingHost host;
    ASSERT_TRUE(fetch(host, "unsized.bin").ok());
    // Without a Content-Length the throttle reports total 0, and the closing report gives the real
    // size. The 968,384 bytes after 2,031,616 stay below the step, so there are only two events.
    EXPECT_EQ(progress(host), (std::vector<Json>{event("unsized.bin", 2'031'616, 0),
                                                 event("unsized.bin", 3'000'000, 3'000'000)}));
}

TEST_F(ModelCache, FollowsTheHubsRedirect) {
    RecordingHost host;
    ASSERT_TRUE(fetch(host, "moved.json").ok());
    EXPECT_EQ(testing::readFile(cached("moved.json")), "{\"cdn\":true}");
    // 12 is the byte length of the body served at /cdn/moved.json; the redirect leaves "/hub/" and
    // is still followed.
    EXPECT_EQ(progress(host), (std::vector<Json>{event("moved.json", 12, 12)}));
}

TEST_F(ModelCache, AnEmptyCacheFileCountsAsMissing) {
    RecordingHost host;
    ASSERT_TRUE(fetch(host, "empty.json").ok());
    EXPECT_EQ(fs::file_size(cached("empty.json")), 0u);
    // A zero-byte body still yields a cache file and a closing event of 0, 0. The second fetch
    // requests it again, so the empty file is not answered from the cache.
    EXPECT_EQ(progress(host), (std::vector<Json>{event("empty.json", 0, 0)}));
    ASSERT_TRUE(fetch(host, "empty.json").ok());
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ModelCache, AnErrorStatusFailsWithItsCodeAndLeavesNoFile) {
    RecordingHost host;
    auto reply = fetch(host, "tokenizer.json");
    EXPECT_EQ(reply.message(), "HTTP 404");
    // fs::is_empty throws for a missing path, so this also expects the models folder to exist
    // while holding nothing.
    EXPECT_TRUE(fs::is_empty(models()));
    EXPECT_TRUE(host.events().empty());
}

TEST_F(ModelCache, UrlsOffTheHubAreRefusedWithoutTouchingTheDisk) {
    std::string upper = prefix;
    // Refused: an upper-cased scheme, a path sharing "/hu" without the slash, and a remainder that
    // is empty, ".." or "." once the prefixes are removed.
    upper.replace(0, 4, "HTTP");
    for (std::string url : {std::string("https://elsewhere.test/a/config.json"), upper + "a/config.json",
                            server.url("/hu/a.json"), prefix, prefix + "..", prefix + prefix + "."}) {
        auto reply = call("model_fetch", {{"url", url}});
        EXPECT_EQ(reply.message(), "URL not allowed") << url;
    }
    // Not even the data folder is created.
    EXPECT_FALSE(fs::exists(home.dataDir()));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ModelCache, ABrokenDownloadKeepsItsTemporaryFileUntilTheNextFetchReplacesIt) {
    breakDownloads = true;
    RecordingHost host;
    auto broken = fetch(host, "broken.bin");
    ASSERT_FALSE(broken.ok());
    // The server answered 200, so the failure is not a status error.
    EXPECT_EQ(broken.message().find("HTTP "), std::string::npos) << broken.message();
    const fs::path part = models() / "org_whisper-x_resolve_main_broken.part";
    EXPECT_FALSE(fs::exists(cached("broken.bin")));
    // The temporary file holds exactly the 1,000,000 bytes sendBody sent, and cacheSize counts it.
    EXPECT_EQ(fs::file_size(part), 1'000'000u);
    EXPECT_EQ(cacheSize(), 1'000'000u);

    breakDownloads = false;
    ASSERT_TRUE(fetch(host, "broken.bin").ok());
    EXPECT_EQ(testing::readFile(cached("broken.bin")), bodyOf(3'000'000, 'b'));
    EXPECT_FALSE(fs::exists(part));
}

TEST_F(ModelCache, SizeCountsOneLevelAndClearRemovesTheFolder) {
    EXPECT_EQ(cacheSize(), 0u);
    EXPECT_FALSE(fs::exists(models()));

    RecordingHost host;
    ASSERT_TRUE(fetch(host, "five.bin").ok());
    fs::create_directories(models() / "nested");
    testing::writeFile(models() / "nested" / "deep.bin", std::string(1000, 'x'));
    testing::writeFile(models() / "loose.json", "{}");
    // 5,000,000 for five.bin plus 2 for loose.json; the nested folder counts 0, and deep.bin, one
    // level further down, is not counted.
    EXPECT_EQ(cacheSize(), 5'000'002u);

    EXPECT_TRUE(call("models_clear").ok());
    EXPECT_FALSE(fs::exists(models()));
    EXPECT_EQ(cacheSize(), 0u);
    // Clearing a cache that is already gone succeeds.
    EXPECT_TRUE(call("models_clear").ok());

    ASSERT_TRUE(fetch(host, "five.bin").ok());
    // After the clear, the same URL is downloaded a second time.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(cacheSize(), 5'000'000u);
}

TEST_F(ModelCache, SimultaneousFetchesOfOneFileDownloadItOnce) {
    Reply answers[2] = {Reply::null(), Reply::null()};
    // With ten 20 ms pauses the first download lasts about 200 ms, long enough for the other fetch
    // to find it under way and wait instead of sending its own request.
    std::thread other([&] { answers[1] = call("model_fetch", {{"url", urlOf("w.onnx")}}); });
    answers[0] = call("model_fetch", {{"url", urlOf("w.onnx")}});
    other.join();
    for (const Reply &answer : answers) EXPECT_EQ(answer.value(), cached("w.onnx").string()) << answer.message();
    EXPECT_EQ(testing::readFile(cached("w.onnx")), bodyOf(400'000, 'w'));
    EXPECT_EQ(server.requests().size(), 1u);
}

// "w.onnx" and "w.onnx_data" both download into "w.part": they take turns instead of mixing.
TEST_F(ModelCache, FetchesSharingATemporaryNameTakeTurns) {
    Reply weights = Reply::null();
    std::thread other([&] { weights = call("model_fetch", {{"url", urlOf("w.onnx")}}); });
    Reply data = call("model_fetch", {{"url", urlOf("w.onnx_data")}});
    other.join();
    ASSERT_TRUE(weights.ok()) << weights.message();
    ASSERT_TRUE(data.ok()) << data.message();
    EXPECT_EQ(testing::readFile(cached("w.onnx")), bodyOf(400'000, 'w'));
    EXPECT_EQ(testing::readFile(cached("w.onnx_data")), bodyOf(300'000, 'd'));
    // The shared temporary file is gone once both fetches have finished.
    EXPECT_FALSE(fs::exists(models() / "org_whisper-x_resolve_main_w.part"));
}

// What the second request of a broken download asked for and got, for the three ways a server can
// answer it: the rest, the whole file because it changed, the whole file because it serves no ranges.
TEST_F(ModelCache, ABrokenDownloadGoesOnFromItsBytesWhenTheServerAllows) {
    struct Case {
        const char *name;
        int secondVersion;
        bool ranges;
        // The number of bytes the second response carries: 2,000,000 when only the rest is sent,
        // the whole 3,000,000 otherwise.
        std::size_t secondBodyBytes;
    } cases[] = {
        {"resumed", 1, true, 2'000'000},
        {"changed on the server", 2, true, 3'000'000},
        {"no ranges", 1, false, 3'000'000},
    };
    for (const auto &c : cases) {
        // Each case starts from an empty cache, because the previous case left its finished file.
        ASSERT_TRUE(call("models_clear").ok());
        version = 1;
        servesRanges = c.ranges;
        // The first fetch breaks off at 1,000,000 bytes after receiving the ETag "one".
        cutAt = 1'000'000;
        RecordingHost host;
        ASSERT_FALSE(fetch(host, "versioned.bin").ok()) << c.name;
        const std::size_t before = server.requests().size();

        version = c.secondVersion;
        cutAt = SIZE_MAX;
        RecordingHost again;
        Reply reply = fetch(again, "versioned.bin");
        ASSERT_TRUE(reply.ok()) << c.name << ": " << reply.message();
        EXPECT_EQ(testing::readFile(cached("versioned.bin")), bodyOf(3'000'000, c.secondVersion == 1 ? 'v' : 'V'))
            << c.name;
        const ReceivedRequest second = server.requests().at(before);
        // In all three cases the second request asks for the rest and names the version the saved
        // bytes belong to; only the server's answer differs.
        EXPECT_EQ(second.value("Range"), "bytes=1000000-") << c.name;
        EXPECT_EQ(second.value("If-Range"), "\"one\"") << c.name;
        // Progress counts the whole file, from where the download stands.
        std::vector<Json> events = progress(again);
        ASSERT_FALSE(events.empty()) << c.name;
        EXPECT_EQ(events.back(), event("versioned.bin", 3'000'000, 3'000'000)) << c.name;
        // The first report must lie beyond the bytes the second response did not resend: above
        // 1,000,000 when resumed, above 0 when the whole file came again.
        EXPECT_EQ(events.front()["loaded"].get<std::uint64_t>() > 3'000'000 - c.secondBodyBytes, true) << c.name;
        // Nothing but the finished file is left in the cache.
        EXPECT_EQ(std::distance(fs::directory_iterator(models()), fs::directory_iterator()), 1) << c.name;
    }
}

TEST_F(ModelCache, ADownloadThatReceivesNothingForTheSilenceLimitFailsAndIsResumedLater) {
    // The server stalls for 10 s, so a failure well under 5 s shows that the 1 s silence limit
    // ended the download.
    cutAt = 1'000'000;
    stallAtCut = true;
    ModelFetchOptions options;
    options.silenceLimit = 1s;
    auto started = std::chrono::steady_clock::now();
    auto stalled = fetchModelFile(urlOf("versioned.bin"), prefix, [](std::uint64_t, std::uint64_t) {}, options);
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error(), "the server stopped sending: nothing arrived for 1 s");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(fs::exists(cached("versioned.bin")));

    cutAt = SIZE_MAX;
    stallAtCut = false;
    auto resumed = fetchModelFile(urlOf("versioned.bin"), prefix, [](std::uint64_t, std::uint64_t) {}, options);
    ASSERT_TRUE(resumed) << resumed.error();
    EXPECT_EQ(testing::readFile(*resumed), bodyOf(3'000'000, 'v'));
    // The stalled attempt kept its 1,000,000 bytes, so the retry asks for the rest.
    EXPECT_EQ(server.requests().back().value("Range"), "bytes=1000000-");
}

TEST_F(ModelCache, AStopEndsADownloadAndTheWaitForAnotherOne) {
    cutAt = 1'000'000;
    stallAtCut = true;
    std::stop_source stop;
    ModelFetchOptions options;
    options.stop = stop.get_token();
    std::expected<fs::path, std::string> first, second;
    std::thread downloading([&] { first = fetchModelFile(urlOf("versioned.bin"), prefix, [](auto, auto) {}, options); });
    // The second fetch of the same file waits for the first one's claim.
    while (server.requests().empty()) std::this_thread::sleep_for(10ms);
    // Starts only once the server has a request, so the first fetch already holds the claim and
    // this one waits for it.
    std::thread waiting([&] { second = fetchModelFile(urlOf("versioned.bin"), prefix, [](auto, auto) {}, options); });
    // Gives the waiting fetch time to start waiting before the stop.
    std::this_thread::sleep_for(300ms);
    auto stopped = std::chrono::steady_clock::now();
    stop.request_stop();
    downloading.join();
    waiting.join();
    // Both fetches end within 2 s of the stop, well before the server's 10 s stall would end.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s);
    ASSERT_FALSE(first);
    ASSERT_FALSE(second);
    EXPECT_EQ(first.error(), "cancelled");
    EXPECT_EQ(second.error(), "cancelled");
    EXPECT_FALSE(fs::exists(cached("versioned.bin")));
    // The waiting fetch never reached the server.
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
} // namespace qmr
