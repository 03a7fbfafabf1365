// The search page of the main window (object name "SearchTabSheet"): the search box with
// its history, the method slider and the list of hits. Runs the search of the open library
// (library/search.h) with the progress window, shows a clicked hit with the search text
// selected in its article, and steps through the hits. The slider's last position is the
// ranked search (library/ranked_search.h): hits best first, each with its title's path and
// a snippet; the library's index is built in the background while a library is open.
#pragma once

#include "library/index_builder.h"
#include "library/search.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QListWidget;
class QSlider;
class QTimer;
class QToolButton;

namespace ovk {

class FullTextIndex;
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

    // The slider position of the ranked search.
    static constexpr int kRankedPosition = 4;

    TSearchPage(Host host, QWidget* parent = nullptr);
    ~TSearchPage() override;

    // Before a library closes or another opens, and after: the background index build of
    // the library is stopped, and started for the library now open.
    void libraryChanging();
    void libraryChanged();
    const IndexBuilder& indexBuilder() const { return builder_; }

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
    void runRanked(const QString& text);
    void showIndexProgress();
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
    bool ranked_ = false;     // the hits shown come from the ranked search
    std::string lastQuery_;   // its query, UTF-8
    IndexBuilder builder_;
    QTimer* progressTimer_;
    std::unique_ptr<FullTextIndex> index_;  // of the open library, for ranked searches
};

}  // namespace ovk
