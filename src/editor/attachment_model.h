// The Qt model of the attachment list of the title shown: rows are the entries of the
// library object's AttachmentList, columns the four of the details view.
#pragma once

#include "store/attachment_list.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

namespace ovk {

// The save time of an attachment (an OLE date) as the list shows it: the system's short
// date and long time format.
QString attachmentTimeText(double savedAt);

class AttachmentModel : public QAbstractTableModel, private AttachmentList::Listener {
    Q_OBJECT
public:
    enum Column { NameColumn, SizeColumn, TypeColumn, TimeColumn, ColumnCount };
    // The byte size as decimal text.
    static constexpr int ContentSizeRole = Qt::UserRole + 1;

    // `currentList` gives the list of the library open now (null when none): the model
    // never reads a list that is no longer the current one.
    explicit AttachmentModel(std::function<AttachmentList*()> currentList,
                             QObject* parent = nullptr);
    ~AttachmentModel() override;

    // Follows the current list (after a library was opened or closed).
    void follow();
    // The list followed, or null.
    AttachmentList* list() const;

    // Column captions: "文件名", "大小", "类型", "保存时间" unless a language file replaces
    // them.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The entries were replaced as a whole (another title is shown).
    void listReset();
    // The number of entries may have changed.
    void countChanged(int count);

private:
    void attachmentsReset() override;
    void attachmentInserted(int row) override;
    void attachmentChanged(int row) override;
    void attachmentRemoved(int row) override;
    // The entry with its type name and icon filled in.
    const AttachmentItem* item(int row) const;

    std::function<AttachmentList*()> currentList_;
    AttachmentList* followed_ = nullptr;
    QStringList captions_;
};

}  // namespace ovk
