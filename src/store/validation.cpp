/*
 * Checks a library file against its format by walking everything the title tree reaches,
 * collecting findings instead of stopping at the first problem. Validator::run reads and loads the
 * tree, then descends through treeBlock, node, record, attachmentTable and blob, each reading
 * bytes through stored() so that a read outside the file becomes a finding. Every region found in
 * use is claimed as a Block, and after the walk overlaps() sorts them and reports each one that
 * begins inside an earlier one. The three seen sets make a record, table or blob that several
 * owners point at be checked and claimed once.
 */
#include "store/validation.h"

#include "store/ovk_object.h"

#include <algorithm>
#include <set>

namespace ovk {

namespace {

bool knownIcon(int32_t icon) {
    return icon == IconFolder || icon == IconText || icon == IconHtml || isRecycleIcon(icon);
}

std::string span(int64_t start, int64_t end) {
    return std::to_string(start) + ".." + std::to_string(end);
}

class Validator {
public:
    explicit Validator(TOvkObject& lib) : lib_(lib) {}

    // The table is read first and the tree loaded after it, so later findings can be shown with
    // titles; if either throws, that single finding with title -1 is all that is returned and
    // nothing else is checked.
    std::vector<Finding> run() {
        std::vector<NodeEntry> table;
        try {
            std::string text;
            lib_.ReadTitleTree(text, table);
            lib_.LoadTitleTree();
        } catch (const StoreError& e) {
            report(-1, e.detail());
            return std::move(findings_);
        }
        // The header and tree block are claimed before any record, so a record overlapping them is
        // found as well.
        treeBlock();
        int index = 0;
        // The position in table order is the title number given to every finding of that entry.
        for (const NodeEntry& e : table) node(index++, e);
        overlaps();
        return std::move(findings_);
    }

private:
    // A byte range [start, end) of the file in use, with its description for messages and the
    // title it belongs to, -1 for the library itself.
    struct Block {
        int64_t start, end;
        const char* what;
        int title;
    };

    void report(int title, std::string detail, std::string attachment = {}) {
        findings_.push_back({title, std::move(attachment), std::move(detail)});
    }
    void claim(int64_t start, int64_t end, const char* what, int title) {
        blocks_.push_back({start, end, what, title});
    }
    // Bytes as stored; a finding and false when they lie outside the library.
    bool stored(int title, int64_t offset, int64_t n, const std::string& what, std::string& out) {
        try {
            out = lib_.ReadStored(offset, size_t(n), what.c_str());
            return true;
        } catch (const StoreError& e) {
            report(title, e.detail());
            return false;
        }
    }

    // The block is the head alone when TextSize is 0, else head, text and one entry per node:
    // TextSize 100 with 3 nodes gives kTreeHeadSize + 100 + 3 * kNodeEntrySize.
    void treeBlock() {
        const TreeBlockHead& head = lib_.TreeHead;
        const int64_t at = lib_.Header.TreeOffset;
        if (head.Reserved0 != 0 || head.Reserved16 != 0)
            report(-1, "tree block at " + std::to_string(at) + ": reserved fields are not 0");
        if (head.TextSize == 0 && head.NodeCount != 0)
            report(-1, "tree block at " + std::to_string(at) + ": " + std::to_string(head.NodeCount) +
                           " nodes without title text");
        const int64_t length = kTreeHeadSize + (head.TextSize == 0 ? 0
                                   : int64_t(head.TextSize) + int64_t(head.NodeCount) * kNodeEntrySize);
        claim(0, kHeaderSize, "header", -1);
        claim(at, at + length, "tree block", -1);
    }

    void node(int title, const NodeEntry& e) {
        if (!knownIcon(e.IconIndex))
            report(title, "icon index " + std::to_string(e.IconIndex) + " is none of 1, 2, 3, 70, 71");
        // -1 marks a title without a record and is no error; any other negative offset is reported
        // and not followed.
        if (e.RecordOffset == -1) return;
        if (e.RecordOffset < 0) {
            report(title, "negative record offset " + std::to_string(e.RecordOffset));
            return;
        }
        record(title, e.RecordOffset);
    }

    void record(int title, int64_t at) {
        // insert gives false for an offset already seen, so a shared record is read, checked and
        // claimed once, under the first title that reaches it.
        if (!seenRecords_.insert(at).second) return;  // two titles may share a record
        std::string r;
        if (!stored(title, at, kRecordSize, "title record", r)) return;
        const std::string where = "title record at " + std::to_string(at);
        // The fields are read at fixed offsets in the record: kind at 0, HasText at 32, the
        // attachment table offset at 100.
        const int32_t kind = getI32(r.data());
        const uint32_t hasText = getU32(r.data() + 32);
        const int32_t tableAt = getI32(r.data() + 100);
        if (kind < KindNone || kind > KindRtf)
            report(title, where + ": record kind " + std::to_string(kind) + " is outside 0 to 4");
        if (hasText > 1) report(title, where + ": HasText is " + std::to_string(hasText) + ", not 0 or 1");
        // end grows past the record to cover an article stored right after it, a 4-byte size
        // followed by that many bytes.
        int64_t end = at + kRecordSize;
        std::string size, block;
        // The chain stops at the first failed read; end then stays at the record's end and only
        // the record is claimed.
        if (hasText != 0 && stored(title, end, 4, "article", size) &&
            stored(title, end + 4, getU32(size.data()), "article", block)) {
            end += 4 + int64_t(block.size());
            // Only these kinds are inflated, to check the frame; the pieces are thrown away.
            if (kind == KindPlain || kind == KindRtf) {
                try {
                    inflateFrameTo(block, [](std::string_view) {});
                } catch (const StoreError& e) {
                    report(title, "article of the " + where + ": " + e.detail());
                }
            }
        }
        claim(at, end, hasText != 0 ? "title record with its article" : "title record", title);
        // An offset of 0 means the record has no attachment table.
        if (tableAt < 0)
            report(title, where + ": negative attachment table offset " + std::to_string(tableAt));
        else if (tableAt != 0)
            attachmentTable(title, tableAt);
    }

    void attachmentTable(int title, int64_t at) {
        if (!seenTables_.insert(at).second) return;  // records may share a table
        const std::string where = "attachment table at " + std::to_string(at);
        std::string b;
        if (!stored(title, at, 4, "attachment table", b)) return;
        const uint32_t count = getU32(b.data());
        int64_t pos = at + 4;
        // Each entry begins with its length byte L and takes kAttachmentEntryFixed + L bytes from
        // there: the name at 1..L, then key, content size, blob offset and a reserved field at 9 +
        // L, 13 + L, 17 + L and 21 + L.
        for (uint32_t i = 0; i < count; ++i) {
            std::string lengthByte;
            // A failed read or a zero length ends the walk without claiming the table, since its
            // end is then unknown.
            if (!stored(title, pos, 1, "attachment entry", lengthByte)) return;
            const size_t L = uint8_t(lengthByte[0]);
            std::string entry;
            if (L == 0) {
                report(title, where + ", entry " + std::to_string(i + 1) + ": name length 0");
                return;
            }
            if (!stored(title, pos, int64_t(kAttachmentEntryFixed + L), "attachment entry", entry)) return;
            std::string name = entry.substr(1, L);
            const uint32_t key = getU32(entry.data() + 9 + L);
            // The name is unscrambled with the entry's own key, with L / 4 as the count; shown is
            // that name, which labels this entry's findings.
            WordScramble(key, name.data(), L / 4);
            const std::string shown = fieldText(name.data(), L);
            if (name[L - 1] != '\0') report(title, where + ": a name without its terminating zero", shown);
            const uint32_t contentSize = getU32(entry.data() + 13 + L);
            const int32_t blobAt = getI32(entry.data() + 17 + L);
            if (getI32(entry.data() + 21 + L) != 0) report(title, where + ": reserved field is not 0", shown);
            if (blobAt < 0)
                report(title, where + ": negative blob offset " + std::to_string(blobAt), shown);
            else
                blob(title, blobAt, key, contentSize, shown);
            // After the last entry pos is the table's end, which is claimed below.
            pos += int64_t(kAttachmentEntryFixed + L);
        }
        claim(at, pos, "attachment table", title);
    }

    void blob(int title, int64_t at, uint32_t key, uint32_t contentSize, const std::string& name) {
        std::string head, frame;
        // Both reads come before the seen check, so a blob that cannot be read is reported once
        // for each entry pointing at it.
        if (!stored(title, at, 4, "attachment blob", head)) return;
        const uint32_t size = getU32(head.data());
        if (!stored(title, at + 4, size, "attachment blob", frame)) return;
        if (!seenBlobs_.insert(at).second) return;  // tables may share a blob
        claim(at, at + 4 + int64_t(size), "attachment blob", title);
        // The frame is unscrambled in place with the entry's key and inflated only to count its
        // bytes against the entry's content size.
        WordScramble(key, frame.data(), frame.size() / 4);
        uint64_t content = 0;
        try {
            inflateFrameTo(frame, [&](std::string_view piece) { content += piece.size(); });
        } catch (const StoreError& e) {
            report(title, "attachment blob at " + std::to_string(at) + ": " + e.detail(), name);
            return;
        }
        if (content != contentSize)
            report(title, "attachment blob at " + std::to_string(at) + " holds " + std::to_string(content) +
                              " bytes, its entry says " + std::to_string(contentSize), name);
    }

    void overlaps() {
        // By start, the longer first: a block is reported as overlapping the one it meets.
        std::sort(blocks_.begin(), blocks_.end(), [](const Block& a, const Block& b) {
            return a.start < b.start || (a.start == b.start && a.end > b.end);
        });
        const Block* reach = nullptr;  // the block reaching furthest so far
        for (const Block& b : blocks_) {
            // Blocks 0..10, 5..8 and 9..20 give two findings, both against 0..10; reach then
            // becomes 9..20. A finding takes b's title, or reach's when b belongs to the library.
            if (reach && b.start < reach->end)
                report(b.title >= 0 ? b.title : reach->title,
                       std::string(b.what) + " at " + span(b.start, b.end) + " overlaps the " +
                           reach->what + " at " + span(reach->start, reach->end));
            // reach points into blocks_, which is not changed while this loop runs.
            if (!reach || b.end > reach->end) reach = &b;
        }
    }

    TOvkObject& lib_;
    std::vector<Finding> findings_;
    std::vector<Block> blocks_;
    std::set<int64_t> seenRecords_, seenTables_, seenBlobs_;
};

}  // namespace

// A fresh Validator per call, so the seen sets and blocks start empty each time.
std::vector<Finding> ValidateLibrary(TOvkObject& lib) { return Validator(lib).run(); }

}  // namespace ovk
