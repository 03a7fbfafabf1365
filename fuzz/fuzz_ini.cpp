// Settings and language files on any bytes: no crash, and what is written reads back.
#include "frame/app_ini.h"
#include "frame/ini_file.h"
#include "frame/language.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    ovk::IniFile ini = ovk::IniFile::fromBytes(in);

    ovk::TAppIni settings(ovk::TAppIni::Program::Editor, {"/p/", "/c/", "/t/"});
    settings.load(ini, {1024, 768});
    check(settings.SearchList.size() <= ovk::TAppIni::kSearchHistory);
    check(settings.AutoSaveSpan >= 1 && settings.AutoSaveSpan <= 60);

    ovk::Catalogue catalogue({"a", "b", "c"});
    ovk::applyStrings(ini, catalogue);
    (void)ovk::languageFileSetting(ini, "ovkeng.ini");

    // Writing over whatever was there keeps every value as written.
    settings.save(ini, {1024, 768});
    ini.writeString("File", "Fuzz", in.substr(0, 64));
    const ovk::IniFile again = ovk::IniFile::fromBytes(ini.toBytes());
    check(again.readInt("File", "AutoSaveSpan", -1) == settings.AutoSaveSpan);
    check(again.readString("File", "ImportAsText", "") == settings.ImportAsText ||
          settings.ImportAsText.empty());
    return 0;
}
