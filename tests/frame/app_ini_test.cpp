/*
 * Exercises TAppIni, the program settings object, against IniFile text. readFile and writeFile go
 * through ovk.ini on disk, while load and save work on an IniFile in memory and take the screen
 * size. The helpers build editor settings rooted at a chosen config folder and render what save
 * writes into an empty IniFile, so whole-text comparisons check values and the fixed section and
 * key order together. kDefaults is the expected text for untouched settings, and the tests assign
 * LanguageIniFile themselves before comparing because the saved text includes it.
 */
#include "frame/app_ini.h"

#include "base/codec.h"

#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

using ovk::IniFile;
using ovk::ScreenSize;
using ovk::TAppIni;
namespace fs = std::filesystem;

// Screen size passed to every load and save; the maximised-window rule derives positions from it,
// 1024 / 3 = 341 and 768 / 3 = 256.
constexpr ScreenSize kScreen{1024, 768};

// Builds editor settings whose second folder, with a slash appended, is where ovk.ini is looked
// for; the default gives IniPath /nonexistent/ovk.ini, so readFile finds nothing there.
TAppIni editorIni(const fs::path& config = "/nonexistent") {
    return TAppIni(TAppIni::Program::Editor, {"/opt/ovk/", config.string() + "/", "/tmp/x/"});
}

// Saves into an IniFile made from no bytes, so the result holds only what save writes, in save's
// order.
std::string savedText(const TAppIni& settings) {
    IniFile ini = IniFile::fromBytes("");
    settings.save(ini, kScreen);
    return ini.toBytes();
}

// What a first exit writes when nothing was changed (no window filled its keys in).
const char* const kDefaults =
    "[SearchList]\r\nListValues0=\r\nListValues1=\r\nListValues2=\r\nListValues3=\r\n"
    "ListValues4=\r\nListValues5=\r\nListValues6=\r\nListValues7=\r\nListValues8=\r\n"
    "ListValues9=\r\n"
    "[OvkForm]\r\nOvkFormVisible=1\r\nState=0\r\ncsClipBoard=0\r\nSearchIndex=0\r\n"
    "Width=767\r\nHeight=489\r\nLeft=128\r\nTop=139\r\nShowAttachment=0\r\n"
    "ShowAttachmentHeight=70\r\n"
    "[SliderForm]\r\nMouseControl=1\r\nPlaySpeed=1\r\nLineColor=255\r\nFontColor=0\r\n"
    "[LeftForm]\r\nWidth=180\r\nVisible=1\r\n"
    "[TreeView]\r\nFontStyle=0\r\n"
    "[RichEdit]\r\nFontStyle=0\r\n"
    "[SliderRichedit]\r\nFontName=MS Sans Serif\r\nFontSize=30\r\nFontColor=16777215\r\n"
    "Charset=0\r\nFontStyle=0\r\n"
    "[csLittleBox]\r\ncsLittleBoxVisible=1\r\ncsLittleBoxTop=100\r\ncsLittleBoxLeft=100\r\n"
    "[File]\r\nDragSuccessSound=\r\nMyLoveFile=\r\nNearFile=\r\nFileList0=\r\nFileList1=\r\n"
    "FileList2=\r\nFileList3=\r\nFileList4=\r\nLanguageIniFile=ovkchs.ini\r\n"
    "StartupPrompt=1\r\nLoadNearFile=1\r\nFileListVisible=1\r\nMyLoveVisible=1\r\n"
    "AutoSaveChecked=0\r\nAutoSaveSpan=5\r\nSaveDbQuery=1\r\nAutoCompress=0\r\nAutoSort=0\r\n"
    "DelRecordQuery=1\r\nDelAttachQuery=1\r\nFormatChangeCheck=1\r\nCompressLevel=2\r\n"
    "ContentCompressLevel=2\r\nLineOffset=0\r\nClipTitleChecked=0\r\nClipTitleLength=50\r\n"
    "SaveClipAlert=1\r\nDontGuardLocal=1\r\nGuardCreateStyle=0\r\nDontaskSelectDrop=0\r\n"
    "SelectDropStyle=0\r\nReadBookIsPlay=1\r\nDelSpaceBetweenWord=0\r\nDelSpaceBetweenLine=1\r\n"
    "FileImportAddChildNode=0\r\nFileImportAsk=1\r\nHtmlImportAction=0\r\n"
    "ImportAsText=.c;.cpp;.bas;.gb;.ini\r\nListViewStyle=0\r\nCHMBookMark=1\r\n"
    "CHMFullText=0\r\nChmFontColor=0\r\ncsChmBackColor=16777215\r\nChmFontSize=0\r\n";

TEST(AppIni, MissingFileGivesEveryDefaultAndTheFileOrder) {
    TAppIni settings = editorIni();
    // With no file, readFile reports false and every setting stays at its default.
    EXPECT_FALSE(settings.readFile(kScreen));
    // Needed for the comparison because kDefaults holds LanguageIniFile=ovkchs.ini.
    settings.LanguageIniFile = "ovkchs.ini";
    EXPECT_EQ(savedText(settings), kDefaults);
    // Keys that keep the windows' designed values stay empty.
    EXPECT_FALSE(settings.TreeView.Color);
    EXPECT_FALSE(settings.RichEdit.Edit);
    EXPECT_FALSE(settings.StatusBar.Visible);
    // The stored ShowAttachment key runs opposite to attachmentBarShown(): the defaults write 0
    // while the bar counts as shown, and the round-trip test reads 1 back for a hidden bar.
    EXPECT_TRUE(settings.OvkForm.attachmentBarShown());
    EXPECT_EQ(settings.IniPath, "/nonexistent/ovk.ini");
    EXPECT_EQ(settings.OptionsPage, 0);
}

TEST(AppIni, DamagedValuesGiveTheDefaults) {
    // Every number of the default file replaced by something that is no number.
    const std::string damaged =
        std::regex_replace(std::string(kDefaults), std::regex("=(-?[0-9]+)\r"), "=1x\r");
    // Guards against the pattern matching nothing, which would let the comparison below pass
    // trivially; for example Width=767\r becomes Width=1x\r, while text values such as FontName
    // stay as they are.
    ASSERT_NE(damaged, kDefaults);
    TAppIni settings = editorIni();
    // load reads from an IniFile in memory, so no file on disk is involved.
    settings.load(IniFile::fromBytes(damaged), kScreen);
    settings.LanguageIniFile = "ovkchs.ini";
    EXPECT_EQ(savedText(settings), kDefaults);

    // Numbers outside what the setting can mean are no better.
    struct Row {
        const char* section;
        const char* key;
        const char* value;
    } rows[] = {
        {"File", "AutoSaveSpan", "0"},        {"File", "CompressLevel", "4"},
        {"File", "ClipTitleLength", "-1"},   {"SliderForm", "PlaySpeed", "0"},
        {"File", "LineOffset", "3"},         {"OvkForm", "SearchIndex", "9"},
        {"File", "ListViewStyle", "-1"},     {"OvkForm", "State", "7"},
        {"OvkForm", "Width", "0"},           {"OvkForm", "Height", "-20"},
        {"SliderRichedit", "FontSize", "0"}, {"File", "HtmlImportAction", "3"},
    };
    // Each row is the only key of an otherwise empty IniFile, so any difference from kDefaults can
    // come only from that one rejected value.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.section) + "/" + r.key);
        IniFile ini;
        ini.writeString(r.section, r.key, r.value);
        TAppIni s = editorIni();
        s.load(ini, kScreen);
        s.LanguageIniFile = "ovkchs.ini";
        EXPECT_EQ(savedText(s), kDefaults);
    }
}

// Sets nearly every field away from its default, saves, loads into fresh settings and saves again;
// identical texts show that each written key is read back.
TEST(AppIni, SettingsRoundTripThroughTheFile) {
    TAppIni a = editorIni();
    // A non-ASCII entry checks that history bytes survive the round trip.
    a.SearchList = {"\xBB\xD8", "two"};
    a.OvkForm.Width = 800;
    a.OvkForm.Height = 600;
    a.OvkForm.Left = -4;
    a.OvkForm.Top = 10;
    a.OvkForm.csClipBoard = true;
    a.OvkForm.SearchIndex = 3;
    a.OvkForm.setAttachmentBarShown(false);
    a.OvkForm.ShowAttachmentHeight = 120;
    a.LeftForm = {250, false};
    a.SliderForm = {false, 70, 65280, ovk::kColorWindow};
    a.TreeView.Color = 15785955;
    // Font names are held in the settings' code page, so the test converts from UTF-8 before
    // assigning.
    a.TreeView.FontName = ovk::utf8ToGbk("宋体");
    a.TreeView.FontSize = 9;
    a.TreeView.FontStyle = ovk::kFontBold | ovk::kFontItalic;
    a.RichEdit.Edit = true;
    a.RichEdit.WordWrap = false;
    a.SliderRichedit = {"Serif", 40, 255, 134, ovk::kFontStrikeOut};
    a.toolBar("MenuToolBar") = {true, 0, 0, 300, 24};
    a.toolBar("FontToolBar").Visible = false;
    a.StatusBar.Visible = false;
    a.csLittleBoxTop = -50;
    a.csLittleBoxVisible = false;
    // File paths, unlike font names, are given in UTF-8; the check at the end shows they are
    // stored converted to the code page.
    a.DragSuccessSound = "/usr/share/sounds/叮.wav";
    a.MyLoveFile = "/home/u/资料/love.ovk";
    a.NearFile = "/home/u/near.ovk";
    // The empty third entry stays in place: FileList comes back identical, unlike the search
    // history, whose reading stops at the first empty entry.
    a.FileList = {"/a.ovk", "/b.ovk", "", "/d.ovk", "/e.ovk"};
    a.LanguageIniFile = "ovkeng.ini";
    a.StartupPrompt = false;
    a.AutoSaveChecked = true;
    a.AutoSaveSpan = 60;
    a.CompressLevel = 3;
    a.ContentCompressLevel = 0;
    a.LineOffset = 2;
    a.ClipTitleLength = 150;
    a.GuardCreateStyle = 1;
    a.HtmlImportAction = 2;
    // Mixed case on purpose; the list comes back as .txt;.md.
    a.setImportAsText(".TXT;.Md");
    a.ListViewStyle = 3;
    a.csChmBackColor = 0;
    a.ChmFontSize = 5;
    const std::string text = savedText(a);

    TAppIni b = editorIni();
    b.load(IniFile::fromBytes(text), kScreen);
    b.LanguageIniFile = a.LanguageIniFile;  // the program entry reads that one
    EXPECT_EQ(savedText(b), text);
    EXPECT_EQ(b.MyLoveFile, a.MyLoveFile);
    EXPECT_EQ(b.FileList, a.FileList);
    EXPECT_EQ(b.ImportAsText, ".txt;.md");
    EXPECT_EQ(b.TreeView.FontName, a.TreeView.FontName);
    EXPECT_FALSE(b.OvkForm.attachmentBarShown());
    // A hidden bar is stored as 1, the opposite of what the accessor reports.
    EXPECT_EQ(IniFile::fromBytes(text).value("OvkForm", "ShowAttachment"), "1");
    // Paths are stored in the settings' code page.
    EXPECT_EQ(IniFile::fromBytes(text).value("File", "MyLoveFile"),
              ovk::utf8ToGbk("/home/u/资料/love.ovk"));
}

TEST(AppIni, SpecialWritingRules) {
    TAppIni s = editorIni();
    // Maximised: a fixed size to come back to, whatever the window had.
    s.OvkForm.State = 2;
    // For the maximised state the 1000 set here does not reach the file.
    s.OvkForm.Width = 1000;
    IniFile ini = IniFile::fromBytes(savedText(s));
    EXPECT_EQ(ini.readInt("OvkForm", "State", 0), 2);
    // A width of 540 and a height of 411 are written, with left and top at a third of the 1024 by
    // 768 screen.
    EXPECT_EQ(ini.readInt("OvkForm", "Width", 0), 540);
    EXPECT_EQ(ini.readInt("OvkForm", "Height", 0), 411);
    EXPECT_EQ(ini.readInt("OvkForm", "Left", 0), 1024 / 3);
    EXPECT_EQ(ini.readInt("OvkForm", "Top", 0), 768 / 3);
    // ... and the next start is maximised, centred for the designed size underneath.
    TAppIni next = editorIni();
    next.load(ini, kScreen);
    EXPECT_EQ(next.OvkForm.State, 2);
    // Loading a maximised state drops the saved geometry for the defaults: Left 128 is (1024 -
    // 767) / 2 rounded down, as Top 139 in kDefaults is (768 - 489) / 2.
    EXPECT_EQ(next.OvkForm.Width, 767);
    EXPECT_EQ(next.OvkForm.Left, 128);

    // Style keys carry the four style bits alone, read and written.
    s.TreeView.FontStyle = 0x31;
    // 0x31 keeps only its low four bits, 0x1, so the key reads 1.
    EXPECT_EQ(IniFile::fromBytes(savedText(s)).value("TreeView", "FontStyle"), "1");
    next.load(IniFile::fromBytes("[RichEdit]\nFontStyle=255\n"), kScreen);
    // 255 masked to its low four bits gives 15.
    EXPECT_EQ(next.RichEdit.FontStyle, 15);

    // Three history entries: keys 0 to 2 hold them, 3 to 9 are empty.
    s.SearchList = {"a", "b", "c"};
    ini = IniFile::fromBytes(savedText(s));
    // All ten keys are written every time, the unused ones empty.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ini.value("SearchList", "ListValues" + std::to_string(i)),
                  i < 3 ? std::string(1, char('a' + i)) : std::string());
    // Reading stops at the first empty entry.
    next.load(IniFile::fromBytes("[SearchList]\nListValues0=x\nListValues1=\nListValues2=z\n"),
              kScreen);
    // ListValues2=z is never reached because ListValues1 is empty.
    EXPECT_EQ(next.SearchList, std::vector<std::string>{"x"});

    // Every character of a path is kept (code page 936 as GB18030); a name that is no
    // UTF-8 at all is not stored mangled.
    s.NearFile = "/home/u/\xF0\x9F\x98\x80 na\xC3\xAFve.ovk";
    next.load(IniFile::fromBytes(savedText(s)), kScreen);
    // The four-byte and two-byte UTF-8 sequences come back unchanged after conversion to the code
    // page and back.
    EXPECT_EQ(next.NearFile, s.NearFile);
    s.NearFile = "/home/u/\xFF.ovk";
    // The whole key is written empty rather than with the bad byte dropped or replaced.
    EXPECT_EQ(IniFile::fromBytes(savedText(s)).value("File", "NearFile"), "");
}

// Tool bar keys in section ControlBar are the bar name followed by Visible, Left, Top, Width or
// Height.
TEST(AppIni, ToolBarPlaces) {
    TAppIni s = editorIni();
    s.load(IniFile::fromBytes("[ControlBar]\n"
                              "menutoolbarVISIBLE=1\nMenuToolBarLeft=11\nMenuToolBarWidth=x\n"
                              "EditToolBarVisible=0\nSearchToolBarTop=5\nVisible=1\n"),
           kScreen);
    ASSERT_TRUE(s.findToolBar("MenuToolBar"));
    // Key names in the file match whatever their case.
    EXPECT_EQ(s.findToolBar("MenuToolBar")->Visible, true);
    // findToolBar also matches the bar name without regard to case.
    EXPECT_EQ(s.findToolBar("MENUTOOLBAR")->Left, 11);
    // A width that is no number leaves Width unset rather than zero.
    EXPECT_FALSE(s.findToolBar("MenuToolBar")->Width);
    EXPECT_EQ(s.findToolBar("SearchToolBar")->Top, 5);
    // A bar with no key in the file is not created on reading.
    EXPECT_FALSE(s.findToolBar("ViewToolBar"));

    s.toolBar("MenuToolBar") = {true, 1, 2, 3, 4};
    s.toolBar("ViewToolBar") = {false, 9, 9, 9, 9};
    s.toolBar("FileToolBar") = {true, 5, 6, 7, 8};
    s.toolBar("Unknown") = {true, 1, 1, 1, 1};
    IniFile ini;
    // SearchToolBar, read with only a Top key, and the bar named Unknown are both absent from what
    // save writes.
    s.save(ini, kScreen);
    // The saved tool bars in their order; positions only for the visible ones.
    EXPECT_EQ(ini.keys("ControlBar"),
              (std::vector<std::string>{
                  "MenuToolBarVisible", "MenuToolBarLeft", "MenuToolBarTop", "MenuToolBarWidth",
                  "MenuToolBarHeight", "EditToolBarVisible", "ViewToolBarVisible",
                  "FileToolBarVisible", "FileToolBarLeft", "FileToolBarTop", "FileToolBarWidth",
                  "FileToolBarHeight"}));
    // A hidden bar still writes its Visible key, as 0.
    EXPECT_EQ(ini.value("ControlBar", "ViewToolBarVisible"), "0");
}

// The reader program reads and writes fewer keys than the editor and keeps its own tool bar list.
TEST(AppIni, TheReaderKeepsItsSmallerKeyList) {
    TAppIni r(TAppIni::Program::Reader, {"/opt/ovk/", "/cfg/", "/tmp/x/"});
    r.load(IniFile::fromBytes("[File]\nAutoSaveSpan=9\nLineOffset=1\nNearFile=/n.ovk\n"
                              "[ControlBar]\nViewToolBarVisible=0\n"
                              "[RichEdit]\nEdit=1\nWordWrap=0\n"),
           kScreen);
    EXPECT_EQ(r.AutoSaveSpan, 5);  // not a key of the reader
    // LineOffset and NearFile are reader keys and come through.
    EXPECT_EQ(r.LineOffset, 1);
    EXPECT_EQ(r.NearFile, "/n.ovk");
    // Edit=1 in the file has no effect on the reader's RichEdit.Edit.
    EXPECT_FALSE(r.RichEdit.Edit);
    EXPECT_EQ(r.RichEdit.WordWrap, false);
    // Its tool bars are shown unless the file says otherwise.
    EXPECT_EQ(r.findToolBar("ViewToolBar")->Visible, false);
    EXPECT_EQ(r.findToolBar("SearchToolBar")->Visible, true);

    r.LanguageIniFile = "ovkeng.ini";
    IniFile ini;
    r.save(ini, kScreen);
    // Sections and keys outside the reader's list are left out of the saved file entirely.
    EXPECT_FALSE(ini.hasSection("SearchList"));
    EXPECT_FALSE(ini.hasSection("csLittleBox"));
    EXPECT_FALSE(ini.value("OvkForm", "csClipBoard"));
    EXPECT_FALSE(ini.value("OvkForm", "ShowAttachment"));
    EXPECT_FALSE(ini.value("File", "StartupPrompt"));
    // The reader's File section, exactly and in this order.
    EXPECT_EQ(ini.keys("File"),
              (std::vector<std::string>{"MyLoveFile", "NearFile", "FileList0", "FileList1",
                                        "FileList2", "FileList3", "FileList4", "LanguageIniFile",
                                        "LoadNearFile", "FileListVisible", "MyLoveVisible",
                                        "LineOffset", "ListViewStyle"}));
    // Collects the ControlBar keys ending in Visible, the size check skipping a bare Visible key;
    // all five reader bars are saved although only ViewToolBar came from the file.
    std::vector<std::string> bars;
    for (const std::string& k : ini.keys("ControlBar"))
        if (k.size() > 7 && k.compare(k.size() - 7, 7, "Visible") == 0) bars.push_back(k);
    EXPECT_EQ(bars, (std::vector<std::string>{"MenuToolBarVisible", "OtherToolbarVisible",
                                              "ViewToolBarVisible", "SearchToolBarVisible",
                                              "FileToolBarVisible"}));
}

// Round trip through a real ovk.ini holding a comment, an unknown key and an unknown section.
TEST(AppIni, WritingTheFileKeepsWhatElseItHolds) {
    const fs::path dir = frameScratch("appini_write");
    {
        // Binary mode so the CR LF line ends reach the file unchanged.
        std::ofstream out(dir / "ovk.ini", std::ios::binary);
        out << "; my notes\r\n[File]\r\nAutoSaveSpan=7\r\nMine=keep\r\n[Other]\r\nx=1\r\n";
    }
    TAppIni s = editorIni(dir);
    ASSERT_TRUE(s.readFile(kScreen));
    EXPECT_EQ(s.AutoSaveSpan, 7);
    s.AutoSaveSpan = 9;
    ASSERT_TRUE(s.writeFile(kScreen));
    IniFile back;
    // Loaded separately so the checks see the bytes on disk.
    ASSERT_TRUE(back.load((dir / "ovk.ini").string()));
    EXPECT_EQ(back.readInt("File", "AutoSaveSpan", 0), 9);
    EXPECT_EQ(back.value("File", "Mine"), "keep");
    EXPECT_EQ(back.value("Other", "x"), "1");
    // rfind from position 0 matches only at the start: the comment and key order survive, with
    // AutoSaveSpan changed in place.
    EXPECT_EQ(back.toBytes().rfind("; my notes\r\n[File]\r\nAutoSaveSpan=9\r\nMine=keep\r\n", 0),
              0u);

    // A folder that cannot be written: the error is swallowed and reported as false.
    TAppIni nowhere = editorIni(dir / "missing" / "deeper");
    EXPECT_FALSE(nowhere.writeFile(kScreen));
}

}  // namespace
