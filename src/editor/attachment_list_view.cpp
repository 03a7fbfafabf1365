/*
 * Implements the attachment list as two views stacked so that one shows at a time: a QListView for
 * the large icons, small icons and list styles, and a QTreeView for details. Both views use the
 * same model and one selection model, so switching style keeps the selection. An event filter on
 * each view and its viewport turns key presses, mouse presses and moves, context menus and drops
 * into the widget's signals. It acts only for the view showing now.
 */
#include "editor/attachment_list_view.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

namespace ovk {
namespace {

// The distance in pixels, along x or along y, that the mouse must move with a button held before a
// drag out starts.
constexpr int kDragDistance = 10;

// Local files among dropped data, in drop order.
QStringList localFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    // URLs that are not local files, such as web links, are skipped, so a drop with none of them
    // gives an empty list.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

}  // namespace

TAttachmentListView::TAttachmentListView(QWidget* parent)
    : QWidget(parent), icons_(new QListView), details_(new QTreeView), stack_(new QStackedLayout) {
    setObjectName(QStringLiteral("ListView"));
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(icons_),
                                 static_cast<QAbstractItemView*>(details_)}) {
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setDragEnabled(false);
        v->setContextMenuPolicy(Qt::DefaultContextMenu);
        v->setMouseTracking(true);  // hot tracking, and the hand over an entry
        v->setAttribute(Qt::WA_Hover);
        // The filter watches the viewport for mouse, menu and drop events, and the view itself for
        // key presses.
        v->viewport()->installEventFilter(this);
        v->installEventFilter(this);
        // A double click emits openRequested only while at least one row is selected.
        connect(v, &QAbstractItemView::doubleClicked, this, [this] {
            if (!selectedRows().isEmpty())
                emit openRequested();
        });
        stack_->addWidget(v);
    }
    icons_->setTextElideMode(Qt::ElideMiddle);  // keeps the extension in sight
    icons_->setResizeMode(QListView::Adjust);
    icons_->setMovement(QListView::Static);
    details_->setRootIsDecorated(false);
    details_->setItemsExpandable(false);
    details_->setUniformRowHeights(true);
    details_->setAllColumnsShowFocus(true);
    details_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    details_->header()->setStretchLastSection(false);
    stack_->setContentsMargins(0, 0, 0, 0);
    setLayout(stack_);
    setViewStyle(LargeIcons);
}

void TAttachmentListView::setModel(QAbstractItemModel* model) {
    icons_->setModel(model);
    details_->setModel(model);
    // details_ takes over the icons view's selection model. selectionModel() always returns that
    // one, so both views read and change the same selection.
    details_->setSelectionModel(icons_->selectionModel());  // one selection for all views
}

QItemSelectionModel* TAttachmentListView::selectionModel() const { return icons_->selectionModel(); }

QList<int> TAttachmentListView::selectedRows() const {
    QList<int> rows;
    if (!selectionModel())
        return rows;
    // selectedIndexes gives one index per selected cell. In details, with four columns, each row
    // can appear four times, so duplicates are dropped before sorting.
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        if (!rows.contains(i.row()))
            rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TAttachmentListView::selectRows(const QList<int>& rows) {
    QItemSelectionModel* sel = selectionModel();
    if (!sel)
        return;
    QItemSelection s;
    const QAbstractItemModel* m = sel->model();
    // Each row is selected across every column so the details view shows whole rows. For rows
    // {2,5} with 4 columns this gives (2,0)–(2,3) and (5,0)–(5,3). ClearAndSelect replaces any
    // earlier selection.
    for (int r : rows)
        s.select(m->index(r, 0), m->index(r, m->columnCount() - 1));
    sel->select(s, QItemSelectionModel::ClearAndSelect);
}

QAbstractItemView* TAttachmentListView::currentView() const {
    return style_ == Details ? static_cast<QAbstractItemView*>(details_) : icons_;
}

void TAttachmentListView::setViewStyle(int style) {
    // A stored value out of range, such as -1 or 7, falls back to LargeIcons.
    style_ = style >= LargeIcons && style <= Details ? ViewStyle(style) : LargeIcons;
    switch (style_) {
    case LargeIcons:
        icons_->setViewMode(QListView::IconMode);
        icons_->setIconSize(QSize(32, 32));
        icons_->setGridSize(QSize(96, 64));
        icons_->setWordWrap(true);
        break;
    case SmallIcons:
    case List:
        icons_->setViewMode(QListView::ListMode);
        icons_->setIconSize(QSize(16, 16));
        // The empty size clears the grid left behind by the large icons style.
        icons_->setGridSize(QSize());
        icons_->setWordWrap(false);
        // Small icons fill rows, the list fills columns.
        icons_->setFlow(style_ == SmallIcons ? QListView::LeftToRight : QListView::TopToBottom);
        icons_->setWrapping(true);
        icons_->setSpacing(style_ == SmallIcons ? 4 : 1);
        break;
    case Details:
        break;
    }
    // QListView::setViewMode changes the movement (IconMode sets it to Free), so Static is set
    // again to stop entries being dragged around inside the view.
    if (style_ != Details)
        icons_->setMovement(QListView::Static);
    stack_->setCurrentWidget(currentView());
}

void TAttachmentListView::setAcceptsFileDrops(bool on) {
    acceptsFiles_ = on;
    // Drops arrive at the viewport, which is where the filter handles them.
    icons_->viewport()->setAcceptDrops(on);
    details_->viewport()->setAcceptDrops(on);
    icons_->setAcceptDrops(on);
    details_->setAcceptDrops(on);
}

bool TAttachmentListView::eventFilter(QObject* watched, QEvent* event) {
    QAbstractItemView* view = currentView();
    // The Delete key is consumed only when the shown view has a selection. Every other key, and
    // Delete with nothing selected, goes on to the view.
    if (watched == view && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && !selectedRows().isEmpty()) {
            emit deleteKeyPressed();
            return true;
        }
        return false;
    }
    // Events from the hidden view's viewport, or from any other object, pass through untouched.
    if (watched != view->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The press point is remembered but false is returned, so the view still handles the click
        // and changes the selection.
        dragPoint_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        return false;
    case QEvent::MouseButtonRelease:
        dragPoint_.reset();
        return false;
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        view->viewport()->setCursor(view->indexAt(p).isValid() ? Qt::PointingHandCursor
                                                                : Qt::ArrowCursor);
        // Example: a press at (10,10) followed by a move to (20,12) gives dx = 10 ≥ 10, so a drag
        // starts. The point is reset first so each press starts at most one drag.
        if (dragPoint_ && e->buttons() != Qt::NoButton &&
            (std::abs(p.x() - dragPoint_->x()) >= kDragDistance ||
             std::abs(p.y() - dragPoint_->y()) >= kDragDistance) &&
            !selectedRows().isEmpty()) {
            dragPoint_.reset();
            emit dragOutRequested();
            return true;
        }
        return false;
    }
    case QEvent::ContextMenu:
        emit menuRequested(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // The drag is accepted only when file drops are switched on, the data holds a local file,
        // and the source offers a copy. Returning true in both cases keeps the view's own drag
        // handling out.
        if (acceptsFiles_ && !localFiles(e->mimeData()).isEmpty() &&
            (e->possibleActions() & Qt::CopyAction)) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QStringList paths = localFiles(e->mimeData());
        if (!acceptsFiles_ || paths.isEmpty()) {
            e->ignore();
            return true;
        }
        // The drop action is forced to CopyAction so the source treats the files as copied, not
        // moved.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        emit filesDropped(paths);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace ovk
