// Shell pieces that can be checked without a web view: file drops become page events and stop
// there, dialog filters, the one-shot byte answers, and the app scheme's content types.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include "app_scheme.h"
#include "byte_drop.h"
#include "dialogs.h"
#include "drop_events.h"
#include "host/asset_scope.h"
#include "host_bridge.h"

namespace qmr {
namespace {

struct ShellFixture : ::testing::Test {
    CommandTable commands;
    AssetScope assets;
    ByteDrop drops;
    HostBridge bridge{commands, assets, drops};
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

TEST(ByteDrop, HandsEachAnswerOverOnce) {
    ByteDrop drop;
    QString token = drop.park(Bytes{1, 2, 3});
    auto first = drop.take(token);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (Bytes{1, 2, 3}));
    EXPECT_FALSE(drop.take(token));
    EXPECT_FALSE(drop.take("unknown"));
}

TEST(AppScheme, ServesScriptsAndDataWithTheTypesTheWebViewNeeds) {
    EXPECT_EQ(mimeTypeFor("/assets/index-1.js"), "text/javascript");
    EXPECT_EQ(mimeTypeFor("/assets/ort.wasm"), "application/wasm");
    EXPECT_EQ(mimeTypeFor("/locales/en.xml"), "application/xml");
    EXPECT_EQ(mimeTypeFor("/favicon.svg"), "image/svg+xml");
    EXPECT_EQ(mimeTypeFor("/media/talk.mp3"), "audio/mpeg");
}

} // namespace
} // namespace qmr

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
