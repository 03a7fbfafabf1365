// The fixed files of a CHM project: the page template, the empty and start pages, the
// banner picture and the project template.
#pragma once

#include <cstddef>
#include <string_view>

namespace ovk::chm {

// The page every article becomes. %charset, %fontsize, %color and %bgcolor are filled
// once per build; %title and %content once per page.
extern const std::string_view kPageTemplate;
// "empty.htm": what titles without a page of their own point to.
extern const std::string_view kEmptyPage;
// "start.htm": the default first page, with the banner.
extern const std::string_view kStartPage;
// "ovk.hhp": the project before the build writes its entries into it.
extern const std::string_view kProjectTemplate;
// "banner.gif", 468 x 60.
extern const unsigned char kBannerGif[];
extern const std::size_t kBannerGifSize;

}  // namespace ovk::chm
