/*
 * Writes a library or one branch as a single HTML page that carries its own style, script and
 * data. writeWebBook streams the head, a JSON block of interface texts and then one JSON data
 * block per page from Walker into the file that replaceFile puts in place, with pictures turned
 * into base64 data URIs. The script at the end, whose hash webBookPolicy puts into the page's
 * Content-Security-Policy, reads those blocks when the page loads to build the contents tree and
 * the search. appendJsonString encodes every text placed in those blocks.
 */
#include "publish/webbook.h"

#include "base/digest.h"
#include "base/file_replace.h"
#include "base/utf8.h"

#include <cerrno>
#include <system_error>

namespace ovk::book {
namespace {

// Reads the pages from their data blocks, builds the contents from their depths, shows a
// page for "#N", searches for "#q=WORDS" and as the search box is typed into.
constexpr std::string_view kScript = R"JS(
(function () {
  "use strict";
  var ui = JSON.parse(document.getElementById("ui").textContent);
  var pages = [];
  var blocks = document.querySelectorAll("script.page");
  for (var i = 0; i < blocks.length; i++) pages.push(JSON.parse(blocks[i].textContent));
  var toc = document.getElementById("toc"), hits = document.getElementById("hits");
  var found = document.getElementById("found"), box = document.getElementById("q");
  var article = document.getElementById("article");
  var links = [], last = [], current = null;
  box.placeholder = ui.search;
  pages.forEach(function (p, i) {
    var list = toc, owner = p.d > 0 ? last[p.d - 1] : null;
    if (owner) {
      if (!owner.sub) { owner.sub = document.createElement("ul"); owner.appendChild(owner.sub); }
      list = owner.sub;
    }
    var li = document.createElement("li"), a = document.createElement("a");
    a.textContent = p.t;
    a.href = "#" + (i + 1);
    if (p.l) a.className = "locked";
    li.appendChild(a);
    list.appendChild(li);
    last[p.d] = li;
    links.push(a);
  });
  function show(n) {
    var p = pages[n - 1];
    if (!p) return;
    var h = document.createElement("h1"), body = document.createElement("div");
    h.textContent = p.t;
    body.innerHTML = p.h;
    article.replaceChildren(h, body);
    article.scrollTop = 0;
    if (current) current.classList.remove("current");
    current = links[n - 1];
    current.classList.add("current");
    document.title = p.t + " - " + ui.title;
  }
  function snippet(p, q) {
    var at = p.lx.indexOf(q);
    if (at < 0) return "";
    var from = Math.max(0, at - 20);
    return (from > 0 ? "\u2026" : "") + p.x.substr(from, q.length + 60).replace(/\s+/g, " ");
  }
  function search(text) {
    var q = text.trim().toLowerCase();
    hits.replaceChildren();
    toc.hidden = q.length > 0;
    hits.hidden = found.hidden = q.length === 0;
    if (!q) return;
    var count = 0;
    for (var i = 0; i < pages.length; i++) {
      var p = pages[i];
      if (p.lt === undefined) { p.lt = p.t.toLowerCase(); p.lx = p.x.toLowerCase(); }
      if (p.lt.indexOf(q) < 0 && p.lx.indexOf(q) < 0) continue;
      if (++count > 500) continue;
      var li = document.createElement("li"), a = document.createElement("a");
      var s = document.createElement("div");
      a.textContent = p.t;
      a.href = "#" + (i + 1);
      s.className = "snippet";
      s.textContent = snippet(p, q);
      li.appendChild(a);
      li.appendChild(s);
      hits.appendChild(li);
    }
    found.textContent = ui.found.replace("%d", count);
  }
  function route() {
    var h = decodeURIComponent(location.hash.slice(1));
    if (h.indexOf("q=") === 0) {
      box.value = h.slice(2);
      search(box.value);
    } else if (/^[0-9]+$/.test(h)) {
      show(+h);
    }
  }
  box.addEventListener("input", function () { search(box.value); });
  window.addEventListener("hashchange", route);
  if (location.hash.length > 1) route(); else show(1);
})();
)JS";

// Inline style, which the policy permits through style-src 'unsafe-inline'; below 40em of width
// the side pane stacks above the article instead of sitting beside it.
constexpr std::string_view kStyle =
    "body{margin:0;display:flex;height:100vh;font-family:sans-serif}"
    "#side{width:30%;max-width:24em;overflow:auto;border-right:1px solid #ccc;padding:.5em;box-sizing:border-box}"
    "#article{flex:1;overflow:auto;padding:0 2em 2em;line-height:1.5}"
    "#toc,#toc ul,#hits{list-style:none;margin:0;padding-left:1em}#toc,#hits{padding-left:0}"
    "#toc a,#hits a{text-decoration:none;color:#124}a.current{font-weight:bold}a.locked{color:#888}"
    "#q{width:100%;box-sizing:border-box;margin-bottom:.5em}#found{color:#555;margin:.3em 0}"
    ".snippet{color:#555;font-size:smaller;margin-bottom:.4em}"
    "p{margin:0 0 .3em}p.picture{text-align:center}img{max-width:100%}"
    "table{border-collapse:collapse;margin:.5em 0}td{border:1px solid #888;padding:.2em .4em;vertical-align:top}"
    "@media (max-width:40em){body{display:block;height:auto}#side{width:auto;max-width:none;max-height:40vh;border:0}}";

// The search box placeholder and the hit count text; found keeps a %d that the script replaces
// with the number of hits.
struct Labels {
    std::string_view search, found;
};

// The Simplified case and any value not listed break out of the switch to the final return.
Labels labels(Language language) {
    switch (language) {
        case Language::Traditional: return {"搜尋標題與文字", "找到 %d 篇"};
        case Language::English: return {"Search titles and text", "%d found"};
        case Language::Simplified: break;
    }
    return {"搜索标题与文字", "找到 %d 篇"};
}

// Output gathered in a buffer and written out in large pieces.
class Stream {
public:
    explicit Stream(int fd) : fd_(fd) {}
    std::string& buffer() { return buf_; }
    // Writes only once the buffer holds 64 KiB (1 << 16 = 65536 bytes); below that it returns true
    // without writing, so it can be called after every page.
    bool maybeFlush() { return buf_.size() < (1u << 16) || flush(); }
    // The buffer is cleared even when the write fails; the result is writeFully's own.
    bool flush() {
        const bool ok = writeFully(fd_, buf_);
        buf_.clear();
        return ok;
    }

private:
    int fd_;
    std::string buf_;
};

}  // namespace

// The same bytes that webBookPolicy hashes and that writeWebBook places in the final script
// element.
std::string_view webBookScript() { return kScript; }

// The hash admits only an inline script whose text is exactly kScript; the JSON blocks are never
// run as script, so they need no hash. Any character added inside that script element, even
// whitespace, would make the browser refuse to run it.
std::string webBookPolicy() {
    const auto digest = sha256(kScript);
    return "default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'sha256-" +
           base64(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())) +
           "'; base-uri 'none'; form-action 'none'";
}

// ASCII bytes are escaped one at a time; a byte of 0x80 or above starts a UTF-8 sequence that
// nextCodePoint decodes while advancing i past the whole sequence.
void appendJsonString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80) {
            const size_t from = i;
            // The replacement character is written in place of the raw bytes, so the output stays
            // valid UTF-8; any other sequence is copied byte for byte from from to i.
            const char32_t c = nextCodePoint(s, i);
            if (c == 0x2028 || c == 0x2029) out += c == 0x2028 ? "\\u2028" : "\\u2029";
            else if (c == 0xFFFD) appendUtf8(out, c);  // a malformed sequence, mended
            else out.append(s.substr(from, i - from));
            continue;
        }
        ++i;
        switch (b) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20 || b == '<' || b == '>' || b == '&') {
                    out += "\\u00";
                    out += kHex[b >> 4];
                    out += kHex[b & 15];
                } else {
                    out += char(b);
                }
        }
    }
}

// omitted and empty are declared outside the replaceFile callback so that they reach the result
// whether replaceFile returns or throws.
Result writeWebBook(TOvkObject& lib, const TitleNode* branch, const Options& options,
                    const std::string& path, const std::function<void(int, int)>& progress,
                    const std::function<void()>& pump) {
    Result result;
    const std::string lang(languageTag(options.language));
    const Labels text = labels(options.language);
    std::vector<Omission> omitted;
    bool empty = false;
    try {
        replaceFile(path, [&](int fd) {
            Stream out(fd);
            std::string& s = out.buffer();
            // The head is assigned rather than appended because it is the first output; the
            // policy's meta tag comes before every script so that the browser applies it to all of
            // them.
            s = "<!DOCTYPE html>\n<html lang=\"" + lang +
                "\">\n<head>\n<meta charset=\"utf-8\">\n"
                "<meta http-equiv=\"Content-Security-Policy\" content=\"" + webBookPolicy() +
                "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
            // The title is written twice: through appendEscaped for the <title> element and
            // through appendJsonString into the ui block, from which the script sets
            // document.title.
            appendEscaped(s, options.title);
            s += "</title>\n<style>";
            s += kStyle;
            s += "</style>\n</head>\n<body>\n<div id=\"side\"><input id=\"q\" type=\"search\" "
                 "autocomplete=\"off\"><div id=\"found\" hidden></div><ul id=\"hits\" hidden></ul>"
                 "<ul id=\"toc\"></ul></div>\n<main id=\"article\"></main>\n"
                 "<script type=\"application/json\" id=\"ui\">{\"title\":\"";
            appendJsonString(s, options.title);
            s += "\",\"search\":\"";
            appendJsonString(s, text.search);
            s += "\",\"found\":\"";
            appendJsonString(s, text.found);
            s += "\"}</script>\n";

            // Each picture's bytes and media type become a data: URI, for example
            // data:image/png;base64,…, the only image source that the policy's img-src allows.
            Walker walker(lib, [](std::string_view bytes, std::string_view type) {
                std::string uri = "data:";
                uri += type;
                uri += ";base64,";
                appendBase64(uri, bytes);
                return uri;
            });
            walker.progress = progress;
            walker.pump = pump;
            bool ok = true;
            // The script takes these blocks in document order, numbers them from 1 for the #N
            // links and nests them by d, so the pages must arrive in tree order. ok keeps a failed
            // flush so that the callback fails after the walk.
            walker.walk(branch, [&](const Page& p) {
                s += "<script type=\"application/json\" class=\"page\">{\"d\":";
                s += std::to_string(p.depth);
                s += p.locked ? ",\"l\":1,\"t\":\"" : ",\"t\":\"";
                appendJsonString(s, p.title);
                s += "\",\"h\":\"";
                appendJsonString(s, p.body);
                s += "\",\"x\":\"";
                appendJsonString(s, p.text);
                s += "\"}</script>\n";
                // Counts every page written, locked pages included.
                ++result.pages;
                return ok = out.maybeFlush();
            });
            omitted = std::move(walker.omitted);
            if (!ok) return false;
            // When the walker reports no filled pages, the file is not completed: errno is set to
            // ECANCELED before returning false, and empty makes the catch record an empty book
            // instead of an error text.
            if (walker.filledPages() == 0) {
                empty = true;
                errno = ECANCELED;
                return false;
            }
            // The script goes last, after every data block, so that querySelectorAll finds all
            // pages when it runs.
            s += "<script>";
            s += kScript;
            s += "</script>\n</body>\n</html>\n";
            return out.flush();
        });
        // Reached only when replaceFile returns normally.
        result.ok = true;
    } catch (const std::exception& e) {
        // An empty book leaves error unset; any other failure stores the exception's text.
        result.empty = empty;
        if (!empty) result.error = e.what();
    }
    // Omissions are returned even when writing failed, provided the walk got that far.
    result.omitted = std::move(omitted);
    return result;
}

}  // namespace ovk::book
