// The application's compiled-in configuration. Nothing of it is read from a file at run time.
#pragma once

namespace qmr {

struct WindowConfig {
    const char *label = "main";
    const char *title = "Quillmere";
    const char *page = "index.html";
    int width = 1280;
    int height = 820;
    int minWidth = 900;
    int minHeight = 600;
};

struct AppConfig {
    const char *productName = "Quillmere";
    const char *version = "1.1.1";
    const char *identifier = "app.quillmere.desktop";
    WindowConfig window;
};

inline constexpr AppConfig kAppConfig{};

} // namespace qmr
