/*
 * Converts what a QMimeData offers into the forms the capture stores. capturedText turns every
 * line end into CR LF and converts the text to the library's code page; when no text is offered,
 * it uses the text of the HTML fragment. capturedHtmlFormat wraps the fragment together with the
 * page address that sourceAddress finds in browser-specific formats. decodeAddress reads each of
 * those formats as either UTF-16 or UTF-8.
 */
#include "platform/captured_data.h"

#include "base/codec.h"
#include "capture/html_format.h"
#include "transfer/html_to_text.h"

#include <QMimeData>
#include <QStringList>
#include <QUrl>

namespace ovk {

namespace {

// Formats in which browsers name the page a copy or drag came from.
const char* const kSourceFormats[] = {"text/x-moz-url-priv", "chromium/x-source-url"};

// Some of them are UTF-16 (with or without a byte order mark), others UTF-8.
QString decodeAddress(const QByteArray& bytes) {
    // Bytes are read as UTF-16 only when there are at least two, their count is even, and they
    // hold a NUL byte or begin with FF FE; for example, "h\0t\0" decodes to two characters, while
    // ASCII text in UTF-8 has no NUL byte and falls through.
    if (bytes.size() >= 2 && bytes.size() % 2 == 0 && (bytes.contains('\0') || bytes.startsWith("\xFF\xFE"))) {
        QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                       bytes.size() / 2);
        if (s.startsWith(QChar(0xFEFF)))
            s.remove(0, 1);
        return s;
    }
    return QString::fromUtf8(bytes);
}

}  // namespace

bool offersText(const QMimeData* data) {
    return data && data->hasText();
}

bool offersHtml(const QMimeData* data) {
    return data && data->hasHtml();
}

std::string capturedText(const QMimeData* data) {
    if (!offersText(data))
        return offersHtml(data) ? HtmlToText(utf8ToGbk(data->html().toStdString()), false)
                                : std::string();
    QString text = data->text();
    // The three replacements must run in this order so that each ending becomes exactly one CR LF:
    // "a\r\nb\rc" first becomes "a\nb\nc", and then "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return utf8ToGbk(text.toStdString());
}

QString sourceAddress(const QMimeData* data) {
    if (!data)
        return {};
    for (const char* format : kSourceFormats) {
        const QString value = decodeAddress(data->data(QLatin1String(format)));
        // The first line only.
        const QString first = value.section(u'\n', 0, 0).trimmed();
        const QUrl url(first);
        // A first line without a scheme, such as an empty value or a bare path, is rejected and
        // the next format is tried.
        if (url.isValid() && !url.scheme().isEmpty())
            return first;
    }
    return {};
}

std::string capturedHtmlFormat(const QMimeData* data) {
    if (!offersHtml(data))
        return {};
    return makeHtmlFormat(data->html().toStdString(), sourceAddress(data).toStdString());
}

}  // namespace ovk
