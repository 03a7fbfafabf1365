// Where the programs find their files: the program folder (Language, plug-ins and the
// reader beside the programs), the settings folder and a private temporary folder.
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
// and removed with everything in it when the program ends. Ends in '/'; empty when it
// could not be made.
std::string privateTempFolder();

TAppIniLocations appIniLocations(TAppIni::Program program);

// Name of the system locale, such as "zh_CN".
std::string systemLocaleName();

// Size of the primary screen in pixels (1024 by 768 when there is none).
ScreenSize primaryScreenSize();

}  // namespace ovk
