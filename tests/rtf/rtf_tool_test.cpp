// ovktool rtf2txt and rtf-normalize, run as a user runs them.
#include "rtf/rtf_reader.h"
#include "rtf/rtf_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Exit status and captured standard output of one tool run; status -1 means popen failed or the
// tool did not exit normally.
struct ToolRun {
    int status;
    std::string out;
};

// Runs the built tool through the shell with stderr discarded, so args may carry the quoting and
// redirection the tests pass; output is read in 4096-byte chunks until EOF.
ToolRun ovktool(const std::string& args) {
    std::string command = std::string(OVK_BINARY_DIR) + "/bin/ovktool " + args + " 2>/dev/null";
    std::FILE* p = popen(command.c_str(), "r");
    ToolRun r{-1, {}};
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class RtfTool : public ::testing::Test {
protected:
    // Uses OVK_TEST_TMP when it is set, else the system temp directory, and empties the rtf_tool
    // subdirectory so files left by an earlier run cannot affect results.
    void SetUp() override {
        const char* tmp = std::getenv("OVK_TEST_TMP");
        dir_ = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / "rtf_tool";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    std::string file(const std::string& name, const std::string& bytes) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        // The path is wrapped in single quotes so it can be pasted straight into a shell command
        // line.
        return "'" + p.string() + "'";
    }
    fs::path dir_;
};

const std::string kArticle =
    "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
    "\\f0\\'d6\\'d0\\b\\'ce\\'c4\\b0\\tab x\\par y\\par}";

TEST_F(RtfTool, Rtf2TxtPrintsTheShownText) {
    std::string in = file("a.rtf", kArticle);
    ToolRun utf8 = ovktool("rtf2txt " + in);
    EXPECT_EQ(utf8.status, 0);
    EXPECT_EQ(utf8.out, "中文\tx\ny\n");
    // --crlf and --gbk end lines with CR LF and add nothing after the last line, while the default
    // output ends with a newline; "-" reads standard input.
    EXPECT_EQ(ovktool("rtf2txt --crlf " + in).out, "中文\tx\r\ny");
    EXPECT_EQ(ovktool("rtf2txt --gbk " + in).out, "\xD6\xD0\xCE\xC4\tx\r\ny");
    EXPECT_EQ(ovktool("rtf2txt - < " + in).out, "中文\tx\ny\n");
}

TEST_F(RtfTool, RtfNormalizeWritesWhatReadsBackTheSame) {
    std::string in = file("a.rtf", kArticle);
    std::string out = "'" + (dir_ / "b.rtf").string() + "'";
    ASSERT_EQ(ovktool("rtf-normalize " + in + " " + out).status, 0);
    std::ifstream written(dir_ / "b.rtf", std::ios::binary);
    std::stringstream bytes;
    bytes << written.rdbuf();
    ovk::rtf::Document doc = ovk::rtf::readRtf(bytes.str());
    EXPECT_EQ(ovk::rtf::plainText(doc, "\n"), "中文\tx\ny");
    EXPECT_TRUE(doc.paragraphs[0].inlines[1].format.bold);
    // With no output path the normalized RTF goes to standard output and must match the written
    // file byte for byte.
    EXPECT_EQ(ovktool("rtf-normalize " + in).out, bytes.str()) << "standard output";
}

TEST_F(RtfTool, ErrorsHaveTheirExitStatus) {
    std::string plain = file("plain.txt", "not rtf");
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"rtf2txt " + plain, 1},
        {"rtf2txt '" + (dir_ / "missing.rtf").string() + "'", 1},
        {"rtf-normalize " + plain, 1},
        {"rtf2txt", 2},
        {"rtf2txt --bogus " + plain, 2},
        {"rtf2txt a b", 2},
        {"rtf-normalize", 2},
        {"rtf-normalize a b c", 2},
        {"rtf2txt " + file("a.rtf", kArticle) + " -o '" + (dir_ / "no/dir/a.txt").string() + "'",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(ovktool(c.args).status, c.status);
    }
}

}  // namespace
