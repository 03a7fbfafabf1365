/*
 * Tests TMru, a five-slot list of recent paths kept newest first, through its add, get and entries
 * calls and the MruView calls it makes to drive menu captions and visibility. Adding moves a
 * matching path to the top by exact comparison. Empty slots are held as empty strings, so an empty
 * path matches them too. Stored lists load through addStored in their stored order, and
 * compactPath shortens caption paths to a given length.
 */
#include "frame/mru.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ovk::TMru;

// Records what the list asks of its menus.
struct FakeMenus : ovk::MruView {
    // Sized for the five slots the list drives, with one caption and one visibility flag per slot.
    std::string captions[5];
    bool visible[5] = {};
    bool menuVisible = true;
    // Counts every view call, so a no-op add can be proven to make none.
    int calls = 0;
    void setEntryCaption(int p, const std::string& c) override { captions[p] = c, ++calls; }
    void setEntryVisible(int p, bool v) override { visible[p] = v, ++calls; }
    void setMenuVisible(bool v) override { menuVisible = v, ++calls; }
};

// Runs the adds on a fresh list with no view and returns its five slots.
TMru::Entries entries(const std::vector<std::string>& adds) {
    TMru mru;
    for (const std::string& path : adds) mru.add(path);
    return mru.entries();
}

// Middle row trace: after A, B, C, D the list is D, C, B, A; re-adding B lifts it and shifts D and
// C down one, leaving A in place. In the last-entry row, 1 is re-added from the fifth slot, so
// nothing falls out.
TEST(Mru, OrderRules) {
    struct Row {
        const char* name;
        std::vector<std::string> adds;
        TMru::Entries expected;
    } rows[] = {
        {"newest on top", {"A", "B"}, {"B", "A", "", "", ""}},
        {"reopened moves up", {"A", "B", "A"}, {"A", "B", "", "", ""}},
        {"top again changes nothing", {"A", "B", "B"}, {"B", "A", "", "", ""}},
        {"middle entry moves up", {"A", "B", "C", "D", "B"}, {"B", "D", "C", "A", ""}},
        {"oldest falls out", {"1", "2", "3", "4", "5", "6"}, {"6", "5", "4", "3", "2"}},
        {"last entry moves up", {"1", "2", "3", "4", "5", "1"}, {"1", "5", "4", "3", "2"}},
        {"exact comparison", {"/a/X.ovk", "/a/x.ovk"}, {"/a/x.ovk", "/a/X.ovk", "", "", ""}},
        {"empty path meets the empty slots", {"A", ""}, {"", "A", "", "", ""}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(entries(r.adds), r.expected);
    }
    TMru mru;
    mru.add("A");
    EXPECT_EQ(mru.get(0), "A");
    // Indices outside 0 to 4 give an empty string rather than failing.
    EXPECT_EQ(mru.get(-1), "");
    EXPECT_EQ(mru.get(5), "");
}

TEST(Mru, StartAndExitKeepTheStoredOrder) {
    const TMru::Entries stored = {"/0.ovk", "/1.ovk", "", "/3.ovk", "/4.ovk"};
    TMru mru;
    // addStored takes the slots in display order and leaves them so, empty slot included.
    mru.addStored(stored);
    EXPECT_EQ(mru.entries(), (TMru::Entries{"/0.ovk", "/1.ovk", "", "/3.ovk", "/4.ovk"}));
    // Trace: the first empty value finds slot 2 and lifts it, giving "", /0, /1, /3, /4. The other
    // four find it already on top and change nothing, so /0.ovk sits at 1.
    mru.addStored({"", "", "", "", ""});
    EXPECT_EQ(mru.get(1), "/0.ovk");  // empty values only move the empty slots up
}

TEST(Mru, DrivesTheMenus) {
    FakeMenus menus;
    TMru mru(&menus);
    mru.add("/home/u/a.ovk");
    mru.add("/home/u/b.ovk");
    // Captions number slots from 1 with an & prefix, and slots without a path stay hidden.
    EXPECT_EQ(menus.captions[0], "&1 /home/u/b.ovk");
    EXPECT_EQ(menus.captions[1], "&2 /home/u/a.ovk");
    EXPECT_TRUE(menus.visible[0] && menus.visible[1]);
    EXPECT_FALSE(menus.visible[2] || menus.visible[3] || menus.visible[4]);

    // Re-adding the top entry does nothing at all.
    const int calls = menus.calls;
    mru.add("/home/u/b.ovk");
    EXPECT_EQ(menus.calls, calls);

    // Hidden: everything goes away, the order is still kept, the menus stay as they are.
    mru.setVisible(false);
    EXPECT_FALSE(menus.menuVisible);
    for (bool v : menus.visible) EXPECT_FALSE(v);
    // Adds made while hidden still reorder the list but make no caption calls.
    mru.add("/home/u/c.ovk");
    EXPECT_EQ(mru.get(0), "/home/u/c.ovk");
    EXPECT_EQ(menus.captions[0], "&1 /home/u/b.ovk");
    for (bool v : menus.visible) EXPECT_FALSE(v);

    // Shown again: the entries come back with captions that match them.
    mru.setVisible(true);
    EXPECT_TRUE(menus.menuVisible);
    EXPECT_EQ(menus.captions[0], "&1 /home/u/c.ovk");
    EXPECT_EQ(menus.captions[2], "&3 /home/u/a.ovk");
    EXPECT_TRUE(menus.visible[2]);
    EXPECT_FALSE(menus.visible[3]);
}

// compactPath counts characters, not bytes. The CJK row yields 11 characters, three dots and the
// six-character /書.ovk, exactly 20. A long folder part is cut in the middle and the file name
// kept. A name too long on its own loses its folders to ... and its own tail. A path that fits
// exactly is unchanged, and a limit too small leaves only dots.
TEST(Mru, CaptionsShortenLongPaths) {
    struct Row {
        const char* path;
        int max;
        const char* expected;
    } rows[] = {
        {"/home/user/short.ovk", 41, "/home/user/short.ovk"},
        {"/home/user/documents/library/2024/archive/notes.ovk", 41,
         "/home/user/documents/library.../notes.ovk"},
        {"/a/averyveryveryveryverylongfilenameindeedreally.ovk", 41,
         ".../averyveryveryveryverylongfilenamei..."},
        {"nofolderbutaveryveryveryveryverylongname.ovk", 41,
         "nofolderbutaveryveryveryveryverylongna..."},
        {"/資料/資料/資料/資料/資料/資料/資料/資料/資料/資料/書.ovk", 20,
         "/資料/資料/資料/資.../書.ovk"},
        {"/exactly/ten", 12, "/exactly/ten"},
        {"/abc/def", 5, "....."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(ovk::compactPath(r.path, r.max), r.expected);
    }
    // The middle cut fills the limit exactly: 41 bytes for this ASCII path.
    EXPECT_EQ(std::string(ovk::compactPath(rows[1].path, 41)).size(), 41u);
    // Index 2 is the third slot, and an & in the path is doubled, leaving the prefix as the
    // caption's only single &.
    EXPECT_EQ(TMru::caption(2, "/a/R&D.ovk"), "&3 /a/R&&D.ovk");
}

}  // namespace
