// The search page of the main window (object name "SearchTabSheet"): the search box with
// its history, the method slider and the list of hits. Runs the search of the open library
// (library/search.h) with the progress window, shows a clicked hit with the search text
// selected in its article, and steps through the hits.
#pragma once

#include "library/search.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QListWidget;
class QSlider;
class QToolButton;

namespace ovk {

class TAppIni;
class TRichEdit;

class TSearchPage : public QWidget {
    Q_OBJECT
public:
    // What the page needs of the main window.
    struct Host {
        OpenLibrary* library = nullptr;
        TAppIni* settings = nullptr;
        TRichEdit* editor = nullptr;
        // Selects a title (null: none) as a click in the tree would.
        std::function<void(TitleNode*)> selectTitle;
        // True while the article page is the active right-hand page.
        std::function<bool()> contentPageActive;
    };

    TSearchPage(Host host, QWidget* parent = nullptr);

    // The method and text of the last search; find next uses them after methods 2 and 3.
    SearchMethod searchMode() const { return searchMode_; }
    const std::string& lastSearchText() const { return lastSearchText_; }
    // The find and replace dialogs take over find next (SearchMethod::FindDialog).
    void setSearchMode(SearchMethod mode) { searchMode_ = mode; }

    void GoSpeedBtnClick();
    void SearchTrackBarChange();
    void SearchListBoxClick();
    // The previous (-1) and next (+1) commands while the page is active.
    void stepHit(int direction);
    // The captions of the current language.
    void languageChanged();

    QComboBox* searchBox() const { return edit1_; }
    QSlider* trackBar() const { return trackBar_; }
    QListWidget* hitList() const { return list_; }
    // Where the title of hit `row` sits: the titles from the top level down to it.
    QString hitPath(int row) const;
    // The method names under the slider's positions.
    const QList<QLabel*>& positionLabels() const { return positionLabels_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rememberText(const QString& text);
    void storeHistory();
    void showHit(int row, bool selectText);

    Host host_;
    QComboBox* edit1_;
    QToolButton* goButton_;
    QSlider* trackBar_;
    QLabel* label_;
    QList<QLabel*> positionLabels_;
    QListWidget* list_;
    SearchMethod searchMode_ = SearchMethod::Title;
    std::string lastSearchText_;
    bool searching_ = false;  // a search runs (and lets the window run between titles)
};

}  // namespace ovk
