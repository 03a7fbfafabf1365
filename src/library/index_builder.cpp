#include "library/index_builder.h"

#include "library/full_text_index.h"
#include "store/format.h"

namespace ovk {

void IndexBuilder::start(const std::string& path) {
    stop();
    stop_ = false;
    done_ = total_ = 0;
    running_ = true;
    thread_ = std::thread(&IndexBuilder::build, this, path);
}

void IndexBuilder::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    running_ = false;
}

void IndexBuilder::build(std::string path) {
    // A library that cannot be read, or an index that fails, is left to the search, which
    // scans and reports; the build only ends.
    try {
        auto lib = TOvkObject::OpenLibrary(path, false);
        if (lib->valid()) {
            lib->LoadTitleTree();
            if (!FullTextIndex::excluded(*lib)) {
                FullTextIndex index(*lib, FullTextIndex::pathFor(*lib));
                if (!index.holdsSavedState(*lib)) {
                    std::vector<int32_t> offsets;
                    for (const TitleNode* node : lib->Tree.preOrder()) offsets.push_back(node->recordOffset());
                    index.update(*lib, offsets, true, [this](size_t done, size_t total) {
                        done_ = done;
                        total_ = total;
                        return !stop_;
                    });
                }
            }
        }
    } catch (const StoreError&) {
    } catch (const IndexError&) {
    }
    running_ = false;
}

}  // namespace ovk
