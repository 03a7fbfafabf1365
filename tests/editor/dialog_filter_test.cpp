// File dialog filters made from the catalogue's "description|patterns" entries.
#include "editor/gbk_text.h"
#include "frame/catalogue.h"

#include <gtest/gtest.h>

#include <utility>

namespace ovk {
namespace {

TEST(DialogFilter, CatalogueEntriesBecomeQtFilters) {
    const std::pair<QString, const char*> cases[] = {
        // The description names its patterns already: they are shown once.
        {dialogFilter({MsgLibraryFilter}), "书库文件 (*.ovk)"},
        // "*.*" must also take files without an extension.
        {dialogFilter({MsgAllFilesFilter}), "所有文件 (*)"},
        {dialogFilter({MsgJpgFilter}), "Jpg文件 (*.jpg *.jpeg)"},
        {dialogFilter({MsgPictureFilter, MsgGifFilter}),
         "所有支持的格式 (*.bmp *.jpg *.jpeg *.wmf *.gif *.emf);;Gif文件 (*.gif)"},
    };
    for (const auto& [filter, expected] : cases)
        EXPECT_EQ(filter.toStdString(), expected);
}

}  // namespace
}  // namespace ovk
