// Text and web fragments offered by the clipboard or by a drop, in the forms the
// capture stores: text as library bytes with CR LF line ends, a fragment laid out as
// "HTML Format" data with the address of the page it came from.
#pragma once

#include <QString>

#include <string>

class QMimeData;

namespace ovk {

// The data offers text (T) / an HTML fragment (H).
bool offersText(const QMimeData* data);
bool offersHtml(const QMimeData* data);
// The text in the library's code page, every line ended by CR LF; where only a fragment
// is offered, the fragment's text.
std::string capturedText(const QMimeData* data);
// The address of the page a fragment was copied from, where the browser gives one;
// empty otherwise.
QString sourceAddress(const QMimeData* data);
// The fragment as "HTML Format" data (UTF-8).
std::string capturedHtmlFormat(const QMimeData* data);

}  // namespace ovk
