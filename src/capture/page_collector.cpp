/*
 * Rewrites the resource references of a captured page to attachment names, and stores the page and
 * whichever resources it can read from a local page's own folder tree. CollectPage scans an
 * ASCII-lowered copy for src, link href and base markers, resolves each address against the source
 * with combineUrl, and writes the name that nameFor gives in place of the address. At the top
 * level it stores the page under kPageName and reports progress. It then hands each queued
 * resource to CollectResource, which reads it through readFileInside and scans scripts again up to
 * kMaxLevel. map_ is shared by every level, so a URL gets one name.
 */
#include "capture/page_collector.h"

#include "base/codec.h"
#include "base/utf8.h"
#include "frame/catalogue.h"
#include "transfer/byte_text.h"
#include "transfer/title_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovk {

namespace {

// ---- URLs ----

struct UrlParts {
    std::string scheme;  // without ':'; empty: none
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

bool isSchemeChar(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// A scheme is taken only when the text before the first ':' starts with a letter and holds only
// scheme characters. So "img/a:b.png" has no scheme and stays whole as a path.
UrlParts splitUrl(std::string_view s) {
    UrlParts u;
    if (const std::size_t colon = s.find(':');
        colon != std::string_view::npos && colon > 0 && isAsciiLetter(s[0]) &&
        std::all_of(s.begin(), s.begin() + colon, isSchemeChar)) {
        // Lowered so that later checks such as the one against "file" match any case.
        u.scheme = asciiLower(s.substr(0, colon));
        s.remove_prefix(colon + 1);
    }
    // The fragment is split off before the query, so a '?' after '#' stays in the fragment.
    if (const std::size_t hash = s.find('#'); hash != std::string_view::npos) {
        u.fragment = std::string(s.substr(hash + 1));
        s = s.substr(0, hash);
    }
    if (const std::size_t q = s.find('?'); q != std::string_view::npos) {
        u.query = std::string(s.substr(q + 1));
        s = s.substr(0, q);
    }
    // "//host/a/b" gives authority "host" and path "/a/b"; "//host" gives an empty path.
    if (s.starts_with("//")) {
        s.remove_prefix(2);
        const std::size_t slash = s.find('/');
        u.authority = std::string(s.substr(0, slash));
        s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
    }
    u.path = std::string(s);
    return u;
}

// RFC 3986 5.2.4.
std::string removeDotSegments(std::string_view in) {
    // "/a/b/../c/./d" becomes "/a/c/d": segments move to `out` one at a time, "/../" drops the
    // last one moved, and "/./" is skipped.
    std::string out;
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.remove_prefix(3);
        } else if (in.starts_with("./")) {
            in.remove_prefix(2);
        } else if (in.starts_with("/./")) {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../") || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            const std::size_t last = out.rfind('/');
            out.resize(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // Moves one segment, with its leading slash, from `in` to `out`.
            const std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out.append(in.substr(0, next));
            in = next == std::string_view::npos ? std::string_view() : in.substr(next);
        }
    }
    return out;
}

std::string joinUrl(const UrlParts& u) {
    std::string s;
    if (!u.scheme.empty())
        s += u.scheme + ':';
    if (u.authority)
        s += "//" + *u.authority;
    s += u.path;
    if (u.query)
        s += '?' + *u.query;
    if (u.fragment)
        s += '#' + *u.fragment;
    return s;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = asciiLower(c);
    // -1 for any other character makes unescapeUrl copy such a '%' unchanged.
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Unescaped bytes that form valid UTF-8 with characters beyond ASCII are UTF-8 text:
// they are given to the library in its own code page.
std::string nameBytes(const std::string& unescaped) {
    bool wide = false;
    for (std::size_t i = 0; i < unescaped.size();) {
        const unsigned char c = static_cast<unsigned char>(unescaped[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        wide = true;
        // As soon as one sequence reads as U+FFFD, the bytes are returned unchanged, without
        // conversion.
        if (nextCodePoint(unescaped, i) == 0xFFFD)
            return unescaped;
    }
    // Pure ASCII is returned as it is; conversion happens only when a byte of 0x80 or more was
    // seen and every sequence read.
    return wide ? utf8ToGbk(unescaped) : unescaped;
}

// ---- Scanning the page ----

constexpr std::string_view kMarkers[] = {" src", "\r\nsrc", "link href", "link \r\nhref", "base"};
// The enumerators index kMarkers, so both must keep the same order.
enum Marker { SrcBlank, SrcBreak, LinkHref, LinkBreak, Base };

// The name of the tag that `pos` of `lower` lies in: from the nearest "<" before it when
// no ">" closes that tag first; empty when `pos` is not inside a tag. `tagStart` gets
// the position of the "<".
std::string_view tagNameAt(std::string_view lower, std::size_t pos, std::size_t* tagStart) {
    const std::size_t open = lower.rfind('<', pos);
    if (open == std::string_view::npos)
        return {};
    // A '>' between the '<' and pos means pos lies in text after a tag: in "<p>a src" the name is
    // empty.
    if (const std::size_t close = lower.find('>', open); close != std::string_view::npos && close < pos)
        return {};
    std::size_t end = open + 1;
    // The name is the letters and digits right after '<', so "</x" or "< x" give an empty name.
    while (end < lower.size() && (isAsciiLetter(lower[end]) || (lower[end] >= '0' && lower[end] <= '9')))
        ++end;
    *tagStart = open;
    return lower.substr(open + 1, end - open - 1);
}

bool isAttributeNameChar(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':';
}

bool isAddressEnd(char c) {
    return c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '>';
}

// The page is level 0 and its resources level 1; scripts are scanned while the level stays at 2 or
// below.
constexpr int kMaxLevel = 2;
// Files beyond this size are not taken into a library.
constexpr std::uintmax_t kMaxResourceSize = 0x7FFFFFFF;

}  // namespace

std::string combineUrl(std::string_view base, std::string_view reference) {
    if (base.empty())
        return std::string(reference);
    const UrlParts b = splitUrl(base);
    UrlParts r = splitUrl(reference);
    if (b.scheme.empty())
        return std::string(reference);
    UrlParts t;
    if (!r.scheme.empty()) {
        t = r;
        t.path = removeDotSegments(r.path);
    } else {
        t.scheme = b.scheme;
        t.fragment = r.fragment;
        if (r.authority) {
            t.authority = r.authority;
            t.path = removeDotSegments(r.path);
            t.query = r.query;
        } else {
            t.authority = b.authority;
            // A reference with an empty path, such as "#x" or "?q", keeps the base path, and its
            // own query if it has one, else the base's.
            if (r.path.empty()) {
                t.path = b.path;
                t.query = r.query ? r.query : b.query;
            } else {
                if (r.path[0] == '/') {
                    t.path = removeDotSegments(r.path);
                } else {
                    std::string merged;
                    if (b.authority && b.path.empty())
                        merged = "/" + r.path;
                    else
                        merged = b.path.substr(0, b.path.rfind('/') + 1) + r.path;
                    t.path = removeDotSegments(merged);
                }
                t.query = r.query;
            }
        }
    }
    return joinUrl(t);
}

std::string unescapeUrl(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        // "%41" decodes, while "%4" at the end or "%zz" is copied as written. "%00" yields a NUL
        // byte, which localFilePath refuses.
        if (url[i] == '%' && i + 2 < url.size() && hexValue(url[i + 1]) >= 0 && hexValue(url[i + 2]) >= 0) {
            out += char(hexValue(url[i + 1]) * 16 + hexValue(url[i + 2]));
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

// Only file URLs with no host, an empty host or "localhost" (any case) are accepted. Their
// unescaped path must be absolute and free of NUL bytes.
std::optional<std::filesystem::path> localFilePath(std::string_view url) {
    const UrlParts u = splitUrl(url);
    if (u.scheme != "file")
        return std::nullopt;
    if (u.authority && !u.authority->empty() && asciiLower(*u.authority) != "localhost")
        return std::nullopt;
    const std::string path = unescapeUrl(u.path);
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    return std::filesystem::path(path);
}

std::optional<std::string> readFileInside(const std::filesystem::path& file,
                                          const std::filesystem::path& root) {
    std::error_code ec;
    // canonical resolves links and dot segments and fails for a missing file, so the check below
    // looks at where the file really is.
    const std::filesystem::path real = std::filesystem::canonical(file, ec);
    if (ec)
        return std::nullopt;
    // Compares whole path components, so root "/d" holds "/d/x" but not "/dx". The caller passes
    // an already canonical root.
    auto [r, f] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (r != root.end())
        return std::nullopt;  // outside the folder tree
    // The real path holds no link any more; a link put in its place meanwhile is refused.
    const int fd = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> content;
    struct stat st {};
    // Only regular files up to kMaxResourceSize are read; anything else gives no content, and the
    // descriptor is closed either way.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uintmax_t(st.st_size) <= kMaxResourceSize) {
        std::string bytes;
        bytes.resize(std::size_t(st.st_size));
        std::size_t got = 0;
        // A short read or an error ends the loop, and the bytes got so far are kept, so a file
        // that shrank meanwhile gives fewer bytes.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        bytes.resize(got);
        content = std::move(bytes);
    }
    ::close(fd);
    return content;
}

// pageFolder_ is set only when the source is a local file URL whose folder canonicalizes.
// Otherwise CollectResource stores nothing, though references are still renamed.
PageCollector::PageCollector(std::string sourceAddress, Hooks hooks)
    : source_(std::move(sourceAddress)), hooks_(std::move(hooks)) {
    if (const auto page = localFilePath(source_)) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::canonical(page->parent_path(), ec);
        if (!ec)
            pageFolder_ = folder;
    }
}

// A name is taken when it equals kPageName or any mapped name. "a.png" then "a_2.png", "a_3.png";
// "x" gives "x_2", and ".cfg" (dot at 0) gives ".cfg_2".
std::string PageCollector::uniqueName(std::string name) const {
    auto used = [&](const std::string& n) {
        return n == kPageName || std::any_of(map_.begin(), map_.end(),
                                             [&](const auto& pair) { return pair.second == n; });
    };
    if (!used(name))
        return name;
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = stem.size() == name.size() ? std::string() : name.substr(dot);
    for (int i = 2;; ++i) {
        std::string candidate = stem + "_" + std::to_string(i) + ext;
        if (!used(candidate))
            return candidate;
    }
}

// A URL seen before, at any level, returns its name without being queued again, so a resource
// referenced twice is stored once. A new name comes from the last path segment, unescaped,
// converted by nameBytes and made unique.
std::string PageCollector::nameFor(const std::string& url, int mark, std::vector<Resource>& queue) {
    for (const auto& [known, name] : map_)
        if (known == url)
            return name;
    const std::size_t slash = url.rfind('/');
    const std::string last = slash == std::string::npos ? url : url.substr(slash + 1);
    std::string name = uniqueName(SafeFileName(nameBytes(unescapeUrl(last))));
    map_.emplace_back(url, name);
    queue.push_back({url, name, mark});
    return name;
}

std::string PageCollector::CollectPage(std::string_view page, int level) {
    if (level > kMaxLevel)
        return {};
    // Positions found in the lowered copy L are used on S, which relies on asciiLower keeping the
    // length.
    const std::string_view S = page;
    const std::string lowerCopy = asciiLower(page);
    const std::string_view L = lowerCopy;

    if (level == 0) {
        const std::size_t open = L.find("<title>");
        const std::size_t close = L.find("</title>");
        // close > open + 7 requires at least one byte between the tags; only the top page sets the
        // title.
        if (open != std::string_view::npos && close != std::string_view::npos && close > open + 7)
            title_ = CleanTitleText(S.substr(open + 7, close - open - 7));
        if (title_.empty())
            title_ = msg(MsgNewTitleText);
    }

    std::string R;
    std::vector<Resource> resources;
    // `copied` marks how much of S is in R, while `scan` marks where the next marker search
    // starts; a base tag or a rewritten address moves both.
    std::size_t copied = 0;  // S is in R up to here
    std::size_t scan = 0;
    while (true) {
        std::size_t at = std::string_view::npos;
        int which = -1;
        // The earliest marker wins; at equal positions the one listed first does.
        for (int m = 0; m < int(std::size(kMarkers)); ++m) {
            const std::size_t p = L.find(kMarkers[m], scan);
            if (p < at) {
                at = p;
                which = m;
            }
        }
        if (at == std::string_view::npos)
            break;
        const std::size_t markerEnd = at + kMarkers[which].size();
        scan = markerEnd;  // unless a reference or a base tag moves it on

        std::size_t tagStart = 0;
        int mark = -1;  // -1: not a reference
        if (which == SrcBlank || which == SrcBreak) {
            // " srcset" is skipped here because 's' follows " src".
            if (markerEnd < L.size() && isAttributeNameChar(L[markerEnd]))
                continue;  // another attribute (srcset, ...)
            const std::string_view tag = tagNameAt(L, at, &tagStart);
            // Scripts (mark 1) are scanned again when collected; the other listed tags (mark 0)
            // are stored as read. A src in any other tag is left alone.
            if (tag == "script")
                mark = 1;
            else if (tag == "input" || tag == "iframe" || tag == "embed" || tag == "img")
                mark = 0;
        } else if (which == LinkHref || which == LinkBreak) {
            // tagStart + 1 == at means "link" follows '<' directly. So "<link href=" matches, but
            // "<link rel=x href=" does not, since the marker needs href first.
            if (tagNameAt(L, at, &tagStart) == "link" && tagStart + 1 == at)
                mark = 0;  // style sheets and the like are stored, not scanned
        } else if (tagNameAt(L, at, &tagStart) == "base" && tagStart + 1 == at) {
            // The whole base tag is left out of R, from '<' to '>'; addresses are resolved against
            // source_ alone. An unclosed base tag drops the rest of the page.
            R.append(S.substr(copied, tagStart - copied));
            const std::size_t close = L.find('>', at);
            copied = scan = close == std::string_view::npos ? S.size() : close + 1;
            continue;
        }
        if (mark < 0)
            continue;

        const std::size_t eq = L.find('=', markerEnd);
        const std::size_t tagEnd = L.find('>', markerEnd);
        // The '=' must come before the tag's '>'; otherwise this marker is passed over.
        if (eq == std::string_view::npos || (tagEnd != std::string_view::npos && tagEnd < eq))
            continue;
        // Blanks and opening quotes are skipped. The address then ends at a blank, a quote or '>',
        // so an unquoted "a b.png" stops at "a".
        std::size_t a = eq + 1;
        while (a < S.size() && (S[a] == '\r' || S[a] == '\n' || S[a] == ' ' || S[a] == '\t' ||
                                S[a] == '"' || S[a] == '\''))
            ++a;
        std::size_t b = a;
        while (b < S.size() && !isAddressEnd(S[b]))
            ++b;
        if (b == a || startsWithFolded(S.substr(a, b - a), "data:"))
            continue;  // nothing to store; an inline resource stays as it is
        std::string address(S.substr(a, b - a));
        // Backslashes become slashes before the address is resolved against the source.
        std::replace(address.begin(), address.end(), '\\', '/');
        const std::string name = nameFor(combineUrl(source_, address), mark, resources);
        // For <img src="p/a.png">, R receives everything through the opening quote, then the name.
        // Copying resumes at the closing quote.
        R.append(S.substr(copied, a - copied));
        R.append(name);
        copied = scan = b;
    }
    R.append(S.substr(copied));

    if (level == 0) {
        // The hook gets a copy, so R is returned as built.
        std::string stored = R;
        if (hooks_.storeAttachment)
            hooks_.storeAttachment(stored, std::string(kPageName));
        if (hooks_.progress)
            hooks_.progress(int(double(resources.size()) * 1.3), 2);
    }
    // Only this level's resources are taken here; those found inside a scanned script are queued
    // and collected by that nested call.
    for (std::size_t i = 0; i < resources.size(); ++i) {
        if (level == 0 && hooks_.progress)
            hooks_.progress(int(i), 0);
        CollectResource(resources[i].url, resources[i].name, resources[i].mark, level + 1);
        if (hooks_.processEvents)
            hooks_.processEvents();
    }
    return R;
}

// Returns without storing when there is no page folder, the URL is not a local file, or the file
// lies outside the folder or cannot be read. The page keeps the rewritten name in each case.
void PageCollector::CollectResource(const std::string& url, const std::string& name, int mark,
                                    int level) {
    // No cache and no downloads: only files of a local page's own folder tree.
    if (!pageFolder_)
        return;
    const auto path = localFilePath(url);
    if (!path)
        return;
    std::optional<std::string> content = readFileInside(*path, *pageFolder_);
    if (!content)
        return;
    // A scanned file past the depth limit is stored as it is, not emptied.
    if (mark == 1 && level + 1 <= kMaxLevel)
        *content = CollectPage(*content, level + 1);
    // A scanned script is stored with its own references already rewritten.
    if (hooks_.storeAttachment)
        hooks_.storeAttachment(*content, name);
}

}  // namespace ovk
