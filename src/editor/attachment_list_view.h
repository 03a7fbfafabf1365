// ListView: the attachment list of the main window in one of four views (large icons,
// small icons, list, details), over an AttachmentModel. It reports what the user does
// with it (open, delete key, menu, drag out, files dropped); the commands are the
// attachment pane's.
#pragma once

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QStackedLayout;
class QTreeView;

namespace ovk {

class TAttachmentListView : public QWidget {
    Q_OBJECT
public:
    // The view styles, as the setting ListViewStyle stores them.
    enum ViewStyle { LargeIcons = 0, SmallIcons = 1, List = 2, Details = 3 };

    explicit TAttachmentListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model);
    QItemSelectionModel* selectionModel() const;
    // The selected rows in list order.
    QList<int> selectedRows() const;
    void selectRows(const QList<int>& rows);

    ViewStyle viewStyle() const { return style_; }
    void setViewStyle(int style);
    // The view showing now.
    QAbstractItemView* currentView() const;

    // Whether files dropped from the file manager are taken.
    void setAcceptsFileDrops(bool on);
    bool acceptsFileDrops() const { return acceptsFiles_; }

signals:
    void openRequested();         // double click on an entry
    void deleteKeyPressed();
    void menuRequested(const QPoint& globalPos);
    // The mouse moved 10 pixels with a button held after it went down on the list,
    // while entries are selected.
    void dragOutRequested();
    void filesDropped(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListView* icons_;
    QTreeView* details_;
    QStackedLayout* stack_;
    ViewStyle style_ = LargeIcons;
    bool acceptsFiles_ = false;
    std::optional<QPoint> dragPoint_;  // DragPoint
};

}  // namespace ovk
