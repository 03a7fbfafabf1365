// Language files: which one is current, the font that goes with it, the language menu,
// and the catalogue entries a file replaces. Applying a file to a window is window code
// (frame/language_apply.h).
//
// A language file is a profile file in code page 936: one section per window, named by
// the window's object name, with keys "<component>.Caption", "<component>.Hint" and
// "<component>.Items[<i>]"; section "Strings" replaces catalogue entries by number.
#pragma once

#include "frame/app_ini.h"
#include "frame/catalogue.h"
#include "frame/ini_file.h"

#include <string>
#include <string_view>

namespace ovk {

inline constexpr std::string_view kLanguageChs = "ovkchs.ini";  // Simplified Chinese
inline constexpr std::string_view kLanguageCht = "ovkcht.ini";  // Traditional Chinese
inline constexpr std::string_view kLanguageEng = "ovkeng.ini";  // English
inline constexpr std::string_view kLanguageFolder = "Language";
inline constexpr std::string_view kStringsSection = "Strings";

using Program = TAppIni::Program;

// The language file for a system locale name such as "zh_CN" or "en_US". Simplified
// Chinese for zh_CN, zh_SG and a bare "zh"; Traditional for zh_TW, zh_HK, zh_MO (the
// reader has no Traditional file and takes English); English for everything else.
std::string defaultLanguageFile(std::string_view localeName, Program program);

// The locale of the session's messages from the environment, for programs without
// windows: LC_ALL, else LC_MESSAGES, else LANG; "C" when none is set.
std::string sessionLocaleName();

// The stored File/LanguageIniFile, or `fallback` when it is missing or is not a bare
// file name (a stored value never reaches outside the Language folder).
std::string languageFileSetting(const IniFile& ini, std::string_view fallback);

// Font face (code page 936 bytes) and character set for controls relabelled by a file.
struct LanguageFont {
    std::string face;
    int charset = 0;
};
LanguageFont languageFont(std::string_view languageFile, Program program);

// Language menu: EnglishMenuitem (tag 0), SimpliedChineseMenuitem (tag 1),
// TraditionChineseMenuitem (tag 2).
std::string_view languageFileForTag(int tag);
int languageTag(std::string_view languageFile);
// True when the menu item of `tag` is shown: Simplified Chinese always, the others only
// when their file exists in `languageFolder`.
bool languageItemAvailable(int tag, const std::string& languageFolder);

// Replaces each catalogue entry that section Strings names by its number; entries the
// file lacks keep their text.
void applyStrings(const IniFile& languageFile, Catalogue& catalogue);

// The reader's built-in English language file (UTF-8 source text; ASCII only).
std::string_view readerEnglishFileText();

// Writes the built-in English file as `folder`/ovkeng.ini for the life of the object and
// removes it again on destruction, but only if this object wrote it.
class ReaderEnglishFile {
public:
    explicit ReaderEnglishFile(std::string folder);
    ~ReaderEnglishFile();
    ReaderEnglishFile(const ReaderEnglishFile&) = delete;
    ReaderEnglishFile& operator=(const ReaderEnglishFile&) = delete;

    bool written() const { return written_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool written_ = false;
};

}  // namespace ovk
