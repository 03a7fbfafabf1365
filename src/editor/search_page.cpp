#include "editor/search_page.h"

#include "editor/frame_forms.h"
#include "editor/gbk_text.h"
#include "editor/icons.h"
#include "editor/rich_edit.h"
#include "frame/app_ini.h"
#include "frame/catalogue.h"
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
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace ovk {
namespace {

constexpr int kLabels[] = {MsgSearchTitle, MsgSearchKeyword, MsgSearchPartial, MsgSearchFullText};

}  // namespace

TSearchPage::TSearchPage(Host host, QWidget* parent) : QWidget(parent), host_(std::move(host)) {
    setObjectName(QStringLiteral("SearchTabSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    auto* row = new QHBoxLayout;
    edit1_ = new QComboBox(this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    edit1_->setEditable(true);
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
    trackBar_->setRange(0, 3);
    trackBar_->setPageStep(1);
    trackBar_->setTickPosition(QSlider::TicksBelow);
    layout->addWidget(trackBar_);
    // Under each position of the slider the method it stands for; the chosen one in bold.
    auto* marks = new QHBoxLayout;
    marks->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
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
    list_->viewport()->installEventFilter(this);
    layout->addWidget(list_, 1);

    if (host_.settings) {
        for (const std::string& text : host_.settings->SearchList) edit1_->addItem(fromGbk(text));
        edit1_->setEditText(QString());
        trackBar_->setValue(std::clamp(host_.settings->OvkForm.SearchIndex, 0, 3));
    }
    SearchTrackBarChange();
    connect(goButton_, &QToolButton::clicked, this, &TSearchPage::GoSpeedBtnClick);
    // Enter in the box, whichever of the combo box and its text line the key reached.
    connect(edit1_->lineEdit(), &QLineEdit::returnPressed, this, &TSearchPage::GoSpeedBtnClick);
    connect(trackBar_, &QSlider::valueChanged, this, &TSearchPage::SearchTrackBarChange);
    connect(list_, &QListWidget::itemClicked, this, &TSearchPage::SearchListBoxClick);
}

QString TSearchPage::hitPath(int row) const {
    QListWidgetItem* item = list_->item(row);
    TitleTree* tree = host_.library ? host_.library->tree() : nullptr;
    const TitleNode* node = item && tree ? tree->nodeAt(item->data(Qt::UserRole).toInt()) : nullptr;
    QStringList path;
    for (; node; node = node->parent())
        path.prepend(fromGbk(node->text));
    return path.join(QStringLiteral(" \\ "));
}

bool TSearchPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::ToolTip) {
        // Where the hit's title sits in the tree, worked out when it is asked for.
        const QPoint at = static_cast<QHelpEvent*>(event)->pos();
        const QString path = hitPath(list_->indexAt(at).row());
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
    if (host_.settings) host_.settings->OvkForm.SearchIndex = trackBar_->value();
}

void TSearchPage::rememberText(const QString& text) {
    // The list's own look-up: without regard to case.
    if (edit1_->findText(text, Qt::MatchFixedString) < 0) {
        edit1_->insertItem(0, text);
        storeHistory();
    }
    edit1_->setEditText(text);
}

void TSearchPage::storeHistory() {
    if (!host_.settings) return;
    std::vector<std::string>& list = host_.settings->SearchList;
    list.clear();
    for (int i = 0; i < edit1_->count() && list.size() < TAppIni::kSearchHistory; ++i)
        list.push_back(toGbk(edit1_->itemText(i)));
}

void TSearchPage::GoSpeedBtnClick() {
    const QString text = edit1_->currentText();
    if (searching_ || text.isEmpty() || !host_.library || !host_.library->isOpen()) return;
    rememberText(text);
    searchMode_ = SearchMethod(trackBar_->value());
    lastSearchText_ = toGbk(text);
    list_->clear();

    QPointer<TNowRuningForm> progress;
    SearchProgress tell;
    if (searchMode_ != SearchMethod::Title) {
        progress = new TNowRuningForm(window());
        progress->setAttribute(Qt::WA_DeleteOnClose, false);
        progress->show();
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
    for (const SearchHit& hit : result.hits) {
        auto* item = new QListWidgetItem(fromGbk(hit.text), list_);
        item->setData(Qt::UserRole, hit.index);
    }
    // The model has left the title; the tree follows.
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
    if (!selectText || host_.library->selected() != node || !host_.editor) return;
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
    if (direction < 0) {
        if (current > 0) row = current - 1;
    } else {
        row = current < 0 ? 0 : std::min(current + 1, count - 1);
    }
    if (row < 0) return;
    list_->setCurrentRow(row);
    showHit(row, false);
}

}  // namespace ovk
