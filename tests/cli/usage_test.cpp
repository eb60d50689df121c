#include <gtest/gtest.h>

#include <filesystem>

#include "form/form_file.h"
#include "tests/cli/zrgtool_runner.h"

namespace quendal::testing {
namespace {

TEST_F(ZrgtoolTest, UsageErrorsExit64) {
    Put("form.zrg", EncodeFormFile("", FormRecord()));
    Put("form.json", "{}");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"help", "frobnicate"},
        {"show"},
        {"show", "form.zrg", "form.zrg"},
        {"show", "--utf8", "form.zrg"},
        {"validate"},
        {"validate", "-x", "form.zrg"},
        {"create", "form.json"},
        {"create", "form.json", "-o"},
        {"create", "-o", "out.zrg"},
        {"convert"},
        {"convert", "form.zrg", "--template"},
        {"convert", "form.zrg", "--utf8=yes"},
        {"convert", "form.zrg", "--server", "x"},
        {"convert", "a.zrg", "b.zrg"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(Exists("out.zrg"));
}

TEST_F(ZrgtoolTest, FilesThatCannotBeReadOrWrittenExit74) {
    Put("form.json", "{}");
    std::filesystem::create_directory(At("folder.zrg"));
    const std::vector<std::vector<std::string>> cases = {
        {"show", "missing.zrg"},
        {"show", "folder.zrg"},
        {"validate", "missing.zrg"},
        {"convert", "missing.zrg"},
        {"convert", "folder.zrg", "--utf8"},
        {"create", "missing.json", "-o", "out.zrg"},
        {"create", "form.json", "-o", "no-such-folder/out.zrg"},
        {"create", "form.json", "-o", "folder.zrg"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 74);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("zrgtool: cannot"), std::string::npos) << r.err;
    }
}

TEST_F(ZrgtoolTest, AFullOutputDeviceExits74) {
    Put("form.zrg", EncodeFormFile("", FormRecord()));
    ASSERT_EQ(Run({"create", SourcePath("res/sample-form.json"), "-o", "sample.zrg"}).status, 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", "form.zrg"},
          {"validate", "form.zrg"},
          {"convert", "sample.zrg", "--template", SourcePath("res/form_au.def")}}) {
        SCOPED_TRACE(args[0]);
        RunResult r = RunIn(work_, args, "/dev/full");
        EXPECT_EQ(r.status, 74);
        EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos) << r.err;
    }
}

TEST_F(ZrgtoolTest, HelpExplainsEveryCommand) {
    RunResult all = Run({"--help"});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.err, "");
    for (const char* needle : {"show FILE.zrg", "create JSON_FILE -o OUT.zrg", "validate FILE.zrg",
                               "convert FILE.zrg [--template PATH] [--utf8]", "64", "65", "74"}) {
        EXPECT_NE(all.out.find(needle), std::string::npos) << needle;
    }
    RunResult one = Run({"convert", "--help"});
    EXPECT_EQ(one.status, 0);
    EXPECT_NE(one.out.find("--template PATH"), std::string::npos);
}

}  // namespace
}  // namespace quendal::testing
