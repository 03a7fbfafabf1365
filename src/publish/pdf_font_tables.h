// Font metrics the PDF writer measures with (generated, see pdf_font_tables.cpp).
#pragma once

namespace ovk {

// Codes first..last map to CIDs cid, cid + 1, ... (a notdef range: all to cid).
struct CidRange {
    unsigned short first;
    unsigned short last;
    unsigned short cid;
};

// Code-to-CID ranges of the GBK-EUC-H CMap (Adobe-GB1), sorted by first code.
extern const CidRange kGbkEucHRanges[4071];
extern const CidRange kGbkEucHNotdef[1];

// Helvetica advance widths (1/1000 em) of WinAnsiEncoding bytes 32 to 255.
extern const unsigned short kHelveticaWidths[224];

}  // namespace ovk
