// The PDF writer frees what it builds and holds no more than the open page: the bytes
// this test binary has allocated and not yet freed are counted around documents.
#include "publish/pdf_article.h"
#include "publish/pdf_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> liveBytes{0};

}  // namespace

// Each block carries its size in front of it.
void* operator new(std::size_t n) {
    auto* p = static_cast<std::max_align_t*>(std::malloc(n + sizeof(std::max_align_t)));
    if (!p) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(p) = n;
    liveBytes += static_cast<long long>(n);
    return p + 1;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    auto* block = static_cast<std::max_align_t*>(p) - 1;
    liveBytes -= static_cast<long long>(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace ovk {
namespace {

std::string lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "第" + std::to_string(i) + "行 line of the article\n";
    return text;
}

TEST(PdfMemory, ADocumentFreesEverythingItBuilt) {
    pdfFaces();  // loaded once for the process
    const std::string text = lines(2000);
    const long long before = liveBytes;
    long long written = 0;
    {
        TPdfDoc doc([&](std::string_view bytes) { written += static_cast<long long>(bytes.size()); });
        printArticle(doc, text);
        doc.finish(0);
    }
    EXPECT_GT(written, 10000);
    EXPECT_EQ(liveBytes - before, 0);
}

TEST(PdfMemory, PagesGoOutAsTheyAreFilled) {
    pdfFaces();
    // The peak while building: the largest count of live bytes seen by the sink.
    auto peak = [](const std::string& text) {
        const long long before = liveBytes;
        long long most = 0;
        TPdfDoc doc([&](std::string_view) { most = std::max(most, liveBytes - before); });
        printArticle(doc, text);
        doc.finish(0);
        return most;
    };
    const long long small = peak(lines(55 * 4)), large = peak(lines(55 * 400));
    // 100 times the pages: only a few numbers more per page are kept.
    EXPECT_LT(large, small + 400 * 200) << small << " " << large;
}

}  // namespace
}  // namespace ovk
