// TRichEdit: the article editor (object name "RichEdit"), a QTextEdit that reads and writes
// RTF through the project's own reader and writer, and offers the operations the main
// window, search and the Chinese text tools use.
//
// Positions count characters as the editor's document does: UTF-16 units of the text, a
// paragraph end counting as one character, a line break inside a paragraph, a picture and
// an embedded object one character each. text() is laid out the same way (paragraph ends
// as "\n", pictures and objects as U+FFFC), so a position is an index into text().
//
// Lines (caretLine, lineFirstChar, moveCaretToLine, lineText) are lines as the editor wraps
// them at its current width, counted from 0.
#pragma once

#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QPrinter;

namespace ovk {

class TRichEdit : public QTextEdit {
    Q_OBJECT

public:
    enum class OutputFormat { PlainText, Rtf };
    enum class VerticalPosition { Normal, Superscript, Subscript };

    // The most undo steps the editor keeps.
    static constexpr int kUndoLimit = 30;

    explicit TRichEdit(QWidget* parent = nullptr);
    ~TRichEdit() override;

    // --- Content --------------------------------------------------------------------------
    // The format save() writes.
    OutputFormat outputFormat() const { return m_outputFormat; }
    void setOutputFormat(OutputFormat format) { m_outputFormat = format; }
    // Replaces the whole content: RTF when `bytes` is RTF, else plain library text
    // (CR LF, CR or LF end a line). Afterwards nothing is modified and there is no undo.
    void load(std::string_view bytes);
    // The whole content in the output format: RTF, or plain library text with CR LF
    // line ends (characters the code page cannot hold become '?'; pictures and objects are
    // left out).
    std::string save() const;
    // The text without its formatting, pictures and objects; paragraphs end with "\n".
    QString plainText() const;
    // Replaces the content by a file: ".rtf" (any case) is read as RTF, anything else as
    // plain text. False with `error` set when the file cannot be read.
    bool loadFromFile(const QString& path, QString* error = nullptr);
    // Empties the editor (undoable, marks it modified).
    void clearContent();
    // Nested begin/end pairs around many changes: drawing waits for the outermost end.
    void beginUpdate();
    void endUpdate();

    // --- Text -----------------------------------------------------------------------------
    QString text() const;  // see the positions note at the top
    // Replaces the whole content by `text` ("\r\n", "\r" and "\n" end paragraphs); one undo
    // step.
    void setText(const QString& text);
    int length() const;    // characters, the final paragraph end not counted
    QString selectedText() const;  // paragraph ends as "\n"
    // Replaces the selection by `text` as one undo step and leaves the caret behind it.
    void replaceSelection(const QString& text);
    // `length` characters from `start` become `text`.
    struct TextChange {
        int start = 0;
        int length = 0;
        QString text;
    };
    // Makes `changes` (positions of the text as it is, in order, not overlapping) as one
    // undo step, or as part of the last step when `joinLastStep`. Text put in takes the
    // format of the first character it replaces, so everything around and between the
    // changes keeps its formatting. False, with nothing changed, when there are no changes
    // or protected text may not change.
    bool replaceRanges(const std::vector<TextChange>& changes, bool joinLastStep = false);
    int selectionStart() const;
    int selectionLength() const;
    // Selects `length` characters from `start` (clamped to the text); caret at the end.
    void select(int start, int length);
    void clearSelection();  // deletes the selected text
    bool isModified() const;
    void setModified(bool modified);

    // --- Lines ----------------------------------------------------------------------------
    int lineCount() const;
    int caretLine() const;
    int caretColumn() const;  // selection start minus the first character of its line
    // First character of `line`; -1 when there is no such line.
    int lineFirstChar(int line) const;
    QString lineText(int line) const;  // without its line end
    // Puts the caret at the start of `line` (clamped to the lines there are) and shows it.
    void moveCaretToLine(int line);

    // --- Find -----------------------------------------------------------------------------
    // Position of the first occurrence of `what` that lies inside [start, start + length)
    // (length -1: to the end of the text), or -1. Without `matchCase` letters match in any
    // case; with `wholeWord` the match must neither follow nor precede a letter, digit or
    // underscore.
    int find(const QString& what, int start, int length, bool matchCase, bool wholeWord) const;
    // The same search in `hay`, a text laid out as text() is. A non-null `before` stands for
    // the character in front of hay[start] (where the editor's text has since changed).
    static int findIn(const QString& hay, const QString& what, int start, int length,
                      bool matchCase, bool wholeWord, QChar before = QChar());

    // --- Undo and clipboard ---------------------------------------------------------------
    bool canUndo() const;
    bool canRedo() const;
    bool canPaste() const;
    void undo();
    void redo();
    // Cut, copy and paste carry RTF (formatting, pictures, objects) besides the usual
    // formats; copy works in a read-only editor and changes nothing.
    void cut();
    void copy();
    void paste();
    // The formats the clipboard offers now, for the paste-special choice.
    QStringList pasteSpecialFormats() const;
    // Pastes the clipboard's data of `format`: RTF, HTML, text and pictures as themselves,
    // any other format as an embedded object holding the data. False when the clipboard
    // does not hold `format`.
    bool pasteSpecial(const QString& format);
    // Asks for a format among pasteSpecialFormats() and pastes it.
    void pasteSpecialDialog();

    // --- Character attributes of the selection (or of the text typed next) ----------------
    QString fontName() const;
    void setFontName(const QString& name);
    int fontSize() const;  // points
    void setFontSize(int points);
    bool isBold() const;
    void setBold(bool on);
    bool isItalic() const;
    void setItalic(bool on);
    bool isUnderline() const;
    void setUnderline(bool on);
    VerticalPosition verticalPosition() const;
    void setVerticalPosition(VerticalPosition position);
    QColor textColor() const;
    void setTextColor(const QColor& color);
    QColor backgroundColor() const;  // invalid when the text has none
    void setBackgroundColor(const QColor& color);
    // Marks the selection protected (changes then need permission, see protectChange).
    void setProtected(bool on);

    // The raise of all text above its baseline, in points: extra room above every line.
    // A view setting: it is not saved with the content.
    double defaultVerticalOffset() const { return m_verticalOffset; }
    void setDefaultVerticalOffset(double points);

    // --- Paragraph attributes of the paragraphs of the selection --------------------------
    Qt::Alignment paragraphAlignment() const;  // Qt::AlignLeft, AlignRight, AlignHCenter, ...
    void setParagraphAlignment(Qt::Alignment alignment);
    bool hasBullets() const;
    void setBullets(bool on);
    double firstIndent() const;  // points, relative to the left indent
    double leftIndent() const;
    double rightIndent() const;
    void setFirstIndent(double points);
    void setLeftIndent(double points);
    void setRightIndent(double points);

    // --- Pictures and objects -------------------------------------------------------------
    // Inserts a picture at the caret (kept as PNG, or as the JPEG given).
    void insertPicture(const QImage& image, const QByteArray& jpegBytes = {});
    // Inserts `path` as an embedded object holding the file, shown as its icon and name.
    // False with `error` set when the file cannot be read.
    bool insertObjectFromFile(const QString& path, QString* error = nullptr);
    // Asks for a file and inserts it as an embedded object.
    void insertObjectDialog();

    // --- Printing -------------------------------------------------------------------------
    // Prints the whole content as one document named `title`.
    void print(QPrinter& printer, const QString& title) const;

signals:
    void selectionChange();           // the selection or the caret moved
    // A key was pressed in the editor; setting *handled keeps the editor from acting on it.
    void keyDown(QKeyEvent* event, bool* handled);
    void mouseUp(QMouseEvent* event);
    // A link was clicked; `url` is the address to open ("www.a.cn" comes as
    // "http://www.a.cn").
    void urlClicked(const QString& url);
    // The text in [start, end) holds protected characters and is about to change; clearing
    // *allow refuses the change. Allowed when nothing is connected.
    void protectChange(int start, int end, bool* allow);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void loadAs(bool isRtf, std::string_view bytes);
    const std::vector<int>& lineStarts() const;
    std::pair<QTextBlock, QTextLine> findLine(int line) const;
    void resetHistory();
    void onUndoCommandAdded();
    bool mayChange(int start, int end);
    bool keyChangesText(const QKeyEvent* event, int* start, int* end) const;
    QString urlAt(const QPoint& viewportPos) const;
    QTextCharFormat selectionCharFormat() const;
    void mergeFormat(const QTextCharFormat& format);
    template <typename Change> void changeParagraphs(Change change);
    void applyVerticalOffset();
    void insertObject(const std::string& name, const QByteArray& contents, const QIcon& icon);

    OutputFormat m_outputFormat = OutputFormat::Rtf;
    int m_updateDepth = 0;
    int m_undoSteps = 0;  // steps undo may still take back (at most kUndoLimit)
    int m_redoSteps = 0;
    bool m_joiningStep = false;  // a change joins the last undo step: no step is added
    double m_verticalOffset = 0;
    QPoint m_pressPos;
    // First line number of every block, then the number of lines; valid for m_linesKey.
    struct LinesKey {
        int revision;
        qreal width;
        QString font;
        bool operator==(const LinesKey&) const = default;
    };
    mutable std::vector<int> m_lineStarts;
    mutable std::optional<LinesKey> m_linesKey;
};

}  // namespace ovk
