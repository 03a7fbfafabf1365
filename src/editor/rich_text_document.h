// Conversion between the neutral article model (rtf/rtf_document.h) and the QTextDocument
// the article editor shows.
//
// Lengths: the model counts twips, the editor's document pixels at 96 dots per inch
// (15 twips or 3/4 point per pixel). Attributes Qt cannot show exactly (the exact first
// indent of a bulleted paragraph, baseline offsets, font charsets, protection) travel as
// user properties of the block and character formats, so that a document read and written
// again keeps them. Pictures and embedded objects are image formats carrying their
// original bytes; what is shown is a picture decoded from them or a placeholder.
#pragma once

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextFormat>
#include <QTextImageFormat>

#include "rtf/rtf_document.h"

class QTextDocument;
class QTextCursor;
class QTextDocumentFragment;

namespace ovk {

inline constexpr double kTwipsPerPixel = 15.0;
inline constexpr double kPixelsPerPoint = 4.0 / 3.0;

// User properties of the editor's formats.
enum RichTextProperty : int {
    // character formats
    PropCharset = QTextFormat::UserProperty + 1,  // int, the font's RTF charset
    PropOffsetHalfPoints,                         // int, raised (+) or lowered (-) baseline
    PropProtected,                                // bool, changes need permission
    // block formats, in twips (the shown margins are derived from them)
    PropFirstIndent,
    PropLeftIndent,
    PropRightIndent,
    // image formats: a picture
    PropPictureKind,    // int, rtf::PictureFormat
    PropPictureData,    // QByteArray, the picture's own bytes
    PropPictureSize,    // QList<int>: picw, pich, picwgoal, pichgoal, scalex, scaley, mapmode
    // image formats: an embedded object (its result picture, if any, as above)
    PropObjectRtf,      // QByteArray, the whole {\object ...} group
    PropObjectClass,    // QString
    PropObjectSize,     // QList<int>: objw, objh in twips
    PropObjectHasResult,  // bool
};

// Dynamic property of the QTextDocument: extra height in pixels above every line, a view
// setting that paragraphs inserted from a model take on too.
inline constexpr char kExtraLineHeightProperty[] = "ovkExtraLineHeight";

// Character attributes of the model as a Qt format, and back. `fallback` supplies the font
// name and size of text that carries none of its own (typed into an empty document).
QTextCharFormat toQtCharFormat(const rtf::CharFormat& format);
rtf::CharFormat toModelCharFormat(const QTextCharFormat& format, const QFont& fallback);

// Paragraph attributes of a block (bullet: whether the block is in a list).
rtf::ParaFormat paraFormatOf(const QTextBlock& block);
// Sets alignment, indents, spacing and tabs of `format` (not the bullet, which is a list).
void applyParaFormat(QTextBlockFormat& format, const rtf::ParaFormat& para, bool bullet);

// Puts `bullet` on or off for the block of `cursor`, joining a neighbouring bulleted block's
// list when there is one.
void setBullet(QTextCursor& cursor, bool bullet);

// Image formats for a picture and for an embedded object; the shown image is added to
// `doc`'s resources.
QTextImageFormat pictureImageFormat(QTextDocument& doc, const rtf::Picture& picture);
QTextImageFormat objectImageFormat(QTextDocument& doc, const rtf::EmbeddedObject& object);
// Whether an image format is an embedded object, and the model of either kind.
bool isObjectFormat(const QTextFormat& format);
rtf::Picture pictureOf(const QTextFormat& format);
rtf::EmbeddedObject objectOf(const QTextFormat& format);

// Replaces the whole content of `doc` by `model` (one edit block).
void setDocumentFromModel(QTextDocument& doc, const rtf::Document& model);
// Inserts `model` at `cursor` (paste): its first paragraph joins the cursor's paragraph.
void insertModel(QTextCursor& cursor, const rtf::Document& model);
// The model of the whole document, or of the part between two positions.
rtf::Document modelOfDocument(const QTextDocument& doc);
rtf::Document modelOfRange(const QTextDocument& doc, int start, int end);

// PNG bytes of an image.
QByteArray pngBytes(const QImage& image);

// An embedded object made from a file, for the insert-object command: an OLE1 "Package"
// object holding the file's bytes under `fileName`, shown by `icon` (PNG bytes).
rtf::EmbeddedObject packageObject(const std::string& fileName, const std::string& contents,
                                  const std::string& iconPng, int iconWidth, int iconHeight);

}  // namespace ovk
