// File type names and icons of file-name extensions, from the desktop's MIME database
// and icon theme. Extensions are given with their dot (".txt"); case does not matter.
#pragma once

#include <QIcon>
#include <QString>

namespace ovk {

// The extension of a file name with its dot, from the last dot of the name's last
// component; empty when the name has none.
QString fileExtension(const QString& fileName);

// The desktop's name for the type of files with `extension` ("PNG image"); empty for an
// extension the MIME database does not know.
QString FileTypeName(const QString& extension);

// The index of the icon of files with `extension` in the process-wide icon list; the
// same extension always gives the same index.
int SystemIconIndex(const QString& extension);

// Icon `index` of that list; a plain file icon for an index it does not hold.
QIcon systemIcon(int index);

}  // namespace ovk
