// The Chinese text tools of the article editor: the menu "中文(&C)" (ChineseMenuItem) with
// compressing spaces, joining lines into one paragraph and the GB2312, Big5 and HZ
// conversions; the first two are in the editor's right-button menu too.
//
// The editor shows characters, so the tools work on the characters the reader sees: the
// article is taken as library text, changed by the core tools (transfer/chinese_text.h)
// and the changes are made in place, as one undo step, so that formatting, pictures and
// objects around them stay.
#pragma once

#include "transfer/chinese_text.h"

#include <QDialog>
#include <QObject>

#include <string_view>
#include <vector>

class QCheckBox;
class QMenu;

namespace ovk {

class TAppIni;
class TOvkForm;
class TRichEdit;

// The compress-spaces dialog: which spaces DelSpaceAction removes. Opens with the settings
// DelSpaceBetweenWord and DelSpaceBetweenLine and stores the boxes back on OK.
class TCompressForm : public QDialog {
    Q_OBJECT
public:
    TCompressForm(TAppIni& settings, QWidget* parent);
    void accept() override;

private:
    TAppIni& settings_;
    QCheckBox* compressWord_;
    QCheckBox* compressLine_;
};

class ChineseCommands : public QObject {
    Q_OBJECT
public:
    // Creates the actions (children of `form`) and the menu ChineseMenuItem.
    explicit ChineseCommands(TOvkForm& form);

    // The enabled rules, run when the application is idle: a title is selected and its
    // article may be changed; joining also wants a selection.
    void ActionListUpdate();

    // TCompressForm, then the spaces beside Chinese characters and the blank lines.
    void DelSpaceActionExecute();
    void CParaActionExecute();
    void BigToGbActionExecute();
    void GbToBigActionExecute();
    void HztoGbActionExecute();

private:
    using Tool = std::vector<TextEdit> (*)(std::string_view);
    TRichEdit* edit() const;
    bool mayChangeArticle() const;
    // Makes the changes `tool` finds in `text`, the article's text from position `from`;
    // false when it found none.
    bool change(int from, const QString& text, Tool tool, bool joinLastStep = false);
    void changeArticle(Tool tool);
    // Removes the blank lines as the editor wraps them; false when there were none.
    bool removeBlankLines(bool joinLastStep);

    TOvkForm& form_;
};

}  // namespace ovk
