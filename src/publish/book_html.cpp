/*
 * Turns parsed rich text and plain text into the HTML fragments the books embed. appendDocument
 * gathers consecutive table-row paragraphs into one table and consecutive bulleted ones into one
 * list, and writes every other paragraph as a <p>. Each paragraph's inlines go through
 * appendInlines, which puts a run of equally styled text in a single <span>. Text passes through
 * appendEscaped, styles are built only from numbers and fixed keywords, and a picture reaches the
 * page only when pictureMediaType accepts its header and the caller's PictureSource returns a src.
 */
#include "publish/book_html.h"

#include "base/utf8.h"

#include <cstdio>

namespace ovk::book {
namespace {

using rtf::Alignment;
using rtf::CharFormat;
using rtf::Inline;
using rtf::InlineKind;
using rtf::Paragraph;

bool keptCharacter(char32_t c) {
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    // Besides the C0 controls, the C1 range and the two non-character ranges are dropped. The mask
    // test catches the last two code points of every plane, for example U+FFFE, U+1FFFF and
    // U+10FFFE.
    if (c >= 0x7F && c <= 0x9F) return false;
    if (c >= 0xFDD0 && c <= 0xFDEF) return false;
    return (c & 0xFFFE) != 0xFFFE;
}

std::string points(int twips) {
    char buf[32];
    // Twips are twentieths of a point: 240 twips gives "12pt" and 30 gives "1.5pt", because %g
    // drops trailing zeros.
    std::snprintf(buf, sizeof buf, "%gpt", twips / 20.0);
    return buf;
}

std::string colour(const rtf::Rgb& c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

// The style of a run of text; empty for the default look.
std::string runStyle(const CharFormat& f) {
    std::string s;
    if (f.bold) s += "font-weight:bold;";
    if (f.italic) s += "font-style:italic;";
    if (f.underline || f.strikeOut || !f.link.empty()) {
        s += "text-decoration:";
        if (f.underline || !f.link.empty()) s += " underline";
        if (f.strikeOut) s += " line-through";
        s += ';';
    }
    if (f.color) s += "color:" + colour(*f.color) + ';';
    if (f.background) s += "background-color:" + colour(*f.background) + ';';
    // A size of 24 half-points (12 points) is the default and gets no rule. 36 half-points gives
    // font-size 1.5em.
    if (f.sizeHalfPoints > 0 && f.sizeHalfPoints != 24) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "font-size:%gem;", f.sizeHalfPoints / 24.0);
        s += buf;
    }
    if (f.vertical == rtf::VerticalPosition::Superscript) s += "vertical-align:super;font-size:smaller;";
    if (f.vertical == rtf::VerticalPosition::Subscript) s += "vertical-align:sub;font-size:smaller;";
    return s;
}

std::string paragraphStyle(const rtf::ParaFormat& f) {
    std::string s;
    switch (f.alignment) {
        case Alignment::Right: s += "text-align:right;"; break;
        case Alignment::Center: s += "text-align:center;"; break;
        case Alignment::Justify: s += "text-align:justify;"; break;
        case Alignment::Left: break;
    }
    if (f.leftIndent > 0) s += "margin-left:" + points(f.leftIndent) + ';';
    if (f.rightIndent > 0) s += "margin-right:" + points(f.rightIndent) + ';';
    // A hanging indent is written only while it stays within the left margin. With leftIndent 360,
    // a firstIndent of -360 is kept, but -720 would reach left of the page edge and is left out.
    if (f.firstIndent != 0 && f.firstIndent >= -f.leftIndent)
        s += "text-indent:" + points(f.firstIndent) + ';';
    if (f.spaceBefore > 0) s += "margin-top:" + points(f.spaceBefore) + ';';
    if (f.spaceAfter > 0) s += "margin-bottom:" + points(f.spaceAfter) + ';';
    return s;
}

void openElement(std::string& out, std::string_view name, const std::string& style) {
    out += '<';
    out += name;
    if (!style.empty()) {
        out += " style=\"";
        out += style;  // made here from numbers and fixed words only
        out += '"';
    }
    out += '>';
}

void appendPicture(std::string& out, const rtf::Picture& p, const PictureSource& pictures) {
    // Pictures marked opaque, and any picture when the caller gives no source, produce no markup
    // at all.
    if (p.isOpaque() || !pictures) return;
    const std::string_view type = pictureMediaType(p.data);
    if (type.empty()) return;
    const std::string src = pictures(p.data, type);
    if (src.empty()) return;
    out += "<img alt=\"\" src=\"";
    out += src;
    out += '"';
    // Goal sizes are in twips and scales are percentages, so a goal width of 1440 at 50% gives 720
    // twips, written as 36pt. When either side comes out as zero, the picture keeps its natural
    // size.
    const int width = p.goalWidth * p.scaleX / 100, height = p.goalHeight * p.scaleY / 100;
    if (width > 0 && height > 0)
        out += " style=\"width:" + points(width) + ";height:" + points(height) + ";max-width:100%\"";
    out += "/>";
}

// The inlines [from, to) with runs of one format in one <span>.
void appendInlines(std::string& out, const std::vector<Inline>& inlines, size_t from, size_t to,
                   const PictureSource& pictures) {
    std::string open;  // the style of the span now open; none when `inSpan` is false
    bool inSpan = false;
    const auto close = [&] {
        if (inSpan) out += "</span>";
        inSpan = false;
    };
    for (size_t k = from; k < to; ++k) {
        const Inline& in = inlines[k];
        switch (in.kind) {
            case InlineKind::Text:
            case InlineKind::Tab: {
                const std::string style = runStyle(in.format);
                // A new span opens only when the style changes. Text with the default (empty)
                // style closes any open span and is written bare.
                if (!inSpan || style != open) {
                    close();
                    if (!style.empty()) {
                        openElement(out, "span", style);
                        inSpan = true;
                        open = style;
                    }
                }
                // A tab has no HTML equivalent inside a paragraph, so it becomes four non-breaking
                // spaces.
                if (in.kind == InlineKind::Tab) out += "&#160;&#160;&#160;&#160;";
                else appendEscaped(out, in.text);
                break;
            }
            case InlineKind::LineBreak:
                close();
                out += "<br/>";
                break;
            case InlineKind::Picture:
                close();
                appendPicture(out, in.picture, pictures);
                break;
            case InlineKind::Object:
                // An embedded object shows only its result picture, if it has one.
                close();
                if (in.object.result) appendPicture(out, *in.object.result, pictures);
                break;
        }
    }
    close();
}

void appendParagraph(std::string& out, std::string_view element, const Paragraph& p,
                     const PictureSource& pictures) {
    openElement(out, element, paragraphStyle(p.format));
    // An empty paragraph gets a line break so it keeps the height of one line.
    if (p.inlines.empty()) out += "<br/>";
    appendInlines(out, p.inlines, 0, p.inlines.size(), pictures);
    out += "</";
    out += element;
    out += '>';
}

// A row: each cell ends with a tab; what follows the last tab is a cell only when it
// holds something.
void appendRow(std::string& out, const Paragraph& p, const PictureSource& pictures) {
    out += "<tr>";
    size_t start = 0;
    // The loop runs one step past the end so that the text after the last tab can be handled. For
    // example, "a\tb\t" gives cells a and b, "a\tb" gives a and b too, and a lone tab gives one
    // empty cell.
    for (size_t k = 0; k <= p.inlines.size(); ++k) {
        const bool end = k == p.inlines.size();
        if (!end && p.inlines[k].kind != InlineKind::Tab) continue;
        if (!end || k > start) {
            out += "<td>";
            appendInlines(out, p.inlines, start, k, pictures);
            out += "</td>";
        }
        start = k + 1;
    }
    out += "</tr>";
}

}  // namespace

std::string_view markupEntity(char c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&#39;";
        default: return {};
    }
}

void appendEscaped(std::string& out, std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        // ASCII bytes are handled one at a time. Any other byte starts a sequence that
        // nextCodePoint decodes, moving i past it.
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            if (const std::string_view entity = markupEntity(char(b)); !entity.empty())
                out += entity;
            else if (keptCharacter(b))
                out += char(b);
            continue;
        }
        const char32_t c = nextCodePoint(s, i);
        if (keptCharacter(c)) appendUtf8(out, c);
    }
}

std::string escaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    appendEscaped(out, utf8);
    return out;
}

std::string_view pictureMediaType(std::string_view b) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(b[k]); };
    const auto be16 = [&](size_t k) { return unsigned(at(k)) << 8 | at(k + 1); };
    const auto be32 = [&](size_t k) { return uint32_t(be16(k)) << 16 | be16(k + 2); };
    // PNG: the signature, then an IHDR chunk with a size.
    if (b.size() >= 33 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) &&
        be32(8) == 13 && b.substr(12, 4) == "IHDR" && be32(16) > 0 && be32(20) > 0)
        return "image/png";
    // GIF: the signature and a logical screen with a size.
    if (b.size() >= 13 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a") &&
        (at(6) | at(7)) != 0 && (at(8) | at(9)) != 0)
        return "image/gif";
    // JPEG: the start of image, then segments up to a frame header with a size.
    if (b.size() >= 4 && at(0) == 0xFF && at(1) == 0xD8) {
        size_t k = 2;
        // The walk goes from segment to segment. Each segment starts with 0xFF and a marker,
        // followed by a big-endian length that includes the two length bytes themselves. Extra
        // 0xFF bytes are skipped as fill.
        while (k + 4 <= b.size() && at(k) == 0xFF) {
            const unsigned marker = at(k + 1);
            if (marker == 0xFF) {
                ++k;
                continue;
            }
            const unsigned length = be16(k + 2);
            if (length < 2) break;
            // Start-of-frame markers lie from C0 to CF, apart from C4, C8 and CC, which mark other
            // segments. In a frame header, the height is at k+5 and the width at k+7, so k+9 bytes
            // must be present.
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                               marker != 0xC8 && marker != 0xCC;
            if (frame)
                return k + 9 <= b.size() && be16(k + 5) > 0 && be16(k + 7) > 0 ? "image/jpeg"
                                                                                : std::string_view();
            // A segment that runs past the data ends the loop through its condition, so the result
            // is empty.
            k += 2 + length;
        }
    }
    return {};
}

void appendDocument(std::string& out, const rtf::Document& doc, const PictureSource& pictures) {
    const auto& ps = doc.paragraphs;
    for (size_t i = 0; i < ps.size();) {
        // A paragraph that is both a table row and bulleted goes into the table. That is also why
        // a list stops at the first table row.
        if (ps[i].format.tableRow) {
            out += "<table><tbody>";
            for (; i < ps.size() && ps[i].format.tableRow; ++i) appendRow(out, ps[i], pictures);
            out += "</tbody></table>";
        } else if (ps[i].format.bullet) {
            out += "<ul>";
            for (; i < ps.size() && ps[i].format.bullet && !ps[i].format.tableRow; ++i)
                appendParagraph(out, "li", ps[i], pictures);
            out += "</ul>";
        } else {
            appendParagraph(out, "p", ps[i++], pictures);
        }
        out += '\n';
    }
}

void appendTextParagraphs(std::string& out, std::string_view text) {
    if (text.empty()) return;
    size_t start = 0;
    // Using <= lets text that ends in a line break reach one more pass, which stops at the check
    // below instead of writing an extra empty paragraph. For example, "a\r\nb\n" gives two
    // paragraphs, and "\n" gives one empty paragraph.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (end == text.size() && line.empty() && start > 0) break;  // no line after the last end
        if (line.empty()) {
            out += "<p><br/></p>\n";
        } else {
            out += "<p>";
            appendEscaped(out, line);
            out += "</p>\n";
        }
        if (end == text.size()) break;
        // CR LF counts as a single break. A CR or LF on its own also counts as one, so "a\n\nb"
        // keeps an empty paragraph between a and b.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

}  // namespace ovk::book
