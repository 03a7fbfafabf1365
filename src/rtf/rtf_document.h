// The neutral document model of a rich-text article: what the RTF reader produces,
// what the RTF writer consumes and what the article editor converts to and from its
// own document. Text is UTF-8; lengths are in twips (1/20 point) unless a name says
// otherwise.
//
// The text an article shows (plainText in rtf_text.h) is read from this model: each
// paragraph is one line, paragraphs and line breaks both end a line with CR LF, a tab
// is a tab, pictures and objects add nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovk::rtf {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

enum class VerticalPosition { Normal, Superscript, Subscript };

struct CharFormat {
    std::string fontName;     // UTF-8; empty: the default font of the reader
    int charset = 0;          // the font's RTF \fcharset (0 ANSI, 134 GB2312, 136 Big5, ...)
    int sizeHalfPoints = 24;  // \fs: 24 is 12 pt
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool protectedText = false;  // \protect: changes need the editor's permission
    VerticalPosition vertical = VerticalPosition::Normal;
    int offsetHalfPoints = 0;            // \up (positive) / \dn (negative) baseline offset
    std::optional<Rgb> color;            // nullopt: automatic (the window text colour)
    std::optional<Rgb> background;       // \highlight or \chcbpat; nullopt: none
    std::string link;                    // UTF-8 target of a HYPERLINK field; empty: none
    bool operator==(const CharFormat&) const = default;
};

enum class Alignment { Left, Right, Center, Justify };

enum class TabKind { Left, Center, Right, Decimal };

struct TabStop {
    int position = 0;  // twips from the left indent's origin (the page margin)
    TabKind kind = TabKind::Left;
    bool operator==(const TabStop&) const = default;
};

struct ParaFormat {
    Alignment alignment = Alignment::Left;
    int firstIndent = 0;  // \fi: first line relative to leftIndent (negative: hanging)
    int leftIndent = 0;   // \li
    int rightIndent = 0;  // \ri
    int spaceBefore = 0;  // \sb
    int spaceAfter = 0;   // \sa
    bool bullet = false;  // a bulleted paragraph (the bullet itself is not part of the text)
    // A table row read as one paragraph: each cell's text ends with a tab. Only the
    // readers of the model that lay out tables (published pages) look at it.
    bool tableRow = false;
    std::vector<TabStop> tabs;
    bool operator==(const ParaFormat&) const = default;
};

enum class PictureFormat { Png, Jpeg, Emf, Wmf, Bitmap };

struct Picture {
    PictureFormat format = PictureFormat::Png;
    std::string data;        // the picture's bytes (decoded from the RTF hex or \bin data)
    int widthPixels = 0;     // \picw / \pich: the picture's own size (metafiles: its units)
    int heightPixels = 0;
    int goalWidth = 0;       // \picwgoal / \pichgoal: shown size in twips, 0 if not given
    int goalHeight = 0;
    int scaleX = 100;        // \picscalex / \picscaley in per cent
    int scaleY = 100;
    int metafileMapMode = 8; // \wmetafileN: the mapping mode of a Windows metafile
    bool operator==(const Picture&) const = default;

    // Metafiles and device-independent bitmaps are kept as they are and shown as a
    // placeholder of their shown size; PNG and JPEG are shown as pictures.
    bool isOpaque() const { return format != PictureFormat::Png && format != PictureFormat::Jpeg; }
};

// An embedded object: the whole `{\object ...}` group as it stood in the RTF, written
// back unchanged. `result` is the picture the object showed, if any.
struct EmbeddedObject {
    std::string rtf;         // the group's bytes, braces included
    std::string className;   // \objclass, UTF-8 (for the placeholder)
    int width = 0;           // \objw / \objh in twips
    int height = 0;
    std::optional<Picture> result;
    bool operator==(const EmbeddedObject&) const = default;
};

enum class InlineKind { Text, Tab, LineBreak, Picture, Object };

// One piece of a paragraph. Text holds no tab, CR or LF: those are pieces of their own.
struct Inline {
    InlineKind kind = InlineKind::Text;
    CharFormat format;
    std::string text;        // UTF-8; InlineKind::Text only
    Picture picture;         // InlineKind::Picture only
    EmbeddedObject object;   // InlineKind::Object only
    bool operator==(const Inline&) const = default;
};

struct Paragraph {
    ParaFormat format;
    std::vector<Inline> inlines;
    bool operator==(const Paragraph&) const = default;
};

// A document always holds at least one paragraph (an empty document: one empty one).
struct Document {
    std::vector<Paragraph> paragraphs{Paragraph{}};
    bool operator==(const Document&) const = default;
};

}  // namespace ovk::rtf
