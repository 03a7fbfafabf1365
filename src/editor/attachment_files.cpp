#include "editor/attachment_files.h"

#include "base/codec.h"
#include "transfer/title_text.h"

#include <cstdio>

namespace ovk {

std::string attachmentFileName(const std::string& gbkName) {
    // Made safe after the conversion: in UTF-8 no byte of a Chinese character can be
    // taken for a separator, as the second byte of a double-byte character can.
    return SafeFileName(gbkToUtf8(gbkName));
}

AttachmentTempFiles::AttachmentTempFiles(std::string folder) : folder_(std::move(folder)) {}

AttachmentTempFiles::~AttachmentTempFiles() { removeAll(); }

std::string AttachmentTempFiles::pathFor(const std::string& gbkName) {
    if (folder_.empty())
        return {};
    std::string path = folder_ + attachmentFileName(gbkName);
    paths_.insert(path);
    return path;
}

void AttachmentTempFiles::removeAll() {
    for (const std::string& path : paths_)
        std::remove(path.c_str());
    paths_.clear();
}

}  // namespace ovk
