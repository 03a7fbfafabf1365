// The interface between the editor and its plug-ins. A plug-in is a shared library
// (*.so) in the "plug-ins" folder beside the editor that exports InitProc with C linkage.
// The editor calls InitProc once at start-up and then the seven methods of the object it
// returns, always on its user-interface thread.
//
// This header is all a plug-in needs of the editor; see docs/plug-ins.md.
#pragma once

#include <cstddef>

extern "C" {

// What the editor hands to InitProc. It lives only during the call: copy what you need.
// The pointers are the editor's own objects (Qt objects where they are windows).
struct PlugInContext {
    void* application;           // the QApplication
    void* mainWindow;            // the main window (a QWidget); find controls by object name
    void* dropBox;               // the floating drop box (a QWidget), or null
    void* library;               // the open library object at load time: none at start-up
    bool* ignoreClipboardChange;  // set it around your own clipboard writes
};

}  // extern "C"

// A string buffer as the methods pass them: byte 0 holds the length (0 to 255), the
// bytes of the text follow, UTF-8. Out-buffers are 256 bytes long.
inline constexpr std::size_t kPlugInStringSize = 256;

// The plug-in object. The editor calls the methods by their place in the table of
// virtual functions, so their order is part of the interface and nothing may be added
// before them; the destructor is not virtual and the editor never deletes the object:
// the library frees it when it is unloaded.
class TPlugIn {
public:
    // The language file in use ("ovkchs.ini", "ovkcht.ini", "ovkeng.ini"), before every
    // GetCaption and GetHint.
    virtual void SetLanguage(const unsigned char* languageFile) = 0;
    // The user ran the command; `sender` is its QAction.
    virtual void Execute(void* sender) = 0;
    // Asked when the application is idle: the command is enabled exactly when true.
    virtual bool IsEnabled() = 0;
    virtual void GetCaption(unsigned char* buffer) = 0;
    // "short|long": the tool tip and the status bar text, or one text for both.
    virtual void GetHint(unsigned char* buffer) = 0;
    virtual const char* GetInfo() = 0;
    // A shortcut in the form menus show ("Ctrl+Shift+E"), or empty for none.
    virtual void GetShortCut(unsigned char* buffer) = 0;

protected:
    ~TPlugIn() = default;
};

extern "C" {
// Exported by every plug-in under this name. Returns the plug-in object, or null to
// decline (the editor then unloads the library).
using InitProcFunction = TPlugIn* (*)(PlugInContext* context);
}
