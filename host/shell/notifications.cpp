#include "notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>
#include <QWebEngineNotification>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "app_scheme.h"
#include "host/app_config.h"

namespace qmr {

void presentNotificationsOnDesktop(QWebEngineProfile &profile) {
    profile.setNotificationPresenter([](std::unique_ptr<QWebEngineNotification> notification) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                           "/org/freedesktop/Notifications",
                                                           "org.freedesktop.Notifications", "Notify");
        call << QString(kAppConfig.productName) << uint(0) << QString("app.quillmere.desktop")
             << notification->title() << notification->message() << QStringList() << QVariantMap() << int(-1);
        // Without a notification service (a bare session) the message is simply not shown.
        QDBusConnection::sessionBus().asyncCall(call);
        notification->show();
    });
}

void answerNotificationPermission(QWebEnginePage &page) {
    QObject::connect(&page, &QWebEnginePage::featurePermissionRequested, &page,
                     [&page](const QUrl &origin, QWebEnginePage::Feature feature) {
                         const bool ownPage = origin.scheme() == kAppSchemeName && origin.host() == "localhost";
                         const bool grant = feature == QWebEnginePage::Notifications && ownPage;
                         page.setFeaturePermission(origin, feature,
                                                   grant ? QWebEnginePage::PermissionGrantedByUser
                                                         : QWebEnginePage::PermissionDeniedByUser);
                     });
}

} // namespace qmr
