// Reading other titles' records goes through the library's record buffer, which holds the
// record of the title shown until it is committed; this keeps that record across them.
#pragma once

#include "store/ovk_object.h"

namespace ovk {

class CurrentRecordKeeper {
public:
    explicit CurrentRecordKeeper(TOvkObject& lib)
        : lib_(lib), record_(lib.Current), offset_(lib.CurrentOffset) {}
    ~CurrentRecordKeeper() {
        lib_.Current = record_;
        lib_.CurrentOffset = offset_;
    }
    CurrentRecordKeeper(const CurrentRecordKeeper&) = delete;
    CurrentRecordKeeper& operator=(const CurrentRecordKeeper&) = delete;

private:
    TOvkObject& lib_;
    TitleRecord record_;
    int32_t offset_;
};

}  // namespace ovk
