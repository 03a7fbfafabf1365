// Where the programs find their files: the program folder (Language, plug-ins and the
// reader beside the programs), the settings folder, a private temporary folder and the
// folder where files the user names without a folder go.
#pragma once

#include "frame/app_ini.h"

#include <string>

namespace ovk {

// Folder of the running program, ending in '/'.
std::string programFolder();

// $XDG_CONFIG_HOME/ovkbase/ for the editor, $XDG_CONFIG_HOME/ovkbase/ovkread/ for the
// reader (the reader also keeps its English language file there), ending in '/'. The
// folder is made (mode 0700) when missing.
std::string configFolder(TAppIni::Program program);

// A folder of this run under the system temporary folder, mode 0700, made on first use
// and removed with everything in it when the program ends; the folders of runs that were
// killed are removed when it is made. Ends in '/'; empty when it could not be made.
std::string privateTempFolder();

// The user's documents folder, where a file named without a folder is made (the program
// folder is read-only once installed). Made when missing; the home folder when it cannot
// be. Ends in '/'.
std::string documentsFolder();

// A copy of `file` in documentsFolder() under its own name, or with "-2", "-3"... before
// its extension when that name is taken (nothing there is ever replaced). The copy's
// path; empty when it could not be made.
std::string copyIntoDocumentsFolder(const std::string& file);

// `typed` as it stands when it names a folder, otherwise the same name in
// documentsFolder(). An empty name stays empty.
std::string inDocumentsFolder(const std::string& typed);

TAppIniLocations appIniLocations(TAppIni::Program program);

// Name of the system locale, such as "zh_CN".
std::string systemLocaleName();

// Size of the primary screen in pixels (1024 by 768 when there is none).
ScreenSize primaryScreenSize();

}  // namespace ovk
