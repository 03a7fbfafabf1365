/*
 * Checks the language-file rules through their free functions: which shipped file each system
 * locale picks for the editor and for the reader, how a stored choice is held to a plain name in
 * the language folder, and the font and menu-tag mappings. It also checks how a file's [Strings]
 * section overrides entries of a catalogue. The shipped files under the build's bin/Language
 * folder are checked against the editor catalogue entry by entry. ReaderEnglishFile writes the
 * reader's English file when built and removes it when destroyed, but only if it wrote it.
 */
#include "frame/language.h"

#include "base/codec.h"

#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using ovk::IniFile;
using ovk::Program;
namespace fs = std::filesystem;

// zh_CN, zh_SG, bare zh and zh_CN with an encoding suffix yield ovkchs.ini for both programs,
// while zh_TW, zh_HK and zh-Hant-MO give the editor ovkcht.ini but the reader ovkeng.ini. Anything
// else, including C, an empty locale and the near miss zhx_CN, falls back to ovkeng.ini, so a mere
// zh prefix must not match.
TEST(Language, DefaultFromTheSystemLocale) {
    struct Row {
        const char* locale;
        const char* editor;
        const char* reader;
    } rows[] = {
        {"zh_CN", "ovkchs.ini", "ovkchs.ini"},       {"zh_SG", "ovkchs.ini", "ovkchs.ini"},
        {"zh_CN.GB2312", "ovkchs.ini", "ovkchs.ini"}, {"zh", "ovkchs.ini", "ovkchs.ini"},
        {"zh_TW", "ovkcht.ini", "ovkeng.ini"},       {"zh_HK", "ovkcht.ini", "ovkeng.ini"},
        {"zh-Hant-MO", "ovkcht.ini", "ovkeng.ini"},  {"en_US", "ovkeng.ini", "ovkeng.ini"},
        {"C", "ovkeng.ini", "ovkeng.ini"},           {"", "ovkeng.ini", "ovkeng.ini"},
        {"zhx_CN", "ovkeng.ini", "ovkeng.ini"},
    };
    for (const Row& r : rows) {
        // Tags every failure in the loop with the locale that caused it.
        SCOPED_TRACE(r.locale);
        EXPECT_EQ(ovk::defaultLanguageFile(r.locale, Program::Editor), r.editor);
        EXPECT_EQ(ovk::defaultLanguageFile(r.locale, Program::Reader), r.reader);
    }
}

// The stored LanguageIniFile value is kept only when it is a bare file name. Empty values, parent
// references, absolute paths and names with a backslash all fall back to the default passed in.
// That default, ovkcht.ini, differs from every kept row, so a fallback cannot pass by accident.
TEST(Language, StoredChoiceStaysInsideTheLanguageFolder) {
    struct Row {
        const char* stored;
        const char* expected;
    } rows[] = {
        {"ovkeng.ini", "ovkeng.ini"}, {"mine.ini", "mine.ini"}, {"", "ovkcht.ini"},
        {"../ovk.ini", "ovkcht.ini"}, {"/etc/passwd", "ovkcht.ini"}, {"..", "ovkcht.ini"},
        {"a\\b.ini", "ovkcht.ini"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        IniFile ini;
        ini.writeString("File", "LanguageIniFile", r.stored);
        EXPECT_EQ(ovk::languageFileSetting(ini, "ovkcht.ini"), r.expected);
    }
    // With no key at all, the default is returned as is.
    EXPECT_EQ(ovk::languageFileSetting(IniFile(), "ovkeng.ini"), "ovkeng.ini");
}

TEST(Language, FontAndMenu) {
    // The face is compared after converting to GBK, so languageFont must return it in that
    // encoding.
    EXPECT_EQ(ovk::languageFont("ovkchs.ini", Program::Editor).face, ovk::utf8ToGbk("宋体"));
    // File names match without regard to letter case: OVKCHS.INI gets the same charset as
    // ovkchs.ini.
    EXPECT_EQ(ovk::languageFont("OVKCHS.INI", Program::Editor).charset, 134);
    EXPECT_EQ(ovk::languageFont("ovkcht.ini", Program::Editor).face, "MS Sans Serif");
    EXPECT_EQ(ovk::languageFont("ovkeng.ini", Program::Editor).charset, 1);
    // The reader uses MS Sans Serif even for ovkchs.ini.
    EXPECT_EQ(ovk::languageFont("ovkchs.ini", Program::Reader).face, "MS Sans Serif");

    // Tags 0 to 2 round-trip through their files. An unknown tag such as 7 maps to ovkchs.ini, and
    // an unknown file name maps to tag 1.
    for (int tag : {0, 1, 2}) EXPECT_EQ(ovk::languageTag(ovk::languageFileForTag(tag)), tag);
    EXPECT_EQ(ovk::languageFileForTag(7), "ovkchs.ini");
    EXPECT_EQ(ovk::languageTag("other.ini"), 1);

    // In a fresh, empty folder only menu item 1 is offered; items 0 and 2 need their files on
    // disk.
    const fs::path dir = frameScratch("lang_menu");
    EXPECT_TRUE(ovk::languageItemAvailable(1, dir.string()));
    EXPECT_FALSE(ovk::languageItemAvailable(0, dir.string()));
    EXPECT_FALSE(ovk::languageItemAvailable(2, dir.string()));
    std::ofstream(dir / "ovkeng.ini") << "[Strings]\n";
    fs::create_directories(dir / "ovkcht.ini");  // a folder is not a language file
    // Writing ovkeng.ini enables item 0, while item 2 stays off because only a regular file
    // counts.
    EXPECT_TRUE(ovk::languageItemAvailable(0, dir.string()));
    EXPECT_FALSE(ovk::languageItemAvailable(2, dir.string()));
}

TEST(Language, StringsReplaceCatalogueEntries) {
    // Only keys that are the plain decimal form of an in-range index are applied. The key 01 is
    // not read as 1, and 3 lies past the three entries, so only entry 1 changes.
    ovk::Catalogue catalogue({"zero", "one", "two"});
    ovk::applyStrings(IniFile::fromBytes("[Strings]\n1=Uno\n01=not an index\n3=outside\n"),
                      catalogue);
    EXPECT_EQ(catalogue.text(0), "zero");
    EXPECT_EQ(catalogue.text(1), "Uno");
    // A later file without the key keeps the changed entry.
    ovk::applyStrings(IniFile::fromBytes("[Strings]\n0=Zero\n"), catalogue);
    EXPECT_EQ(catalogue.text(0), "Zero");
    EXPECT_EQ(catalogue.text(1), "Uno");
}

// Resets the shared editor catalogue so the checks compare against its built-in texts, not texts
// applied earlier in the process.
TEST(Language, ShippedFilesCoverTheCatalogue) {
    ovk::Catalogue& defaults = ovk::editorCatalogue();
    defaults.restoreDefaults();
    ASSERT_EQ(defaults.size(), 91);
    // Each shipped file must have a value for every entry except 21 to 23, which must be absent,
    // and ovkchs.ini must match the defaults exactly.
    for (const char* name : {"ovkchs.ini", "ovkcht.ini", "ovkeng.ini"}) {
        SCOPED_TRACE(name);
        IniFile file;
        ASSERT_TRUE(file.load(std::string(OVK_BINARY_DIR) + "/bin/Language/" + name));
        for (int i = 0; i < defaults.size(); ++i) {
            const bool reserved = i >= 21 && i <= 23;
            std::optional<std::string> text = file.value("Strings", std::to_string(i));
            EXPECT_EQ(text.has_value(), !reserved) << "entry " << i;
            if (!text) continue;
            if (std::string(name) == "ovkchs.ini") {
                EXPECT_EQ(*text, defaults.text(i));
            }
            // Formats keep their %s, file filters their "|".
            const bool format = defaults.text(i).find("%s") != std::string::npos;
            // Only the MsgIndexing entry may contain %d. Every file must have %s exactly where the
            // default has one, and likewise a '|'.
            EXPECT_EQ(text->find("%d") != std::string::npos, i == ovk::MsgIndexing) << "entry " << i;
            const bool filter = defaults.text(i).find('|') != std::string::npos;
            EXPECT_EQ(text->find("%s") != std::string::npos, format) << "entry " << i;
            EXPECT_EQ(text->find('|') != std::string::npos, filter) << "entry " << i;
        }
        // Entry 1 ends in a space, so IniFile::value must not trim trailing blanks.
        EXPECT_EQ(file.value("Strings", "1"), "Ovkbase ");  // the blank survives
    }
    // The reader catalogue has 46 entries; its title is stored in GBK and compared after
    // conversion to UTF-8.
    EXPECT_EQ(ovk::readerCatalogue().size(), 46);
    EXPECT_EQ(ovk::gbkToUtf8(ovk::readerCatalogue().text(ovk::ReaderMsgAppTitle)),
              "Ovkbase 阅读器");
}

// Constructing ReaderEnglishFile writes ovkeng.ini into the folder; leaving the block destroys it,
// and the file must then be gone.
TEST(Language, ReaderEnglishFileIsWrittenAndRemoved) {
    const fs::path dir = frameScratch("lang_reader");
    const fs::path file = dir / "ovkeng.ini";
    {
        ovk::ReaderEnglishFile english(dir.string());
        ASSERT_TRUE(english.written());
        EXPECT_EQ(english.path(), file.string());
        IniFile ini;
        ASSERT_TRUE(ini.load(file.string()));
        // The OvkForm section must carry exactly 121 keys; the rows spot-check single values in
        // three sections.
        EXPECT_EQ(ini.keys("OvkForm").size(), 121u);
        struct Row {
            const char* section;
            const char* key;
            const char* value;
        } rows[] = {
            {"OvkForm", "OpenAction.Hint", "Open|Open an existing Ovkbase document"},
            {"OvkForm", "ExitAction.Hint", "Exit|Quit the application;prompts to save document"},
            {"OvkForm", "SliderAction.Caption", "Read &Book Mode"},
            {"OvkForm", "BookMark", "Bookmark"},
            {"OvkForm", "Column[0].Caption", "FileName"},
            {"OvkForm", "Column[3].Caption", "Save Time"},
            {"OptionForm", "CompressLevelCombobox.Items[0]", "None"},
            {"OptionForm", "CompressLevelCombobox.Items[3]", "Maximum"},
            {"OptionForm", "LineBetween.Items[0]", "single line spacing"},
            {"Strings", "1", "Ovkbase Viewer"},
            {"Strings", "18", " (ReadOnly)"},
            {"Strings", "38",
             "EXE file generated successfully. Would you like to run and test it?"},
        };
        for (const Row& r : rows) EXPECT_EQ(ini.value(r.section, r.key), r.value) << r.key;
        for (const char* section : {"SliderForm", "AttachmentpropertyForm", "InPwForm", "AboutForm",
                                    "NowRuningForm", "OptionForm", "ErrorShowForm"})
            EXPECT_TRUE(ini.hasSection(section)) << section;
        // A copy of the reader catalogue with the file applied must differ in every entry. So the
        // file overrides all 46 entries, and none of its texts repeats the default.
        ovk::Catalogue reader = ovk::readerCatalogue();
        ovk::applyStrings(ini, reader);
        for (int i = 0; i < reader.size(); ++i)
            EXPECT_NE(reader.text(i), ovk::readerCatalogue().text(i)) << "entry " << i;
    }
    EXPECT_FALSE(fs::exists(file));

    // A file it could not write is not its to remove.
    fs::create_directories(dir / "blocked" / "ovkeng.ini");
    {
        // A folder named ovkeng.ini already sits there and blocks the write. So written() is
        // false, and the destructor must leave that folder in place.
        ovk::ReaderEnglishFile english((dir / "blocked").string());
        EXPECT_FALSE(english.written());
    }
    EXPECT_TRUE(fs::is_directory(dir / "blocked" / "ovkeng.ini"));
}

}  // namespace
