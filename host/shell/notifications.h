// The page's notifications ("Transcript ready: …") shown as desktop notifications through the
// freedesktop notification service. Only the app's own page may notify.
#pragma once

class QWebEngineProfile;
class QWebEnginePage;

namespace qmr {

// Routes the profile's notifications to the desktop's notification service.
void presentNotificationsOnDesktop(QWebEngineProfile &profile);
// Grants the notification permission to the app's own origin and refuses it to any other.
void answerNotificationPermission(QWebEnginePage &page);

} // namespace qmr
