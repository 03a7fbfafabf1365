// The article editor's formatting, RTF round trips, clipboard, objects, links and printing.
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "editor/rich_edit.h"
#include "editor/rich_text_document.h"
#include "rtf/rtf_reader.h"

namespace ovk {
namespace {

// Exercises TRichEdit end to end: RTF is loaded into the editor, and its attributes are read back
// two ways. One is the rtf::Document model built from the live QTextDocument; the other is the
// editor's own getters. Saving and loading must then reproduce both. The fixed RTF sample embeds a
// PNG generated at run time as hex, so byte comparisons always use the same image. Each test gets
// a fresh, shown editor from the fixture and usually calls load first, which replaces the content
// and leaves the editor unmodified. Other tests cover copy, cut, paste special, embedded file
// objects, damaged input, link detection and clicks, PDF printing and a view-only vertical offset.
std::string hex(const QByteArray& bytes) { return bytes.toHex().toStdString(); }

// Encodes a 6 by 4 single-colour image as PNG in memory. These dimensions match \picw6\pich4 in
// the sample, and tests compare picture bytes against a fresh call.
QByteArray smallPng() {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What a rich edit control writes: GBK text as \'xx pairs under \ansicpg936, a font table
// with a Chinese name, pn bullets, colours, a picture.
std::string richEditRtf() {
    // The sample yields four paragraphs: the centred title, the indented line, the bullet
    // paragraph (where \line breaks the line without ending the paragraph) and the picture. The
    // \pntext group only carries the displayed bullet.
    return "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052"
           "{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
           "{\\f1\\fswiss\\fcharset0 Arial;}}"
           "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
           "\\viewkind4\\uc1\\pard\\qc\\lang2052\\f0\\fs32 \\'d6\\'d0\\'ce\\'c4\\b \\'b1\\'ea\\'cc\\'e2"
           "\\b0\\par\n"
           "\\pard\\fi-360\\li720\\ri360\\cf1\\i italic\\i0\\cf0  \\ul under\\ulnone  "
           "\\super 2\\nosupersub  {\\highlight2 marked}\\par\n"
           "\\pard{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}"
           "\\fi-720\\li720\\f1\\fs20 bullet\\tab one\\line two\\par\n"
           "\\pard{\\pict\\pngblip\\picw6\\pich4\\picwgoal90\\pichgoal60 " +
           hex(smallPng()) + "}\\par}";
}

// Returns the first text inline whose whole text equals the argument, or nullptr. The match is
// exact, so attribute runs must split at these word boundaries.
const rtf::Inline* findText(const rtf::Document& doc, const std::string& text) {
    for (const auto& p : doc.paragraphs)
        for (const auto& in : p.inlines)
            if (in.kind == rtf::InlineKind::Text && in.text == text) return &in;
    return nullptr;
}

// Gives each test a sized, shown editor, so cursor rectangles and mouse clicks act on a laid-out
// widget.
class RichEditFormat : public ::testing::Test {
protected:
    void SetUp() override {
        edit.resize(400, 300);
        edit.show();
    }
    // Rebuilds the RTF model from the editor's current document each time it is called, so it
    // reflects any edits made since loading.
    rtf::Document model() const { return modelOfDocument(*edit.document()); }
    TRichEdit edit;
};

TEST_F(RichEditFormat, LoadsWhatARichEditControlWrites) {
    edit.load(richEditRtf());
    // UTF-8 for the title paragraph's text; its last two characters are the bold run that findText
    // looks up below.
    const QString cn = QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87\xe6\xa0\x87\xe9\xa2\x98");
    // The bullet and tab from \pntext must not appear in the text, and \line shows as a newline
    // inside the bullet paragraph.
    EXPECT_TRUE(edit.text().startsWith(cn + "\nitalic under 2 marked\nbullet\tone\ntwo\n"))
        << edit.text().toStdString();

    const rtf::Document m = model();
    ASSERT_EQ(m.paragraphs.size(), 4u);
    EXPECT_EQ(m.paragraphs[0].format.alignment, rtf::Alignment::Center);
    const rtf::Inline* title = findText(m, "\xe6\xa0\x87\xe9\xa2\x98");
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->format.bold);
    EXPECT_EQ(title->format.sizeHalfPoints, 32);
    EXPECT_EQ(title->format.fontName, "\xe5\xae\x8b\xe4\xbd\x93");
    const rtf::Inline* italic = findText(m, "italic");
    ASSERT_TRUE(italic);
    EXPECT_TRUE(italic->format.italic);
    EXPECT_EQ(italic->format.color, (rtf::Rgb{255, 0, 0}));
    // The model keeps indents in twips exactly as written in the RTF.
    EXPECT_EQ(m.paragraphs[1].format.firstIndent, -360);
    EXPECT_EQ(m.paragraphs[1].format.leftIndent, 720);
    EXPECT_EQ(m.paragraphs[1].format.rightIndent, 360);
    EXPECT_TRUE(findText(m, "under")->format.underline);
    EXPECT_EQ(findText(m, "2")->format.vertical, rtf::VerticalPosition::Superscript);
    EXPECT_EQ(findText(m, "marked")->format.background, (rtf::Rgb{0, 0, 255}));
    EXPECT_TRUE(m.paragraphs[2].format.bullet);
    EXPECT_FALSE(m.paragraphs[1].format.bullet);
    // The picture is the only inline of the fourth paragraph.
    const auto& pic = m.paragraphs[3].inlines.at(0);
    ASSERT_EQ(pic.kind, rtf::InlineKind::Picture);
    EXPECT_EQ(pic.picture.format, rtf::PictureFormat::Png);
    EXPECT_EQ(QByteArray::fromStdString(pic.picture.data), smallPng());
    // Goal width stays in twips, from \picwgoal90.
    EXPECT_EQ(pic.picture.goalWidth, 90);

    // The editor's own view of the same attributes.
    edit.select(3, 1);
    // Position 3 lies in the bold run. The getters report points, so \fs32 in half points reads as
    // 16.
    EXPECT_TRUE(edit.isBold());
    EXPECT_EQ(edit.fontSize(), 16);
    EXPECT_EQ(edit.paragraphAlignment(), Qt::AlignHCenter);
    // cn.size() + 1 is where the second paragraph starts, so + 2 lands inside it. The getters
    // divide twips by 20, so -360, 720 and 360 read as -18, 36 and 18 points.
    edit.select(cn.size() + 2, 0);
    EXPECT_DOUBLE_EQ(edit.firstIndent(), -18);
    EXPECT_DOUBLE_EQ(edit.leftIndent(), 36);
    EXPECT_DOUBLE_EQ(edit.rightIndent(), 18);
    // find returns the match position; one character of the bullet paragraph is selected.
    edit.select(edit.find(QStringLiteral("bullet"), 0, -1, true, false), 1);
    EXPECT_TRUE(edit.hasBullets());
}

// Our writer names every font with the Chinese character set; nothing else may change.
rtf::Document withoutCharsets(rtf::Document doc) {
    // Clears the charset on every inline, so a model comparison ignores exactly that field.
    for (auto& p : doc.paragraphs)
        for (auto& in : p.inlines) in.format.charset = 0;
    return doc;
}

TEST_F(RichEditFormat, RtfRoundTripKeepsTextAndAttributes) {
    edit.load(richEditRtf());
    const rtf::Document first = model();
    const std::string saved = edit.save();
    // The writer emits code page 936 again, as the sample did.
    EXPECT_NE(saved.find("\\ansicpg936"), std::string::npos);
    edit.load(saved);
    // After a reload the model must equal the first one in everything but charsets.
    EXPECT_TRUE(withoutCharsets(model()) == withoutCharsets(first));
    EXPECT_EQ(edit.save(), saved) << "a second save writes the same bytes";
}

TEST_F(RichEditFormat, EditedAttributesSurviveSaveAndLoad) {
    edit.load("");
    // Offsets used below: alpha 0–5, beta 6–10, gamma 11–16, the newline at 16, and the second
    // paragraph from 17.
    edit.setText(QStringLiteral("alpha beta gamma\nsecond"));
    struct Step {
        int start, length;
        void (*apply)(TRichEdit&);
        bool (*check)(const TRichEdit&);
    };
    // Step 1,1 adds subscript to a letter that is already bold, and step 7,1 colours a letter of
    // beta. The beta check also demands no bold, so each step's character formats must stay within
    // its own range. Step 17,2 sets paragraph formats on the second paragraph only.
    const Step steps[] = {
        {0, 5, [](TRichEdit& e) { e.setBold(true); }, [](const TRichEdit& e) { return e.isBold(); }},
        {6, 4, [](TRichEdit& e) { e.setItalic(true); e.setUnderline(true); },
         [](const TRichEdit& e) { return e.isItalic() && e.isUnderline() && !e.isBold(); }},
        {11, 5, [](TRichEdit& e) { e.setFontSize(20); e.setFontName(QStringLiteral("Arial")); },
         [](const TRichEdit& e) { return e.fontSize() == 20 && e.fontName() == "Arial"; }},
        {1, 1, [](TRichEdit& e) { e.setVerticalPosition(TRichEdit::VerticalPosition::Subscript); },
         [](const TRichEdit& e) {
             return e.verticalPosition() == TRichEdit::VerticalPosition::Subscript;
         }},
        {7, 1, [](TRichEdit& e) { e.setTextColor(QColor(0, 128, 0)); e.setBackgroundColor(Qt::yellow); },
         [](const TRichEdit& e) {
             return e.textColor() == QColor(0, 128, 0) && e.backgroundColor() == QColor(Qt::yellow);
         }},
        {17, 2, [](TRichEdit& e) {
             e.setParagraphAlignment(Qt::AlignRight);
             e.setLeftIndent(30);
             e.setFirstIndent(-12);
             e.setRightIndent(6);
             e.setBullets(true);
         },
         [](const TRichEdit& e) {
             return e.paragraphAlignment() == Qt::AlignRight && e.leftIndent() == 30 &&
                    e.firstIndent() == -12 && e.rightIndent() == 6 && e.hasBullets();
         }},
    };
    for (const Step& s : steps) {
        edit.select(s.start, s.length);
        s.apply(edit);
    }
    // One save and reload happens between applying and checking, so the checks read only what the
    // RTF carried.
    edit.load(edit.save());
    for (const Step& s : steps) {
        edit.select(s.start, s.length);
        EXPECT_TRUE(s.check(edit)) << "step at " << s.start;
    }
    edit.select(0, 0);
    // Position 0 is in the first paragraph, which got no bullet and no background colour.
    EXPECT_FALSE(edit.hasBullets()) << "only the second paragraph has a bullet";
    EXPECT_FALSE(edit.backgroundColor().isValid());
}

TEST_F(RichEditFormat, CopyFromReadOnlyEditorChangesNothingAndKeepsFormatting) {
    edit.load(richEditRtf());
    // In read-only mode copy is allowed, but anything that edits is not.
    edit.setReadOnly(true);
    const QString text = edit.text();
    edit.select(2, 2);  // the bold title
    // Copy must leave the text, the modified flag and the undo stack untouched.
    edit.copy();
    EXPECT_EQ(edit.text(), text);
    EXPECT_FALSE(edit.isModified());
    EXPECT_FALSE(edit.canUndo());
    EXPECT_FALSE(edit.canPaste()) << "a read-only editor takes no paste";

    // The clipboard carries both an RTF form and the plain text of the selected title.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat("text/rtf"));
    EXPECT_EQ(data->text(), QString::fromUtf8("\xe6\xa0\x87\xe9\xa2\x98"));

    TRichEdit other;
    // The expected result shows the paste going in before the loaded x.
    other.load("x");
    EXPECT_TRUE(other.canPaste());
    other.paste();
    EXPECT_EQ(other.text(), QString::fromUtf8("\xe6\xa0\x87\xe9\xa2\x98x"));
    other.select(0, 1);
    // Bold survives because the paste takes the RTF form, not the plain text.
    EXPECT_TRUE(other.isBold());
}

TEST_F(RichEditFormat, CutAndPasteKeepPictures) {
    edit.load(richEditRtf());
    // The last position holds the picture. After the cut the text ends at the paragraph's newline.
    const int pic = edit.length() - 1;
    edit.select(pic, 1);
    edit.cut();
    EXPECT_EQ(edit.text().back(), u'\n');
    edit.select(0, 0);
    // Pasting at the very start must put the picture first in the first paragraph, with its bytes
    // unchanged.
    edit.paste();
    const rtf::Document m = model();
    ASSERT_FALSE(m.paragraphs[0].inlines.empty());
    const rtf::Inline& first = m.paragraphs[0].inlines[0];
    EXPECT_EQ(first.kind, rtf::InlineKind::Picture);
    EXPECT_EQ(QByteArray::fromStdString(first.picture.data), smallPng());
}

TEST_F(RichEditFormat, PasteSpecialOffersAndPastesTheClipboardFormats) {
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    auto* data = new QMimeData;
    data->setText(QStringLiteral("plain"));
    // The length is given explicitly, so the leading control bytes count as data.
    data->setData("application/x-custom-thing", QByteArray("\x01\x02raw", 5));
    QGuiApplication::clipboard()->setMimeData(data);
    const QStringList formats = edit.pasteSpecialFormats();
    EXPECT_TRUE(formats.contains("text/plain"));
    EXPECT_TRUE(formats.contains("application/x-custom-thing"));

    edit.load("");
    EXPECT_TRUE(edit.pasteSpecial("text/plain"));
    EXPECT_TRUE(edit.pasteSpecial("application/x-custom-thing"));
    // There is no image/png on the clipboard, so this returns false and inserts nothing, which
    // leaves exactly two inlines.
    EXPECT_FALSE(edit.pasteSpecial("image/png"));
    const rtf::Document m = model();
    ASSERT_EQ(m.paragraphs[0].inlines.size(), 2u);
    EXPECT_EQ(m.paragraphs[0].inlines[0].text, "plain");
    EXPECT_EQ(m.paragraphs[0].inlines[1].kind, rtf::InlineKind::Object);
}

TEST_F(RichEditFormat, InsertedFileIsAnObjectKeptThroughRtf) {
    // The file goes under the test temp directory with a non-ASCII name.
    const QString path = QString::fromUtf8(qgetenv("OVK_TEST_TMP")) +
                         QString::fromUtf8("/\xe9\x99\x84\xe4\xbb\xb6.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length of 13 is explicit, so the embedded NUL and the bytes after it are written.
    file.write(QByteArray("payload\0bytes", 13));
    file.close();

    edit.load("");
    edit.setText(QStringLiteral("before after"));
    // Position 7 is just after "before ".
    edit.select(7, 0);
    ASSERT_TRUE(edit.insertObjectFromFile(path));
    EXPECT_EQ(edit.text(), QString(QStringLiteral("before ")) + QChar::ObjectReplacementCharacter +
                               QStringLiteral("after"));
    QString error;
    // A missing file fails and fills in the error text.
    EXPECT_FALSE(edit.insertObjectFromFile(path + ".none", &error));
    EXPECT_FALSE(error.isEmpty());

    const std::string saved = edit.save();
    // The file is saved as an embedded Package object.
    ASSERT_NE(saved.find("{\\object\\objemb{\\*\\objclass Package}"), std::string::npos);
    // The file's bytes are inside the object's data.
    EXPECT_NE(saved.find(QByteArray("payload\0bytes", 13).toHex().toStdString()), std::string::npos);

    const rtf::Document read = rtf::readRtf(saved);
    // Inline 1 follows the text inline "before ".
    const rtf::Inline& obj = read.paragraphs[0].inlines.at(1);
    ASSERT_EQ(obj.kind, rtf::InlineKind::Object);
    EXPECT_EQ(obj.object.className, "Package");
    ASSERT_TRUE(obj.object.result.has_value());
    // The object also carries a PNG result picture, which the reader exposes.
    EXPECT_EQ(obj.object.result->format, rtf::PictureFormat::Png);

    edit.load(saved);
    EXPECT_EQ(edit.save(), saved) << "the object group is written back unchanged";
}

TEST_F(RichEditFormat, DamagedRtfStillLoads) {
    // The inputs are an unclosed group, surplus closing braces followed by text, a picture with
    // huge and negative sizes and non-hex data, and an object with a huge width inside an unclosed
    // group. Each must load unmodified and survive a save and reload.
    for (const std::string& bad :
         {std::string("{\\rtf1 {\\b open"), std::string("{\\rtf1 }}}}text"),
          std::string("{\\rtf1 {\\pict\\pngblip\\picw999999999\\pich-5 zz}}"),
          std::string("{\\rtf1 {\\object\\objw99999999{\\*\\objdata 01}}")}) {
        edit.load(bad);
        EXPECT_FALSE(edit.isModified());
        edit.load(edit.save());
    }
}

TEST_F(RichEditFormat, UrlsAreBlueAndAClickReportsThem) {
    edit.load("see http://example.com/a?b=1. and www.test.cn");
    QString clicked;
    QObject::connect(&edit, &TRichEdit::urlClicked, [&](const QString& url) { clicked = url; });
    // Clicks 3 pixels right of the cursor rectangle's centre, which falls on the character after
    // the position.
    auto clickAt = [&](int pos) {
        QTextCursor c(edit.document());
        c.setPosition(pos);
        const QRect r = edit.cursorRect(c);
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, r.center() + QPoint(3, 0));
    };
    clickAt(int(edit.text().indexOf("example")));
    EXPECT_EQ(clicked, QStringLiteral("http://example.com/a?b=1"));
    clicked.clear();
    clickAt(int(edit.text().indexOf("test")));
    EXPECT_EQ(clicked, QStringLiteral("http://www.test.cn")) << "what a browser can open";
    clicked.clear();
    // Position 1 is inside "see", where there is no link, so nothing is reported.
    clickAt(1);
    EXPECT_TRUE(clicked.isEmpty());

    // Drawn blue, without changing the document's own formats.
    const QTextBlock block = edit.document()->begin();
    bool blue = false;
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        blue = blue || (r.start == 4 && r.format.foreground().color() == QColor(0, 0, 255));
    EXPECT_TRUE(blue);
    EXPECT_FALSE(edit.isModified());
    // The model from the document has no colour on any inline.
    const rtf::Document saved = model();
    for (const rtf::Inline& in : saved.paragraphs[0].inlines)
        EXPECT_FALSE(in.format.color.has_value()) << "links are not saved as colour";
}

TEST_F(RichEditFormat, PrintsWithTheTitle) {
    edit.load(richEditRtf());
    const QString pdf = QString::fromUtf8(qgetenv("OVK_TEST_TMP")) + "/print.pdf";
    QFile::remove(pdf);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    edit.print(printer, QStringLiteral("Article Title"));
    ASSERT_TRUE(QFile::exists(pdf));
    // When the tool is absent, the test only checks that the PDF exists.
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    if (pdfinfo.isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
    QProcess p;
    p.start(pdfinfo, {pdf});
    // The wait is limited to 30000 ms.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_TRUE(p.readAllStandardOutput().contains("Article Title"));
}

TEST_F(RichEditFormat, VerticalOffsetIsAViewSetting) {
    edit.load(richEditRtf());
    const std::string saved = edit.save();
    const qreal height = edit.document()->size().height();
    // The offset changes only the layout height; the document stays unmodified and saves the same
    // bytes.
    edit.setDefaultVerticalOffset(2);
    EXPECT_GT(edit.document()->size().height(), height);
    EXPECT_FALSE(edit.isModified());
    EXPECT_EQ(edit.save(), saved);
    // The setting outlives load, so a freshly loaded article keeps the greater height.
    edit.load(saved);
    EXPECT_GT(edit.document()->size().height(), height) << "kept for the next article";
}

}  // namespace
}  // namespace ovk
