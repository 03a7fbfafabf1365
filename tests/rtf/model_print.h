// Readable failure messages for the document model.
#pragma once

#include "rtf/rtf_document.h"

#include <ostream>

namespace ovk::rtf {

// Prints an absent colour as "auto", so a failure message tells the automatic colour apart from
// any explicit rgb value.
inline void PrintTo(const std::optional<Rgb>& c, std::ostream* os) {
    if (!c) {
        *os << "auto";
        return;
    }
    *os << "rgb(" << int(c->r) << "," << int(c->g) << "," << int(c->b) << ")";
}

// Puts font, charset, size, flags, vertical position, offset, colours and link between braces;
// each flag appears only when set and the link only when non-empty, so a default format stays
// short.
inline void PrintTo(const CharFormat& f, std::ostream* os) {
    *os << "{font '" << f.fontName << "'/" << f.charset << " size " << f.sizeHalfPoints
        << (f.bold ? " b" : "") << (f.italic ? " i" : "") << (f.underline ? " ul" : "")
        << (f.strikeOut ? " strike" : "") << (f.protectedText ? " protect" : "")
        << " vpos " << int(f.vertical) << " offset " << f.offsetHalfPoints << " colour ";
    PrintTo(f.color, os);
    *os << " back ";
    PrintTo(f.background, os);
    if (!f.link.empty()) *os << " link " << f.link;
    *os << "}";
}

// Starts each run on its own indented line and adds the picture format and byte count, or the
// object's RTF length, only for runs of those kinds; the bytes themselves are never printed.
inline void PrintTo(const Inline& i, std::ostream* os) {
    *os << "\n  kind " << int(i.kind) << " '" << i.text << "' ";
    PrintTo(i.format, os);
    if (i.kind == InlineKind::Picture)
        *os << " picture " << int(i.picture.format) << " " << i.picture.data.size() << " bytes";
    if (i.kind == InlineKind::Object) *os << " object " << i.object.rtf.size() << " bytes";
}

// Tab stops print as a count only; the runs follow through the Inline overload.
inline void PrintTo(const Paragraph& p, std::ostream* os) {
    const ParaFormat& f = p.format;
    *os << "paragraph align " << int(f.alignment) << " fi " << f.firstIndent << " li "
        << f.leftIndent << " ri " << f.rightIndent << " sb " << f.spaceBefore << " sa "
        << f.spaceAfter << (f.bullet ? " bullet" : "") << " tabs " << f.tabs.size();
    for (const Inline& i : p.inlines) PrintTo(i, os);
}

}  // namespace ovk::rtf
