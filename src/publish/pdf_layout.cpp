/*
 * Lays text and pictures out line by line onto PDF pages. Each character or picture becomes an
 * atom that push appends to line_. push records the last place a break is allowed, and when the
 * next visible atom would run past available() it hands the head of the line to emitLine. emitLine
 * opens a page when none is open, moves y_ down, writes the text runs, images, underlines and link
 * annotations into the page content, then pushes the leftover atoms again. Every paragraph entry
 * point calls beginParagraph, feeds atoms, and calls endParagraph; styles_[0] stays the plain
 * style.
 */
#include "publish/pdf_layout.h"

#include "base/utf8.h"

#include <algorithm>
#include <cmath>

namespace ovk {

namespace {

// Sizes and distances in points: heading font size, spacing of the default tab stops, room between
// a bullet and its text, and the footer's baseline height above the page bottom with its font
// size.
constexpr double kHeadingSize = 16;
constexpr double kDefaultTab = 36;
constexpr double kBulletRoom = 12;
constexpr double kFooterBaseline = 16, kFooterSize = 9;

// Marks a line does not begin with, and marks it does not end with.
constexpr std::u32string_view kClosing = U"，。、；：？！）】」』》〉”’…·％,.;:?!)]}%";
constexpr std::u32string_view kOpening = U"（【「『《〈“‘([{";

// Every code point from 0x2E80 up counts here, so push allows a break on either side of such a
// character.
bool eastAsian(char32_t c) { return c >= 0x2E80; }
bool closing(char32_t c) { return kClosing.find(c) != std::u32string_view::npos; }
bool opening(char32_t c) { return kOpening.find(c) != std::u32string_view::npos; }

// PDF operands are separated by whitespace, so each number is followed by one space.
void appendNumber(std::string& out, double v) {
    appendReal(out, v);
    out += ' ';
}

// Twips to points, kept within the page.
double points(int twips) { return std::clamp(twips / 20.0, -500.0, 500.0); }

}  // namespace

// Glyph widths are summed and scaled by size / 1000; for example, a total of 1500 at size 12 gives
// 18 points.
double pdfTextWidth(std::string_view text, double size) {
    const PdfFaces& faces = pdfFaces();
    double width = 0;
    for (size_t i = 0; i < text.size();) width += pdfGlyph(faces, nextCodePoint(text, i)).width;
    return width * size / 1000;
}

// Control characters are skipped. Drawing stops at the first glyph that would pass maxWidth, so
// nothing after the cut is shown. A change of font closes the open hex string and selects the new
// font before continuing. When no glyph fits, only the empty BT…ET text object is written and 0 is
// returned.
double pdfShowText(TPdfDoc& doc, double x, double baseline, double size, std::string_view text,
                   double maxWidth) {
    const PdfFaces& faces = pdfFaces();
    std::string& out = doc.content();
    out += "BT\n0 0 0 rg\n";
    appendNumber(out, x);
    appendNumber(out, baseline);
    out += "Td\n";
    double width = 0;
    int font = -1;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        if (c < 0x20) continue;
        const PdfGlyph g = pdfGlyph(faces, c);
        if (width + g.width * size / 1000 > maxWidth) break;
        width += g.width * size / 1000;
        const unsigned cid = doc.cid(g, c);
        if (g.font != font) {
            if (font >= 0) out += "> Tj\n";
            out += '/' + doc.useFont(g.font) + ' ';
            appendNumber(out, size);
            out += "Tf\n<";
            font = g.font;
        }
        appendHex16(out, cid);
    }
    if (font >= 0) out += "> Tj\n";
    out += "ET\n";
    return width;
}

// Style 0 is the plain style at the page's font size. plainParagraph uses it directly, and heading
// and paragraph cut styles_ back to it when they finish.
PdfFlow::PdfFlow(TPdfDoc& doc, PdfPageSetup setup) : doc_(doc), setup_(setup) {
    Style plain;
    plain.size = setup_.fontSize;
    styles_.push_back(plain);
}

// Each glyph is looked up once and then cached. The returned reference stays valid as the map
// grows, because unordered_map keeps references to its elements across rehashing.
const PdfGlyph& PdfFlow::glyphOf(char32_t c) {
    auto it = glyphs_.find(c);
    if (it == glyphs_.end()) it = glyphs_.emplace(c, pdfGlyph(pdfFaces(), c)).first;
    return it->second;
}

// Space before is skipped when no page is open or y_ is still at the top of the text area, so a
// paragraph that starts a page begins flush at the top.
void PdfFlow::beginParagraph(const Para& para) {
    para_ = para;
    firstLine_ = true;
    line_.clear();
    lineWidth_ = 0;
    breakAt_ = 0;
    if (para_.before > 0 && open_ && y_ < setup_.height - setup_.top) y_ -= para_.before;
}

// On the first line, a negative (hanging) first indent widens the line, while a bullet clamps it
// to 0 and takes kBulletRoom as well. For example, textWidth 530, left 36 and first −18 give 512.
// The result never drops below 24, even for extreme indents.
double PdfFlow::available() const {
    double width = setup_.textWidth - para_.left - para_.right;
    if (firstLine_) width -= para_.bullet ? std::max(para_.first, 0.0) + kBulletRoom : para_.first;
    return std::max(width, 24.0);
}

void PdfFlow::addChar(char32_t c, int style) {
    if (c == U'\t') {
        // To the next tab stop after the line's end, measured from the left indent.
        const double at = lineWidth_ + (firstLine_ ? para_.first : 0);
        double stop = 0;
        for (double t : para_.tabs)
            if (t - para_.left > at + 0.5) {
                stop = t - para_.left;
                break;
            }
        if (stop == 0) stop = (std::floor(at / kDefaultTab) + 1) * kDefaultTab;
        Atom tab;
        // The tab is stored as a space, so it never triggers wrapping and hangs like trailing
        // spaces. Setting breakAt_ after the push lets the line break right after the tab.
        tab.c = U' ';
        tab.tab = true;
        tab.style = style;
        tab.glyph = glyphOf(U' ');
        tab.width = std::max(stop - at, 1.0);
        push(tab);
        breakAt_ = line_.size();
        return;
    }
    // Control characters and DEL are dropped; tabs were handled above.
    if (c < 0x20 || c == 0x7F) return;
    const PdfGlyph& g = glyphOf(c);
    Atom atom;
    atom.c = c;
    atom.style = style;
    atom.glyph = g;
    // Glyph widths are per 1000 units of font size, so a width of 600 in a 10-point style takes 6
    // points.
    atom.width = g.width * styles_[size_t(style)].size / 1000.0;
    push(atom);
}

void PdfFlow::addPicture(const PdfImage& image, double width, double height) {
    // The scale never enlarges and fits both the line's width and the text area's height. For
    // example, a 1000×500 picture with 530 points available is scaled by 0.53 to 530×265.
    const double scale = std::min({1.0, available() / width, setup_.textHeight / height});
    Atom atom;
    atom.image = image;
    atom.width = width * scale;
    atom.height = height * scale;
    push(atom);
}

void PdfFlow::push(Atom atom) {
    const char32_t c = atom.c;
    // A break is allowed before the new atom after a space, or next to a wide character or
    // picture. The exceptions are before a closing mark and after an opening mark. Spaces never
    // set a break point and never cause wrapping.
    if (!line_.empty() && c != U' ') {
        const char32_t before = line_.back().c;
        const bool wideBreak = (eastAsian(c) || eastAsian(before) || c == 0 || before == 0) &&
                               !closing(c) && !opening(before);
        // Index 0 means no break point, since breaking before the first atom would emit an empty
        // line.
        if (before == U' ' || wideBreak) breakAt_ = line_.size();
    }
    if (c != U' ') {
        // The line's visible width: spaces at its end hang in the margin.
        double visible = lineWidth_;
        for (auto it = line_.rbegin(); it != line_.rend() && it->c == U' '; ++it) visible -= it->width;
        // The 0.001 tolerance absorbs rounding errors. When there is no break point, the whole
        // pending line is emitted and the new atom starts the next one. emitLine re-pushes any
        // leftover atoms before this atom is appended.
        if (!line_.empty() && visible + atom.width > available() + 0.001)
            emitLine(breakAt_ > 0 ? breakAt_ : line_.size());
    }
    lineWidth_ += atom.width;
    line_.push_back(std::move(atom));
}

void PdfFlow::endParagraph() {
    // Always emits, even an empty line, so an empty paragraph still takes one line of the plain
    // size.
    emitLine(line_.size());
    if (para_.after > 0) y_ -= para_.after;
}

void PdfFlow::beginPage() {
    doc_.beginPage(setup_.width, setup_.height);
    open_ = true;
    ++pages_;
    y_ = setup_.height - setup_.top;
    if (setup_.pageNumbers) {
        // Page numbers count the flow's own pages plus pageNumberOffset, centred horizontally at
        // the footer baseline. The footer is drawn before pageBegun runs.
        const std::string number = std::to_string(pages_ + pageNumberOffset);
        pdfShowText(doc_, (setup_.width - pdfTextWidth(number, kFooterSize)) / 2, kFooterBaseline,
                    kFooterSize, number);
    }
    if (pageBegun) pageBegun(pages_);
}

void PdfFlow::ensurePage() {
    if (!open_) beginPage();
}

// The page is not opened here: the next emitLine's ensurePage begins it, so a trailing break adds
// no blank page.
void PdfFlow::breakPage() {
    doc_.endPage();
    open_ = false;
}

int PdfFlow::pageObject() {
    // A page is opened first so that its object exists for the caller.
    ensurePage();
    return doc_.pageObject();
}

// Lays out the first `count` atoms of the line as one line on the page and keeps the rest.
void PdfFlow::emitLine(size_t count) {
    // Spaces at the end of a line take no room.
    size_t shown = count;
    while (shown > 0 && line_[shown - 1].c == U' ') --shown;
    // textSize is the largest style among the text atoms and pictureHeight the tallest picture.
    // width counts only the shown atoms, so trailing spaces do not shift right- or centre-aligned
    // lines.
    double textSize = 0, pictureHeight = 0, width = 0;
    for (size_t i = 0; i < count; ++i) {
        const Atom& a = line_[i];
        if (a.c == 0)
            pictureHeight = std::max(pictureHeight, a.height);
        else
            textSize = std::max(textSize, styles_[size_t(a.style)].size);
        if (i < shown) width += a.width;
    }
    // An empty line (paragraph end or line break) still takes the height of the plain size.
    if (count == 0) textSize = styles_[0].size;
    // Text lines scale the leading with the size: 12 gives 14 and 24 gives 28. A 100-point picture
    // beside 12-point text needs max(14, 103) = 103. A line holding only pictures has textSize 0
    // and takes exactly their height.
    const double lineHeight = std::max(textSize * setup_.leading / setup_.fontSize,
                                       pictureHeight + textSize * 0.25);
    const double bottom = setup_.height - setup_.top - setup_.textHeight;
    // A new page starts only when the line would pass the bottom and the current page already has
    // something on it. A line taller than the whole text area is therefore placed rather than
    // pushed on to page after page.
    if (open_ && y_ - lineHeight < bottom - 0.001 && y_ < setup_.height - setup_.top) breakPage();
    ensurePage();
    // The baseline sits 0.85·size below the top, or lower by a picture's height, so pictures stand
    // on the baseline.
    const double baseline = y_ - std::max(0.85 * textSize, pictureHeight);
    y_ -= lineHeight;

    double x = setup_.left + para_.left;
    std::string& out = doc_.content();
    // The bullet goes at the first indent (negatives clamped to 0) and the text follows
    // kBulletRoom later, matching how available() measured the first line.
    if (firstLine_ && para_.bullet) {
        const double bulletX = x + std::max(para_.first, 0.0);
        pdfShowText(doc_, bulletX, baseline, textSize, "•");
        x = bulletX + kBulletRoom;
    } else if (firstLine_) {
        x += para_.first;
    }
    // firstLine_ is still set here, so room is the same first-line width that push wrapped
    // against.
    const double room = available();
    // Only right and centre alignment move the line; every other alignment starts at the indent.
    if (para_.alignment == rtf::Alignment::Right) x += std::max(0.0, room - width);
    if (para_.alignment == rtf::Alignment::Center) x += std::max(0.0, room - width) / 2;

    // The line's text as written, so that copying and extracting give it back exactly
    // (spaces included, which readers otherwise guess from the gaps).
    std::string actual;
    // Tabs are recorded as tab characters and pictures are left out. The span is opened only when
    // there is text, and closed with EMC after the drawing.
    for (size_t i = 0; i < shown; ++i)
        if (line_[i].c != 0) appendUtf16Hex(actual, line_[i].tab ? U'\t' : line_[i].c);
    if (!actual.empty()) out += "/Span << /ActualText <FEFF" + actual + "> >> BDC\n";

    // Text runs of one font and style, each placed by its own matrix.
    bool inText = false;
    // Font, size, colour and render mode track what the current text object has set. They are
    // reset each time a new BT is opened, so each text object sets them again.
    int font = -1, mode = 0;
    double size = -1;
    const rtf::Rgb* colour = nullptr;
    for (size_t i = 0; i < shown;) {
        const Atom& a = line_[i];
        // Tabs draw nothing; they only move x by the width chosen when they were added.
        if (a.tab) {
            x += a.width;
            ++i;
            continue;
        }
        // Images cannot be drawn inside a text object, so it is closed first. cm scales the
        // image's unit square to width × height at x and the baseline, and q/Q keep that matrix
        // from affecting later drawing.
        if (a.c == 0) {
            if (inText) out += "ET\n";
            inText = false;
            out += "q\n";
            for (double v : {a.width, 0.0, 0.0, a.height, x, baseline}) appendNumber(out, v);
            out += "cm\n/" + doc_.useImage(a.image.number) + " Do\nQ\n";
            x += a.width;
            ++i;
            continue;
        }
        // A run ends at a picture, a tab, or an atom with a different style or glyph font, so each
        // run shares one Tf, colour and matrix.
        size_t end = i + 1;
        while (end < shown && line_[end].c != 0 && !line_[end].tab && line_[end].style == a.style &&
               line_[end].glyph.font == a.glyph.font)
            ++end;
        const Style& s = styles_[size_t(a.style)];
        double runWidth = 0;
        std::string codes;
        for (size_t k = i; k < end; ++k) {
            runWidth += line_[k].width;
            appendHex16(codes, doc_.cid(line_[k].glyph, line_[k].c));
        }
        if (!inText) {
            out += "BT\n";
            inText = true;
            font = -1;
            colour = nullptr;
            mode = 0;
        }
        if (a.glyph.font != font || s.size != size) {
            out += '/' + doc_.useFont(a.glyph.font) + ' ';
            appendNumber(out, s.size);
            out += "Tf\n";
            font = a.glyph.font;
            size = s.size;
        }
        // The colour is written when none is set yet or the value differs. A bold run also sets
        // the stroke colour, which its outline is drawn in.
        if (!colour || !(*colour == s.color)) {
            for (unsigned char v : {s.color.r, s.color.g, s.color.b}) appendNumber(out, v / 255.0);
            out += "rg\n";
            if (s.bold) {
                for (unsigned char v : {s.color.r, s.color.g, s.color.b}) appendNumber(out, v / 255.0);
                out += "RG\n";
            }
            colour = &s.color;
        }
        // Bold is drawn as fill-then-stroke (render mode 2) with a line width of 3% of the size;
        // for example, 0.48 points for a 16-point heading.
        const int wantMode = s.bold ? 2 : 0;
        if (wantMode != mode) {
            if (s.bold) {
                appendNumber(out, s.size * 0.03);
                out += "w\n";
                for (unsigned char v : {s.color.r, s.color.g, s.color.b}) appendNumber(out, v / 255.0);
                out += "RG\n";
            }
            out += std::to_string(wantMode) + " Tr\n";
            mode = wantMode;
        }
        // Each run gets its own text matrix at x and the baseline. Italic is a 0.2 shear, and the
        // upright value is 0.
        out += "1 0 ";
        appendNumber(out, s.italic ? 0.2 : 0);
        out += "1 ";
        appendNumber(out, x);
        appendNumber(out, baseline);
        out += "Tm\n<" + codes + "> Tj\n";

        // A path cannot be painted inside a text object, so the underline closes it and the next
        // run opens a new one. For size 12, the bar lies 1.44 points below the baseline and is 0.6
        // points thick, never thinner than 0.5.
        if (s.underline) {
            out += "ET\n";
            inText = false;
            appendNumber(out, x);
            appendNumber(out, baseline - s.size * 0.12);
            appendNumber(out, runWidth);
            appendNumber(out, std::max(0.5, s.size * 0.05));
            out += "re f\n";
        }
        if (!s.link.empty()) {
            // An internal destination wins. Otherwise a target containing ':' becomes a URI
            // action. Other targets get no annotation, though they stay underlined.
            const std::string dest = destinationOf ? destinationOf(s.link) : std::string();
            const bool address = s.link.find(':') != std::string::npos;
            if (!dest.empty() || address) {
                auto annot = std::make_shared<TPdfDictionary>();
                annot->set("Type", pdfName("Annot"));
                annot->set("Subtype", pdfName("Link"));
                auto rect = std::make_shared<TPdfArray>();
                for (double v : {x, baseline - s.size * 0.25, x + runWidth, baseline + s.size * 0.9})
                    rect->add(pdfReal(v));
                annot->set("Rect", rect);
                // A border width of 0 keeps viewers from drawing a box around the link.
                annot->set("Border", pdfNumbers({0, 0, 0}));
                if (!dest.empty()) {
                    annot->set("Dest", pdfName(dest));
                } else {
                    auto action = std::make_shared<TPdfDictionary>();
                    action->set("S", pdfName("URI"));
                    action->set("URI", pdfText(s.link));
                    annot->set("A", action);
                }
                doc_.addAnnotation(annot);
            }
        }
        x += runWidth;
        i = end;
    }
    if (inText) out += "ET\n";
    if (!actual.empty()) out += "EMC\n";

    // The remainder is laid out again from a fresh line. firstLine_ is cleared first, so
    // available() gives the later-line width. Re-pushing can emit further lines when the rest is
    // still too long.
    line_.erase(line_.begin(), line_.begin() + std::ptrdiff_t(count));
    firstLine_ = false;
    breakAt_ = 0;
    lineWidth_ = 0;
    // What stays is laid out again: a tab's width depends on where it now stands.
    std::vector<Atom> rest = std::move(line_);
    line_.clear();
    for (Atom& a : rest) {
        if (a.tab)
            addChar(U'\t', a.style);
        else
            push(std::move(a));
    }
}

// Uses the plain style 0 and a Para with no indents, spacing, tabs or bullet.
void PdfFlow::plainParagraph(std::string_view text) {
    beginParagraph(Para{});
    for (size_t i = 0; i < text.size();) addChar(nextCodePoint(text, i), 0);
    endParagraph();
}

void PdfFlow::heading(std::string_view text) {
    Para para;
    para.after = 10;
    beginParagraph(para);
    // The heading style is appended for this paragraph only; resize(1) afterwards removes it
    // again.
    const int style = int(styles_.size());
    Style s;
    s.size = kHeadingSize;
    s.bold = true;
    styles_.push_back(s);
    for (size_t i = 0; i < text.size();) addChar(nextCodePoint(text, i), style);
    endParagraph();
    styles_.resize(1);
}

void PdfFlow::picture(const PdfImage& image, double width, double height) {
    beginParagraph(Para{});
    addPicture(image, width, height);
    endParagraph();
}

// Indents and spacing arrive in twips. The first indent may hang no further left than the left
// indent: left 720 twips (36 pt) with first −1440 (−72 pt) gives first = −36.
void PdfFlow::paragraph(const rtf::Paragraph& p) {
    Para para;
    para.alignment = p.format.alignment;
    para.left = std::max(0.0, points(p.format.leftIndent));
    para.first = std::max(-para.left, points(p.format.firstIndent));
    para.right = std::max(0.0, points(p.format.rightIndent));
    para.before = std::max(0.0, points(p.format.spaceBefore));
    para.after = std::max(0.0, points(p.format.spaceAfter));
    para.bullet = p.format.bullet;
    for (const rtf::TabStop& t : p.format.tabs) para.tabs.push_back(points(t.position));
    // Sorted, so that addChar's first match is the nearest stop to the right.
    std::sort(para.tabs.begin(), para.tabs.end());
    beginParagraph(para);

    for (const rtf::Inline& in : p.inlines) {
        Style s;
        // Sizes are in half points: 24 gives 12 points, and the result is kept between 4 and 72.
        s.size = std::clamp(in.format.sizeHalfPoints / 2.0, 4.0, 72.0);
        s.bold = in.format.bold;
        s.italic = in.format.italic;
        s.underline = in.format.underline || !in.format.link.empty();
        if (in.format.color) s.color = *in.format.color;
        s.link = in.format.link;
        // A style is added only when it differs from the last one, so runs with the same
        // formatting share an index. The size-1 check keeps style 0 plain and never reuses it.
        const Style& last = styles_.back();
        if (styles_.size() == 1 || last.size != s.size || last.bold != s.bold ||
            last.italic != s.italic || last.underline != s.underline || !(last.color == s.color) ||
            last.link != s.link)
            styles_.push_back(s);
        const int style = int(styles_.size()) - 1;
        switch (in.kind) {
        case rtf::InlineKind::Text:
            for (size_t i = 0; i < in.text.size();) addChar(nextCodePoint(in.text, i), style);
            break;
        case rtf::InlineKind::Tab:
            addChar(U'\t', style);
            break;
        case rtf::InlineKind::LineBreak:
            // Emits everything pending, so two line breaks in a row leave an empty line.
            emitLine(line_.size());
            break;
        case rtf::InlineKind::Picture:
        case rtf::InlineKind::Object: {
            // An object is drawn through its result picture. An object without one is skipped with
            // no warning.
            const rtf::Picture* pic = in.kind == rtf::InlineKind::Picture ? &in.picture
                                      : in.object.result ? &*in.object.result : nullptr;
            if (!pic) break;
            PdfImage image;
            std::string why;
            if (!writePdfImage(doc_, pic->data, image, why)) {
                if (warning) warning("picture: " + why);
                break;
            }
            // Goal sizes are in twips (divided by 20). Otherwise each pixel takes 0.75 points.
            // Scale is a percentage kept within 1–1000, so 50 halves the size.
            double w = pic->goalWidth > 0 ? pic->goalWidth / 20.0 : image.width * 0.75;
            double h = pic->goalHeight > 0 ? pic->goalHeight / 20.0 : image.height * 0.75;
            w *= std::clamp(pic->scaleX, 1, 1000) / 100.0;
            h *= std::clamp(pic->scaleY, 1, 1000) / 100.0;
            addPicture(image, std::max(w, 1.0), std::max(h, 1.0));
            break;
        }
        }
    }
    endParagraph();
    styles_.resize(1);
}

}  // namespace ovk
