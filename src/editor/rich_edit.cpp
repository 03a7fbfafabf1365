/*
 * A QTextEdit-based article editor that loads RTF through an rtf::Document model or GBK plain
 * text, and writes back the format chosen by m_outputFormat. Every edit path first asks mayChange,
 * which finds text carrying the protected property and lets the owner veto through protectChange.
 * Undo and redo are counted on top of the document's own stacks so only the last kUndoLimit steps
 * can be taken back; loading or changing the vertical offset resets those counts. Visual line
 * numbers across paragraphs come from a cached table of per-block line starts. Clipboard data,
 * pictures and embedded objects all enter through the model and insertModel, and addresses in
 * plain text are highlighted and clickable through one shared pattern.
 */
#include "editor/rich_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>
#include <memory>

#include "base/codec.h"
#include "editor/rich_text_document.h"
#include "rtf/rtf_reader.h"
#include "rtf/rtf_writer.h"

namespace ovk {

namespace {

// Clipboard formats that carry RTF, the first one is what copy writes.
const QStringList& rtfMimeTypes() {
    // insertFromMimeData reads the first of these the source holds, so the order sets which RTF
    // flavour wins.
    static const QStringList types{QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                                   QStringLiteral("text/richtext")};
    return types;
}

// Addresses the editor shows as links: a scheme or "www.", then URL characters, not ending
// in punctuation (so "见http://a.cn/x。" and "(www.a.cn)." stop where the address does).
const QRegularExpression& urlPattern() {
    // The last character class leaves out '.', ',', ';', ':', '!', '?' and ')', so the greedy run
    // backs off to the last character allowed to end an address; a character outside the first
    // class, such as '。', ends the run at once.
    static const QRegularExpression re(
        QStringLiteral(R"((?:(?:https?|ftp|file|news|mailto|telnet|gopher):|www\.))"
                       R"([A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]*[A-Za-z0-9\-_~/#=&%+])"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool mayHoldUrl(const QString& text) {
    return text.contains(u':') || text.contains(QLatin1String("www."), Qt::CaseInsensitive);
}

// Draws detected addresses blue and underlined. Highlighting is part of the layout only:
// it changes neither the document, nor the undo history, nor the modified flag.
class UrlHighlighter : public QSyntaxHighlighter {
public:
    explicit UrlHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {
        m_format.setForeground(QColor(0, 0, 255));
        m_format.setFontUnderline(true);
    }

protected:
    // Qt calls this for each block whose text or layout changes; setFormat only overlays the
    // format for display.
    void highlightBlock(const QString& text) override {
        if (!mayHoldUrl(text)) return;
        for (auto it = urlPattern().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), m_format);
        }
    }

private:
    QTextCharFormat m_format;
};

// Paragraph ends of outside text ("\r\n", "\r", "\n") as the "\n" QTextCursor turns into
// paragraphs.
QString normalizedBreaks(QString text) {
    // "\r\n" must go first: replacing '\r' alone would turn "a\r\nb" into "a\n\nb", two paragraph
    // ends instead of one.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// The document's characters with paragraph ends and line breaks as "\n".
QString withNewlines(QString text) {
    for (QChar& c : text) {
        // The swap is one character for one, so indices in the result stay document positions;
        // find relies on this to hand back positions that select() can use.
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    }
    return text;
}

// Ideographic scripts have no spaces between words: each character stands alone.
bool isWordChar(QChar c) {
    const char16_t u = c.unicode();
    // Characters in these ranges, and any surrogate half, never count as word characters, so
    // whole-word search treats each as a boundary and a match inside running ideographic text is
    // accepted.
    if ((u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7AF) ||
        (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF) || c.isSurrogate())
        return false;
    return c.isLetterOrNumber() || c == u'_';
}

// An icon with a file name under it, the way an embedded file is shown.
QImage iconWithName(const QIcon& icon, const QString& name, const QFont& font) {
    // The label is elided to 192 pixels; width is the wider of icon and label plus padding, height
    // adds a text row and three pads. A label 100 px wide in a 16 px font gives a 108 x 60 image.
    constexpr int kIcon = 32, kMaxWidth = 200, kPad = 4;
    const QFontMetrics fm(font);
    const QString label = fm.elidedText(name, Qt::ElideMiddle, kMaxWidth - 2 * kPad);
    const int w = std::max(kIcon, fm.horizontalAdvance(label)) + 2 * kPad;
    const int h = kIcon + fm.height() + 3 * kPad;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    // The icon sits centred on top; the text row starts at 40 px, two pads below it, leaving one
    // pad under the text.
    icon.paint(&p, QRect((w - kIcon) / 2, kPad, kIcon, kIcon));
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, kIcon + 2 * kPad, w, fm.height()), Qt::AlignCenter, label);
    return image;
}

// Succeeds only when the file opens and the whole read reports no error; otherwise the file's
// error text goes to `error` when one is given.
bool readWholeFile(const QString& path, QByteArray& bytes, QString* error) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        if (file.error() == QFileDevice::NoError) return true;
    }
    if (error) *error = file.errorString();
    return false;
}

// The format of the character at `pos` (defined with the protection checks below).
QTextCharFormat formatAt(const QTextDocument& doc, int pos);

// Wraps one picture or object as a one-paragraph model so it can go through insertModel like
// pasted text.
rtf::Document singleInline(rtf::Inline in) {
    rtf::Document model;
    model.paragraphs[0].inlines.push_back(std::move(in));
    return model;
}

}  // namespace

TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("RichEdit"));
    setAcceptRichText(true);
    setTabChangesFocus(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    new UrlHighlighter(document());  // owned by the document
    // Each new undo command is counted in onUndoCommandAdded; the counts decide what undo and redo
    // may do.
    connect(document(), &QTextDocument::undoCommandAdded, this, &TRichEdit::onUndoCommandAdded);
    // The lambda is copied into two connections; the shared pair lets both copies see the same
    // last selection, so one caret move that fires both signals emits selectionChange once. The
    // start value (-1, -1) makes the first signal always emit.
    auto notify = [this, last = std::make_shared<std::pair<int, int>>(-1, -1)] {
        const QTextCursor c = textCursor();
        const std::pair<int, int> now{c.anchor(), c.position()};
        if (now == *last) return;
        *last = now;
        emit selectionChange();
    };
    connect(this, &QTextEdit::cursorPositionChanged, this, notify);
    connect(this, &QTextEdit::selectionChanged, this, notify);
    // Without tracking, mouseMoveEvent arrives only while a button is held, and the hand cursor
    // over addresses would never show.
    setMouseTracking(true);
}

TRichEdit::~TRichEdit() = default;

// --- Content ----------------------------------------------------------------------------

void TRichEdit::load(std::string_view bytes) { loadAs(rtf::isRtf(bytes), bytes); }

// Undo is off while the content is replaced and the offset applied, so neither becomes an undo
// step; resetHistory then sets the counts to match the now empty stacks, and the modified flag is
// cleared last because the steps before it set it.
void TRichEdit::loadAs(bool isRtf, std::string_view bytes) {
    QTextDocument& doc = *document();
    doc.setUndoRedoEnabled(false);
    if (isRtf) {
        setDocumentFromModel(doc, rtf::readRtf(bytes));
    } else {
        // Text bytes are taken as GBK and converted to UTF-8 before becoming a QString.
        doc.setPlainText(normalizedBreaks(QString::fromStdString(gbkToUtf8(bytes))));
    }
    applyVerticalOffset();
    doc.setUndoRedoEnabled(true);
    resetHistory();
    moveCursor(QTextCursor::Start);
    doc.setModified(false);
}

std::string TRichEdit::save() const {
    // Plain text gets Windows line ends and GBK encoding: "a\nb" is written as "a\r\nb".
    if (m_outputFormat == OutputFormat::Rtf) return rtf::writeRtf(modelOfDocument(*document()));
    QString text = plainText();
    text.replace(u'\n', QLatin1String("\r\n"));
    return utf8ToGbk(text.toStdString());
}

QString TRichEdit::plainText() const {
    QString text = document()->toPlainText();
    // Pictures and objects stand in toPlainText as U+FFFC; they are dropped so plain output holds
    // only text.
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

bool TRichEdit::loadFromFile(const QString& path, QString* error) {
    QByteArray bytes;
    if (!readWholeFile(path, bytes, error)) return false;
    // Anything but ".rtf" is text, even when it happens to start like RTF.
    loadAs(QFileInfo(path).suffix().compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0,
           std::string_view(bytes.constData(), std::size_t(bytes.size())));
    return true;
}

void TRichEdit::clearContent() {
    // Selects everything and then deletes it through clearSelection, so the owner can veto the
    // deletion when protected text is present.
    select(0, length());
    clearSelection();
}

void TRichEdit::beginUpdate() {
    // Only the outermost begin and end toggle painting; nested pairs just move the depth.
    if (m_updateDepth++ == 0) viewport()->setUpdatesEnabled(false);
}

void TRichEdit::endUpdate() {
    // An end without a begin is ignored, so the depth never goes below zero.
    if (m_updateDepth == 0) return;
    if (--m_updateDepth == 0) {
        viewport()->setUpdatesEnabled(true);
        viewport()->update();
    }
}

// --- Text -------------------------------------------------------------------------------

QString TRichEdit::text() const { return withNewlines(document()->toRawText()); }

// The whole replacement is one edit block, one undo step, and nothing happens if mayChange refuses
// the full range.
void TRichEdit::setText(const QString& text) {
    QTextCursor c(document());
    c.select(QTextCursor::Document);
    if (!mayChange(0, length())) return;
    c.beginEditBlock();
    c.removeSelectedText();
    // Removing the text can leave the remaining block inside a list; taking it out keeps the new
    // text from starting with a bullet.
    if (QTextList* list = c.block().textList()) list->remove(c.block());
    QTextBlockFormat plain;
    // The block format is reset, but the vertical offset is set again so new text keeps the extra
    // line height.
    if (m_verticalOffset > 0)
        plain.setLineHeight(m_verticalOffset * kPixelsPerPoint, QTextBlockFormat::LineDistanceHeight);
    c.setBlockFormat(plain);
    c.setBlockCharFormat(QTextCharFormat());
    c.insertText(normalizedBreaks(text), QTextCharFormat());
    c.endEditBlock();
    setCurrentCharFormat(QTextCharFormat());
}

// characterCount includes the closing paragraph separator, so an empty document has length 0.
int TRichEdit::length() const { return document()->characterCount() - 1; }

QString TRichEdit::selectedText() const { return withNewlines(textCursor().selectedText()); }

void TRichEdit::replaceSelection(const QString& text) {
    QTextCursor c = textCursor();
    if (!mayChange(c.selectionStart(), c.selectionEnd())) return;
    c.beginEditBlock();
    c.insertText(normalizedBreaks(text));
    c.endEditBlock();
    setTextCursor(c);
}

// Every range is checked before anything changes, so either all changes are made or none and false
// is returned; an empty list also returns false. Positions refer to the text before any change, so
// ranges are expected in ascending, non-overlapping order.
bool TRichEdit::replaceRanges(const std::vector<TextChange>& changes, bool joinLastStep) {
    if (changes.empty()) return false;
    for (const TextChange& change : changes)
        if (!mayChange(change.start, change.start + change.length)) return false;
    QTextCursor c(document());
    // With joinLastStep the changes merge into the previous edit block and undo takes both back
    // together; the flag tells onUndoCommandAdded not to count a new step.
    m_joiningStep = joinLastStep;
    if (joinLastStep)
        c.joinPreviousEditBlock();
    else
        c.beginEditBlock();
    // From the end, so that the positions of the changes still to make stay as they were.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        c.setPosition(it->start);
        c.setPosition(it->start + it->length, QTextCursor::KeepAnchor);
        if (it->text.isEmpty()) {
            c.removeSelectedText();
        } else {
            // New text takes the format of the first replaced character; an empty text only
            // deletes.
            c.insertText(normalizedBreaks(it->text), formatAt(*document(), it->start));
        }
    }
    c.endEditBlock();
    m_joiningStep = false;
    return true;
}

int TRichEdit::selectionStart() const { return textCursor().selectionStart(); }

int TRichEdit::selectionLength() const {
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TRichEdit::select(int start, int length) {
    const int total = this->length();
    start = std::clamp(start, 0, total);
    // A negative length selects to the end; otherwise both ends are clamped. With length 10,
    // select(8, 5) covers 8..10 and select(12, 1) is an empty selection at 10.
    const int end = length < 0 ? total : std::clamp(start + length, start, total);
    QTextCursor c(document());
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void TRichEdit::clearSelection() {
    QTextCursor c = textCursor();
    // Deletes the selected text rather than just dropping the selection; without a selection, or
    // when refused, nothing happens.
    if (!c.hasSelection() || !mayChange(c.selectionStart(), c.selectionEnd())) return;
    c.removeSelectedText();
    setTextCursor(c);
}

bool TRichEdit::isModified() const { return document()->isModified(); }

void TRichEdit::setModified(bool modified) { document()->setModified(modified); }

// --- Lines ------------------------------------------------------------------------------

// QTextEdit's layout does not number lines across blocks, so the editor keeps the first
// line number of every block, rebuilt when the text, the width or the font changed.
const std::vector<int>& TRichEdit::lineStarts() const {
    const QTextDocument& doc = *document();
    const LinesKey key{doc.revision(), doc.textWidth(), doc.defaultFont().toString()};
    // The size check catches a table built for a different block count. Entry i is the first
    // visual line of block i and the last entry is the total, so blocks of 2, 1 and 0 lines give
    // [0, 2, 3, 4].
    if (m_linesKey && *m_linesKey == key && int(m_lineStarts.size()) == doc.blockCount() + 1)
        return m_lineStarts;
    // Asking for the last block's rectangle forces layout up to the end, so every block's
    // lineCount below is current.
    doc.documentLayout()->blockBoundingRect(doc.lastBlock());  // lays out every block
    m_lineStarts.clear();
    m_lineStarts.reserve(std::size_t(doc.blockCount()) + 1);
    int line = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        m_lineStarts.push_back(line);
        // A block with no laid-out lines still counts as one line.
        line += std::max(1, b.layout()->lineCount());
    }
    m_lineStarts.push_back(line);
    m_linesKey = key;
    return m_lineStarts;
}

std::pair<QTextBlock, QTextLine> TRichEdit::findLine(int line) const {
    const std::vector<int>& starts = lineStarts();
    // Lines outside 0..total-1 give an invalid block, which callers test.
    if (line < 0 || line >= starts.back()) return {};
    const auto next = std::upper_bound(starts.begin(), starts.end(), line);
    const int blockNumber = int(next - starts.begin()) - 1;
    const QTextBlock block = document()->findBlockByNumber(blockNumber);
    if (!block.isValid()) return {};
    const QTextLine textLine = block.layout()->lineAt(line - starts[std::size_t(blockNumber)]);
    if (!textLine.isValid()) return {block, block.layout()->lineAt(0)};  // an empty block
    return {block, textLine};
}

int TRichEdit::lineCount() const { return lineStarts().back(); }

int TRichEdit::caretLine() const {
    const std::vector<int>& starts = lineStarts();
    const int pos = selectionStart();
    const QTextBlock block = document()->findBlock(pos);
    // The caret line is taken from the selection start, not from the moving end of the selection.
    const QTextLine line = block.layout()->lineForTextPosition(pos - block.position());
    return starts[std::size_t(block.blockNumber())] + (line.isValid() ? line.lineNumber() : 0);
}

// The column is the distance from the first character of the visual line, not of the paragraph.
int TRichEdit::caretColumn() const { return selectionStart() - lineFirstChar(caretLine()); }

int TRichEdit::lineFirstChar(int line) const {
    const auto [block, textLine] = findLine(line);
    if (!block.isValid()) return -1;
    return block.position() + (textLine.isValid() ? textLine.textStart() : 0);
}

// Returns one visual line of a wrapped paragraph; a trailing soft line break is dropped from it.
QString TRichEdit::lineText(int line) const {
    const auto [block, textLine] = findLine(line);
    if (!block.isValid() || !textLine.isValid()) return {};
    QString text = block.text().mid(textLine.textStart(), textLine.textLength());
    if (text.endsWith(QChar::LineSeparator)) text.chop(1);
    return text;
}

void TRichEdit::moveCaretToLine(int line) {
    const int pos = lineFirstChar(std::clamp(line, 0, lineCount() - 1));
    QTextCursor c(document());
    // When lineFirstChar gives -1 the caret goes to the start of the document.
    c.setPosition(std::max(pos, 0));
    setTextCursor(c);
    ensureCursorVisible();
}

// --- Find -------------------------------------------------------------------------------

int TRichEdit::find(const QString& what, int start, int length, bool matchCase,
                    bool wholeWord) const {
    return findIn(text(), what, start, length, matchCase, wholeWord);
}

int TRichEdit::findIn(const QString& hay, const QString& what, int start, int length,
                      bool matchCase, bool wholeWord, QChar before) {
    // The needle gets the same line-end conversion as text() output, so a "\r\n" in the search
    // matches a paragraph end.
    const QString needle = normalizedBreaks(what);
    if (needle.isEmpty()) return -1;
    start = std::clamp(start, 0, int(hay.size()));
    // A match must end within [start, end); a negative length searches to the end of hay.
    const qsizetype end = length < 0 ? hay.size() : std::min<qsizetype>(hay.size(), qsizetype(start) + length);
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype from = start;;) {
        const qsizetype at = hay.indexOf(needle, from, cs);
        if (at < 0 || at + needle.size() > end) return -1;
        const qsizetype after = at + needle.size();
        // `before` is the character preceding hay when hay is a slice; for a match right at start
        // it decides the word test instead of hay[at-1].
        const bool startsWord = at == start && !before.isNull()
                                    ? !isWordChar(before)
                                    : at == 0 || !isWordChar(hay[at - 1]);
        const bool bounded = startsWord && (after >= hay.size() || !isWordChar(hay[after]));
        if (!wholeWord || bounded) return int(at);
        // A match failing the word test is retried one character on: "cat" in "catalog cat" fails
        // at 0 and is found at 8.
        from = at + 1;
    }
}

// --- Undo and clipboard -----------------------------------------------------------------

void TRichEdit::resetHistory() {
    document()->clearUndoRedoStacks();
    m_undoSteps = 0;
    m_redoSteps = 0;
}

// The document keeps its whole history; the editor lets undo take back only the last
// kUndoLimit steps of it.
void TRichEdit::onUndoCommandAdded() {
    // Changes merged into the previous step add no undo step of their own.
    if (m_joiningStep) return;
    // Once the count reaches the limit, older commands stay in the document but canUndo turns
    // false when the count runs out.
    m_undoSteps = std::min(m_undoSteps + 1, kUndoLimit);
    m_redoSteps = 0;
}

bool TRichEdit::canUndo() const {
    // All three must hold: editable, a counted step left, and the document able to undo.
    return !isReadOnly() && m_undoSteps > 0 && document()->isUndoAvailable();
}

bool TRichEdit::canRedo() const {
    return !isReadOnly() && m_redoSteps > 0 && document()->isRedoAvailable();
}

bool TRichEdit::canPaste() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return !isReadOnly() && data && canInsertFromMimeData(data);
}

void TRichEdit::undo() {
    if (!canUndo()) return;
    // The base call is made only after canUndo, and the counts move one step each way after it.
    QTextEdit::undo();
    --m_undoSteps;
    ++m_redoSteps;
}

void TRichEdit::redo() {
    if (!canRedo()) return;
    QTextEdit::redo();
    --m_redoSteps;
    // A redone step becomes undoable again, within the same limit.
    m_undoSteps = std::min(m_undoSteps + 1, kUndoLimit);
}

void TRichEdit::cut() {
    const QTextCursor c = textCursor();
    // Cutting is refused for read-only text, an empty selection, or a range the owner protects.
    if (isReadOnly() || !c.hasSelection() || !mayChange(c.selectionStart(), c.selectionEnd()))
        return;
    QTextEdit::cut();
}

// Copying changes nothing, so no protection check is needed.
void TRichEdit::copy() { QTextEdit::copy(); }

void TRichEdit::paste() {
    if (isReadOnly()) return;
    QTextEdit::paste();
}

QStringList TRichEdit::pasteSpecialFormats() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->formats() : QStringList();
}

bool TRichEdit::pasteSpecial(const QString& format) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (isReadOnly() || !data || !data->hasFormat(format)) return false;
    const QByteArray bytes = data->data(format);
    // These formats are ones insertFromMimeData can read itself.
    const bool known = rtfMimeTypes().contains(format) || format == QLatin1String("text/html") ||
                       format.startsWith(QLatin1String("text/plain")) ||
                       format.startsWith(QLatin1String("image/"));
    if (known) {
        // A mime data holding only the chosen format makes insertFromMimeData use it even when the
        // clipboard offers formats it prefers.
        QMimeData only;
        only.setData(format, bytes);
        insertFromMimeData(&only);
        return true;
    }
    // Any other data is kept whole as an embedded object, named after its type.
    const QMimeType type = QMimeDatabase().mimeTypeForName(format);
    // The object's name ends in the type's usual suffix when the MIME database knows one, else
    // "dat": "application/pdf" gives "clipboard.pdf".
    const QString suffix = type.isValid() && !type.preferredSuffix().isEmpty()
                               ? type.preferredSuffix()
                               : QStringLiteral("dat");
    insertObject("clipboard." + suffix.toStdString(), bytes,
                 QFileIconProvider().icon(QFileIconProvider::File));
    return true;
}

void TRichEdit::pasteSpecialDialog() {
    const QStringList formats = pasteSpecialFormats();
    if (formats.isEmpty()) return;
    bool ok = false;
    // The first format is preselected and the list cannot be edited; Cancel leaves `ok` false and
    // nothing is pasted.
    const QString format = QInputDialog::getItem(this, QStringLiteral("选择性粘贴"),
                                                 QStringLiteral("粘贴为："), formats, 0,
                                                 /*editable=*/false, &ok);
    if (ok) pasteSpecial(format);
}

bool TRichEdit::canInsertFromMimeData(const QMimeData* source) const {
    for (const QString& type : rtfMimeTypes()) {
        if (source->hasFormat(type)) return true;
    }
    // RTF, any image, or whatever QTextEdit itself accepts can be pasted or dropped.
    return source->hasImage() || QTextEdit::canInsertFromMimeData(source);
}

QMimeData* TRichEdit::createMimeDataFromSelection() const {
    // QTextEdit's own mime data lists a fixed set of formats; ours adds RTF to its text and
    // HTML.
    const std::unique_ptr<QMimeData> base(QTextEdit::createMimeDataFromSelection());
    // QTextEdit deletes the returned data once it is done with it; the base object is only used
    // for its text and HTML and goes when `base` does.
    auto* data = new QMimeData;
    data->setText(base->text());
    data->setHtml(base->html());
    const QTextCursor c = textCursor();
    const std::string rtf =
        rtf::writeRtf(modelOfRange(*document(), c.selectionStart(), c.selectionEnd()));
    const QByteArray bytes(rtf.data(), qsizetype(rtf.size()));
    // The selection's RTF is offered under every RTF name, so readers of any of them find it.
    for (const QString& type : rtfMimeTypes()) data->setData(type, bytes);
    return data;
}

void TRichEdit::insertFromMimeData(const QMimeData* source) {
    QTextCursor c = textCursor();
    // One protection check covers the replaced selection whichever format is used below.
    if (!mayChange(c.selectionStart(), c.selectionEnd())) return;
    rtf::Document model;
    bool haveModel = false;
    for (const QString& type : rtfMimeTypes()) {
        if (source->hasFormat(type)) {
            const QByteArray bytes = source->data(type);
            model = rtf::readRtf(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            haveModel = true;
            break;
        }
    }
    if (!haveModel && source->hasHtml()) {
        // HTML goes through the article model, so a paste shows what saving keeps.
        QTextDocument html;
        html.setHtml(source->html());
        model = modelOfDocument(html);
        haveModel = true;
    }
    if (!haveModel) {
        for (const QString& type : source->formats()) {
            if (!type.startsWith(QLatin1String("image/"))) continue;
            const QImage image = QImage::fromData(source->data(type));
            if (image.isNull()) continue;
            // JPEG data is kept as it came so it is not re-encoded; other images go as PNG because
            // insertPicture encodes an empty byte array as PNG.
            insertPicture(image, type == QLatin1String("image/jpeg") ? source->data(type)
                                                                     : QByteArray());
            return;
        }
        if (source->hasImage()) {
            insertPicture(qvariant_cast<QImage>(source->imageData()));
            return;
        }
        if (!source->hasText()) return;
        // Plain text is inserted as one undo step with the cursor's format.
        c.beginEditBlock();
        c.insertText(normalizedBreaks(source->text()));
        c.endEditBlock();
        setTextCursor(c);
        ensureCursorVisible();
        return;
    }
    insertModel(c, model);
    setTextCursor(c);
    ensureCursorVisible();
}

// --- Events -----------------------------------------------------------------------------

void TRichEdit::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    // The owner sees each key first and can consume it by setting handled.
    emit keyDown(event, &handled);
    if (handled) return;
    // Standard shortcuts go to this class's undo, redo, copy, cut and paste, so their step
    // counting and protection checks apply.
    if (event->matches(QKeySequence::Undo)) return undo();
    if (event->matches(QKeySequence::Redo)) return redo();
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::Cut)) return cut();
    if (event->matches(QKeySequence::Paste)) return paste();
    int start = 0, end = 0;
    // Only keys that would change text are checked; navigation keys always pass.
    if (!isReadOnly() && keyChangesText(event, &start, &end) && !mayChange(start, end)) return;
    QTextEdit::keyPressEvent(event);
}

void TRichEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QTextCursor c = textCursor();
    // Only committed input is checked; composing text in progress passes through, and refused
    // input is accepted so it is dropped.
    if (!isReadOnly() && !event->commitString().isEmpty() &&
        !mayChange(c.selectionStart(), c.selectionEnd())) {
        event->accept();
        return;
    }
    QTextEdit::inputMethodEvent(event);
}

bool TRichEdit::keyChangesText(const QKeyEvent* event, int* start, int* end) const {
    const QString typed = event->text();
    // Printable characters, tab and Enter count as typing; other control keys do not.
    const bool typing = !typed.isEmpty() && (typed[0].isPrint() || typed[0] == u'\t' ||
                                             typed[0] == u'\r' || typed[0] == u'\n');
    const bool back = event->key() == Qt::Key_Backspace;
    const bool del = event->key() == Qt::Key_Delete;
    if (!typing && !back && !del) return false;
    const QTextCursor c = textCursor();
    *start = c.selectionStart();
    *end = c.selectionEnd();
    if (!c.hasSelection()) {
        // Without a selection, Backspace covers the character before the caret and Delete the one
        // after: caret at 5 gives 4..5 or 5..6; at 0 Backspace gives an empty range.
        if (back) *start = std::max(0, *start - 1);
        if (del) *end = std::min(length(), *end + 1);
    }
    return true;
}

namespace {

bool isProtectedFormat(const QTextCharFormat& f) { return f.boolProperty(PropProtected); }

// The format of the character at `pos`.
QTextCharFormat formatAt(const QTextDocument& doc, int pos) {
    // A cursor's char format is that of the character before it, so position pos+1 yields the
    // character at pos; the cast is needed only to build the cursor, and nothing is changed.
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    c.setPosition(std::clamp(pos + 1, 0, doc.characterCount() - 1));
    return c.charFormat();
}

bool rangeProtected(const QTextDocument& doc, int start, int end) {
    if (start == end) {
        // Typing between two protected characters changes protected text.
        return start > 0 && start < doc.characterCount() - 1 &&
               isProtectedFormat(formatAt(doc, start - 1)) &&
               isProtectedFormat(formatAt(doc, start));
    }
    for (QTextBlock b = doc.findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Any fragment overlapping [start, end) that carries the property makes the whole
            // range protected.
            if (f.position() < end && f.position() + f.length() > start &&
                isProtectedFormat(f.charFormat()))
                return true;
        }
    }
    return false;
}

}  // namespace

bool TRichEdit::mayChange(int start, int end) {
    if (!rangeProtected(*document(), start, end)) return true;
    // Unprotected ranges pass without a signal; for protected ones the change goes ahead unless a
    // connected slot clears allow.
    bool allow = true;
    emit protectChange(start, end, &allow);
    return allow;
}

QString TRichEdit::urlAt(const QPoint& viewportPos) const {
    // Real anchors in rich text come first; plain text is then searched with the same pattern the
    // highlighter uses.
    const QString anchor = anchorAt(viewportPos);
    if (!anchor.isEmpty()) return anchor;
    // Adding the scroll offsets turns viewport coordinates into document coordinates for the hit
    // test.
    const QPointF docPos(viewportPos.x() + horizontalScrollBar()->value(),
                         viewportPos.y() + verticalScrollBar()->value());
    // ExactHit gives -1 for points off the text, such as the blank area after a line end.
    const int pos = document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
    if (pos < 0) return {};
    const QTextBlock block = document()->findBlock(pos);
    const QString text = block.text();
    if (!mayHoldUrl(text)) return {};
    const int inBlock = pos - block.position();
    for (auto it = urlPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (inBlock >= m.capturedStart() && inBlock < m.capturedEnd()) return m.captured();
    }
    return {};
}

void TRichEdit::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
    // Only while no button is held, so dragging a selection keeps its cursor.
    if (event->buttons() == Qt::NoButton) {
        viewport()->setCursor(urlAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor
                                                                           : Qt::PointingHandCursor);
    }
}

void TRichEdit::mousePressEvent(QMouseEvent* event) {
    m_pressPos = event->position().toPoint();
    QTextEdit::mousePressEvent(event);
}

void TRichEdit::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    // A click is a left release with no selection, within the drag distance of the press; any
    // other release only emits mouseUp.
    if (event->button() == Qt::LeftButton && !textCursor().hasSelection() &&
        (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance()) {
        const QString url = urlAt(pos);
        // An address found from "www." names no scheme; a browser takes it as a web address.
        if (url.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            emit urlClicked(QStringLiteral("http://") + url);
        else if (!url.isEmpty())
            emit urlClicked(url);
    }
    emit mouseUp(event);
}

// The window that owns the editor shows its own menu on mouseUp; the editor has none.
void TRichEdit::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

// --- Character attributes ---------------------------------------------------------------

QTextCharFormat TRichEdit::selectionCharFormat() const {
    const QTextCursor c = textCursor();
    if (!c.hasSelection()) return currentCharFormat();
    return formatAt(*document(), c.selectionStart());
}

void TRichEdit::mergeFormat(const QTextCharFormat& format) {
    const QTextCursor c = textCursor();
    if (c.hasSelection() && !mayChange(c.selectionStart(), c.selectionEnd())) return;
    mergeCurrentCharFormat(format);
}

// With no family in the character format, the document's default family is reported.
QString TRichEdit::fontName() const {
    const QStringList families = selectionCharFormat().fontFamilies().toStringList();
    return families.isEmpty() ? document()->defaultFont().family() : families.first();
}

void TRichEdit::setFontName(const QString& name) {
    QTextCharFormat f;
    f.setFontFamilies(QStringList{name});
    mergeFormat(f);
}

int TRichEdit::fontSize() const {
    const QTextCharFormat f = selectionCharFormat();
    const double points = f.hasProperty(QTextFormat::FontPointSize)
                              ? f.fontPointSize()
                              : document()->defaultFont().pointSizeF();
    return int(std::lround(points));
}

void TRichEdit::setFontSize(int points) {
    if (points <= 0) return;
    QTextCharFormat f;
    // Sizes are capped at 1638 points; zero or negative sizes are ignored.
    f.setFontPointSize(std::min(points, 1638));
    mergeFormat(f);
}

// DemiBold or heavier counts as bold.
bool TRichEdit::isBold() const { return selectionCharFormat().fontWeight() >= QFont::DemiBold; }

void TRichEdit::setBold(bool on) {
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    mergeFormat(f);
}

bool TRichEdit::isItalic() const { return selectionCharFormat().fontItalic(); }

void TRichEdit::setItalic(bool on) {
    QTextCharFormat f;
    f.setFontItalic(on);
    mergeFormat(f);
}

bool TRichEdit::isUnderline() const { return selectionCharFormat().fontUnderline(); }

void TRichEdit::setUnderline(bool on) {
    QTextCharFormat f;
    f.setFontUnderline(on);
    mergeFormat(f);
}

TRichEdit::VerticalPosition TRichEdit::verticalPosition() const {
    switch (selectionCharFormat().verticalAlignment()) {
        case QTextCharFormat::AlignSuperScript: return VerticalPosition::Superscript;
        case QTextCharFormat::AlignSubScript: return VerticalPosition::Subscript;
        default: return VerticalPosition::Normal;
    }
}

void TRichEdit::setVerticalPosition(VerticalPosition position) {
    QTextCharFormat f;
    f.setVerticalAlignment(position == VerticalPosition::Superscript ? QTextCharFormat::AlignSuperScript
                           : position == VerticalPosition::Subscript ? QTextCharFormat::AlignSubScript
                                                                     : QTextCharFormat::AlignNormal);
    mergeFormat(f);
}

QColor TRichEdit::textColor() const {
    const QTextCharFormat f = selectionCharFormat();
    // A brush of style NoBrush counts as no colour, so the palette's text colour is reported.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        return f.foreground().color();
    return palette().color(QPalette::Text);
}

void TRichEdit::setTextColor(const QColor& color) {
    QTextCharFormat f;
    f.setForeground(color);
    mergeFormat(f);
}

QColor TRichEdit::backgroundColor() const {
    const QTextCharFormat f = selectionCharFormat();
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        return f.background().color();
    // No background set gives an invalid colour.
    return {};
}

void TRichEdit::setBackgroundColor(const QColor& color) {
    QTextCharFormat f;
    // An invalid colour clears the background.
    if (color.isValid()) f.setBackground(color);
    else f.setBackground(Qt::NoBrush);
    mergeFormat(f);
}

void TRichEdit::setProtected(bool on) {
    QTextCharFormat f;
    f.setProperty(PropProtected, on);
    mergeFormat(f);
}

void TRichEdit::setDefaultVerticalOffset(double points) {
    // Negative offsets become 0. The change is kept out of undo; disabling undo clears the
    // document's stacks, so the counts are reset to match and the earlier modified flag is put
    // back.
    m_verticalOffset = std::max(0.0, points);
    const bool modified = isModified();
    document()->setUndoRedoEnabled(false);
    applyVerticalOffset();
    document()->setUndoRedoEnabled(true);
    resetHistory();
    setModified(modified);
}

// The offset is extra height above every line of every paragraph: a view setting kept in
// the block formats, which saving does not write.
void TRichEdit::applyVerticalOffset() {
    QTextDocument& doc = *document();
    // The pixel value is also stored on the document as a property.
    doc.setProperty(kExtraLineHeightProperty, m_verticalOffset * kPixelsPerPoint);
    QTextCursor c(&doc);
    // One edit: the document is laid out once at its end, not again after every paragraph.
    c.beginEditBlock();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        // A positive offset adds that many pixels between lines; 0 restores single spacing.
        if (m_verticalOffset > 0)
            f.setLineHeight(m_verticalOffset * kPixelsPerPoint, QTextBlockFormat::LineDistanceHeight);
        else
            f.setLineHeight(0, QTextBlockFormat::SingleHeight);
        c.setPosition(b.position());
        c.setBlockFormat(f);
    }
    c.endEditBlock();
}

// --- Paragraph attributes ---------------------------------------------------------------

template <typename Change>
void TRichEdit::changeParagraphs(Change change) {
    const QTextCursor sel = textCursor();
    if (!mayChange(sel.selectionStart(), sel.selectionEnd())) return;
    QTextDocument& doc = *document();
    // findBlock on the selection end includes a block that the selection only touches at its
    // start.
    const QTextBlock last = doc.findBlock(sel.selectionEnd());
    QTextCursor c(&doc);
    c.beginEditBlock();
    // All touched paragraphs change in one edit block, one undo step, and only after the whole
    // selection passes mayChange.
    for (QTextBlock b = doc.findBlock(sel.selectionStart()); b.isValid(); b = b.next()) {
        c.setPosition(b.position());
        change(c, b);
        if (b == last) break;
    }
    c.endEditBlock();
}

namespace {

template <typename Edit>
auto editParaFormat(Edit edit) {
    // The block's paragraph settings go through the model form, get one field changed, and are
    // written back onto its existing format; the list flag lets applyParaFormat keep list
    // indentation in mind.
    return [edit](QTextCursor& c, const QTextBlock& b) {
        rtf::ParaFormat para = paraFormatOf(b);
        edit(para);
        QTextBlockFormat f = b.blockFormat();
        applyParaFormat(f, para, b.textList() != nullptr);
        c.setBlockFormat(f);
    };
}

// 20 twips per point, rounded: 1.5 pt gives 30.
int pointsToTwips(double points) { return int(std::lround(points * 20)); }

}  // namespace

Qt::Alignment TRichEdit::paragraphAlignment() const {
    // Only the horizontal part is returned.
    return textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask;
}

void TRichEdit::setParagraphAlignment(Qt::Alignment alignment) {
    rtf::Alignment a = rtf::Alignment::Left;
    // Right wins over Center, and Center over Justify; anything else becomes Left.
    if (alignment & Qt::AlignRight) a = rtf::Alignment::Right;
    else if (alignment & Qt::AlignHCenter) a = rtf::Alignment::Center;
    else if (alignment & Qt::AlignJustify) a = rtf::Alignment::Justify;
    changeParagraphs(editParaFormat([a](rtf::ParaFormat& p) { p.alignment = a; }));
}

bool TRichEdit::hasBullets() const {
    // Only the paragraph at the selection start is consulted.
    return document()->findBlock(selectionStart()).textList() != nullptr;
}

void TRichEdit::setBullets(bool on) {
    changeParagraphs([on](QTextCursor& c, const QTextBlock&) { setBullet(c, on); });
}

double TRichEdit::firstIndent() const {
    // Indents are kept in twips and reported in points: 360 twips is 18.0.
    return paraFormatOf(document()->findBlock(selectionStart())).firstIndent / 20.0;
}

double TRichEdit::leftIndent() const {
    return paraFormatOf(document()->findBlock(selectionStart())).leftIndent / 20.0;
}

double TRichEdit::rightIndent() const {
    return paraFormatOf(document()->findBlock(selectionStart())).rightIndent / 20.0;
}

void TRichEdit::setFirstIndent(double points) {
    const int twips = pointsToTwips(points);
    changeParagraphs(editParaFormat([twips](rtf::ParaFormat& p) { p.firstIndent = twips; }));
}

void TRichEdit::setLeftIndent(double points) {
    const int twips = pointsToTwips(points);
    changeParagraphs(editParaFormat([twips](rtf::ParaFormat& p) { p.leftIndent = twips; }));
}

void TRichEdit::setRightIndent(double points) {
    const int twips = pointsToTwips(points);
    changeParagraphs(editParaFormat([twips](rtf::ParaFormat& p) { p.rightIndent = twips; }));
}

// --- Pictures and objects ---------------------------------------------------------------

void TRichEdit::insertPicture(const QImage& image, const QByteArray& jpegBytes) {
    if (image.isNull() || isReadOnly()) return;
    rtf::Inline in;
    in.kind = rtf::InlineKind::Picture;
    in.format = toModelCharFormat(currentCharFormat(), document()->defaultFont());
    // Given JPEG bytes are stored as they are; otherwise the image is encoded as PNG.
    const QByteArray bytes = jpegBytes.isEmpty() ? pngBytes(image) : jpegBytes;
    in.picture.format = jpegBytes.isEmpty() ? rtf::PictureFormat::Png : rtf::PictureFormat::Jpeg;
    in.picture.data.assign(bytes.constData(), std::size_t(bytes.size()));
    in.picture.widthPixels = image.width();
    in.picture.heightPixels = image.height();
    // The display size in twips follows from the pixel size through kTwipsPerPixel.
    in.picture.goalWidth = int(image.width() * kTwipsPerPixel);
    in.picture.goalHeight = int(image.height() * kTwipsPerPixel);
    QTextCursor c = textCursor();
    // Protection is checked after building the inline, and refusal drops it.
    if (!mayChange(c.selectionStart(), c.selectionEnd())) return;
    insertModel(c, singleInline(std::move(in)));
    setTextCursor(c);
}

void TRichEdit::insertObject(const std::string& name, const QByteArray& contents,
                             const QIcon& icon) {
    QTextCursor c = textCursor();
    if (isReadOnly() || !mayChange(c.selectionStart(), c.selectionEnd())) return;
    // Without an icon, the style's file icon is drawn instead.
    const QIcon shown = icon.isNull() ? style()->standardIcon(QStyle::SP_FileIcon) : icon;
    const QImage image = iconWithName(shown, QString::fromStdString(name), font());
    const QByteArray png = pngBytes(image);
    rtf::Inline in;
    in.kind = rtf::InlineKind::Object;
    in.format = toModelCharFormat(currentCharFormat(), document()->defaultFont());
    // The package carries the name, the file's bytes and the PNG preview with its pixel size,
    // which the editor shows in place of the file.
    in.object = packageObject(name, std::string(contents.constData(), std::size_t(contents.size())),
                              std::string(png.constData(), std::size_t(png.size())),
                              image.width(), image.height());
    insertModel(c, singleInline(std::move(in)));
    setTextCursor(c);
}

bool TRichEdit::insertObjectFromFile(const QString& path, QString* error) {
    QByteArray contents;
    if (!readWholeFile(path, contents, error)) return false;
    const QFileInfo info(path);
    // The file's icon comes from the system's icon provider for that file.
    insertObject(info.fileName().toStdString(), contents, QFileIconProvider().icon(info));
    return true;
}

void TRichEdit::insertObjectDialog() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("插入对象"));
    if (path.isEmpty()) return;
    QString error;
    // A read failure is shown as a warning with an empty title.
    if (!insertObjectFromFile(path, &error)) QMessageBox::warning(this, QString(), error);
}

// --- Printing ---------------------------------------------------------------------------

void TRichEdit::print(QPrinter& printer, const QString& title) const {
    // The document name is the title the print system shows for the job; the whole document is
    // printed.
    printer.setDocName(title);
    document()->print(&printer);
}

}  // namespace ovk
