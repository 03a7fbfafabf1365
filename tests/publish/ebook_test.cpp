/*
 * Tests finding where an ELF program image ends, and making and opening e-books, which are a
 * reader program with a library appended. ProgramImageEnd computes the end from the headers alone,
 * and CarriesLibrary reports whether the file is longer than that. OpenLibraryOrEbook opens the
 * library found at that end with BaseOffset set to it. The Elf builder writes small synthetic
 * images for the header cases, while EbookTest uses a built reader and a saved library to check
 * MakeEbook's output and failures, including that no partial or temporary file stays behind.
 */
#include "publish/ebook.h"

#include "frame/catalogue.h"
#include "store/ovk_object.h"
#include "tests/publish/reader_image.h"
#include "tests/store/store_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

namespace ovk {
namespace {

namespace fs = std::filesystem;
using test::addTitle;
using test::articleOf;
using test::readerImage;
using test::writeBytes;

// ---- The end of an ELF image ----

// A little ELF file: a header, program and section header tables, and what they point to
// (all zero bytes).
struct Elf {
    // One program or section header: its type, and the offset and size of the file bytes it
    // describes.
    struct Part {
        uint32_t type;
        uint64_t offset, size;
    };
    bool wide = true;  // 64-bit
    bool big = false;  // big-endian
    uint64_t fileSize = 4096;
    uint64_t phoff = 0, shoff = 0;
    std::vector<Part> segments, sections;
    // An override changes only the header field; the tables are still laid out with the standard
    // entry sizes.
    int phentsize = -1, shentsize = -1;  // -1: the standard size
    // 0 with sections present gives the extended form, in which the real count is read from
    // section 0's size.
    int shnum = -1;                      // -1: the number of sections

    std::string bytes() const {
        // Written into a buffer large enough for every table a case puts in the first
        // megabyte, then cut to the file's size; tables further out are left unwritten.
        std::string b(1 << 20, '\0');
        // Writes v as n bytes at offset at, in the image's byte order. A write that would end past
        // the buffer is dropped; the bound is size minus n, so offsets near 2^64 are dropped too
        // instead of wrapping.
        auto put = [&](uint64_t at, int n, uint64_t v) {
            if (at > b.size() - uint64_t(n)) return;
            for (int i = 0; i < n; ++i)
                b[at + uint64_t(big ? n - 1 - i : i)] = char(v >> (8 * i) & 0xff);
        };
        const int word = wide ? 8 : 4;
        // Identification bytes: magic, class (2 for 64-bit), data encoding (2 for big-endian) and
        // version 1.
        b.replace(0, 4, "\x7f" "ELF");
        b[4] = wide ? 2 : 1;
        b[5] = big ? 2 : 1;
        b[6] = 1;
        // e_phoff and e_shoff sit at 32 and 40 in a 64-bit header, and at 28 and 32 in a 32-bit
        // one.
        put(wide ? 32 : 28, word, phoff);
        put(wide ? 40 : 32, word, shoff);
        // From here e_ehsize, e_phentsize, e_phnum, e_shentsize and e_shnum follow as 16-bit
        // fields; the header size written is 64 or 52.
        const uint64_t sizes = wide ? 52 : 40;
        const int ph = wide ? 56 : 32, sh = wide ? 64 : 40;
        put(sizes, 2, wide ? 64 : 52);
        put(sizes + 2, 2, uint64_t(phentsize < 0 ? ph : phentsize));
        put(sizes + 4, 2, segments.size());
        put(sizes + 6, 2, uint64_t(shentsize < 0 ? sh : shentsize));
        put(sizes + 8, 2, uint64_t(shnum < 0 ? int(sections.size()) : shnum));
        for (size_t i = 0; i < segments.size(); ++i) {
            // p_type is first; p_offset and p_filesz sit at 8 and 32 in 64-bit entries, and at 4
            // and 16 in 32-bit ones.
            const uint64_t at = phoff + i * uint64_t(ph);
            put(at, 4, segments[i].type);
            put(at + (wide ? 8 : 4), word, segments[i].offset);
            put(at + (wide ? 32 : 16), word, segments[i].size);
        }
        for (size_t i = 0; i < sections.size(); ++i) {
            // sh_type is at 4; sh_offset and sh_size are at 24 and 32 (64-bit) or 16 and 20
            // (32-bit).
            const uint64_t at = shoff + i * uint64_t(sh);
            put(at + 4, 4, sections[i].type);
            put(at + (wide ? 24 : 16), word, sections[i].offset);
            put(at + (wide ? 32 : 20), word, sections[i].size);
        }
        // Cutting to fileSize drops anything written beyond it, which is how the truncation cases
        // make headers point past the end.
        b.resize(fileSize);
        return b;
    }
};

// PT_LOAD, SHT_PROGBITS and SHT_NOBITS from the ELF standard.
constexpr uint32_t kLoad = 1, kProgBits = 1, kNoBits = 8;

// The usual image ends at its section table, 2000 + 3 × 64 = 2192, and its other ends are not
// counted: the 9000-byte entry of type 0 and the 100000-byte SHT_NOBITS section.
TEST(ProgramImageTest, EndIsTheFurthestByteTheHeadersReach) {
    // The usual layout: segments at the front, the section header table last.
    Elf usual;
    usual.phoff = 64;
    usual.segments = {{kLoad, 0, 1000}, {0, 0, 9000} /* unused entry */};
    usual.shoff = 2000;
    usual.sections = {{0, 0, 0}, {kProgBits, 1000, 500}, {kNoBits, 1500, 100000}};
    Elf narrow = usual;  // 32-bit, big-endian
    narrow.wide = false;
    narrow.big = true;
    narrow.phoff = 52;
    // Section 1 moved to 3000 with 700 bytes puts the end at 3700, past the table.
    Elf sectionLast = usual;  // a section after the section header table
    sectionLast.sections[1] = {kProgBits, 3000, 700};
    // With no tables at all, the end is the 64-byte header.
    Elf headerOnly;  // nothing but the ELF header
    Elf extended = usual;  // the section count kept in section header 0
    extended.shnum = 0;
    extended.sections[0].size = 3;
    // The file ends exactly at the image end, so CarriesLibrary must be false here; every other
    // case has 4096 bytes and carries something.
    extended.fileSize = 2000 + 3 * 64;

    const struct {
        const char* name;
        Elf elf;
        uint64_t end;
    } cases[] = {
        {"64-bit little-endian", usual, 2000 + 3 * 64},
        {"32-bit big-endian", narrow, 2000 + 3 * 40},
        {"section after the table", sectionLast, 3700},
        {"header only", headerOnly, 64},
        {"extended section count", extended, 2000 + 3 * 64},
    };
    const fs::path dir = caseScratch("ebook_");
    for (const auto& c : cases) {
        const std::string path = (dir / "program").string();
        writeBytes(path, c.elf.bytes());
        EXPECT_EQ(ProgramImageEnd(path), int64_t(c.end)) << c.name;
        EXPECT_TRUE(IsProgramFile(path)) << c.name;
        // CarriesLibrary compares the image end with the file size, whatever the extra bytes are.
        EXPECT_EQ(CarriesLibrary(path), c.end < c.elf.fileSize) << c.name;
    }
}

// Each case must make ProgramImageEnd throw StoreError with the not-a-library message and a detail
// naming the fault, while CarriesLibrary returns false instead of throwing.
TEST(ProgramImageTest, DamagedOrForeignFilesAreRefusedByName) {
    Elf sound;
    sound.phoff = 64;
    sound.segments = {{kLoad, 0, 1000}};
    sound.shoff = 1000;
    sound.sections = {{0, 0, 0}, {kProgBits, 200, 300}};
    // Copies the sound image, applies one change and returns its bytes; with an empty change it
    // serves for byte patches made afterwards.
    auto with = [&](auto change) {
        Elf e = sound;
        change(e);
        return e.bytes();
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* detail;
    } cases[] = {
        {"no ELF file", std::string(500, 'x'), "not an ELF program"},
        {"shorter than the identification", std::string("\x7f" "ELF\2\1", 6), "not an ELF program"},
        {"cut inside the header", sound.bytes().substr(0, 40), "the ELF header ends past"},
        {"unknown class", with([](Elf&) {}).replace(4, 1, "\3"), "unknown ELF class"},
        {"unknown byte order", with([](Elf&) {}).replace(5, 1, "\0", 1), "unknown ELF byte order"},
        {"segment past the end", with([](Elf& e) { e.segments[0].size = 5000; }), "segment 0 ends past"},
        {"section past the end", with([](Elf& e) { e.sections[1].offset = 4000; }), "section 1 ends past"},
        {"section table past the end", with([](Elf& e) { e.fileSize = 1100; }), "section header table ends past"},
        {"offset that wraps around", with([](Elf& e) { e.sections[1].offset = ~uint64_t(0) - 10; }),
         "section 1 ends past"},
        {"table offset that wraps around", with([](Elf& e) { e.phoff = ~uint64_t(0) - 8; }),
         "program header table ends past"},
        {"odd program header size", with([](Elf& e) { e.phentsize = 40; }), "program headers of 40 bytes"},
        {"odd section header size", with([](Elf& e) { e.shentsize = 1; }), "section headers of 1 bytes"},
        {"huge extended section count", with([](Elf& e) {
             e.shnum = 0;
             // 2^62 entries of 64 bytes exceed 64 bits, and the case must still end in the table
             // error.
             e.sections[0].size = uint64_t(1) << 62;
         }),
         "section header table ends past"},
    };
    const fs::path dir = caseScratch("ebook_");
    for (const auto& c : cases) {
        const std::string path = (dir / "program").string();
        writeBytes(path, c.bytes);
        try {
            ProgramImageEnd(path);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.message(), MsgNotALibrary) << c.name;
            EXPECT_NE(e.detail().find(c.detail), std::string::npos) << c.name << ": " << e.detail();
        }
        EXPECT_FALSE(CarriesLibrary(path)) << c.name;
    }
    // A missing file throws here, unlike OpenLibraryOrEbook, which reports it through OpenError.
    EXPECT_THROW(ProgramImageEnd((dir / "missing").string()), StoreError);
}

TEST(ProgramImageTest, BuiltProgramEndsWhereItsFileEnds) {
    // A reader as built carries nothing: its file is exactly its image.
    const std::string reader = readerImage();
    EXPECT_EQ(ProgramImageEnd(reader), int64_t(fs::file_size(reader)));
    EXPECT_FALSE(CarriesLibrary(reader));
    try {
        OpenLibraryOrEbook(reader);
        ADD_FAILURE() << "a program without a library opened";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.message(), MsgNotALibrary);
    }
}

// ---- Making and opening e-books ----

class EbookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each case gets its own scratch folder, the built reader and a saved library whose titles
        // hold "first".
        dir = caseScratch("ebook_");
        reader = readerImage();
        library = makeLibrary("lib.ovk", "first");
    }
    // A library with a title holding `article` and an attachment, saved.
    std::string makeLibrary(const std::string& name, const std::string& article) {
        const std::string path = (dir / name).string();
        auto lib = TOvkObject::CreateLibrary(path, "", "");
        // The 3000-byte attachment is read back in the first e-book case to check attachment
        // content through the offset.
        std::string content(3000, 'a');
        lib->AddAttachment(content, "a.txt", 2);
        TitleNode* top = addTitle(*lib, nullptr, "top", article);
        addTitle(*lib, top, "child", article + " child");
        // Saved so the complete file is on disk before it is copied into an e-book.
        test::save(*lib);
        return path;
    }
    // Nothing but `names` in the scratch folder: no temporary file stayed behind.
    void expectOnly(std::set<std::string> names) {
        // Compares the whole folder listing, so any stray temporary file fails the check.
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir)) found.insert(entry.path().filename().string());
        EXPECT_EQ(found, names);
    }

    fs::path dir;
    std::string reader;
    std::string library;
};

// The book must be the reader's bytes followed by the library's unchanged and executable by its
// owner. Opened, its BaseOffset is the reader's size and it is read-only, and titles, articles and
// attachment content all read through the offset.
TEST_F(EbookTest, EbookIsTheReaderFollowedByTheLibrary) {
    const std::string book = (dir / "book").string();
    MakeEbook(reader, library, book);
    const std::string bytes = fileBytes(book), lib = fileBytes(library), program = fileBytes(reader);
    ASSERT_EQ(bytes.size(), program.size() + lib.size());
    EXPECT_TRUE(bytes.compare(0, program.size(), program) == 0);
    EXPECT_TRUE(bytes.compare(program.size(), lib.size(), lib) == 0);
    EXPECT_NE(fs::status(book).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(CarriesLibrary(book));

    auto opened = OpenLibraryOrEbook(book);
    EXPECT_EQ(opened->BaseOffset, int64_t(program.size()));
    EXPECT_EQ(opened->LibrarySize(), int64_t(lib.size()));
    EXPECT_TRUE(opened->ReadOnly);
    opened->LoadTitleTree();
    ASSERT_EQ(opened->Tree.size(), 2);
    EXPECT_EQ(articleOf(*opened, opened->Tree.nodeAt(1)), "first child");
    // Reading the top title's record loads its attachment table offset into Current, which
    // LoadAttachmentList needs.
    opened->ReadRecord(opened->Tree.nodeAt(0)->recordOffset());
    opened->LoadAttachmentList(opened->Current.AttachmentTableOffset);
    ASSERT_EQ(opened->Attachments.size(), 1);
    const auto& attachment = opened->Attachments.at(0);
    EXPECT_EQ(opened->ReadAttachmentContent(attachment.BlobOffset, attachment.Key), std::string(3000, 'a'));
}

TEST_F(EbookTest, EbookMadeFromAnEbookHoldsTheReaderOnce) {
    const std::string first = (dir / "first").string(), second = (dir / "second").string();
    MakeEbook(reader, library, first);
    const std::string other = makeLibrary("other.ovk", "second");
    // With an e-book as the reader only its program image is copied, so the new book holds the
    // reader once, followed by the other library.
    MakeEbook(first, other, second);  // the e-book as the reader
    const std::string program = fileBytes(reader), bytes = fileBytes(second);
    EXPECT_EQ(bytes, program + fileBytes(other));

    // An e-book chosen as the library gives its library, not its reader.
    const std::string third = (dir / "third").string();
    // With an e-book as the library only its library part is copied, so third equals second byte
    // for byte.
    MakeEbook(reader, second, third);
    EXPECT_EQ(fileBytes(third), bytes);
}

TEST_F(EbookTest, LibraryFilesOpenAtTheirStart) {
    // A plain library starts at offset 0 and is no program.
    auto lib = OpenLibraryOrEbook(library);
    EXPECT_TRUE(lib->valid());
    EXPECT_EQ(lib->BaseOffset, 0);
    EXPECT_FALSE(IsProgramFile(library));
    EXPECT_FALSE(CarriesLibrary(library));
    // A missing file does not throw: the object reports valid() false and OpenError ENOENT.
    auto missing = OpenLibraryOrEbook((dir / "missing").string());
    EXPECT_FALSE(missing->valid());
    EXPECT_EQ(missing->OpenError, ENOENT);
}

TEST_F(EbookTest, DamagedTailGivesTheDamagedLibraryMessage) {
    // Every tail follows a 64-byte stub program. Opening must always be refused with the
    // not-a-library message, while CarriesLibrary is true for any non-empty tail.
    Elf stub;  // a program of 64 bytes
    stub.fileSize = 64;
    const std::string program = stub.bytes(), lib = fileBytes(library);
    std::string farTree = lib;
    // Writes lib.size() into the 32-bit field at byte 8, putting the tree block at the library's
    // end.
    putU32(farTree.data() + 8, uint32_t(lib.size()));  // tree block beyond the end
    std::string noMagic = lib;
    // Overwrites byte 64 of the library, where this case expects the magic.
    noMagic[64] = 'X';
    const struct {
        const char* name;
        std::string tail;
    } cases[] = {
        {"nothing appended", ""},
        {"a few bytes", "abc"},
        {"shorter than a library", lib.substr(0, 139)},
        {"tree block beyond the end", farTree},
        {"no library magic", noMagic},
        {"random bytes", std::string(5000, '\x5a')},
    };
    for (const auto& c : cases) {
        const std::string book = (dir / "book").string();
        writeBytes(book, program + c.tail);
        EXPECT_EQ(CarriesLibrary(book), !c.tail.empty()) << c.name;
        try {
            OpenLibraryOrEbook(book);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.message(), MsgNotALibrary) << c.name;
            // what() holds the message text alone, so the detail stays out of it.
            EXPECT_EQ(std::string(e.what()), msg(MsgNotALibrary)) << c.name;
        }
    }
    // A tail cut inside the tree block (written last): refused when the tree is read.
    const std::string book = (dir / "book").string();
    // Cuts only the last 10 bytes, inside the tree block, so opening succeeds with BaseOffset 64
    // and the fault shows only in LoadTitleTree.
    writeBytes(book, program + lib.substr(0, lib.size() - 10));
    auto cut = OpenLibraryOrEbook(book);
    EXPECT_EQ(cut->BaseOffset, 64);
    try {
        cut->LoadTitleTree();
        ADD_FAILURE() << "a cut tree block was read";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.message(), MsgNotALibrary);
    }
}

TEST_F(EbookTest, FailureLeavesNoPartialEbook) {
    const std::string book = (dir / "book").string();
    // Every bad input must throw the e-book error with a detail, and afterwards only the two
    // inputs may remain, so no partial book or temporary file stays.
    auto expectExeError = [&](const std::string& r, const std::string& l, const char* name) {
        try {
            MakeEbook(r, l, book);
            ADD_FAILURE() << name << ": made";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.message(), MsgExeError) << name;
            EXPECT_FALSE(e.detail().empty()) << name;
        }
    };
    const std::string notALibrary = (dir / "notes.txt").string();
    writeBytes(notALibrary, std::string(500, 'n'));
    expectExeError(reader, (dir / "missing.ovk").string(), "missing library");
    expectExeError(reader, notALibrary, "not a library");
    expectExeError(notALibrary, library, "reader that is no program");
    expectExeError((dir / "missing").string(), library, "missing reader");
    expectOnly({"lib.ovk", "notes.txt"});

    // A file at the target stays as it was.
    writeBytes(book, "old");
    expectExeError(reader, notALibrary, "not a library over an old file");
    EXPECT_EQ(fileBytes(book), "old");

    // The library's own file is never the target.
    const std::string before = fileBytes(library);
    try {
        MakeEbook(reader, library, library);
        ADD_FAILURE() << "replaced its own library";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.message(), MsgExeError);
    }
    EXPECT_EQ(fileBytes(library), before);
}

TEST_F(EbookTest, WriteFailingMidwayRemovesThePartialFile) {
    // The file size limit stops the copy inside the library part.
    const auto limit = rlim_t(fs::file_size(reader) + 100);
    // With SIGXFSZ ignored, a write over the limit fails with EFBIG instead of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string book = (dir / "book").string();
    bool failed = false;
    try {
        MakeEbook(reader, library, book);
    } catch (const StoreError& e) {
        failed = e.message() == MsgExeError && e.osError() == EFBIG;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(failed);
    // The partial book was removed, so only the library remains.
    expectOnly({"lib.ovk"});
}

}  // namespace
}  // namespace ovk
