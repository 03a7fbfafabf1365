// E-books: the reader program's file with a whole library appended to it.
//
// The reader part is the program's ELF image. Its end, S, is read from the file's own
// headers whenever it is needed, so it always fits the reader that was built and no
// marker or length is stored: the library starts at S and every offset in it counts from
// there. A library file never starts as an ELF file does (its first four bytes are zero),
// so one look at a file tells which of the two it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ovk {

class TOvkObject;

// The reader program's file name; it lies beside the other programs.
inline constexpr char kReaderProgram[] = "ovkread";

// True when the file at `path` can be read and starts as an ELF file does.
bool IsProgramFile(const std::string& path);

// Where the ELF image in the file at `path` ends: the furthest byte its ELF header,
// program header table, section header table, segments and sections (those that take
// room in the file) reach. Throws StoreError(MsgNotALibrary) naming what is wrong when the
// file cannot be read, is no ELF file, or is shorter than its headers say.
int64_t ProgramImageEnd(const std::string& path);

// True when the file at `path` is a sound ELF program with bytes after its image: an
// e-book (those bytes may still be damaged). False for anything else, unreadable or not.
bool CarriesLibrary(const std::string& path);

// Opens read-only the library in a library file or in an e-book (a file that starts as
// an ELF program: its library begins at the image end). As TOvkObject::OpenLibrary(path,
// false) does, a file that cannot be opened gives an object whose valid() is false with
// OpenError set, and bytes that are not a library throw StoreError(MsgNotALibrary), a
// program with nothing appended included.
std::unique_ptr<TOvkObject> OpenLibraryOrEbook(const std::string& path);

// Writes the e-book `target`: the reader part of `reader` (the first S bytes: a reader
// that is an e-book itself gives only its program) and the library of `library` (a
// library file, or the library inside an e-book) as it is on disk, byte for byte. The
// file gets the executable bits the umask allows. It is written under a temporary name
// beside `target` and renamed into place, so a failure leaves no partial e-book and a
// file that was there unchanged; what killed runs left beside it is removed first. A target that is the library's own file is refused.
// Failures throw StoreError(MsgExeError) with what went wrong in the detail.
void MakeEbook(const std::string& reader, const std::string& library, const std::string& target);

}  // namespace ovk
