// What the published books (EPUB, the one-file web book) share: their options and
// result, and the walk that turns each title of a library or branch into a page of HTML
// in tree order, one title in memory at a time.
#pragma once

#include "publish/book_html.h"
#include "store/ovk_object.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ovk::book {

enum class Language { Simplified, Traditional, English };

// The BCP 47 tag of a language (zh-CN, zh-TW, en).
std::string_view languageTag(Language language);

struct Options {
    std::string title;   // the book's title, UTF-8
    std::string author;  // UTF-8; empty: none
    Language language = Language::Simplified;
};

// A picture or page left out of a book because it cannot be read or shown.
struct Omission {
    std::string title;  // the title it belongs to, UTF-8
    std::string item;   // the attachment's name, UTF-8; empty: a picture inside the article
};

struct Result {
    bool ok = false;
    bool empty = false;                 // not ok because no title has anything to show
    std::string error;                  // UTF-8, when not ok for another reason
    int pages = 0;                      // titles published
    std::vector<Omission> omitted;
};

// One title as a page.
struct Page {
    int number = 0;      // 1, 2, ... in tree order
    int depth = 0;       // 0 for the titles at the top of the book
    std::string title;   // UTF-8, never empty
    bool locked = false; // a title password guards it: the page holds its title alone
    std::string body;    // HTML: the article, then the text of its pages and its pictures
    std::string text;    // UTF-8: the plain text of all that, for search
};

// Visits a library or branch.
class Walker {
public:
    // `pictures` receives every picture that decodes (see book_html.h).
    Walker(TOvkObject& lib, PictureSource pictures);

    // (position, maximum) after every title.
    std::function<void(int, int)> progress;
    // Called between titles, so that a window can repaint.
    std::function<void()> pump;

    // Calls `page` for every title of `branch` (null: every top-level title but the
    // recycle bin, with everything below them) in pre-order. The page is reused: take
    // what is kept. `page` returns false to stop. The library's current record is kept.
    void walk(const TitleNode* branch, const std::function<bool(const Page&)>& page);

    // Pages whose body holds anything; 0 makes no book.
    int filledPages() const { return filled_; }
    // The pictures and pages that could not be read or shown.
    std::vector<Omission> omitted;

private:
    bool visitOne(const TitleNode& node, int depth, const std::function<bool(const Page&)>& sink);
    void appendAttachments(const TitleRecord& record);

    TOvkObject& lib_;
    PictureSource pictures_;
    Page page_;
    int visited_ = 0, maximum_ = 0, filled_ = 0;
};

// The library's author as UTF-8.
std::string libraryAuthor(const TOvkObject& lib);

// An identifier that stays the same for the same library (its creation time) and branch
// (the titles on the way to it), as urn:uuid:...
std::string bookIdentifier(const TOvkObject& lib, const TitleNode* branch);

// The library's last change (its header) as an ISO 8601 time in UTC, to the second:
// CCYY-MM-DDThh:mm:ssZ; the present time when the header holds none.
std::string modifiedTime(const TOvkObject& lib);

}  // namespace ovk::book
