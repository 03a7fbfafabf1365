// Character tables between GB2312 and Big5 (generated data, see
// tools/gen_chinese_tables). Each entry holds the two bytes of the counterpart in
// text order, or two spaces where the other code page has none.
#pragma once

namespace ovk {

// GB2312 rows 0xA1..0xF7 by cells 0xA1..0xFE: index (lead - 0xA1) * 94 + (trail - 0xA1).
// Simplified forms map to their traditional (Taiwan) forms.
inline constexpr int kGbToBig5Entries = 87 * 94;
extern const unsigned char GbToBig5Table[][2];

// The index of GB2312 character `lead` `trail` in GbToBig5Table; -1 for bytes that are none.
inline int gbIndex(unsigned char lead, unsigned char trail) {
    if (lead < 0xA1 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE) return -1;
    return (lead - 0xA1) * 94 + (trail - 0xA1);
}

// Big5 lead bytes 0xA1..0xFE by 157 columns: trail 0x40..0x7E is column trail - 0x40,
// trail 0xA1..0xFE is column 63 + trail - 0xA1. Traditional forms map to simplified ones.
inline constexpr int kBig5Columns = 157;
inline constexpr int kBig5ToGbEntries = 94 * kBig5Columns;
extern const unsigned char Big5ToGbTable[][2];

}  // namespace ovk
