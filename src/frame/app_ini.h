// TAppIni: every setting of ovk.ini, read once at start and written once at a real exit.
//
// Members are named after their keys. Settings that other code reads (section File,
// the reading mode, the drop box) are plain members; what belongs to a window (its
// geometry, the colours and fonts of the title tree and the article editor, tool bar
// places, the status bar) is held in one struct per section, named after the section.
// A window applies its struct when it is created and fills it back before the file is
// written. A member that is an std::optional has no default of its own: when the key
// is missing it stays empty and the window keeps its designed value; an empty member
// is not written.
//
// Text members are byte text in code page 936, as in the file, except file paths
// (DragSuccessSound, MyLoveFile, NearFile, FileList), which are file-system paths
// (UTF-8) converted at the file boundary.
#pragma once

#include "frame/ini_file.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovk {

// A font as the settings hold it. Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
struct TFontRecord {
    std::string Name;
    int Size = 0;
    int Color = 0;
    int Charset = 0;
    int Style = 0;
};

enum FontStyleBits : int {
    kFontBold = 1,
    kFontItalic = 2,
    kFontUnderline = 4,
    kFontStrikeOut = 8,
    kFontStyleMask = 15,
};

// Colour values: 0x00BBGGRR, or 0xFF0000nn for system colour nn.
inline constexpr int kColorWindow = -16777211;  // the system window-background colour

struct TAppIniLocations {
    std::string programFolder;  // folder of the running program, ending in '/'
    std::string configFolder;   // folder holding ovk.ini, ending in '/'
    std::string tempFolder;     // private temporary folder of this run, ending in '/'
};

struct ScreenSize {
    int width = 0;
    int height = 0;
};

class TAppIni {
public:
    enum class Program { Editor, Reader };

    // Section OvkForm: the main window.
    struct MainWindowKeys {
        static constexpr int kDesignedWidth = 767;
        static constexpr int kDesignedHeight = 489;
        static constexpr int kMaximized = 2;
        int State = 0;  // 0 normal, 2 maximised
        int Width = kDesignedWidth;
        int Height = kDesignedHeight;
        int Top = 0;   // centred on the screen unless stored
        int Left = 0;
        bool OvkFormVisible = true;
        bool csClipBoard = false;
        int SearchIndex = 0;
        // Stored inverted: true when the attachment bar was hidden at exit.
        bool ShowAttachment = false;
        int ShowAttachmentHeight = 70;

        bool attachmentBarShown() const { return !ShowAttachment; }
        void setAttachmentBarShown(bool shown) { ShowAttachment = !shown; }
    };
    // Section LeftForm: the left panel with tree, search and properties pages.
    struct LeftPanelKeys {
        int Width = 180;
        bool Visible = true;
    };
    // Section SliderForm: the reading mode.
    struct ReadingKeys {
        bool MouseControl = true;
        int PlaySpeed = 1;     // timer interval in milliseconds, 1 to 70
        int LineColor = 255;   // rule under every line
        int FontColor = 0;     // background of the reading window
    };
    // Sections TreeView and RichEdit.
    struct ControlLookKeys {
        std::optional<int> Color;
        std::optional<std::string> FontName;
        std::optional<int> FontSize;
        std::optional<int> FontColor;
        std::optional<int> Charset;
        int FontStyle = 0;
        std::optional<bool> Edit;      // RichEdit only: true means read-only
        std::optional<bool> WordWrap;  // RichEdit only
    };
    // Section ControlBar: one dockable tool bar, keys N+"Visible", N+"Left", ...
    struct ToolBarPlace {
        std::optional<bool> Visible;
        std::optional<int> Left, Top, Width, Height;
    };
    // Section StatusBar.
    struct StatusBarKeys {
        std::optional<bool> Visible;
    };

    // The tool bars whose places are written at exit, in writing order.
    static const std::vector<std::string_view>& savedToolBars(Program program);

    TAppIni(Program program, const TAppIniLocations& locations);

    // Reads every key (not LanguageIniFile, which the program entry reads). Missing keys
    // and values that are not numbers or out of range give the defaults.
    void load(const IniFile& ini, ScreenSize screen);
    // Writes every key of the program in the order of the file.
    void save(IniFile& ini, ScreenSize screen) const;

    // load() from IniPath; a missing or unreadable file gives the defaults (false).
    bool readFile(ScreenSize screen);
    // save() into IniPath, keeping what else the file holds. Never throws; false when
    // the file could not be written.
    bool writeFile(ScreenSize screen) const noexcept;

    Program program() const { return program_; }

    // The place of tool bar `name` (compared without regard to case), made on first use.
    ToolBarPlace& toolBar(std::string_view name);
    const ToolBarPlace* findToolBar(std::string_view name) const;

    // Not stored.
    std::string ProgramFolder;
    std::string IniPath;
    std::string TempFolder;
    int OptionsPage = 0;

    // Window sections.
    MainWindowKeys OvkForm;
    LeftPanelKeys LeftForm;
    ReadingKeys SliderForm;
    ControlLookKeys TreeView;
    ControlLookKeys RichEdit;
    TFontRecord SliderRichedit{"MS Sans Serif", 30, 16777215, 0, 0};
    std::map<std::string, ToolBarPlace> ControlBar;  // by folded tool bar name
    StatusBarKeys StatusBar;

    // Section SearchList: the search box history, at most ten entries.
    static constexpr std::size_t kSearchHistory = 10;
    std::vector<std::string> SearchList;

    // Section File.
    std::string LanguageIniFile;  // written at exit; the program entry reads it
    bool StartupPrompt = true;
    std::string DragSuccessSound;
    std::string MyLoveFile;
    std::string NearFile;
    std::array<std::string, 5> FileList;  // FileList0 is the most recent
    bool LoadNearFile = true;
    bool FileListVisible = true;
    bool MyLoveVisible = true;
    bool AutoSaveChecked = false;
    int AutoSaveSpan = 5;  // minutes
    bool SaveDbQuery = true;
    bool AutoCompress = false;
    bool AutoSort = false;
    bool DelRecordQuery = true;
    bool DelAttachQuery = true;
    bool FormatChangeCheck = true;
    int CompressLevel = 2;
    int ContentCompressLevel = 2;
    int LineOffset = 0;
    bool ClipTitleChecked = false;
    int ClipTitleLength = 50;
    bool SaveClipAlert = true;
    bool DontGuardLocal = true;
    int GuardCreateStyle = 0;
    bool DontaskSelectDrop = false;
    int SelectDropStyle = 0;
    bool ReadBookIsPlay = true;
    bool DelSpaceBetweenWord = false;
    bool DelSpaceBetweenLine = true;
    int FileImportAddChildNode = 0;
    bool FileImportAsk = true;
    int HtmlImportAction = 0;
    std::string ImportAsText = ".c;.cpp;.bas;.gb;.ini";  // always lower case
    int ListViewStyle = 0;
    bool CHMBookMark = true;
    bool CHMFullText = false;
    int ChmFontColor = 0;
    int csChmBackColor = 16777215;
    int ChmFontSize = 0;

    // Section csLittleBox: the floating drop box.
    int csLittleBoxTop = 100;
    int csLittleBoxLeft = 100;
    bool csLittleBoxVisible = true;

    // Sets ImportAsText, lower-cased.
    void setImportAsText(std::string_view extensions);

private:
    void loadGeometry(const IniFile& ini, ScreenSize screen);
    void saveGeometry(IniFile& ini, ScreenSize screen) const;
    void loadControlBar(const IniFile& ini);
    void saveControlBar(IniFile& ini) const;

    Program program_;
};

}  // namespace ovk
