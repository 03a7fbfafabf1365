/*
 * Keeps the attachment rows of the shown title in a vector and formats their size text. Each
 * changing method updates the vector before telling the optional listener, so a view that reads
 * the list inside its callback sees the new state.
 */
#include "store/attachment_list.h"

namespace ovk {

std::string sizeTextRounded(uint32_t contentSize) {
    if (contentSize < 1024) return std::to_string(contentSize) + " Bytes";
    uint32_t kb = contentSize / 1024, rest = contentSize % 1024;
    // 1536 bytes gives 1 KB with 512 left over and an odd 1, so 2 KB; 2560 bytes gives 2 KB with
    // 512 left over and stays 2 KB.
    if (rest > 512 || (rest == 512 && kb % 2 == 1)) ++kb;  // halves go to the even number
    return std::to_string(kb) + " KB";
}

std::string sizeTextTruncated(uint32_t contentSize) {
    if (contentSize < 1024) return std::to_string(contentSize) + " Bytes";
    return std::to_string(contentSize / 1024) + " KB";
}

// Goes through assign, so the listener hears a single reset rather than one removal per row.
void AttachmentList::clear() { assign({}); }

void AttachmentList::assign(std::vector<AttachmentItem> items) {
    items_ = std::move(items);
    if (listener_) listener_->attachmentsReset();
}

void AttachmentList::append(AttachmentItem item) {
    items_.push_back(std::move(item));
    if (listener_) listener_->attachmentInserted(int(items_.size()) - 1);
}

void AttachmentList::replace(int row, AttachmentItem item) {
    items_.at(size_t(row)) = std::move(item);
    if (listener_) listener_->attachmentChanged(row);
}

void AttachmentList::remove(int row) {
    // at throws std::out_of_range for a bad row before erase runs, so the list is unchanged and no
    // listener call is made.
    items_.at(size_t(row));  // range check
    items_.erase(items_.begin() + row);
    if (listener_) listener_->attachmentRemoved(row);
}

}  // namespace ovk
