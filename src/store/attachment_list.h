// The attachment list of the title being shown: the in-memory form of its attachment
// table. The attachment list view displays it through a listener; the type name and
// icon columns are the view's to fill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovk {

struct AttachmentItem {
    std::string Name;      // file name without folder, GBK bytes
    std::string SizeText;  // "12 KB" / "900 Bytes"
    double SavedAt = 0;    // OLE date, to the second
    uint32_t Key = 0;
    uint32_t ContentSize = 0;
    int32_t BlobOffset = 0;
    // Filled by the view (file type name and system icon of the extension).
    std::string TypeName;
    int IconIndex = -1;
};

// Size text when a table is loaded: KB rounded to the nearest (halves to even).
std::string sizeTextRounded(uint32_t contentSize);
// Size text right after adding or replacing: KB truncated.
std::string sizeTextTruncated(uint32_t contentSize);

class AttachmentList {
public:
    // Told after every change, so that a view can follow.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void attachmentsReset() = 0;
        virtual void attachmentInserted(int row) = 0;
        virtual void attachmentChanged(int row) = 0;
        virtual void attachmentRemoved(int row) = 0;
    };

    void setListener(Listener* l) { listener_ = l; }
    int size() const { return int(items_.size()); }
    bool empty() const { return items_.empty(); }
    const AttachmentItem& at(int row) const { return items_.at(size_t(row)); }
    const std::vector<AttachmentItem>& items() const { return items_; }

    void clear();
    void assign(std::vector<AttachmentItem> items);
    void append(AttachmentItem item);
    void replace(int row, AttachmentItem item);
    void remove(int row);
    // For the view's columns (type name, icon): no listener call.
    AttachmentItem& viewItem(int row) { return items_.at(size_t(row)); }

private:
    std::vector<AttachmentItem> items_;
    Listener* listener_ = nullptr;
};

}  // namespace ovk
