#include "platform/locations.h"

#include "tests/scratch.h"

#include <QByteArray>
#include <QDir>

#include <gtest/gtest.h>

#include <fstream>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// Points the documents folder of the XDG user folders at `documents`, as a desktop's
// user-dirs.dirs does, for the life of the object.
class DocumentsFolderAt {
public:
    explicit DocumentsFolderAt(const fs::path& documents)
        : config_(freshScratch("locations_config")), oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
        std::ofstream(config_ / "user-dirs.dirs")
            << "XDG_DOCUMENTS_DIR=\"" << documents.string() << "\"\n";
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_.string()));
    }
    ~DocumentsFolderAt() { qputenv("XDG_CONFIG_HOME", oldConfig_); }

private:
    fs::path config_;
    QByteArray oldConfig_;
};

TEST(DocumentsFolder, IsMadeWhenMissingAndTakesBareNames) {
    const fs::path documents = freshScratch("locations_home") / "Documents" / "Mine";
    DocumentsFolderAt at(documents);
    EXPECT_EQ(documentsFolder(), documents.string() + "/");
    EXPECT_TRUE(fs::is_directory(documents));

    EXPECT_EQ(inDocumentsFolder("books.ovk"), documents.string() + "/books.ovk");
    EXPECT_EQ(inDocumentsFolder("sub/books.ovk"), "sub/books.ovk");
    EXPECT_EQ(inDocumentsFolder("/tmp/books.ovk"), "/tmp/books.ovk");
    EXPECT_EQ(inDocumentsFolder(""), "");
}

TEST(DocumentsFolder, FallsBackToHomeWhenItCannotBeMade) {
    const fs::path blocker = freshScratch("locations_blocked") / "file";
    std::ofstream(blocker) << "x";
    DocumentsFolderAt at(blocker / "Documents");  // below a plain file: cannot be made
    EXPECT_EQ(documentsFolder(), (QDir::cleanPath(QDir::homePath()) + "/").toStdString());
}

}  // namespace
}  // namespace ovk
