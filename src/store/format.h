// The library file format: fixed-size structures, little-endian fields, OLE dates,
// the word scrambling and the compressed frame. Everything here works on bytes in
// memory; reading and writing the file is TOvkObject's.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ovk {

// ---- Errors -------------------------------------------------------------------------

// A failed library operation. what() is the text the user sees (byte text, code page
// 936): the catalogue text of `message` (a "%s" in it replaced by `arg`), or the detail
// when `message` is kNoMessage; detail() says what exactly went wrong, in English, for
// the command line and for error reports.
class StoreError : public std::runtime_error {
public:
    static constexpr int kNoMessage = -1;
    StoreError(int message, std::string detail, std::string_view arg = {});
    // A system call on `path` failed with `err` (an errno value) while `doing` ("cannot
    // write /a/b.ovk"): the detail is `doing` and the reason; the user sees the path and
    // the system's own reason (in the language of the system's messages), after the
    // catalogue text of `message` unless that is kNoMessage.
    static StoreError system(int message, const std::string& doing, const std::string& path, int err);
    // Another program holds the lock of the library at `path`.
    static StoreError locked(const std::string& path);
    int message() const { return message_; }
    const std::string& detail() const { return detail_; }
    // The errno of the failed system call; 0 when the failure was not the system's.
    int osError() const { return osError_; }
    // Another program holds the library's lock: trying again later may succeed.
    bool busy() const { return osError_ == EWOULDBLOCK; }

private:
    StoreError(std::string text, int message, std::string detail, int osError);
    int message_;
    std::string detail_;
    int osError_ = 0;
};

// Shorthand for the most common failure: the bytes are not a (sound) library.
[[noreturn]] void throwDamaged(std::string detail);

// ---- Sizes and constants ------------------------------------------------------------

inline constexpr int kHeaderSize = 120;
inline constexpr int kTreeHeadSize = 20;
inline constexpr int kNodeEntrySize = 8;
inline constexpr int kRecordSize = 104;
inline constexpr int kEmptyLibrarySize = kHeaderSize + kTreeHeadSize;  // 140
inline constexpr int kAttachmentEntryFixed = 25;  // an entry without its name bytes
inline constexpr uint32_t kLibraryVersion = 3;
inline constexpr char kLibraryMagic[5] = {'W', 'e', 'x', 'a', 'l'};
inline constexpr int kBookmarkSlots = 10;
inline constexpr int64_t kMaxLibrarySize = 0x7fffffff;
inline constexpr int kMaxAttachmentName = 254;

// Icon indices of title nodes.
enum TitleIcon : int32_t {
    IconFolder = 1,
    IconText = 2,
    IconHtml = 3,
    IconRecycleEmpty = 70,
    IconRecycleFull = 71,
};
inline bool isRecycleIcon(int32_t icon) { return icon == IconRecycleEmpty || icon == IconRecycleFull; }

// RecordKind: how an article is stored.
enum RecordKind : int32_t {
    KindNone = 0,
    KindPlainOld = 1,  // scrambled, not compressed (read only)
    KindRtfOld = 2,    // scrambled, not compressed (read only)
    KindPlain = 3,     // compressed frame
    KindRtf = 4,       // compressed frame
};

// ---- Little-endian fields -----------------------------------------------------------

inline uint32_t getU32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline int32_t getI32(const char* p) { return int32_t(getU32(p)); }
inline void putU32(char* p, uint32_t v) {
    p[0] = char(v);
    p[1] = char(v >> 8);
    p[2] = char(v >> 16);
    p[3] = char(v >> 24);
}
inline void putI32(char* p, int32_t v) { putU32(p, uint32_t(v)); }
double getF64(const char* p);
void putF64(char* p, double v);

// ---- Dates --------------------------------------------------------------------------

// OLE Automation date (days since 1899-12-30, fraction = time of day), local time.
double nowOleDate();
double toOleDate(int64_t unixSeconds);        // local time of a Unix time
int64_t fromOleDate(double oleDate);          // back to Unix time (local time assumed)
double truncateToSecond(double oleDate);      // drops the fraction of a second
std::string formatOleDate(double oleDate);    // "YYYY-MM-DD hh:mm:ss", ASCII

// ---- Fixed-size text fields ---------------------------------------------------------

// The text of a field of `size` bytes: up to its first zero, or all of it.
std::string fieldText(const char* field, size_t size);
// Stores `text` (cut to `size` bytes) with a terminating zero when it fits; the rest of
// the field is zeroed.
void setFieldText(char* field, size_t size, std::string_view text);

template <size_t N>
std::string fieldText(const std::array<char, N>& f) { return fieldText(f.data(), N); }
template <size_t N>
void setFieldText(std::array<char, N>& f, std::string_view text) { setFieldText(f.data(), N, text); }

// ---- Keys and scrambling ------------------------------------------------------------

// A fresh key: the millisecond tick count (any value works for readers).
uint32_t newKey();

// The mask M of a key: the 32-bit finaliser of MurmurHash3 applied to key + 0x9E3779B9.
// Fixed forever: files written with another mask cannot be read.
uint32_t scrambleMask(uint32_t key);

// XORs each of the first `words` little-endian 32-bit words at `bytes` with
// scrambleMask(key). Applying it twice restores the bytes.
void WordScramble(uint32_t key, char* bytes, size_t words);

// ---- Compressed frame ---------------------------------------------------------------

// zlib level of a compression setting 0..3 (none, fastest, default, best); a setting
// outside 0..3 throws StoreError.
int zlibLevel(int setting);

// uint32 RawSize followed by a zlib stream of `raw` at the given setting (0..3).
std::string compressFrame(std::string_view raw, int setting);

// The zlib stream of a frame made piece by piece, for content too large to hold twice:
// each piece of content given to feed() is compressed, and what the compressor hands
// out goes to `sink` as it comes. The frame's RawSize field is the caller's.
class FrameDeflater {
public:
    FrameDeflater(int setting, std::function<void(std::string_view)> sink);
    ~FrameDeflater();
    FrameDeflater(const FrameDeflater&) = delete;
    FrameDeflater& operator=(const FrameDeflater&) = delete;
    void feed(std::string_view raw);
    // Ends the stream; returns how many bytes of content were fed.
    uint64_t finish();

private:
    void run(int flush);
    struct Stream;
    std::unique_ptr<Stream> stream_;
    std::function<void(std::string_view)> sink_;
    uint64_t fed_ = 0;
};

// Inflates a frame to exactly RawSize bytes. A RawSize that the stored bytes cannot
// produce, a damaged stream or a stream of another length throws StoreError. Memory
// follows what the stream really holds, not what RawSize claims.
std::string inflateFrame(std::string_view frame);

// The same, handing the bytes to `sink` piece by piece as they are inflated; the
// pieces already handed out stay handed out when a later part proves damaged.
void inflateFrameTo(std::string_view frame, const std::function<void(std::string_view)>& sink);

// ---- Structures ---------------------------------------------------------------------

// The 120-byte header at offset 0; Password and Author held in clear.
struct LibraryHeader {
    int32_t Reserved0 = 0;
    int32_t Reserved4 = 0;
    int32_t TreeOffset = kHeaderSize;
    double ModifiedAt = 0;
    uint32_t HeaderKey = 0;
    std::array<char, 12> Password{};
    std::array<char, 16> Author{};
    double CreatedAt = 0;
    int32_t Reserved60 = 0;
    std::array<char, 5> Magic{};
    std::array<char, 3> Reserved69{};
    uint32_t Version = kLibraryVersion;
    std::array<int32_t, kBookmarkSlots> Bookmarks{};
    int32_t Reserved116 = 0;

    // Image for the file, Password and Author scrambled with HeaderKey.
    void encode(char* out) const;
    // From a file image, Password and Author unscrambled.
    static LibraryHeader decode(const char* in);
};

// The 20-byte head of a tree block.
struct TreeBlockHead {
    int32_t Reserved0 = 0;
    uint32_t TreeKey = 0;
    uint32_t NodeCount = 0;
    uint32_t TextSize = 0;
    int32_t Reserved16 = 0;

    void encode(char* out) const;
    static TreeBlockHead decode(const char* in);
};

// One entry of a tree block's node table.
struct NodeEntry {
    int32_t RecordOffset = -1;
    int32_t IconIndex = IconText;
    bool operator==(const NodeEntry&) const = default;
};

// The 104-byte record of a title; Author, Keywords and Password held in clear.
struct TitleRecord {
    int32_t RecordKind = KindPlain;
    std::array<char, 16> Author{};
    double StoredAt = 0;
    uint32_t RecordKey = 0;
    uint32_t HasText = 0;
    std::array<char, 52> Keywords{};
    std::array<char, 12> Password{};
    int32_t AttachmentTableOffset = 0;

    // Image for the file, the three text fields scrambled with RecordKey.
    void encode(char* out) const;
    static TitleRecord decode(const char* in);
    bool operator==(const TitleRecord&) const = default;
};

// One entry of an attachment table, name in clear.
struct AttachmentEntry {
    std::string Name;  // at most 254 bytes, no zero byte
    double SavedAt = 0;
    uint32_t EntryKey = 0;
    uint32_t ContentSize = 0;
    int32_t BlobOffset = 0;
    int32_t Reserved = 0;
    bool operator==(const AttachmentEntry&) const = default;
};

// Table image: uint32 Count, then the entries, names scrambled with their keys.
// A name longer than 254 bytes throws StoreError.
std::string encodeAttachmentTable(const std::vector<AttachmentEntry>& entries);

}  // namespace ovk
