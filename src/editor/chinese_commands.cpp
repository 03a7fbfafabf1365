#include "editor/chinese_commands.h"

#include "base/codec.h"
#include "editor/frame_forms.h"
#include "editor/gbk_text.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "frame/app_frame.h"
#include "frame/app_ini.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QVBoxLayout>

namespace ovk {

namespace {

struct CommandDesign {
    const char* name;
    const char* caption;
    const char* hint;
    QKeyCombination key;
    void (ChineseCommands::*run)();
};

const CommandDesign kCommands[] = {
    {"DelSpaceAction", "压缩空格(&D)", "压缩当前文本中汉字间的空格", QKeyCombination(Qt::Key_F4),
     &ChineseCommands::DelSpaceActionExecute},
    {"CParaAction", "合并成段(&P)", "将所选文本的硬回车符去掉", QKeyCombination(Qt::Key_F6),
     &ChineseCommands::CParaActionExecute},
    // Breaking every line where it wraps is not offered: the command stays hidden.
    {"DParaAction", "分割段落(&H)", "根据当前格式在每行后加硬回车符", QKeyCombination(), nullptr},
    {"BigToGbAction", "Big5 --> Gb(&B)", "将当前编辑框中的文本转换成国标码",
     QKeyCombination(Qt::Key_F7), &ChineseCommands::BigToGbActionExecute},
    {"GbToBigAction", "Gb --> Big5(&G)", "将当前编辑框中的文本转换成大五码",
     QKeyCombination(Qt::Key_F8), &ChineseCommands::GbToBigActionExecute},
    {"HztoGbAction", "HZ --> Gb(&H)", "将当前编辑框中的文本转换成国标码", QKeyCombination(),
     &ChineseCommands::HztoGbActionExecute},
};

// The commands on the whole article, enabled alike.
constexpr const char* kArticleCommands[] = {"DelSpaceAction", "BigToGbAction", "GbToBigAction",
                                            "HztoGbAction"};

// Editor text as library text, with the editor position of the character each byte
// belongs to (one more entry for the end). Each character of library text (GB18030) is
// one character of the editor: one UTF-16 unit, or two for a surrogate pair.
struct PositionedText {
    std::string bytes;
    std::vector<int> positions;
};

PositionedText positioned(const QString& text) {
    PositionedText t{toGbk(text), {}};
    t.positions.resize(t.bytes.size() + 1);
    int position = 0;
    for (size_t p = 0; p < t.bytes.size();) {
        const size_t length = characterLength(t.bytes, p);
        std::fill_n(t.positions.begin() + std::ptrdiff_t(p), length, position);
        const bool pair = position + 1 < text.size() && text[position].isHighSurrogate() &&
                          text[position + 1].isLowSurrogate();
        position += pair ? 2 : 1;
        p += length;
    }
    t.positions.back() = position;
    return t;
}

}  // namespace

// ---- TCompressForm ----

TCompressForm::TCompressForm(TAppIni& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("CompressForm"));
    setWindowTitle(QStringLiteral("压缩空格"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    compressWord_ = new QCheckBox(QStringLiteral("压缩字间空格"), this);
    compressWord_->setObjectName(QStringLiteral("CompressWord"));
    compressWord_->setChecked(settings.DelSpaceBetweenWord);
    compressLine_ = new QCheckBox(QStringLiteral("压缩行间空格"), this);
    compressLine_->setObjectName(QStringLiteral("CompressLine"));
    compressLine_->setChecked(settings.DelSpaceBetweenLine);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(compressWord_);
    layout->addWidget(compressLine_);
    layout->addSpacing(6);
    layout->addLayout(okCancelRow(this));
    if (AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(this);
    // Wide enough for the caption in every language beside the frame's buttons.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
}

void TCompressForm::accept() {
    settings_.DelSpaceBetweenWord = compressWord_->isChecked();
    settings_.DelSpaceBetweenLine = compressLine_->isChecked();
    QDialog::accept();
}

// ---- ChineseCommands ----

ChineseCommands::ChineseCommands(TOvkForm& form) : QObject(&form), form_(form) {
    auto* menu = new QMenu(QStringLiteral("中文(&C)"), &form_);
    menu->setObjectName(QStringLiteral("ChineseMenuItem"));
    for (const CommandDesign& c : kCommands) {
        QAction* a = form_.makeAction(c.name, QString::fromUtf8(c.caption),
                                      QString::fromUtf8(c.hint), QKeySequence(c.key), 0, nullptr);
        if (c.run)
            connect(a, &QAction::triggered, this, c.run);
        else
            a->setVisible(false);
        form_.addAction(a);  // the shortcuts work without the menu
        menu->addAction(a);
        if (a->objectName() == QLatin1String("DParaAction"))
            menu->addSeparator();
    }
}

TRichEdit* ChineseCommands::edit() const { return form_.richEdit(); }

bool ChineseCommands::mayChangeArticle() const {
    return form_.library().selected() && edit()->isEnabled() && !edit()->isReadOnly();
}

void ChineseCommands::ActionListUpdate() {
    const bool article = mayChangeArticle();
    for (const char* name : kArticleCommands)
        form_.action(QLatin1String(name))->setEnabled(article);
    form_.action(QStringLiteral("CParaAction"))
        ->setEnabled(article && edit()->selectionLength() > 0);
}

bool ChineseCommands::change(int from, const QString& text, Tool tool, bool joinLastStep) {
    const PositionedText library = positioned(text);
    std::vector<TRichEdit::TextChange> changes;
    for (const TextEdit& e : tool(library.bytes)) {
        const int start = library.positions[e.start];
        changes.push_back({from + start, library.positions[e.start + e.length] - start,
                           fromGbk(e.text)});
    }
    return edit()->replaceRanges(changes, joinLastStep);
}

void ChineseCommands::changeArticle(Tool tool) {
    if (mayChangeArticle())
        change(0, edit()->text(), tool);
}

bool ChineseCommands::removeBlankLines(bool joinLastStep) {
    // A blank line that is a whole paragraph goes with one line break: the one before it,
    // so that the paragraphs around keep their formats, or its own while all paragraphs
    // before it have gone too. A blank line inside a wrapped paragraph loses its text.
    TRichEdit* e = edit();
    const QString text = e->text();
    const int total = int(text.size());
    const int lines = e->lineCount();
    std::vector<TRichEdit::TextChange> changes;
    bool leading = true;  // every line so far went with its own line break
    for (int line = 0; line < lines; ++line) {
        const int start = e->lineFirstChar(line);
        const int next = line + 1 < lines ? e->lineFirstChar(line + 1) : total;
        const bool endsWithBreak = next > start && text[next - 1] == u'\n';
        const int textEnd = endsWithBreak ? next - 1 : next;
        const bool blank = isBlankLine(toGbk(text.mid(start, textEnd - start)));
        const bool wholeParagraph =
            (start == 0 || text[start - 1] == u'\n') && (endsWithBreak || next == total);
        if (blank && wholeParagraph && leading) {
            changes.push_back({start, next - start, {}});
            continue;
        }
        leading = false;
        if (blank && wholeParagraph)
            changes.push_back({start - 1, textEnd - start + 1, {}});
        else if (blank && textEnd > start)
            changes.push_back({start, textEnd - start, {}});
    }
    std::erase_if(changes, [](const TRichEdit::TextChange& c) { return c.length == 0; });
    return e->replaceRanges(changes, joinLastStep);
}

void ChineseCommands::DelSpaceActionExecute() {
    if (!mayChangeArticle())
        return;
    TCompressForm dialog(form_.settings(), &form_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    bool changed = false;
    if (form_.settings().DelSpaceBetweenWord)
        changed = change(0, edit()->text(), wordSpaceEdits);
    // The lines as the editor wraps the text without those spaces; one undo step for both.
    if (form_.settings().DelSpaceBetweenLine)
        removeBlankLines(changed);
    edit()->moveCaretToLine(0);
}

void ChineseCommands::CParaActionExecute() {
    TRichEdit* e = edit();
    if (!mayChangeArticle() || e->selectionLength() == 0)
        return;
    // The selection follows the change; the caret goes behind the joined text.
    if (change(e->selectionStart(), e->selectedText(), lineBreakEdits))
        e->select(e->selectionStart() + e->selectionLength(), 0);
}

void ChineseCommands::BigToGbActionExecute() { changeArticle(simplifiedEdits); }

void ChineseCommands::GbToBigActionExecute() { changeArticle(traditionalEdits); }

void ChineseCommands::HztoGbActionExecute() { changeArticle(hzEdits); }

}  // namespace ovk
