/*
 * The search tab: a box of remembered queries, a slider choosing the method, a status label and a
 * list of hits whose item data is the hit's node index in the title tree. GoSpeedBtnClick runs the
 * plain methods through runSearch with a cancellable progress window, and the last slider position
 * runs a ranked search that uses the full-text index held in index_, which builder_ builds in the
 * background. Clicking or stepping through hits goes through showHit, which selects the title
 * through the host and, after a click, selects the match in the editor. libraryChanging stops the
 * build and drops the index; libraryChanged starts a new build and polls its progress every 300
 * ms.
 */
#include "editor/search_page.h"

#include "editor/frame_forms.h"
#include "editor/gbk_text.h"
#include "editor/icons.h"
#include "editor/rich_edit.h"
#include "frame/app_ini.h"
#include "frame/catalogue.h"
#include "library/ranked_search.h"
#include "store/format.h"

#include <QApplication>
#include <QHelpEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace ovk {
namespace {

// Status text for each slider position; GoSpeedBtnClick casts a position straight to SearchMethod,
// so the entries before the ranked one must follow that enum's order.
constexpr int kLabels[] = {MsgSearchTitle, MsgSearchKeyword, MsgSearchPartial, MsgSearchFullText,
                           MsgSearchRanked};
constexpr int kPositions = int(std::size(kLabels));
static_assert(TSearchPage::kRankedPosition == kPositions - 1);
// The ranked search shows this many of the best hits.
constexpr size_t kRankedHits = 200;

// The titles from the top level down to `node`.
QString pathText(const TitleNode* node) {
    QStringList path;
    for (; node; node = node->parent())
        path.prepend(fromGbk(node->text));
    return path.join(QStringLiteral(" \\ "));
}

}  // namespace

TSearchPage::TSearchPage(Host host, QWidget* parent) : QWidget(parent), host_(std::move(host)) {
    setObjectName(QStringLiteral("SearchTabSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    auto* row = new QHBoxLayout;
    edit1_ = new QComboBox(this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    edit1_->setEditable(true);
    // No completer and no automatic insertion: rememberText keeps the history itself.
    edit1_->setCompleter(nullptr);
    edit1_->setInsertPolicy(QComboBox::NoInsert);
    goButton_ = new QToolButton(this);
    goButton_->setObjectName(QStringLiteral("GoSpeedBtn"));
    goButton_->setAutoRaise(true);
    goButton_->setFixedSize(18, 18);
    goButton_->setIcon(actionIcon("find"));
    row->addWidget(edit1_, 1);
    row->addWidget(goButton_);
    layout->addLayout(row);

    trackBar_ = new QSlider(Qt::Horizontal, this);
    trackBar_->setObjectName(QStringLiteral("SearchTrackBar"));
    // One position a method, 0 to 4, moved one position a page step.
    trackBar_->setRange(0, kPositions - 1);
    trackBar_->setPageStep(1);
    trackBar_->setTickPosition(QSlider::TicksBelow);
    layout->addWidget(trackBar_);
    // Under each position of the slider the method it stands for; the chosen one in bold.
    auto* marks = new QHBoxLayout;
    marks->setSpacing(0);
    for (int i = 0; i < kPositions; ++i) {
        auto* mark = new QLabel(this);
        mark->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        mark->setWordWrap(true);
        QFont small = mark->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        mark->setFont(small);
        marks->addWidget(mark, 1);
        positionLabels_.append(mark);
    }
    layout->addLayout(marks);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("SearchLabel"));
    label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(label_);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("SearchListBox"));
    list_->setUniformItemSizes(true);
    // The viewport receives the tool-tip events of the list's items, so the filter sits there.
    list_->viewport()->installEventFilter(this);
    layout->addWidget(list_, 1);

    if (host_.settings) {
        for (const std::string& text : host_.settings->SearchList) edit1_->addItem(fromGbk(text));
        // The history fills the list, but the box starts empty.
        edit1_->setEditText(QString());
        // A stored method out of range is clamped to a valid position.
        trackBar_->setValue(std::clamp(host_.settings->OvkForm.SearchIndex, 0, kPositions - 1));
    }
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(300);
    connect(progressTimer_, &QTimer::timeout, this, &TSearchPage::showIndexProgress);
    // setValue above ran before valueChanged was connected, so the labels are set up here once by
    // hand.
    SearchTrackBarChange();
    connect(goButton_, &QToolButton::clicked, this, &TSearchPage::GoSpeedBtnClick);
    // Enter in the box, whichever of the combo box and its text line the key reached.
    connect(edit1_->lineEdit(), &QLineEdit::returnPressed, this, &TSearchPage::GoSpeedBtnClick);
    connect(trackBar_, &QSlider::valueChanged, this, &TSearchPage::SearchTrackBarChange);
    connect(list_, &QListWidget::itemClicked, this, &TSearchPage::SearchListBoxClick);
}

// The build is stopped before the page's members go away.
TSearchPage::~TSearchPage() { builder_.stop(); }

QString TSearchPage::hitPath(int row) const {
    QListWidgetItem* item = list_->item(row);
    TitleTree* tree = host_.library ? host_.library->tree() : nullptr;
    // A row of -1 or without an item, or no open tree, gives a null node and so an empty path.
    return pathText(item && tree ? tree->nodeAt(item->data(Qt::UserRole).toInt()) : nullptr);
}

void TSearchPage::libraryChanging() {
    builder_.stop();
    // Dropped so the next ranked search opens the index of the new library.
    index_.reset();
    progressTimer_->stop();
    languageChanged();
}

void TSearchPage::libraryChanged() {
    if (!host_.library || !host_.library->isOpen()) return;
    builder_.start(host_.library->path());
    progressTimer_->start();
}

void TSearchPage::showIndexProgress() {
    if (!builder_.running()) {
        progressTimer_->stop();
        languageChanged();
        return;
    }
    const size_t total = builder_.total();
    // A total of 0 shows 0 percent instead of dividing by zero.
    const int percent = total ? int(builder_.done() * 100 / total) : 0;
    // The message carries printf-style %d and %% placeholders, filled in by plain replacement.
    label_->setText(msgText(MsgIndexing)
                        .replace(QStringLiteral("%d"), QString::number(percent))
                        .replace(QStringLiteral("%%"), QStringLiteral("%")));
}

bool TSearchPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::ToolTip) {
        // Where the hit's title sits in the tree, worked out when it is asked for.
        const QPoint at = static_cast<QHelpEvent*>(event)->pos();
        const QString path = hitPath(list_->indexAt(at).row());
        // An empty path hides any tool tip; either way the event is consumed so the list shows
        // none of its own.
        if (path.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), path, list_);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TSearchPage::languageChanged() {
    label_->setText(msgText(kLabels[trackBar_->value()]));
    for (int i = 0; i < positionLabels_.size(); ++i) {
        QLabel* mark = positionLabels_[i];
        QString name = msgText(kLabels[i]).trimmed();
        // ASCII and full-width colons at the end of a message are stripped for the short marks.
        while (name.endsWith(u':') || name.endsWith(u'：'))
            name.chop(1);
        mark->setText(name);
        QFont f = mark->font();
        f.setBold(i == trackBar_->value());
        mark->setFont(f);
    }
}

void TSearchPage::SearchTrackBarChange() {
    languageChanged();
    // The chosen method is stored in the settings as it changes.
    if (host_.settings) host_.settings->OvkForm.SearchIndex = trackBar_->value();
}

void TSearchPage::rememberText(const QString& text) {
    // The list's own look-up: without regard to case.
    if (edit1_->findText(text, Qt::MatchFixedString) < 0) {
        edit1_->insertItem(0, text);
        // Only a new entry goes to the top and rewrites the stored history; a repeated one keeps
        // its place.
        storeHistory();
    }
    edit1_->setEditText(text);
}

void TSearchPage::storeHistory() {
    if (!host_.settings) return;
    std::vector<std::string>& list = host_.settings->SearchList;
    list.clear();
    // Newest first, at most TAppIni::kSearchHistory entries.
    for (int i = 0; i < edit1_->count() && list.size() < TAppIni::kSearchHistory; ++i)
        list.push_back(toGbk(edit1_->itemText(i)));
}

void TSearchPage::GoSpeedBtnClick() {
    const QString text = edit1_->currentText();
    // searching_ refuses a second search started from within processEvents while one runs.
    if (searching_ || text.isEmpty() || !host_.library || !host_.library->isOpen()) return;
    rememberText(text);
    if (trackBar_->value() == kRankedPosition) {
        runRanked(text);
        return;
    }
    ranked_ = false;
    searchMode_ = SearchMethod(trackBar_->value());
    lastSearchText_ = toGbk(text);
    list_->clear();

    QPointer<TNowRuningForm> progress;
    SearchProgress tell;
    // A title search runs without a progress window and with an empty callback.
    if (searchMode_ != SearchMethod::Title) {
        progress = new TNowRuningForm(window());
        // Closing the window must not delete it during the search; the QPointer still turns null
        // if it is deleted elsewhere.
        progress->setAttribute(Qt::WA_DeleteOnClose, false);
        progress->show();
        // Captures progress by reference, so the callback is valid only during runSearch;
        // returning false stops the search.
        tell = [&progress](const TitleNode& node) {
            if (!progress || progress->cancelled()) return false;
            // The title is named before the window runs: a command run then may delete it
            // (the search then stops, see SearchOutcome::LibraryChanged).
            progress->setItemText(msgText(MsgSearching) + fromGbk(node.text));
            QApplication::processEvents();
            return progress && !progress->cancelled();
        };
    }
    SearchResult result;
    try {
        // The rollback clears searching_ again also when runSearch throws.
        const QScopedValueRollback running(searching_, true);
        result = runSearch(*host_.library, searchMode_, lastSearchText_, tell);
    } catch (const StoreError& e) {
        // A damaged record or article ends the search with the store's message.
        delete progress.data();
        QMessageBox::warning(window(), msgText(MsgAppTitle),
                             msgText(e.message() == StoreError::kNoMessage ? MsgNotALibrary
                                                                           : e.message()));
        return;
    }
    delete progress.data();
    // The library was closed or its tree changed meanwhile: the window already follows
    // that, and no hit is left to show.
    if (result.outcome == SearchOutcome::LibraryChanged) return;

    if (result.outcome == SearchOutcome::NeedSelection ||
        result.outcome == SearchOutcome::NeedChildren) {
        QMessageBox::warning(window(), msgText(MsgSearchError),
                             msgText(result.outcome == SearchOutcome::NeedSelection
                                         ? MsgNeedSelection
                                         : MsgNeedChildren));
        return;
    }
    // Each item keeps the hit's node index for showHit and the tool tip.
    for (const SearchHit& hit : result.hits) {
        auto* item = new QListWidgetItem(fromGbk(hit.text), list_);
        item->setData(Qt::UserRole, hit.index);
    }
    // The model has left the title; the tree follows.
    if (host_.selectTitle) host_.selectTitle(nullptr);
    // Marks the editor unmodified after the title selection is cleared.
    if (host_.editor) host_.editor->setModified(false);
}

void TSearchPage::runRanked(const QString& text) {
    OpenLibrary& library = *host_.library;
    // One writer of the index at a time: the search completes what the build left.
    builder_.stop();
    progressTimer_->stop();
    languageChanged();
    ranked_ = true;
    // The query is kept as UTF-8 for the matcher that showHit runs later.
    lastQuery_ = text.toStdString();
    // Find next has no text to follow after a ranked search.
    searchMode_ = SearchMethod::Title;
    lastSearchText_.clear();
    list_->clear();
    RankedResult result;
    // The wait cursor is restored on both the error path and the normal one.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const QScopedValueRollback running(searching_, true);
        if (library.writable()) library.commitCurrentTitle();
        TOvkObject& lib = *library.library();
        // The index is opened once and kept; a library FullTextIndex::excluded rejects, or a
        // failed open, leaves it null and rankedSearch gets no index.
        if (!index_ && !FullTextIndex::excluded(lib)) {
            try {
                index_ = std::make_unique<FullTextIndex>(lib, FullTextIndex::pathFor(lib));
            } catch (const IndexError&) {
                // Searched by scanning; the next search tries to make the index again.
            }
        }
        RankedOptions options;
        options.limit = kRankedHits;
        result = rankedSearch(lib, lastQuery_, options, index_.get(), false);
        // An index error reported in the result drops the index, so the next search opens it
        // again.
        if (!result.indexError.empty()) index_.reset();
    } catch (const StoreError& e) {
        QApplication::restoreOverrideCursor();
        QMessageBox::warning(window(), msgText(MsgAppTitle),
                             msgText(e.message() == StoreError::kNoMessage ? MsgNotALibrary
                                                                           : e.message()));
        return;
    }
    QApplication::restoreOverrideCursor();
    library.showTitle(nullptr);
    for (const RankedHit& hit : result.hits) {
        auto* item = new QListWidgetItem(
            pathText(hit.node) + QLatin1Char('\n') + QString::fromStdString(hit.snippet), list_);
        item->setData(Qt::UserRole, hit.index);
    }
    if (host_.selectTitle) host_.selectTitle(nullptr);
    if (host_.editor) host_.editor->setModified(false);
}

void TSearchPage::showHit(int row, bool selectText) {
    QListWidgetItem* item = list_->item(row);
    TitleTree* tree = host_.library ? host_.library->tree() : nullptr;
    if (!item || !tree || !host_.selectTitle) return;
    TitleNode* node = tree->nodeAt(item->data(Qt::UserRole).toInt());
    if (!node) return;
    host_.selectTitle(node);
    // The match is selected only when the selection really landed on this title.
    if (!selectText || host_.library->selected() != node || !host_.editor) return;
    if (ranked_) {
        // The first match of the query in the article as the editor shows it.
        const std::string shown = host_.editor->text().toStdString();
        QueryMatcher matcher(parseQuery(lastQuery_));
        const QueryMatcher::Match m = matcher.match(shown);
        if (m.found)
            host_.editor->select(int(QString::fromUtf8(shown.data(), qsizetype(m.firstByte)).size()),
                                 int(QString::fromUtf8(shown.data() + m.firstByte,
                                                       qsizetype(m.firstEnd - m.firstByte)).size()));
        if (host_.contentPageActive && host_.contentPageActive()) host_.editor->setFocus();
        return;
    }
    // Methods ordered before Partial select no text in the article.
    if (searchMode_ < SearchMethod::Partial) return;
    const QString what = fromGbk(lastSearchText_);
    const int at = host_.editor->find(what, 0, -1, false, false);
    if (at >= 0) host_.editor->select(at, int(what.size()));
    if (host_.contentPageActive && host_.contentPageActive()) host_.editor->setFocus();
}

void TSearchPage::SearchListBoxClick() { showHit(list_->currentRow(), true); }

void TSearchPage::stepHit(int direction) {
    const int count = list_->count();
    if (count == 0) return;
    const int current = list_->currentRow();
    int row = current;
    // Example: with no current row, stepping back leaves -1 and returns, stepping forward selects
    // row 0; at the last row, forward stays there.
    if (direction < 0) {
        if (current > 0) row = current - 1;
    } else {
        row = current < 0 ? 0 : std::min(current + 1, count - 1);
    }
    if (row < 0) return;
    list_->setCurrentRow(row);
    // Stepping shows the title without selecting text in it.
    showHit(row, false);
}

}  // namespace ovk
