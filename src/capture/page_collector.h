// Storing a captured web page: CollectPage rewrites the page so that its pictures,
// scripts, frames and style sheets point to attachments of the new title, and
// CollectResource stores each of those resources that can be read locally.
//
// Nothing is downloaded. A resource is read only when the page itself came from a
// file:// address, and only when it is a regular file inside that page's folder tree
// (its real path, links resolved); anything else is left out and the page keeps the
// attachment name in its reference.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovk {

// `reference` resolved against `base` (RFC 3986). With an empty base the reference is
// returned as it is.
std::string combineUrl(std::string_view base, std::string_view reference);
// %XX sequences decoded to their bytes.
std::string unescapeUrl(std::string_view url);
// The local path of a file:// URL (host empty or "localhost"; query and fragment
// dropped; percent escapes decoded), or nothing for any other URL.
std::optional<std::filesystem::path> localFilePath(std::string_view url);
// The content of `file` when it is a regular file whose real path lies inside the real
// folder `root`; nothing otherwise.
std::optional<std::string> readFileInside(const std::filesystem::path& file,
                                          const std::filesystem::path& root);

// Pairs (absolute URL, attachment name), shared by all levels of one capture.
using ResourceMap = std::vector<std::pair<std::string, std::string>>;

class PageCollector {
public:
    struct Hooks {
        // Stores `content` as an attachment of the new title (may take the content).
        std::function<void(std::string& content, const std::string& name)> storeAttachment;
        // The status bar's progress: (1,1) create, (n,2) maximum, (i,0) position.
        std::function<void(int wParam, int lParam)> progress;
        // Lets pending window events run between resources.
        std::function<void()> processEvents;
    };

    // `sourceAddress`: the address the captured page came from (may be empty).
    PageCollector(std::string sourceAddress, Hooks hooks);

    // The page's name among the attachments.
    static constexpr std::string_view kPageName = "noname.htm";

    // Rewrites `page` (library code page) at `level` and returns the result; at level 0
    // also sets title() and stores the result as kPageName, then the resources found.
    // Beyond level 2 the result is empty.
    std::string CollectPage(std::string_view page, int level);
    // Reads one resource and stores it under `name`; `mark` 1 rewrites it as a page at
    // level + 1 first while that is within the depth limit (2).
    void CollectResource(const std::string& url, const std::string& name, int mark, int level);

    // The page's title (from its <title>, or the new-title text), set at level 0.
    const std::string& title() const { return title_; }
    const ResourceMap& resourceMap() const { return map_; }

private:
    struct Resource {
        std::string url;
        std::string name;
        int mark;
    };
    // The attachment name of `url`, made and noted on first sight (then also queued).
    std::string nameFor(const std::string& url, int mark, std::vector<Resource>& queue);
    std::string uniqueName(std::string name) const;

    std::string source_;
    Hooks hooks_;
    std::optional<std::filesystem::path> pageFolder_;  // real folder of a local page
    ResourceMap map_;
    std::string title_;
};

}  // namespace ovk
