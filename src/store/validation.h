// Strict validation of a library file: every inconsistency that the file format rules
// out is reported, also where a reader can read past it (a record kind it does not
// know, a HasText that is neither 0 nor 1, blocks that overlap each other or the header,
// a name without its terminating zero, a negative offset other than -1, ...).
#pragma once

#include <string>
#include <vector>

namespace ovk {

class TOvkObject;

struct Finding {
    int title = -1;          // absolute index of the title concerned; -1: the library
    std::string attachment;  // the attachment concerned (library text), if any
    std::string detail;      // what is wrong, in English
};

// Checks the header, the tree block and everything the tree reaches, reading each
// attachment through without keeping it. `lib` is open with its header read; its Tree
// is loaded afterwards, so that findings can be shown with their titles. A tree block
// that cannot be read at all gives a single finding.
std::vector<Finding> ValidateLibrary(TOvkObject& lib);

}  // namespace ovk
