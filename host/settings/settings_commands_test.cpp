#include "host/settings/settings_commands.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/base/test_support.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::writeFile;

mode_t modeOf(const fs::path &p) {
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(SettingsCommands, AFreshSystemHasNoSettingsAndAPrivateEmptyDataFolder) {
    testing::ScratchHome home;
    EXPECT_TRUE(call("settings_read").value().is_null());
    ASSERT_TRUE(fs::is_directory(home.dataDir()));
    EXPECT_TRUE(fs::is_empty(home.dataDir()));
    EXPECT_EQ(modeOf(home.dataDir()), 0700);
}

TEST(SettingsCommands, WriteThenReadGivesTheSameTextInAPrivateFile) {
    testing::ScratchHome home;
    std::string text = "{\n  \"uiLang\": \"\xE6\x97\xA5\"\n}\n";
    ASSERT_TRUE(call("settings_write", {{"contents", text}}).ok());
    EXPECT_EQ(call("settings_read").value(), text);
    EXPECT_EQ(modeOf(home.dataDir() / "settings.json"), 0600);
}

TEST(LocaleStore, FileNamesReplaceEveryOtherCharacter) {
    struct Case {
        const char *code, *name;
    } cases[] = {{"pt-BR", "pt-BR.xml"}, {"zh_TW", "zh_TW.xml"}, {"../x", "___x.xml"}, {"", ".xml"},
                 {"\xC3\xA9t\xE6\x97\xA5", "_t_.xml"}};
    for (auto c : cases) EXPECT_EQ(localeFileName(c.code), c.name) << c.code;
}

TEST(LocaleStore, InstallReplacesListSortsAndFiltersAndRemoveIsIdempotent) {
    testing::ScratchHome home;
    ASSERT_TRUE(call("locale_install", {{"code", "fr"}, {"contents", "<first/>"}}).ok());
    ASSERT_TRUE(call("locale_install", {{"code", "fr"}, {"contents", "<second/>"}}).ok());
    fs::path dir = call("locales_dir").value().get<std::string>();
    EXPECT_EQ(dir, home.dataDir() / "locales");
    writeFile(dir / "EN.XML", "<en/>");
    writeFile(dir / "notes.txt", "x");
    writeFile(dir / "bad.xml", "\xFF");
    fs::create_directory(dir / "folder.xml");

    Json expected = Json::array({Json::array({"EN.XML", "<en/>"}), Json::array({"fr.xml", "<second/>"})});
    EXPECT_EQ(call("user_locales").value(), expected);

    EXPECT_TRUE(call("locale_remove", {{"code", "fr"}}).value().is_null());
    EXPECT_TRUE(call("locale_remove", {{"code", "never"}}).value().is_null());
    EXPECT_FALSE(fs::exists(dir / "fr.xml"));
}

} // namespace
} // namespace qmr
