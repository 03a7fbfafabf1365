/*
 * Converts between the RTF model (rtf::Document with paragraphs, inlines and formats) and a
 * QTextDocument in both directions. setDocumentFromModel and insertModel feed paragraphs through
 * insertParagraphs, which sets block formats and bullet lists, and insertInlines, which inserts
 * text in runs and turns pictures and objects into QTextImageFormat characters backed by an image
 * resource. Those formats also carry the original bytes and sizes as custom properties, so
 * modelOfRange can rebuild them through pictureOf and objectOf instead of re-encoding the shown
 * image. Indents are kept both as twips properties and as pixel margins, so values not edited
 * since loading come back exactly. packageObject builds an embedded "Package" object, with its RTF
 * group, that holds a whole file.
 */
#include "editor/rich_text_document.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/codec.h"

namespace ovk {

namespace {

// Bounds of the shown size of a picture, whatever its RTF claims.
constexpr int kMaxShownPixels = 4000;
// A placeholder is drawn at most this large and stretched to its shown size.
constexpr int kPlaceholderMaxPixels = 400;
// Also the smallest left room, in pixels, that hasRoomForBullet accepts for a bullet.
constexpr int kPlaceholderMinPixels = 16;

// The model keeps text as UTF-8 std::string; qs and us convert to and from QString.
QString qs(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
std::string us(const QString& text) { return text.toUtf8().toStdString(); }

// Rounds to the nearest twip, so a pixel value converted and read back may differ slightly.
int toTwips(double pixels) { return int(std::lround(pixels * kTwipsPerPixel)); }
double toPixels(int twips) { return twips / kTwipsPerPixel; }

QColor toQColor(const rtf::Rgb& c) { return QColor(c.r, c.g, c.b); }

// Empty when the property is absent or holds NoBrush, so "no colour" stays distinct from an
// explicit colour; alpha is dropped.
std::optional<rtf::Rgb> brushColor(const QTextFormat& f, int property) {
    if (!f.hasProperty(property)) return std::nullopt;
    const QBrush brush = f.brushProperty(property);
    if (brush.style() == Qt::NoBrush) return std::nullopt;
    const QColor c = brush.color();
    return rtf::Rgb{std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())};
}

// A name for an image resource, unique in the process so that pasted fragments never
// collide with pictures already in the target document.
QString newImageName() {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("ovk-image:%1").arg(++counter);
}

// Each side is kept between 1 and 4000 pixels, so a zero or huge size from the RTF still yields a
// drawable, bounded image.
QSizeF clampShown(QSizeF size) {
    size.setWidth(std::clamp(size.width(), 1.0, double(kMaxShownPixels)));
    size.setHeight(std::clamp(size.height(), 1.0, double(kMaxShownPixels)));
    return size;
}

// The size a picture is shown at, in pixels.
QSizeF shownSize(const rtf::Picture& p, const QImage& image) {
    // Scale percentages are clamped to 1..1000, a factor of 0.01 to 10: scaleX 50 gives 0.5,
    // scaleX 0 gives 0.01.
    const double sx = std::clamp(p.scaleX, 1, 1000) / 100.0;
    const double sy = std::clamp(p.scaleY, 1, 1000) / 100.0;
    double w = 0, h = 0;
    // The size comes from the first source available: the goal size in twips, then the decoded
    // image's pixels, then picw/pich, else 32 x 32.
    if (p.goalWidth > 0 && p.goalHeight > 0) {
        w = toPixels(p.goalWidth);
        h = toPixels(p.goalHeight);
    } else if (!image.isNull()) {
        w = image.width();
        h = image.height();
    } else if (p.widthPixels > 0 && p.heightPixels > 0) {
        const bool metafile =
            p.format == rtf::PictureFormat::Wmf || p.format == rtf::PictureFormat::Emf;
        // Metafile extents are in hundredths of a millimetre.
        const double unit = metafile ? 96.0 / 2540.0 : 1.0;
        w = p.widthPixels * unit;
        h = p.heightPixels * unit;
    } else {
        w = h = 32;
    }
    return clampShown(QSizeF(w * sx, h * sy));
}

// A framed grey box standing for content that cannot be drawn (metafiles, objects
// without a picture); `label` is written inside when it fits.
QImage placeholder(QSizeF size, const QString& label) {
    // The bitmap itself is limited to 16..400 pixels per side and the image format stretches it: a
    // 1000 x 10 shown size draws a 400 x 16 image.
    const QSize px(std::clamp(int(size.width()), kPlaceholderMinPixels, kPlaceholderMaxPixels),
                   std::clamp(int(size.height()), kPlaceholderMinPixels, kPlaceholderMaxPixels));
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(235, 235, 235));
    QPainter painter(&image);
    painter.setPen(QColor(150, 150, 150));
    // The frame and both diagonals end at size - 1 so they stay inside the image.
    painter.drawRect(0, 0, px.width() - 1, px.height() - 1);
    painter.drawLine(0, 0, px.width() - 1, px.height() - 1);
    painter.drawLine(0, px.height() - 1, px.width() - 1, 0);
    if (!label.isEmpty()) {
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(0, 0), px), Qt::AlignCenter | Qt::TextWordWrap, label);
    }
    return image;
}

// Pictures for which isOpaque() is true are not decoded and give a null image, which callers
// replace by a placeholder; any other format that is not PNG is read as JPEG.
QImage decodePicture(const rtf::Picture& p) {
    QImage image;
    if (!p.isOpaque()) {
        image.loadFromData(reinterpret_cast<const uchar*>(p.data.data()), int(p.data.size()),
                           p.format == rtf::PictureFormat::Png ? "PNG" : "JPEG");
    }
    return image;
}

// The seven size values are stored in a fixed order, which pictureOf reads back only when all
// seven are present.
void storePicture(QTextImageFormat& f, const rtf::Picture& p) {
    f.setProperty(PropPictureKind, int(p.format));
    f.setProperty(PropPictureData, QByteArray(p.data.data(), qsizetype(p.data.size())));
    f.setProperty(PropPictureSize,
                  QVariant::fromValue(QList<int>{p.widthPixels, p.heightPixels, p.goalWidth,
                                                 p.goalHeight, p.scaleX, p.scaleY,
                                                 p.metafileMapMode}));
}

// Every call registers a new resource under a fresh name, even for an image already in the
// document.
QTextImageFormat imageFormat(QTextDocument& doc, const QImage& image, QSizeF size) {
    QTextImageFormat f;
    const QString name = newImageName();
    doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
    f.setName(name);
    f.setWidth(size.width());
    f.setHeight(size.height());
    return f;
}

// A picture known only as an image resource of the document (pasted HTML), as PNG.
std::optional<rtf::Picture> resourcePng(const QTextDocument& doc, const QTextImageFormat& f) {
    // The picture is re-encoded as PNG; its goal size comes from the format's width and height
    // when set, else from the image's own pixels.
    const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
    if (image.isNull()) return std::nullopt;
    const QByteArray bytes = pngBytes(image);
    rtf::Picture p;
    p.data.assign(bytes.constData(), std::size_t(bytes.size()));
    p.widthPixels = image.width();
    p.heightPixels = image.height();
    p.goalWidth = toTwips(f.width() > 0 ? f.width() : image.width());
    p.goalHeight = toTwips(f.height() > 0 ? f.height() : image.height());
    return p;
}

// Writes the inlines of one paragraph at `cursor`.
void insertInlines(QTextCursor& cursor, const rtf::Paragraph& para) {
    // pending collects text of one format; pendingModel points at the model format it came from,
    // so a run change is found by comparing model formats rather than converting each piece.
    QTextDocument& doc = *cursor.document();
    QString pending;
    QTextCharFormat pendingFormat;
    const rtf::CharFormat* pendingModel = nullptr;
    auto flush = [&] {
        if (!pending.isEmpty()) cursor.insertText(pending, pendingFormat);
        pending.clear();
        pendingModel = nullptr;
    };
    for (const rtf::Inline& in : para.inlines) {
        QString piece;
        switch (in.kind) {
            case rtf::InlineKind::Text: piece = qs(in.text); break;
            case rtf::InlineKind::Tab: piece = QStringLiteral("\t"); break;
            case rtf::InlineKind::LineBreak: piece = QString(QChar::LineSeparator); break;
            case rtf::InlineKind::Picture: {
                // Pending text is flushed first so it stays in front of the picture.
                flush();
                QTextImageFormat f = pictureImageFormat(doc, in.picture);
                cursor.insertImage(f);
                continue;
            }
            case rtf::InlineKind::Object: {
                flush();
                cursor.insertImage(objectImageFormat(doc, in.object));
                continue;
            }
        }
        // Runs of one format are inserted at once: a large article is many small pieces.
        if (pendingModel && !(*pendingModel == in.format)) flush();
        if (!pendingModel) {
            pendingModel = &in.format;
            pendingFormat = toQtCharFormat(in.format);
        }
        pending += piece;
    }
    flush();
}

// Inserts paragraphs at `cursor`; the first joins the cursor's block and takes its format
// only when `formatFirst` is set.
void insertParagraphs(QTextCursor& cursor, const rtf::Document& model, bool formatFirst) {
    // The document's extra line height, when positive, goes onto every inserted block.
    const double extraLineHeight = cursor.document()->property(kExtraLineHeightProperty).toDouble();
    QTextList* list = nullptr;
    // Starting from the cursor's own list lets bulleted paragraphs pasted into a list join that
    // list.
    if (QTextList* before = cursor.block().textList()) list = before;
    bool first = true;
    for (const rtf::Paragraph& para : model.paragraphs) {
        QTextBlockFormat bf;
        applyParaFormat(bf, para.format, para.format.bullet);
        if (extraLineHeight > 0)
            bf.setLineHeight(extraLineHeight, QTextBlockFormat::LineDistanceHeight);
        // The first paragraph merges into the cursor's block; each later one opens a new block
        // whose character format is that of its first inline.
        if (!first) {
            cursor.insertBlock(bf, para.inlines.empty() ? QTextCharFormat()
                                                        : toQtCharFormat(para.inlines[0].format));
        } else if (formatFirst) {
            cursor.setBlockFormat(bf);
        }
        // Bullets are handled only for blocks whose format was set here; a paragraph without a
        // bullet ends the current list, so a later bullet starts a new one.
        if (!first || formatFirst) {
            if (para.format.bullet) {
                if (list) {
                    list->add(cursor.block());
                } else {
                    setBullet(cursor, true);
                    list = cursor.block().textList();
                }
            } else {
                list = nullptr;
            }
        }
        first = false;
        insertInlines(cursor, para);
    }
}

// Room means left margin plus first-line indent of at least 16 pixels.
bool hasRoomForBullet(const QTextBlock& block) {
    const QTextBlockFormat bf = block.blockFormat();
    return bf.leftMargin() + bf.textIndent() >= kPlaceholderMinPixels;
}

// Splits text into inlines: tab becomes Tab, line separator, LF or CR become LineBreak, U+FFFC,
// U+2029, U+FDD0 and U+FDD1 are dropped, all else stays text. Example: "ab\tc" gives Text "ab",
// Tab, Text "c".
void appendText(rtf::Paragraph& para, const rtf::CharFormat& format, const QString& text) {
    qsizetype runStart = 0;
    // After a run, runStart moves past the character at `end`, so the special character is never
    // copied into text.
    auto flushRun = [&](qsizetype end) {
        if (end > runStart) {
            rtf::Inline in;
            in.format = format;
            in.text = us(text.mid(runStart, end - runStart));
            para.inlines.push_back(std::move(in));
        }
        runStart = end + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        rtf::InlineKind kind;
        if (c == u'\t') {
            kind = rtf::InlineKind::Tab;
        } else if (c == QChar::LineSeparator || c == u'\n' || c == u'\r') {
            kind = rtf::InlineKind::LineBreak;
        } else if (c == QChar::ObjectReplacementCharacter || c == QChar::ParagraphSeparator ||
                   c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1) {
            flushRun(i);  // objects without an image format and frame marks keep nothing
            continue;
        } else {
            continue;
        }
        flushRun(i);
        rtf::Inline in;
        in.kind = kind;
        in.format = format;
        para.inlines.push_back(std::move(in));
    }
    flushRun(text.size());
}

// The file's OLE1 "Package" native data: label, source path, temporary path and contents.
std::string packageNativeData(const std::string& ansiName, const std::string& contents) {
    // All integers are written little-endian; the name is stored three times, each with a
    // terminating zero.
    std::string out;
    auto u16 = [&](unsigned v) { out += char(v & 0xff); out += char((v >> 8) & 0xff); };
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff); };
    u16(2);
    out += ansiName + '\0';  // label shown under the icon
    out += ansiName + '\0';  // source file
    u16(0);
    u16(3);                  // an embedded file
    u32(std::uint32_t(ansiName.size() + 1));
    out += ansiName + '\0';  // temporary file when opened
    u32(std::uint32_t(contents.size()));
    out += contents;
    return out;
}

// The class name's length counts its terminating zero; topic and item are empty, and the native
// data is length-prefixed.
std::string ole1Stream(const std::string& className, const std::string& native) {
    std::string out;
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff); };
    u32(0x0501);  // OLE version
    u32(2);       // embedded
    u32(std::uint32_t(className.size() + 1));
    out += className + '\0';
    u32(0);  // topic
    u32(0);  // item
    u32(std::uint32_t(native.size()));
    out += native;
    u32(0x0501);  // presentation header: none
    u32(0);
    return out;
}

// Lower-case hex, with "\r\n" before every 64 bytes (128 digits) and at the end; empty input gives
// just "\r\n".
void appendHex(std::string& out, const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 64 == 0) out += "\r\n";
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    out += "\r\n";
}

}  // namespace

// Sizes are clamped to 2..3276 half points (1..1638 points). The baseline offset is a percentage
// of the font size, kept within ±100: offset 6 with size 24 gives 25%. The raw half-point offset
// is also stored, so toModelCharFormat returns it exactly.
QTextCharFormat toQtCharFormat(const rtf::CharFormat& m) {
    QTextCharFormat f;
    // An empty font name leaves the family unset, so the document's default font applies.
    if (!m.fontName.empty()) f.setFontFamilies(QStringList{qs(m.fontName)});
    const int half = std::clamp(m.sizeHalfPoints, 2, 3276);
    f.setFontPointSize(half / 2.0);
    f.setFontWeight(m.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(m.italic);
    f.setFontUnderline(m.underline);
    f.setFontStrikeOut(m.strikeOut);
    switch (m.vertical) {
        case rtf::VerticalPosition::Superscript:
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            break;
        case rtf::VerticalPosition::Subscript:
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
            break;
        case rtf::VerticalPosition::Normal: break;
    }
    if (m.offsetHalfPoints != 0) {
        f.setProperty(PropOffsetHalfPoints, m.offsetHalfPoints);
        f.setBaselineOffset(std::clamp(100.0 * m.offsetHalfPoints / half, -100.0, 100.0));
    }
    if (m.color) f.setForeground(toQColor(*m.color));
    if (m.background) f.setBackground(toQColor(*m.background));
    if (!m.link.empty()) {
        f.setAnchor(true);
        f.setAnchorHref(qs(m.link));
    }
    // The charset is always stored, so a round trip keeps it even where the font would suggest
    // another.
    f.setProperty(PropCharset, m.charset);
    if (m.protectedText) f.setProperty(PropProtected, true);
    return f;
}

rtf::CharFormat toModelCharFormat(const QTextCharFormat& f, const QFont& fallback) {
    rtf::CharFormat m;
    const QStringList families = f.fontFamilies().toStringList();
    m.fontName = us(families.isEmpty() ? fallback.family() : families.first());
    double points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize()
                                                              : fallback.pointSizeF();
    if (points <= 0) points = 12;
    m.sizeHalfPoints = std::max(1, int(std::lround(points * 2)));
    m.bold = f.fontWeight() >= QFont::DemiBold;
    m.italic = f.fontItalic();
    m.underline = f.fontUnderline();
    m.strikeOut = f.fontStrikeOut();
    switch (f.verticalAlignment()) {
        case QTextCharFormat::AlignSuperScript: m.vertical = rtf::VerticalPosition::Superscript; break;
        case QTextCharFormat::AlignSubScript: m.vertical = rtf::VerticalPosition::Subscript; break;
        default: break;
    }
    // Only the stored half-point offset is read; a baseline offset without it becomes 0.
    m.offsetHalfPoints = f.intProperty(PropOffsetHalfPoints);
    m.color = brushColor(f, QTextFormat::ForegroundBrush);
    m.background = brushColor(f, QTextFormat::BackgroundBrush);
    if (f.isAnchor()) m.link = us(f.anchorHref());
    // Text typed here is Chinese text of the library's code page unless a font says otherwise.
    m.charset = f.hasProperty(PropCharset) ? f.intProperty(PropCharset) : 134;
    m.protectedText = f.boolProperty(PropProtected);
    return m;
}

// Right is tested first, then centre and justify; anything else keeps the model's default
// alignment.
rtf::ParaFormat paraFormatOf(const QTextBlock& block) {
    const QTextBlockFormat bf = block.blockFormat();
    rtf::ParaFormat p;
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignRight) p.alignment = rtf::Alignment::Right;
    else if (a & Qt::AlignHCenter) p.alignment = rtf::Alignment::Center;
    else if (a & Qt::AlignJustify) p.alignment = rtf::Alignment::Justify;
    // A stored twips property wins over the pixel value, so a negative first indent hidden as 0
    // under a bullet, or a negative margin clamped to 0, comes back unchanged.
    auto twips = [&](int property, double pixels) {
        return bf.hasProperty(property) ? bf.intProperty(property) : toTwips(pixels);
    };
    p.firstIndent = twips(PropFirstIndent, bf.textIndent());
    p.leftIndent = twips(PropLeftIndent, bf.leftMargin());
    p.rightIndent = twips(PropRightIndent, bf.rightMargin());
    // Space before and after have no stored twips and are converted from pixels.
    p.spaceBefore = toTwips(bf.topMargin());
    p.spaceAfter = toTwips(bf.bottomMargin());
    p.bullet = block.textList() != nullptr;
    for (const QTextOption::Tab& tab : bf.tabPositions()) {
        rtf::TabStop stop;
        stop.position = toTwips(tab.position);
        switch (tab.type) {
            case QTextOption::RightTab: stop.kind = rtf::TabKind::Right; break;
            case QTextOption::CenterTab: stop.kind = rtf::TabKind::Center; break;
            case QTextOption::DelimiterTab: stop.kind = rtf::TabKind::Decimal; break;
            case QTextOption::LeftTab: break;
        }
        p.tabs.push_back(stop);
    }
    return p;
}

// Twips go into properties unclamped; the pixel margins are clamped at 0, while the pixel first
// indent may stay negative unless a bullet is set.
void applyParaFormat(QTextBlockFormat& bf, const rtf::ParaFormat& p, bool bullet) {
    switch (p.alignment) {
        case rtf::Alignment::Left: bf.setAlignment(Qt::AlignLeft); break;
        case rtf::Alignment::Right: bf.setAlignment(Qt::AlignRight); break;
        case rtf::Alignment::Center: bf.setAlignment(Qt::AlignHCenter); break;
        case rtf::Alignment::Justify: bf.setAlignment(Qt::AlignJustify); break;
    }
    bf.setProperty(PropFirstIndent, p.firstIndent);
    bf.setProperty(PropLeftIndent, p.leftIndent);
    bf.setProperty(PropRightIndent, p.rightIndent);
    bf.setLeftMargin(std::max(0.0, toPixels(p.leftIndent)));
    bf.setRightMargin(std::max(0.0, toPixels(p.rightIndent)));
    // A bullet hangs in front of the first line, where a negative first indent points.
    bf.setTextIndent(bullet && p.firstIndent < 0 ? 0.0 : toPixels(p.firstIndent));
    bf.setTopMargin(std::max(0.0, toPixels(p.spaceBefore)));
    bf.setBottomMargin(std::max(0.0, toPixels(p.spaceAfter)));
    QList<QTextOption::Tab> tabs;
    for (const rtf::TabStop& stop : p.tabs) {
        QTextOption::Tab tab;
        tab.position = toPixels(stop.position);
        switch (stop.kind) {
            case rtf::TabKind::Left: tab.type = QTextOption::LeftTab; break;
            case rtf::TabKind::Right: tab.type = QTextOption::RightTab; break;
            case rtf::TabKind::Center: tab.type = QTextOption::CenterTab; break;
            // Decimal tabs align on '.'.
            case rtf::TabKind::Decimal:
                tab.type = QTextOption::DelimiterTab;
                tab.delimiter = u'.';
                break;
        }
        tabs.push_back(tab);
    }
    bf.setTabPositions(tabs);
}

// The block format is rebuilt from paraFormatOf so the first-indent rule for bullets follows the
// new state. Turning off removes the block from its list and clears its object index; turning on
// joins the block's own list, then the previous block's, else creates a disc list.
void setBullet(QTextCursor& cursor, bool bullet) {
    QTextBlock block = cursor.block();
    const rtf::ParaFormat para = paraFormatOf(block);
    QTextBlockFormat bf = block.blockFormat();
    applyParaFormat(bf, para, bullet);
    if (!bullet) {
        if (QTextList* list = block.textList()) list->remove(block);
        bf.setObjectIndex(-1);
        cursor.setBlockFormat(bf);
        return;
    }
    cursor.setBlockFormat(bf);
    if (block.textList()) return;
    if (QTextList* prev = block.previous().textList()) {
        prev->add(block);
        return;
    }
    QTextListFormat lf;
    lf.setStyle(QTextListFormat::ListDisc);
    // Without room at the left the bullet would be drawn outside the page.
    lf.setIndent(hasRoomForBullet(cursor.block()) ? 0 : 1);
    QTextCursor c(block);
    c.createList(lf);
}

// A picture that does not decode is shown as an unlabelled placeholder at its computed size.
QTextImageFormat pictureImageFormat(QTextDocument& doc, const rtf::Picture& picture) {
    const QImage decoded = decodePicture(picture);
    const QSizeF size = shownSize(picture, decoded);
    QTextImageFormat f =
        imageFormat(doc, decoded.isNull() ? placeholder(size, QString()) : decoded, size);
    storePicture(f, picture);
    return f;
}

// The size comes from the result picture, is overridden by the object's own width and height when
// both are positive, and falls back to 64 x 64 if still empty. Without a drawable result, the
// placeholder is labelled with the class name.
QTextImageFormat objectImageFormat(QTextDocument& doc, const rtf::EmbeddedObject& object) {
    QImage shown;
    QSizeF size;
    if (object.result) {
        shown = decodePicture(*object.result);
        size = shownSize(*object.result, shown);
    }
    if (object.width > 0 && object.height > 0)
        size = clampShown(QSizeF(toPixels(object.width), toPixels(object.height)));
    if (size.isEmpty()) size = QSizeF(64, 64);
    if (shown.isNull()) shown = placeholder(size, qs(object.className));
    QTextImageFormat f = imageFormat(doc, shown, size);
    // The object's RTF group is kept byte for byte, and objectOf rebuilds the object from these
    // properties.
    f.setProperty(PropObjectRtf, QByteArray(object.rtf.data(), qsizetype(object.rtf.size())));
    f.setProperty(PropObjectClass, qs(object.className));
    f.setProperty(PropObjectSize, QVariant::fromValue(QList<int>{object.width, object.height}));
    f.setProperty(PropObjectHasResult, bool(object.result));
    if (object.result) storePicture(f, *object.result);
    return f;
}

// Objects with a result picture also carry picture data, which is why modelOfRange tests this
// before PropPictureData.
bool isObjectFormat(const QTextFormat& format) { return format.hasProperty(PropObjectRtf); }

rtf::Picture pictureOf(const QTextFormat& f) {
    rtf::Picture p;
    // The stored kind is clamped to 0..4 before becoming a PictureFormat.
    p.format = rtf::PictureFormat(std::clamp(f.intProperty(PropPictureKind), 0, 4));
    const QByteArray data = f.property(PropPictureData).toByteArray();
    p.data.assign(data.constData(), std::size_t(data.size()));
    const QList<int> s = f.property(PropPictureSize).value<QList<int>>();
    // A missing or wrongly sized list leaves the Picture's default sizes.
    if (s.size() == 7) {
        p.widthPixels = s[0];
        p.heightPixels = s[1];
        p.goalWidth = s[2];
        p.goalHeight = s[3];
        p.scaleX = s[4];
        p.scaleY = s[5];
        p.metafileMapMode = s[6];
    }
    return p;
}

rtf::EmbeddedObject objectOf(const QTextFormat& f) {
    rtf::EmbeddedObject o;
    const QByteArray group = f.property(PropObjectRtf).toByteArray();
    o.rtf.assign(group.constData(), std::size_t(group.size()));
    o.className = us(f.property(PropObjectClass).toString());
    const QList<int> s = f.property(PropObjectSize).value<QList<int>>();
    if (s.size() == 2) {
        o.width = s[0];
        o.height = s[1];
    }
    if (f.boolProperty(PropObjectHasResult)) o.result = pictureOf(f);
    return o;
}

// The first paragraph formats the single block left by clear(); everything is one edit block.
void setDocumentFromModel(QTextDocument& doc, const rtf::Document& model) {
    doc.clear();
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    insertParagraphs(cursor, model, /*formatFirst=*/true);
    cursor.endEditBlock();
}

// The selection is removed first; formatFirst is false, so the first paragraph's text joins the
// cursor's block and keeps its paragraph format.
void insertModel(QTextCursor& cursor, const rtf::Document& model) {
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertParagraphs(cursor, model, /*formatFirst=*/false);
    cursor.endEditBlock();
}

// end is clamped to characterCount() - 1, which leaves out the final paragraph end. Fragments are
// clipped to [start, end); a block starting exactly at end still adds an empty paragraph, so a
// range ending just after a paragraph end keeps that break.
rtf::Document modelOfRange(const QTextDocument& doc, int start, int end) {
    rtf::Document model;
    model.paragraphs.clear();
    const QFont fallback = doc.defaultFont();
    start = std::max(start, 0);
    end = std::min(end, doc.characterCount() - 1);
    for (QTextBlock block = doc.findBlock(start); block.isValid(); block = block.next()) {
        if (block.position() > end) break;
        rtf::Paragraph para;
        para.format = paraFormatOf(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const int fs = std::max(frag.position(), start);
            const int fe = std::min(frag.position() + frag.length(), end);
            if (fs >= fe) continue;
            const QTextCharFormat cf = frag.charFormat();
            if (cf.isImageFormat()) {
                rtf::Inline in;
                in.format = toModelCharFormat(cf, fallback);
                if (isObjectFormat(cf)) {
                    in.kind = rtf::InlineKind::Object;
                    in.object = objectOf(cf);
                } else if (cf.hasProperty(PropPictureData)) {
                    in.kind = rtf::InlineKind::Picture;
                    in.picture = pictureOf(cf);
                } else if (auto png = resourcePng(doc, cf.toImageFormat())) {
                    in.kind = rtf::InlineKind::Picture;
                    in.picture = std::move(*png);
                } else {
                    continue;  // a picture whose bytes never arrived (HTML from elsewhere)
                }
                // Each character of an image fragment is one picture or object, so a fragment of
                // length 2 adds two identical inlines.
                for (int i = fs; i < fe; ++i) para.inlines.push_back(in);
                continue;
            }
            appendText(para, toModelCharFormat(cf, fallback),
                       frag.text().mid(fs - frag.position(), fe - fs));
        }
        model.paragraphs.push_back(std::move(para));
    }
    // The result always has at least one paragraph.
    if (model.paragraphs.empty()) model.paragraphs.emplace_back();
    return model;
}

rtf::Document modelOfDocument(const QTextDocument& doc) {
    return modelOfRange(doc, 0, doc.characterCount() - 1);
}

// The result is empty when the image cannot be saved, as with a null image.
QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The object's width and height are the icon's pixel size in twips, and the file name is converted
// with utf8ToGbk. The group holds the class, the size, the OLE1 stream as hex in objdata, and the
// PNG icon as result with picw/pich in pixels and goal sizes in twips.
rtf::EmbeddedObject packageObject(const std::string& fileName, const std::string& contents,
                                  const std::string& iconPng, int iconWidth, int iconHeight) {
    rtf::EmbeddedObject object;
    object.className = "Package";
    object.width = toTwips(iconWidth);
    object.height = toTwips(iconHeight);
    rtf::Picture icon;
    icon.format = rtf::PictureFormat::Png;
    icon.data = iconPng;
    icon.widthPixels = iconWidth;
    icon.heightPixels = iconHeight;
    icon.goalWidth = object.width;
    icon.goalHeight = object.height;
    object.result = icon;

    const std::string ansiName = utf8ToGbk(fileName);
    std::string& g = object.rtf;
    g = "{\\object\\objemb{\\*\\objclass Package}\\objw" + std::to_string(object.width) +
        "\\objh" + std::to_string(object.height) + "{\\*\\objdata";
    appendHex(g, ole1Stream("Package", packageNativeData(ansiName, contents)));
    g += "}{\\result{\\pict\\pngblip\\picw" + std::to_string(iconWidth) + "\\pich" +
         std::to_string(iconHeight) + "\\picwgoal" + std::to_string(object.width) +
         "\\pichgoal" + std::to_string(object.height);
    appendHex(g, iconPng);
    // Closes the pict, result and object groups.
    g += "}}}";
    return object;
}

}  // namespace ovk
