/*
 * Holds the library's byte-level helpers: store errors with catalogue messages, little-word
 * doubles, OLE dates in local time, NUL-padded text fields, XOR word scrambling, zlib frames (a
 * 4-byte raw size followed by a zlib stream), and the encoders and decoders of the header, tree
 * block head, title record and attachment table. Every structure is read and written field by
 * field at fixed offsets. The scrambled fields are XORed with a mask derived from a key stored in
 * the clear beside them, so the key must be read first.
 */
#include "store/format.h"

#include "base/codec.h"
#include "frame/catalogue.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

namespace ovk {

namespace {
// With no catalogue message the detail itself is the text. Otherwise the detail is left out and
// only the first "%s" of the message takes arg.
std::string errorText(int message, const std::string& detail, std::string_view arg) {
    if (message == StoreError::kNoMessage) return detail;
    std::string text = msg(message);
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, arg);
    return text;
}
}  // namespace

StoreError::StoreError(int message, std::string detail, std::string_view arg)
    : StoreError(errorText(message, detail, arg), message, std::move(detail), 0) {}

StoreError::StoreError(std::string text, int message, std::string detail, int osError)
    : std::runtime_error(text), message_(message), detail_(std::move(detail)), osError_(osError) {}

StoreError StoreError::system(int message, const std::string& doing, const std::string& path, int err) {
    std::string detail = doing + ": " + std::strerror(err);
    // The text is the catalogue message (its "%s" emptied) on one line, then "path: reason"
    // converted to GBK. With kNoMessage only the second line remains. The raw errno is kept as
    // osError.
    std::string text = message == kNoMessage ? std::string() : errorText(message, detail, {}) + "\n";
    text += utf8ToGbk(path) + ": " + utf8ToGbk(std::strerror(err));
    return StoreError(std::move(text), message, std::move(detail), err);
}

StoreError StoreError::locked(const std::string& path) {
    // EWOULDBLOCK as osError is what CompactLibraryFile also compares OpenError against to call a
    // library locked.
    return StoreError(msg(MsgOpenFailed), MsgOpenFailed, path + " is open in another program",
                      EWOULDBLOCK);
}

void throwDamaged(std::string detail) { throw StoreError(MsgNotALibrary, std::move(detail)); }

double getF64(const char* p) {
    // The low 32 bits sit at p and the high 32 bits at p + 4. The bits are copied into the double
    // unchanged.
    uint64_t bits = uint64_t(getU32(p)) | uint64_t(getU32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

void putF64(char* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    putU32(p, uint32_t(bits));
    putU32(p + 4, uint32_t(bits >> 32));
}

// ---- Dates ----

namespace {
constexpr double kSecondsPerDay = 86400.0;
// OLE dates count days from day 0, so 1970-01-01 is day 25569 and noon of that day is 25569.5.
constexpr double kUnixEpochOle = 25569.0;  // 1970-01-01 as an OLE date

// The zone offset east of UTC at that instant, summer time included, as localtime_r reports it.
int64_t localOffsetSeconds(int64_t unixSeconds) {
    std::time_t t = std::time_t(unixSeconds);
    std::tm lt{};
    localtime_r(&t, &lt);
    return lt.tm_gmtoff;
}
}  // namespace

double toOleDate(int64_t unixSeconds) {
    // The date is local wall time. With an offset of +3600, unix second 0 becomes 25569 +
    // 3600/86400, about 25569.0417.
    return kUnixEpochOle + double(unixSeconds + localOffsetSeconds(unixSeconds)) / kSecondsPerDay;
}

double nowOleDate() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    int64_t s = ms / 1000;
    // Milliseconds are added as a fraction after the offset, so the result is not cut to the
    // second.
    return kUnixEpochOle + (double(s + localOffsetSeconds(s)) + double(ms % 1000) / 1000.0) /
                               kSecondsPerDay;
}

int64_t fromOleDate(double oleDate) {
    // Non-finite or absurdly large dates give 0 rather than overflowing the integer conversion.
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 3e6) return 0;
    auto local = int64_t(std::llround((oleDate - kUnixEpochOle) * kSecondsPerDay));
    // The offset is looked up at the local value treated as a UTC instant. Only near a zone change
    // can this lookup differ from the offset that produced the date.
    return local - localOffsetSeconds(local);
}

double truncateToSecond(double oleDate) {
    if (!std::isfinite(oleDate)) return 0;
    // The 1e-6 second allowance keeps a value a hair below a whole second, through floating error,
    // from dropping a full second.
    double secs = std::floor(oleDate * kSecondsPerDay + 1e-6);
    return secs / kSecondsPerDay;
}

std::string formatOleDate(double oleDate) {
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 3e6) return "?";
    // The value is already local time, so gmtime_r formats it with no further offset.
    auto local = int64_t(std::floor((oleDate - kUnixEpochOle) * kSecondsPerDay + 1e-6));
    std::time_t t = std::time_t(local);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// ---- Text fields ----

std::string fieldText(const char* field, size_t size) {
    // The text ends at the first NUL, or runs to the whole field when it has none.
    const void* z = std::memchr(field, 0, size);
    return std::string(field, z ? size_t(static_cast<const char*>(z) - field) : size);
}

void setFieldText(char* field, size_t size, std::string_view text) {
    size_t n = std::min(text.size(), size);
    // The text is cut to the field size and the rest is zero-filled. A text that fills the field
    // has no NUL, which fieldText allows for.
    std::memset(field, 0, size);
    if (n) std::memcpy(field, text.data(), n);  // an empty view may have no data at all
}

// ---- Keys and scrambling ----

uint32_t newKey() {
    using namespace std::chrono;
    // The low 32 bits of a steady-clock millisecond count, so keys made within the same
    // millisecond repeat.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t scrambleMask(uint32_t key) {
    // The key is spread by an add, xor-shifts and multiplies into one 32-bit mask. Nearby keys
    // give very different masks.
    uint32_t h = key + 0x9E3779B9u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

void WordScramble(uint32_t key, char* bytes, size_t words) {
    const uint32_t m = scrambleMask(key);
    // Every word is XORed with the same mask, so calling this twice restores the bytes: encode and
    // decode both use it. Bytes past words * 4 are left alone.
    for (size_t i = 0; i < words; ++i) putU32(bytes + 4 * i, getU32(bytes + 4 * i) ^ m);
}

// ---- Compressed frame ----

int zlibLevel(int setting) {
    // Settings 0 to 3 map to stored, fastest, zlib's default and best. Any other setting throws,
    // which lets callers validate a level before doing any work.
    switch (setting) {
    case 0: return 0;
    case 1: return 1;
    case 2: return Z_DEFAULT_COMPRESSION;
    case 3: return 9;
    }
    throw StoreError(MsgNotALibrary, "compression level " + std::to_string(setting) +
                                         " is outside 0..3");
}

std::string compressFrame(std::string_view raw, int setting) {
    const int level = zlibLevel(setting);
    if (raw.size() > uint64_t(kMaxLibrarySize)) throw StoreError(MsgNotALibrary, "text too long");
    uLong bound = compressBound(uLong(raw.size()));
    // The buffer has 4 bytes for the raw size field plus zlib's worst case. It is shrunk to the
    // real length once compress2 reports it.
    std::string out(4 + bound, '\0');
    putU32(out.data(), uint32_t(raw.size()));
    uLongf len = bound;
    int rc = compress2(reinterpret_cast<Bytef*>(out.data() + 4), &len,
                       reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), level);
    if (rc != Z_OK) throw StoreError(MsgNotALibrary, "compression failed");
    out.resize(4 + len);
    return out;
}

// The z_stream lives in its own allocation, so its address stays the same for the life of the
// stream, as zlib requires.
struct FrameDeflater::Stream {
    z_stream zs{};
};

FrameDeflater::FrameDeflater(int setting, std::function<void(std::string_view)> sink)
    : stream_(std::make_unique<Stream>()), sink_(std::move(sink)) {
    if (deflateInit(&stream_->zs, zlibLevel(setting)) != Z_OK)
        throw StoreError(MsgNotALibrary, "zlib initialisation failed");
}

FrameDeflater::~FrameDeflater() { deflateEnd(&stream_->zs); }

void FrameDeflater::run(int flush) {
    z_stream& zs = stream_->zs;
    char piece[1 << 16];
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(piece);
        zs.avail_out = sizeof piece;
        // Z_STREAM_ERROR is the only code taken as failure here. A Z_BUF_ERROR just means there
        // was nothing to do this round.
        rc = deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR) throw StoreError(MsgNotALibrary, "compression failed");
        // Each filled piece of output goes straight to the sink, so the compressed stream is never
        // held whole.
        if (const size_t got = sizeof piece - zs.avail_out) sink_(std::string_view(piece, got));
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

void FrameDeflater::feed(std::string_view raw) {
    // zlib counts in uInt: a large piece goes in slices.
    constexpr size_t kSlice = 1u << 30;
    while (!raw.empty()) {
        const std::string_view slice = raw.substr(0, kSlice);
        stream_->zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(slice.data()));
        stream_->zs.avail_in = uInt(slice.size());
        run(Z_NO_FLUSH);
        // fed_ counts raw bytes, which is the value a frame's size field needs once finish returns
        // it.
        fed_ += slice.size();
        raw.remove_prefix(slice.size());
    }
}

uint64_t FrameDeflater::finish() {
    // With no input, Z_FINISH flushes what deflate holds and writes the stream end. run keeps
    // looping until deflate reports Z_STREAM_END.
    stream_->zs.next_in = nullptr;
    stream_->zs.avail_in = 0;
    run(Z_FINISH);
    return fed_;
}

void inflateFrameTo(std::string_view frame, const std::function<void(std::string_view)>& sink) {
    if (frame.size() < 4) throwDamaged("compressed frame shorter than its size field");
    const uint32_t rawSize = getU32(frame.data());
    const uint64_t stream = frame.size() - 4;
    // Deflate cannot expand better than about 1032:1; stored blocks cost 5 bytes per
    // 64 KB. Anything beyond is damage.
    if (stream < 8 || uint64_t(rawSize) > stream * 1040 + 64)
        throwDamaged("compressed frame: size " + std::to_string(rawSize) +
                     " cannot come from " + std::to_string(stream) + " stored bytes");
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw StoreError(MsgNotALibrary, "zlib initialisation failed");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(frame.data() + 4));
    zs.avail_in = uInt(stream);
    char piece[1 << 16];
    uint64_t produced = 0;
    int rc = Z_OK;
    std::string damage;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(piece);
        zs.avail_out = sizeof piece;
        rc = inflate(&zs, Z_NO_FLUSH);
        const size_t got = sizeof piece - zs.avail_out;
        produced += got;
        // Output past the declared size is damage, even if the stream itself is valid.
        if (produced > rawSize) {
            damage = "compressed frame holds more than its size " + std::to_string(rawSize);
            break;
        }
        // When the input is used up and no progress is possible, the stream was cut short.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
            damage = "compressed frame ends early: " + std::to_string(produced) + " of its " +
                     std::to_string(rawSize) + " bytes";
            break;
        }
        if (rc != Z_OK && rc != Z_STREAM_END) {
            damage = "damaged compressed data after " + std::to_string(produced) + " bytes";
            break;
        }
        if (got) {
            // zlib's state is freed before a sink exception passes on, so nothing leaks.
            try {
                sink(std::string_view(piece, got));
            } catch (...) {
                inflateEnd(&zs);
                throw;
            }
        }
    }
    inflateEnd(&zs);
    // A stream that ends cleanly but short of its declared size is also damage.
    if (damage.empty() && produced != rawSize)
        damage = "compressed frame ends early: " + std::to_string(produced) + " of its " +
                 std::to_string(rawSize) + " bytes";
    if (!damage.empty()) throwDamaged(damage);
}

std::string inflateFrame(std::string_view frame) {
    // A RawSize up to a few megabytes is taken at its word; beyond, the buffer grows
    // with what really arrives.
    constexpr uint32_t kTrustedSize = 4u << 20;
    std::string out;
    // The declared size is trusted for at most 4 MiB of reservation, so a damaged size field
    // cannot force a huge allocation before any data is seen.
    if (frame.size() >= 4) out.reserve(std::min(getU32(frame.data()), kTrustedSize));
    inflateFrameTo(frame, [&](std::string_view piece) { out.append(piece); });
    return out;
}

// ---- Structures ----

void LibraryHeader::encode(char* out) const {
    // Zeroing first leaves every byte that no field covers at 0.
    std::memset(out, 0, kHeaderSize);
    putI32(out + 0, Reserved0);
    putI32(out + 4, Reserved4);
    putI32(out + 8, TreeOffset);
    putF64(out + 12, ModifiedAt);
    putU32(out + 20, HeaderKey);
    // The 12-byte password is scrambled as 3 words and the 16-byte author as 4, both with
    // HeaderKey, which itself is stored in the clear at offset 20.
    std::memcpy(out + 24, Password.data(), 12);
    WordScramble(HeaderKey, out + 24, 3);
    std::memcpy(out + 36, Author.data(), 16);
    WordScramble(HeaderKey, out + 36, 4);
    putF64(out + 52, CreatedAt);
    putI32(out + 60, Reserved60);
    std::memcpy(out + 64, Magic.data(), 5);
    std::memcpy(out + 69, Reserved69.data(), 3);
    putU32(out + 72, Version);
    for (int i = 0; i < kBookmarkSlots; ++i) putI32(out + 76 + 4 * i, Bookmarks[size_t(i)]);
    putI32(out + 116, Reserved116);
}

LibraryHeader LibraryHeader::decode(const char* in) {
    LibraryHeader h;
    h.Reserved0 = getI32(in + 0);
    h.Reserved4 = getI32(in + 4);
    h.TreeOffset = getI32(in + 8);
    h.ModifiedAt = getF64(in + 12);
    h.HeaderKey = getU32(in + 20);
    std::memcpy(h.Password.data(), in + 24, 12);
    // HeaderKey was read above, so the mask here matches the one used by encode.
    WordScramble(h.HeaderKey, h.Password.data(), 3);
    std::memcpy(h.Author.data(), in + 36, 16);
    WordScramble(h.HeaderKey, h.Author.data(), 4);
    h.CreatedAt = getF64(in + 52);
    h.Reserved60 = getI32(in + 60);
    std::memcpy(h.Magic.data(), in + 64, 5);
    std::memcpy(h.Reserved69.data(), in + 69, 3);
    h.Version = getU32(in + 72);
    for (int i = 0; i < kBookmarkSlots; ++i) h.Bookmarks[size_t(i)] = getI32(in + 76 + 4 * i);
    h.Reserved116 = getI32(in + 116);
    return h;
}

void TreeBlockHead::encode(char* out) const {
    // These five fields are stored plain, with nothing scrambled.
    putI32(out + 0, Reserved0);
    putU32(out + 4, TreeKey);
    putU32(out + 8, NodeCount);
    putU32(out + 12, TextSize);
    putI32(out + 16, Reserved16);
}

TreeBlockHead TreeBlockHead::decode(const char* in) {
    TreeBlockHead h;
    h.Reserved0 = getI32(in + 0);
    h.TreeKey = getU32(in + 4);
    h.NodeCount = getU32(in + 8);
    h.TextSize = getU32(in + 12);
    h.Reserved16 = getI32(in + 16);
    return h;
}

void TitleRecord::encode(char* out) const {
    putI32(out + 0, RecordKind);
    std::memcpy(out + 4, Author.data(), 16);
    WordScramble(RecordKey, out + 4, 4);
    putF64(out + 20, StoredAt);
    putU32(out + 28, RecordKey);
    putU32(out + 32, HasText);
    std::memcpy(out + 36, Keywords.data(), 52);
    WordScramble(RecordKey, out + 36, 13);
    std::memcpy(out + 88, Password.data(), 12);
    WordScramble(RecordKey, out + 88, 3);
    putI32(out + 100, AttachmentTableOffset);
}

TitleRecord TitleRecord::decode(const char* in) {
    TitleRecord r;
    r.RecordKind = getI32(in + 0);
    // RecordKey is read before the scrambled author, keywords and password, because their mask
    // comes from it.
    r.RecordKey = getU32(in + 28);
    std::memcpy(r.Author.data(), in + 4, 16);
    WordScramble(r.RecordKey, r.Author.data(), 4);
    r.StoredAt = getF64(in + 20);
    r.HasText = getU32(in + 32);
    std::memcpy(r.Keywords.data(), in + 36, 52);
    WordScramble(r.RecordKey, r.Keywords.data(), 13);
    std::memcpy(r.Password.data(), in + 88, 12);
    WordScramble(r.RecordKey, r.Password.data(), 3);
    r.AttachmentTableOffset = getI32(in + 100);
    return r;
}

// The table is a 4-byte entry count followed by the entries back to back, each with a length byte,
// the name, a NUL, then the fixed fields.
std::string encodeAttachmentTable(const std::vector<AttachmentEntry>& entries) {
    std::string out(4, '\0');
    putU32(out.data(), uint32_t(entries.size()));
    for (const AttachmentEntry& e : entries) {
        if (e.Name.size() > size_t(kMaxAttachmentName))
            throw StoreError(MsgNotALibrary, "attachment name longer than 254 bytes");
        // L counts the name plus its NUL and must fit in the single length byte. The resize
        // zero-fills, so the NUL is already in place.
        const size_t L = e.Name.size() + 1;
        const size_t at = out.size();
        out.resize(at + kAttachmentEntryFixed + L, '\0');
        char* p = out.data() + at;
        p[0] = char(uint8_t(L));
        std::memcpy(p + 1, e.Name.data(), e.Name.size());
        // Only whole words are scrambled. The name "report.doc" gives L = 11, so 8 bytes are
        // scrambled and its last 2 bytes and the NUL stay plain. SavedAt then lands at p + 12.
        WordScramble(e.EntryKey, p + 1, L / 4);
        putF64(p + 1 + L, e.SavedAt);
        putU32(p + 9 + L, e.EntryKey);
        putU32(p + 13 + L, e.ContentSize);
        putI32(p + 17 + L, e.BlobOffset);
        putI32(p + 21 + L, e.Reserved);
    }
    return out;
}

}  // namespace ovk
