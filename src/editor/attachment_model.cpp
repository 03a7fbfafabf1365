/*
 * Presents the current title's attachments as a four-column table for TAttachmentListView. The
 * model does not own the list. currentList_ yields the list shown now, follow() makes the model
 * that list's listener, and list() returns the followed list only while it is still the current
 * one, so a stale list gives no rows. The list's notifications become row insertions, removals,
 * changes and resets, and each one also emits the new count.
 */
#include "editor/attachment_model.h"

#include "editor/gbk_text.h"
#include "platform/file_types.h"
#include "store/format.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace ovk {

QString attachmentTimeText(double savedAt) {
    // savedAt is an OLE date; fromOleDate turns it into seconds since the epoch.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(fromOleDate(savedAt));
    const QLocale locale = QLocale::system();
    // The long time format, with seconds, but without the time zone some locales add.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Removes every run of 't' together with the whitespace around it. For example, "h:mm:ss t"
    // becomes "h:mm:ss".
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    return locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(time.time(), timeFormat.trimmed());
}

AttachmentModel::AttachmentModel(std::function<AttachmentList*()> currentList, QObject* parent)
    : QAbstractTableModel(parent),
      currentList_(std::move(currentList)),
      captions_{QStringLiteral("文件名"), QStringLiteral("大小"), QStringLiteral("类型"),
                QStringLiteral("保存时间")} {}

AttachmentModel::~AttachmentModel() {
    // The listener is cleared only while the followed list is still the current one.
    if (AttachmentList* l = list())
        l->setListener(nullptr);
}

AttachmentList* AttachmentModel::list() const {
    return followed_ && currentList_() == followed_ ? followed_ : nullptr;
}

void AttachmentModel::follow() {
    beginResetModel();
    // When there is no current list, followed_ is null and the model shows no rows.
    followed_ = currentList_();
    if (followed_)
        followed_->setListener(this);
    endResetModel();
    emit listReset();
    emit countChanged(rowCount());
}

bool AttachmentModel::setHeaderData(int section, Qt::Orientation orientation,
                                    const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    captions_[section] = value.toString();
    emit headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

const AttachmentItem* AttachmentModel::item(int row) const {
    AttachmentList* l = list();
    if (!l || row < 0 || row >= l->size())
        return nullptr;
    AttachmentItem& it = l->viewItem(row);
    // The type name and icon are looked up from the extension the first time a row is asked for,
    // then stored in the list's item. An IconIndex below zero marks an item whose lookup has not
    // been done yet.
    if (it.IconIndex < 0) {
        const QString extension = fileExtension(fromGbk(it.Name));
        it.TypeName = toGbk(FileTypeName(extension));
        it.IconIndex = SystemIconIndex(extension);
    }
    return &it;
}

int AttachmentModel::rowCount(const QModelIndex& parent) const {
    const AttachmentList* l = list();
    return parent.isValid() || !l ? 0 : l->size();
}

int AttachmentModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AttachmentModel::data(const QModelIndex& index, int role) const {
    const AttachmentItem* it = item(index.row());
    if (!it)
        return {};
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case NameColumn: return fromGbk(it->Name);
        case SizeColumn: return fromGbk(it->SizeText);
        case TypeColumn: return fromGbk(it->TypeName);
        case TimeColumn: return attachmentTimeText(it->SavedAt);
        default: return {};
        }
    }
    if (role == ContentSizeRole)
        return QString::number(it->ContentSize);
    if (role == Qt::DecorationRole && index.column() == NameColumn)
        return systemIcon(it->IconIndex);
    return {};
}

QVariant AttachmentModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return captions_.at(section);
    return {};
}

Qt::ItemFlags AttachmentModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// The list tells us after each change; views only ask for data once told.
void AttachmentModel::attachmentsReset() {
    beginResetModel();
    endResetModel();
    emit listReset();
    emit countChanged(rowCount());
}

void AttachmentModel::attachmentInserted(int row) {
    beginInsertRows({}, row, row);
    endInsertRows();
    emit countChanged(rowCount());
}

void AttachmentModel::attachmentChanged(int row) {
    // A changed attachment updates all four columns of its row.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void AttachmentModel::attachmentRemoved(int row) {
    beginRemoveRows({}, row, row);
    endRemoveRows();
    emit countChanged(rowCount());
}

}  // namespace ovk
