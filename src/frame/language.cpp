/*
 * Chooses language files and the settings that depend on them. It maps a locale name or a menu tag
 * to one of three file names, reads the stored choice, and picks the control font. It also copies
 * section Strings into a catalogue and keeps a temporary English file for the reader.
 */
#include "frame/language.h"

#include "base/codec.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace ovk {

// Example: "zh-Hant-HK" folds to "zh-hant-hk_" and splits into zh, hant, hk. "zh_CN.GB2312" stops
// at '.' after zh and cn. The appended "_" flushes the last part.
std::string defaultLanguageFile(std::string_view localeName, Program program) {
    // "zh_TW", "zh-Hant-HK", "zh_CN.GB2312": the language, then script, region, ...
    std::vector<std::string> parts;
    std::string part;
    for (char c : foldCase(localeName) + "_") {
        if (c == '_' || c == '-' || c == '.' || c == '@') {
            parts.push_back(std::move(part));
            part.clear();
            if (c == '.' || c == '@') break;
        } else {
            part += c;
        }
    }
    // An empty locale gives one empty part, so English.
    if (parts.empty() || parts.front() != "zh") return std::string(kLanguageEng);
    for (const std::string& p : parts)
        if (p == "hant" || p == "tw" || p == "hk" || p == "mo")
            return std::string(program == Program::Editor ? kLanguageCht : kLanguageEng);
    return std::string(kLanguageChs);
}

std::string sessionLocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return "C";
}

std::string languageFileSetting(const IniFile& ini, std::string_view fallback) {
    const std::string name = ini.readString("File", "LanguageIniFile", "");
    // An empty name, "." or "..", or any name with '/' or '\\' takes the fallback.
    const bool bare = !name.empty() && name != "." && name != ".." &&
                      name.find_first_of("/\\") == std::string::npos;
    return bare ? name : std::string(fallback);
}

LanguageFont languageFont(std::string_view languageFile, Program program) {
    // Compared folded, so a stored name in any case selects the Chinese face.
    if (program == Program::Editor && foldCase(languageFile) == kLanguageChs)
        return {utf8ToGbk("宋体"), 134};
    return {"MS Sans Serif", 1};
}

std::string_view languageFileForTag(int tag) {
    switch (tag) {
        case 0: return kLanguageEng;
        case 2: return kLanguageCht;
        // Unknown tags give Simplified Chinese, matching languageTag, which gives 1 for any
        // unknown file.
        default: return kLanguageChs;
    }
}

int languageTag(std::string_view languageFile) {
    const std::string name = foldCase(languageFile);
    if (name == kLanguageEng) return 0;
    if (name == kLanguageCht) return 2;
    return 1;
}

bool languageItemAvailable(int tag, const std::string& languageFolder) {
    if (tag != 0 && tag != 2) return true;
    std::error_code ec;
    // Any file system error sets `ec` and counts as not available.
    return std::filesystem::is_regular_file(
        std::filesystem::path(languageFolder) / std::string(languageFileForTag(tag)), ec);
}

void applyStrings(const IniFile& languageFile, Catalogue& catalogue) {
    // Keys are the decimal entry numbers; numbers beyond the catalogue's size are never looked up.
    for (int i = 0; i < catalogue.size(); ++i)
        if (std::optional<std::string> v = languageFile.value(kStringsSection, std::to_string(i)))
            catalogue.setText(i, std::move(*v));
}

ReaderEnglishFile::ReaderEnglishFile(std::string folder)
    : path_((std::filesystem::path(std::move(folder)) / std::string(kLanguageEng)).string()) {
    std::error_code ec;
    // Errors are ignored here; if the folder is missing the open below fails.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    if (!out) return;
    const std::string_view text = readerEnglishFileText();
    out.write(text.data(), std::streamsize(text.size()));
    out.close();
    // written_ is true only after the whole text was written and closed without error. A partial
    // file is removed at once, and the destructor removes nothing.
    written_ = bool(out);
    if (!written_) std::remove(path_.c_str());
}

ReaderEnglishFile::~ReaderEnglishFile() {
    if (written_) std::remove(path_.c_str());
}

}  // namespace ovk
