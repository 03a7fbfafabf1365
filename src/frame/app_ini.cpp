/*
 * Moves a TAppIni to and from ovk.ini through one table of key rows. Each row names a section and
 * key, the programs that use it, conversion flags, an allowed range and a lambda that returns the
 * matching member of a given TAppIni. load and save walk the table in the same order. Ordinary
 * rows are dispatched through std::variant on the member's type. Three special rows go to the
 * search history, the window geometry and the tool bar places. readFile and writeFile wrap these
 * with reading ovk.ini at IniPath; writeFile starts from the file's current contents before
 * saving.
 */
#include "frame/app_ini.h"

#include "base/codec.h"

#include <climits>
#include <variant>

namespace ovk {
namespace {

// A row applies to a program when its flags share that program's bit; the other bits change how
// the value is converted.
enum Flags : unsigned {
    kEditor = 1,
    kReader = 2,
    kBoth = kEditor | kReader,
    kWriteOnly = 4,  // written at exit, read elsewhere
    kStyle = 8,      // font style: the four style bits only
    kPath = 16,      // file-system path, stored in code page 936
    kLower = 32,     // lower-cased when read
};

// Rows with a Special value have a null field and are handled by dedicated code in load and save.
enum class Special { None, SearchList, Geometry, ControlBar };

using Field = std::variant<bool*, int*, std::string*, std::optional<bool>*, std::optional<int>*,
                           std::optional<std::string>*>;

// min and max default to the whole int range and are consulted only for numeric fields. A value
// outside them is ignored on reading, so the member keeps what it had. Example: PlaySpeed=80 is
// over 70 and leaves the current speed.
struct KeySpec {
    std::string_view section;
    std::string_view key;
    unsigned flags;
    Field (*field)(TAppIni&);
    int min = INT_MIN;
    int max = INT_MAX;
    Special special = Special::None;
};

// Returning the member's address for any given TAppIni lets the one table serve both the object
// being loaded and the copy save works on.
#define OVK_FIELD(member) [](TAppIni& a) -> Field { return &a.member; }

constexpr int kSize = 1000;    // largest font size taken from the file
constexpr int kPixels = 100000;

// Every key in writing order. Reading follows the same list: apart from the geometry,
// which depends on State read before it, no key depends on another.
const KeySpec kKeys[] = {
    {"SearchList", {}, kEditor, nullptr, 0, 0, Special::SearchList},
    {"OvkForm", "OvkFormVisible", kBoth, OVK_FIELD(OvkForm.OvkFormVisible)},
    {"OvkForm", "State", kBoth, OVK_FIELD(OvkForm.State), 0, 2},
    {"OvkForm", "csClipBoard", kEditor, OVK_FIELD(OvkForm.csClipBoard)},
    {"OvkForm", "SearchIndex", kBoth, OVK_FIELD(OvkForm.SearchIndex), 0, 4},
    {"OvkForm", {}, kBoth, nullptr, 0, 0, Special::Geometry},
    {"OvkForm", "ShowAttachment", kEditor, OVK_FIELD(OvkForm.ShowAttachment)},
    {"OvkForm", "ShowAttachmentHeight", kEditor, OVK_FIELD(OvkForm.ShowAttachmentHeight), 0,
     kPixels},
    {"SliderForm", "MouseControl", kBoth, OVK_FIELD(SliderForm.MouseControl)},
    {"SliderForm", "PlaySpeed", kBoth, OVK_FIELD(SliderForm.PlaySpeed), 1, 70},
    {"SliderForm", "LineColor", kBoth, OVK_FIELD(SliderForm.LineColor)},
    {"SliderForm", "FontColor", kBoth, OVK_FIELD(SliderForm.FontColor)},
    {"LeftForm", "Width", kBoth, OVK_FIELD(LeftForm.Width), 0, kPixels},
    {"LeftForm", "Visible", kBoth, OVK_FIELD(LeftForm.Visible)},
    {"TreeView", "Color", kBoth, OVK_FIELD(TreeView.Color)},
    {"TreeView", "FontName", kBoth, OVK_FIELD(TreeView.FontName)},
    {"TreeView", "FontSize", kBoth, OVK_FIELD(TreeView.FontSize), 1, kSize},
    {"TreeView", "FontColor", kBoth, OVK_FIELD(TreeView.FontColor)},
    {"TreeView", "Charset", kBoth, OVK_FIELD(TreeView.Charset), 0, 255},
    {"TreeView", "FontStyle", kBoth | kStyle, OVK_FIELD(TreeView.FontStyle)},
    {"RichEdit", "Color", kBoth, OVK_FIELD(RichEdit.Color)},
    {"RichEdit", "FontName", kBoth, OVK_FIELD(RichEdit.FontName)},
    {"RichEdit", "FontSize", kBoth, OVK_FIELD(RichEdit.FontSize), 1, kSize},
    {"RichEdit", "FontColor", kBoth, OVK_FIELD(RichEdit.FontColor)},
    {"RichEdit", "Charset", kBoth, OVK_FIELD(RichEdit.Charset), 0, 255},
    {"RichEdit", "FontStyle", kBoth | kStyle, OVK_FIELD(RichEdit.FontStyle)},
    {"RichEdit", "Edit", kEditor, OVK_FIELD(RichEdit.Edit)},
    {"RichEdit", "WordWrap", kBoth, OVK_FIELD(RichEdit.WordWrap)},
    {"SliderRichedit", "FontName", kBoth, OVK_FIELD(SliderRichedit.Name)},
    {"SliderRichedit", "FontSize", kBoth, OVK_FIELD(SliderRichedit.Size), 1, kSize},
    {"SliderRichedit", "FontColor", kBoth, OVK_FIELD(SliderRichedit.Color)},
    {"SliderRichedit", "Charset", kBoth, OVK_FIELD(SliderRichedit.Charset), 0, 255},
    {"SliderRichedit", "FontStyle", kBoth | kStyle, OVK_FIELD(SliderRichedit.Style)},
    {"ControlBar", {}, kBoth, nullptr, 0, 0, Special::ControlBar},
    {"StatusBar", "Visible", kBoth, OVK_FIELD(StatusBar.Visible)},
    {"csLittleBox", "csLittleBoxVisible", kEditor, OVK_FIELD(csLittleBoxVisible)},
    {"csLittleBox", "csLittleBoxTop", kEditor, OVK_FIELD(csLittleBoxTop)},
    {"csLittleBox", "csLittleBoxLeft", kEditor, OVK_FIELD(csLittleBoxLeft)},
    {"File", "DragSuccessSound", kEditor | kPath, OVK_FIELD(DragSuccessSound)},
    {"File", "MyLoveFile", kBoth | kPath, OVK_FIELD(MyLoveFile)},
    {"File", "NearFile", kBoth | kPath, OVK_FIELD(NearFile)},
    {"File", "FileList0", kBoth | kPath, OVK_FIELD(FileList[0])},
    {"File", "FileList1", kBoth | kPath, OVK_FIELD(FileList[1])},
    {"File", "FileList2", kBoth | kPath, OVK_FIELD(FileList[2])},
    {"File", "FileList3", kBoth | kPath, OVK_FIELD(FileList[3])},
    {"File", "FileList4", kBoth | kPath, OVK_FIELD(FileList[4])},
    {"File", "LanguageIniFile", kBoth | kWriteOnly, OVK_FIELD(LanguageIniFile)},
    {"File", "StartupPrompt", kEditor, OVK_FIELD(StartupPrompt)},
    {"File", "LoadNearFile", kBoth, OVK_FIELD(LoadNearFile)},
    {"File", "FileListVisible", kBoth, OVK_FIELD(FileListVisible)},
    {"File", "MyLoveVisible", kBoth, OVK_FIELD(MyLoveVisible)},
    {"File", "AutoSaveChecked", kEditor, OVK_FIELD(AutoSaveChecked)},
    {"File", "AutoSaveSpan", kEditor, OVK_FIELD(AutoSaveSpan), 1, 60},
    {"File", "SaveDbQuery", kEditor, OVK_FIELD(SaveDbQuery)},
    {"File", "AutoCompress", kEditor, OVK_FIELD(AutoCompress)},
    {"File", "AutoSort", kEditor, OVK_FIELD(AutoSort)},
    {"File", "DelRecordQuery", kEditor, OVK_FIELD(DelRecordQuery)},
    {"File", "DelAttachQuery", kEditor, OVK_FIELD(DelAttachQuery)},
    {"File", "FormatChangeCheck", kEditor, OVK_FIELD(FormatChangeCheck)},
    {"File", "CompressLevel", kEditor, OVK_FIELD(CompressLevel), 0, 3},
    {"File", "ContentCompressLevel", kEditor, OVK_FIELD(ContentCompressLevel), 0, 3},
    {"File", "LineOffset", kBoth, OVK_FIELD(LineOffset), 0, 2},
    {"File", "ClipTitleChecked", kEditor, OVK_FIELD(ClipTitleChecked)},
    {"File", "ClipTitleLength", kEditor, OVK_FIELD(ClipTitleLength), 5, 150},
    {"File", "SaveClipAlert", kEditor, OVK_FIELD(SaveClipAlert)},
    {"File", "DontGuardLocal", kEditor, OVK_FIELD(DontGuardLocal)},
    {"File", "GuardCreateStyle", kEditor, OVK_FIELD(GuardCreateStyle), 0, 1},
    {"File", "DontaskSelectDrop", kEditor, OVK_FIELD(DontaskSelectDrop)},
    {"File", "SelectDropStyle", kEditor, OVK_FIELD(SelectDropStyle), 0, 1},
    {"File", "ReadBookIsPlay", kEditor, OVK_FIELD(ReadBookIsPlay)},
    {"File", "DelSpaceBetweenWord", kEditor, OVK_FIELD(DelSpaceBetweenWord)},
    {"File", "DelSpaceBetweenLine", kEditor, OVK_FIELD(DelSpaceBetweenLine)},
    {"File", "FileImportAddChildNode", kEditor, OVK_FIELD(FileImportAddChildNode), 0, 1},
    {"File", "FileImportAsk", kEditor, OVK_FIELD(FileImportAsk)},
    {"File", "HtmlImportAction", kEditor, OVK_FIELD(HtmlImportAction), 0, 2},
    {"File", "ImportAsText", kEditor | kLower, OVK_FIELD(ImportAsText)},
    {"File", "ListViewStyle", kBoth, OVK_FIELD(ListViewStyle), 0, 3},
    {"File", "CHMBookMark", kEditor, OVK_FIELD(CHMBookMark)},
    {"File", "CHMFullText", kEditor, OVK_FIELD(CHMFullText)},
    {"File", "ChmFontColor", kEditor, OVK_FIELD(ChmFontColor)},
    {"File", "csChmBackColor", kEditor, OVK_FIELD(csChmBackColor)},
    {"File", "ChmFontSize", kEditor, OVK_FIELD(ChmFontSize), 0, 5},
};

#undef OVK_FIELD

// Returns a single bit. kBoth rows match either program, and kEditor rows are skipped by the
// reader.
unsigned programFlag(TAppIni::Program p) {
    return p == TAppIni::Program::Editor ? kEditor : kReader;
}

// Returns nullopt when the key is absent, not a number or out of range. Style rows are masked to
// kFontStyleMask after the range check.
std::optional<int> readNumber(const IniFile& ini, const KeySpec& k) {
    std::optional<std::string> text = ini.value(k.section, k.key);
    if (!text) return std::nullopt;
    std::optional<int> v = parseIniInt(*text);
    if (!v || *v < k.min || *v > k.max) return std::nullopt;
    return (k.flags & kStyle) ? *v & kFontStyleMask : *v;
}

// A kPath row is returned after converting from GBK to UTF-8 and is never case-folded; only kLower
// rows are folded.
std::optional<std::string> readText(const IniFile& ini, const KeySpec& k) {
    std::optional<std::string> text = ini.value(k.section, k.key);
    if (text && (k.flags & kPath)) return gbkToUtf8(*text);
    if (text && (k.flags & kLower)) return foldCase(*text);
    return text;
}

// Members change only on a successful read, so missing or bad keys keep the defaults. Booleans
// come from numbers: "2" reads as true and "0" as false.
void loadKey(const IniFile& ini, const KeySpec& k, Field field) {
    std::visit(
        [&](auto* member) {
            using T = std::remove_pointer_t<decltype(member)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::optional<bool>>) {
                if (std::optional<int> v = readNumber(ini, k)) *member = *v != 0;
            } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::optional<int>>) {
                if (std::optional<int> v = readNumber(ini, k)) *member = *v;
            } else {
                if (std::optional<std::string> v = readText(ini, k)) *member = std::move(*v);
            }
        },
        field);
}

// A path the code page cannot hold is not stored: a mangled path would name another file.
std::string storedPath(const std::string& path) {
    // An empty string is written in that case, so the key is cleared rather than holding a wrong
    // name.
    return canEncode(path, kLibraryCodePage) ? utf8ToGbk(path) : std::string();
}

// Plain members are always written. Optional members are written only when they hold a value;
// otherwise the key is left as the file already had it.
void saveKey(IniFile& ini, const KeySpec& k, Field field) {
    std::visit(
        [&](auto* member) {
            using T = std::remove_pointer_t<decltype(member)>;
            if constexpr (std::is_same_v<T, bool>) {
                ini.writeBool(k.section, k.key, *member);
            } else if constexpr (std::is_same_v<T, int>) {
                ini.writeInt(k.section, k.key,
                             (k.flags & kStyle) ? *member & kFontStyleMask : *member);
            } else if constexpr (std::is_same_v<T, std::string>) {
                ini.writeString(k.section, k.key,
                                (k.flags & kPath) ? storedPath(*member) : *member);
            } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
                if (*member) ini.writeBool(k.section, k.key, **member);
            } else if constexpr (std::is_same_v<T, std::optional<int>>) {
                if (*member) ini.writeInt(k.section, k.key, **member);
            } else {
                if (*member) ini.writeString(k.section, k.key, **member);
            }
        },
        field);
}

// Key names in section ControlBar are a tool bar's name with one of these suffixes, such as
// EditToolBarLeft.
constexpr std::string_view kToolBarFields[] = {"Visible", "Left", "Top", "Width", "Height"};

}  // namespace

// Names are looked up case-folded, so OtherToolbar and OtherToolBar refer to the same entry.
const std::vector<std::string_view>& TAppIni::savedToolBars(Program program) {
    static const std::vector<std::string_view> editor = {
        "MenuToolBar", "EditToolBar", "ViewToolBar", "OtherToolBar",
        "FontToolBar", "ParaToolBar", "FileToolBar"};
    static const std::vector<std::string_view> reader = {
        "MenuToolBar", "OtherToolbar", "ViewToolBar", "SearchToolBar", "FileToolBar"};
    return program == Program::Editor ? editor : reader;
}

TAppIni::TAppIni(Program program, const TAppIniLocations& locations)
    : ProgramFolder(locations.programFolder),
      IniPath(locations.configFolder + "ovk.ini"),
      TempFolder(locations.tempFolder),
      program_(program) {}

void TAppIni::setImportAsText(std::string_view extensions) { ImportAsText = foldCase(extensions); }

TAppIni::ToolBarPlace& TAppIni::toolBar(std::string_view name) {
    // Indexing creates an empty place when the name is new; findToolBar only looks.
    return ControlBar[foldCase(name)];
}

const TAppIni::ToolBarPlace* TAppIni::findToolBar(std::string_view name) const {
    auto it = ControlBar.find(foldCase(name));
    return it == ControlBar.end() ? nullptr : &it->second;
}

void TAppIni::load(const IniFile& ini, ScreenSize screen) {
    const unsigned mine = programFlag(program_);
    for (const KeySpec& k : kKeys) {
        // Write-only rows are skipped, so LanguageIniFile is never read here.
        if (!(k.flags & mine) || (k.flags & kWriteOnly)) continue;
        switch (k.special) {
            case Special::SearchList:
                SearchList.clear();
                for (std::size_t i = 0; i < kSearchHistory; ++i) {
                    std::string v = ini.readString(k.section, "ListValues" + std::to_string(i), "");
                    // The history stops at the first empty slot; entries after a gap are not read.
                    if (v.empty()) break;
                    SearchList.push_back(std::move(v));
                }
                break;
            case Special::Geometry: loadGeometry(ini, screen); break;
            case Special::ControlBar: loadControlBar(ini); break;
            case Special::None: loadKey(ini, k, k.field(*this)); break;
        }
    }
}

void TAppIni::save(IniFile& ini, ScreenSize screen) const {
    const unsigned mine = programFlag(program_);
    // The field lambdas need a non-const TAppIni, so save works on a copy.
    TAppIni values = *this;  // the key table hands out writable fields; these are only read
    for (const KeySpec& k : kKeys) {
        if (!(k.flags & mine)) continue;
        switch (k.special) {
            case Special::SearchList:
                // All kSearchHistory slots are written, empty ones included, so a shorter list
                // clears entries left from an earlier save.
                for (std::size_t i = 0; i < kSearchHistory; ++i)
                    ini.writeString(k.section, "ListValues" + std::to_string(i),
                                    i < SearchList.size() ? SearchList[i] : std::string());
                break;
            case Special::Geometry: saveGeometry(ini, screen); break;
            case Special::ControlBar: saveControlBar(ini); break;
            case Special::None: saveKey(ini, k, k.field(values)); break;
        }
    }
}

void TAppIni::loadGeometry(const IniFile& ini, ScreenSize screen) {
    using W = MainWindowKeys;
    // The window starts centred at its designed size. A maximized window keeps that and returns,
    // so its stored size is never read.
    OvkForm.Width = W::kDesignedWidth;
    OvkForm.Height = W::kDesignedHeight;
    OvkForm.Left = (screen.width - W::kDesignedWidth) / 2;
    OvkForm.Top = (screen.height - W::kDesignedHeight) / 2;
    if (OvkForm.State == W::kMaximized) return;
    auto size = [&](std::string_view key, int def) {
        int v = ini.readInt("OvkForm", key, def);
        // Width and Height outside 1..kPixels fall back to the default; Top and Left are taken as
        // stored.
        return v > 0 && v <= kPixels ? v : def;
    };
    OvkForm.Width = size("Width", OvkForm.Width);
    OvkForm.Height = size("Height", OvkForm.Height);
    OvkForm.Top = ini.readInt("OvkForm", "Top", OvkForm.Top);
    OvkForm.Left = ini.readInt("OvkForm", "Left", OvkForm.Left);
}

void TAppIni::saveGeometry(IniFile& ini, ScreenSize screen) const {
    const bool normal = OvkForm.State == 0;
    // A window that is not in the normal state gets a fixed size to come back to.
    ini.writeInt("OvkForm", "Width", normal ? OvkForm.Width : 540);
    ini.writeInt("OvkForm", "Height", normal ? OvkForm.Height : 411);
    ini.writeInt("OvkForm", "Left", normal ? OvkForm.Left : screen.width / 3);
    ini.writeInt("OvkForm", "Top", normal ? OvkForm.Top : screen.height / 3);
}

void TAppIni::loadControlBar(const IniFile& ini) {
    ControlBar.clear();
    for (const std::string& key : ini.keys("ControlBar")) {
        const std::string folded = foldCase(key);
        for (std::string_view field : kToolBarFields) {
            const std::string suffix = foldCase(field);
            // The key must be longer than the suffix and end with it, ignoring case. Example:
            // "EditToolBarWidth" gives the place "edittoolbar", while a bare "Width" is skipped.
            if (folded.size() <= suffix.size() ||
                folded.compare(folded.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            std::optional<int> v = parseIniInt(ini.readString("ControlBar", key, ""));
            // A value that is not a number drops the key: the loop stops without creating a place.
            if (!v) break;
            ToolBarPlace& place = ControlBar[folded.substr(0, folded.size() - suffix.size())];
            if (field == "Visible") place.Visible = *v != 0;
            else if (field == "Left") place.Left = *v;
            else if (field == "Top") place.Top = *v;
            else if (field == "Width") place.Width = *v;
            else place.Height = *v;
            break;
        }
    }
    if (program_ == Program::Reader)  // the reader shows its tool bars unless told otherwise
        for (std::string_view name : savedToolBars(program_))
            if (!toolBar(name).Visible) toolBar(name).Visible = true;
}

void TAppIni::saveControlBar(IniFile& ini) const {
    for (std::string_view name : savedToolBars(program_)) {
        const ToolBarPlace* place = findToolBar(name);
        // Tool bars without a place or without a Visible value write nothing.
        if (!place || !place->Visible) continue;
        const std::string n(name);
        ini.writeBool("ControlBar", n + "Visible", *place->Visible);
        // A hidden tool bar writes only its Visible=false, not its position.
        if (!*place->Visible) continue;
        const std::pair<std::string_view, const std::optional<int>*> fields[] = {
            {"Left", &place->Left}, {"Top", &place->Top},
            {"Width", &place->Width}, {"Height", &place->Height}};
        for (const auto& [field, value] : fields)
            if (*value) ini.writeInt("ControlBar", n + std::string(field), **value);
    }
}

bool TAppIni::readFile(ScreenSize screen) {
    IniFile ini;
    bool ok = ini.load(IniPath);
    // load still runs when the file could not be read. Members then keep their values, except the
    // search list, the tool bar places and the geometry, which are reset. The caller learns of the
    // failure from the result.
    load(ini, screen);
    return ok;
}

bool TAppIni::writeFile(ScreenSize screen) const noexcept {
    try {
        IniFile ini;
        // The load result is ignored, so a missing file starts empty and is created by save. Any
        // exception thrown while building or writing becomes a false result.
        ini.load(IniPath);
        save(ini, screen);
        return ini.save(IniPath);
    } catch (...) {
        return false;
    }
}

}  // namespace ovk
