/*
 * Flattens the document model into plain text and converts that text to code page 936 bytes; both
 * code-page entry points use CR LF line ends and pass their UTF-8 text through toGbk, which first
 * turns no-break spaces into plain spaces.
 */
#include "rtf/rtf_text.h"

#include "base/codec.h"
#include "rtf/rtf_reader.h"

namespace ovk::rtf {
namespace {

// Code page 936 has no no-break space; it reads as a plain space.
std::string toGbk(std::string_view utf8) {
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // U+00A0 is the two bytes C2 A0 in UTF-8; both are consumed, so "a\xC2\xA0b" becomes "a
        // b".
        if (utf8[i] == '\xC2' && i + 1 < utf8.size() && utf8[i + 1] == '\xA0') {
            text += ' ';
            ++i;
        } else {
            text += utf8[i];
        }
    }
    return utf8ToGbk(text);
}

}  // namespace

std::string plainText(const Document& doc, std::string_view lineEnd) {
    std::string out;
    bool first = true;
    for (const Paragraph& p : doc.paragraphs) {
        // The line end goes between paragraphs, so two paragraphs "a" and "b" give "a\r\nb", with
        // none after the last.
        if (!first) out.append(lineEnd);
        first = false;
        for (const Inline& i : p.inlines) {
            switch (i.kind) {
                case InlineKind::Text: out.append(i.text); break;
                case InlineKind::Tab: out += '\t'; break;
                case InlineKind::LineBreak: out.append(lineEnd); break;
                case InlineKind::Picture:
                case InlineKind::Object: break;
            }
        }
    }
    return out;
}

std::string plainTextGbk(const Document& doc) { return toGbk(plainText(doc, "\r\n")); }

std::string rtfToPlainTextGbk(std::string_view rtf) { return toGbk(rtfToPlainText(rtf, "\r\n")); }

}  // namespace ovk::rtf
