/*
 * The fixed text of a CHM project, as string views. ProjectWriter::begin fills the page template's
 * build-wide placeholders and splits it around %title and %content. It writes the empty and start
 * pages as they are, edits the project template as an INI file, and finish appends attachment
 * paths to it.
 */
#include "publish/chm_templates.h"

namespace ovk::chm {

// %fontsize is replaced by the number alone, so "%fontsizept" becomes "12pt" for position 3. begin
// splits at the first %title and the first %content, so each must appear once, title first.
const std::string_view kPageTemplate =
    "<HTML><HEAD>\r\n"
    "<META HTTP-EQUIV=Content-Type CONTENT=text/html; charset=%charset>\r\n"
    "<title>  %title  </title>\r\n"
    "<style type=\"text/css\">\r\n"
    "<!--\r\n"
    ".9t {font-size: %fontsizept; color: %color;}\r\n"
    "-->\r\n"
    "</style></HEAD>\r\n"
    "<body bgcolor=\"%bgcolor\">\r\n"
    "<table width=\"90%\" border=\"0\" align=\"center\" ><tr><td>\r\n"
    "<PRE class=\"9t\">\r\n"
    "%content \r\n"
    "</PRE>\r\n"
    "</td></tr></table>\r\n"
    "\r\n"
    "</Body>\r\n"
    "</HTML>\r\n";

// Locked titles, and titles with neither an article nor a usable attachment, point here.
const std::string_view kEmptyPage = "<HTML><HEAD></HEAD><BODY>\r\n</BODY></HTML>";

const std::string_view kStartPage =
    "<HTML><HEAD>\r\n"
    "<style type=\"text/css\">\r\n"
    "<!--\r\n"
    ".9t {font-size: 9pt;}\r\n"
    "-->\r\n"
    "</style></HEAD>\r\n"
    "<BODY>\r\n"
    "<div align=\"center\">\r\n"
    "<p>&nbsp;</p>\r\n"
    "<p>&nbsp;</p>\r\n"
    "<p>&nbsp;</p>\r\n"
    "<p><a href=\"https://ovkbase.example.org/\" target=\"_blank\">"
    "<img src=\"banner.gif\" width=\"468\" height=\"60\" border=\"0\"></a></p>\r\n"
    "<p>&nbsp;</p>\r\n"
    "<p class=\"9t\"><a href=\"https://ovkbase.example.org/\" target=\"_blank\">Ovkbase</a></p>\r\n"
    "</div>\r\n"
    "</BODY></HTML>\r\n";

// [FILES] must stay last and end with CR LF: finish appends each attachment path as one more line.
// windowDefinition replaces the "1" line.
const std::string_view kProjectTemplate =
    "[OPTIONS]\r\n"
    "Compatibility=1.1\r\n"
    "Contents file=ovk.hhc\r\n"
    "Default Window=1\r\n"
    "Default topic=start.htm\r\n"
    "Display compile progress=No\r\n"
    "Index file=OVK.hhk\r\n"
    "\r\n"
    "\r\n"
    "[WINDOWS]\r\n"
    "1=,\"ovk.hhc\",\"OVK.hhk\",\"start.htm\",\"start.htm\",,,,,0x2120,,0x3046,,0x1000000,,,0,,,\r\n"
    "\r\n"
    "\r\n"
    "[FILES]\r\n"
    "start.htm\r\n";

}  // namespace ovk::chm
