#include "host/cloud/cloud_folders.h"

#include <cstdlib>
#include <ostream>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "host/base/test_support.h"

namespace qmr {

void PrintTo(const CloudFolder &f, std::ostream *out) { *out << f.provider << " [" << f.label << "] " << f.path; }
void PrintTo(const CloudProvider &p, std::ostream *out) { *out << p.provider << " [" << p.label << "]"; }

namespace {

namespace fs = std::filesystem;
using testing::call;

TEST(ClassifyCloudFolder, RecognisesProvidersAndTakesLabelsFromTheNameAsGiven) {
    struct Case {
        const char *name;
        std::optional<CloudProvider> expected;
    };
    const Case cases[] = {
        {"GoogleDrive-Ann", CloudProvider{"gdrive", "Ann"}},
        {"googledrive-x", CloudProvider{"gdrive", ""}},  // "GoogleDrive" does not occur, case exact
        {"OneDrive - Contoso", CloudProvider{"onedrive", "Contoso"}},
        {"OneDrive-Personal", CloudProvider{"onedrive", "Personal"}},
        {"ONEDRIVE-x", CloudProvider{"onedrive", ""}},
        {"Dropbox (Team)", CloudProvider{"dropbox", "(Team)"}},
        {"Dropbox - - ", CloudProvider{"dropbox", ""}},
        {"Box-Box", CloudProvider{"box", ""}},
        {"ProtonDrive-Ann", CloudProvider{"proton", "Ann"}},
        {"Proton Drive - Ann", CloudProvider{"proton", ""}},
        {"pCloud Drive", CloudProvider{"pcloud", ""}},
        {"MEGAsync", CloudProvider{"mega", ""}},
        {"SYNC", CloudProvider{"sync", ""}},
        {"Sync.com-Ann", CloudProvider{"sync", ""}},
        {"Syncthing", std::nullopt},  // "sync" must be the whole name
        {"Nextcloud-Work", CloudProvider{"nextcloud", "Work"}},
        {"iCloud Drive", std::nullopt},
        {"Proton", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(classifyCloudFolder(c.name), c.expected) << c.name;
}

// Points the profile at a scratch folder and clears the variables that would add folders from
// outside it; everything is put back afterwards.
class CloudFolders : public ::testing::Test {
protected:
    static constexpr const char *kVariables[] = {"USERPROFILE", "OneDriveConsumer", "OneDriveCommercial", "OneDrive"};

    CloudFolders() {
        for (const char *name : kVariables) {
            const char *value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    ~CloudFolders() override {
        for (auto &[name, value] : saved_) {
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
    }

    fs::path folder(const fs::path &relative) {
        fs::create_directories(home.path() / relative);
        return home.path() / relative;
    }
    CloudFolder entry(const char *provider, const char *label, const fs::path &path) {
        return {provider, label, path.string()};
    }

    testing::ScratchHome home;

private:
    std::vector<std::pair<const char *, std::optional<std::string>>> saved_;
};

TEST_F(CloudFolders, ListsEachDropboxAccountOnceEvenThroughALink) {
    fs::path main = folder("Dropbox");
    fs::path personal = folder("Dropbox (Personal)");
    EXPECT_EQ(findCloudFolders(), (std::vector{entry("dropbox", "", main), entry("dropbox", "(Personal)", personal)}));

    fs::remove(personal);
    fs::create_directory_symlink(main, personal);
    EXPECT_EQ(findCloudFolders(), std::vector{entry("dropbox", "", main)});
}

TEST_F(CloudFolders, OneDriveFoldersComeFromTheEnvironment) {
    fs::path personal = folder("elsewhere/OneDrive");
    fs::path business = folder("elsewhere/OneDrive - Contoso");
    ::setenv("OneDriveConsumer", personal.c_str(), 1);
    ::setenv("OneDrive", personal.c_str(), 1);
    ::setenv("OneDriveCommercial", business.c_str(), 1);
    EXPECT_EQ(findCloudFolders(),
              (std::vector{entry("onedrive", "", personal), entry("onedrive", "business", business)}));
}

TEST_F(CloudFolders, CloudStorageEntriesAreClassifiedAndGoogleDriveOpensAtMyDrive) {
    fs::path google = folder("Library/CloudStorage/GoogleDrive-ann@example.com");
    fs::path myDrive = folder("Library/CloudStorage/GoogleDrive-ann@example.com/Meine Ablage");
    fs::path proton = folder("Library/CloudStorage/ProtonDrive-Ann");
    folder("Library/CloudStorage/SomethingElse");
    testing::writeFile(home.path() / "Library/CloudStorage/OneDrive-file", "not a folder");
    EXPECT_EQ(findCloudFolders(),
              (std::vector{entry("gdrive", "ann@example.com", myDrive), entry("proton", "Ann", proton)}));
    EXPECT_EQ(resolveMyDrive(proton), proton);
}

TEST_F(CloudFolders, ProtonDriveNamesInTheProfile) {
    fs::path plain = folder("Proton Drive");
    fs::path ann = folder("Proton Drive - Ann");
    folder("Proton Drivex");  // needs the space after the name
    EXPECT_EQ(findCloudFolders(), (std::vector{entry("proton", "", plain), entry("proton", "", ann)}));
}

TEST_F(CloudFolders, PlacesKeepTheirOrderAndLinuxExtrasFollow) {
    fs::path nextcloud2 = folder("Nextcloud2");
    fs::path contoso = folder("OneDrive - Contoso");
    fs::path google = folder("Google Drive/My Drive");
    fs::path dropbox = folder("Dropbox");
    fs::path icloud = folder("iCloudDrive");
    fs::path mega = folder("Library/CloudStorage/MEGA");
    EXPECT_EQ(findCloudFolders(), (std::vector{
                                      entry("mega", "", mega),
                                      entry("icloud", "", icloud),
                                      entry("dropbox", "", dropbox),
                                      entry("gdrive", "", google),
                                      entry("onedrive", "Contoso", contoso),
                                      entry("nextcloud", "2", nextcloud2),
                                  }));
}

TEST_F(CloudFolders, TheProfileVariableWinsOverHomeAndAnEmptyOneFindsNothing) {
    folder("Dropbox");
    fs::path other = folder("other");
    fs::path box = folder("other/Box");
    ::setenv("USERPROFILE", other.c_str(), 1);
    EXPECT_EQ(findCloudFolders(), std::vector{entry("box", "", box)});

    ::setenv("USERPROFILE", "", 1);
    ::setenv("HOME", "", 1);
    EXPECT_TRUE(findCloudFolders().empty());
}

TEST_F(CloudFolders, TheCommandAnswersObjectsWithKeysInOrder) {
    fs::path dropbox = folder("Dropbox");
    auto reply = call("cloud_folders", {{"ignored", 1}});
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.encodedJson(), R"([{"provider":"dropbox","label":"","path":")" + dropbox.string() + R"("}])");
}

} // namespace
} // namespace qmr
