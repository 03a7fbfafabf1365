// The boundary between the library's byte text (code page 936 written as GB18030, see
// base/codec.h) and Qt's strings.
#pragma once

#include "frame/version.h"

#include <QString>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

class QLineEdit;

namespace ovk {

QString fromGbk(std::string_view bytes);
std::string toGbk(const QString& text);
// Lets `edit` take at most `limit` bytes of library text, what the library keeps of the
// field, so that nothing typed there is cut off when it is stored.
void limitLibraryBytes(QLineEdit* edit, std::size_t limit);
// Catalogue entry `index` as a Qt string.
QString msgText(int index);
// Catalogue file filters ("description|*.a;*.b", one or more pairs an entry) as one Qt file
// dialog filter. "*.*" stands for every file, with or without an extension.
QString dialogFilter(std::initializer_list<int> entries);

// "Version " and the number of the program running (the reader's while its texts are
// shown), for the about box, the error report and the idle title label.
QString versionText();
// Who makes Ovkbase, for the about box, the error report and the help menu.
inline const QString kMakerName = QStringLiteral("Ovkbase 开发组");
inline const QString kHomePage = QStringLiteral("https://ovkbase.example.org/");
inline const QString kSupportMail = QStringLiteral("mailto:support@ovkbase.example.org");

}  // namespace ovk
