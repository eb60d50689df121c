/*
 * Checks the exit statuses that do not depend on what a form says: 64 for wrong arguments, 74 for
 * files or output that cannot be read or written, and 0 for help. Each error test first puts
 * usable files into the work folder, so that only the fault it is about can stop the tool.
 * Messages about errors go to stderr, while help goes to standard output.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "form/form_file.h"
#include "tests/cli/zrgtool_runner.h"

namespace quendal::testing {
namespace {

TEST_F(ZrgtoolTest, UsageErrorsExit64) {
    Put("form.zrg", EncodeFormFile("", FormRecord()));
    Put("form.json", "{}");
    // The files form.zrg and form.json exist, so the arguments alone are at fault. The last case
    // names two absent files and still expects 64, not 74: arguments are judged before any file is
    // opened.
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
    // The system's texts for ENOENT and EISDIR. The whole of stderr is compared, so one extra line
    // would fail a case.
    const std::string absent = ": No such file or directory\n";
    const std::string folder = ": Is a directory\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"show", "missing.zrg"}, "zrgtool: cannot read missing.zrg" + absent},
        {{"show", "folder.zrg"}, "zrgtool: cannot read folder.zrg" + folder},
        {{"validate", "missing.zrg"}, "zrgtool: cannot read missing.zrg" + absent},
        {{"convert", "missing.zrg"}, "zrgtool: cannot read missing.zrg" + absent},
        {{"convert", "folder.zrg", "--utf8"}, "zrgtool: cannot read folder.zrg" + folder},
        {{"send", "missing.zrg", "--server", "mail.invalid"},
         "zrgtool: cannot read missing.zrg" + absent},
        {{"create", "missing.json", "-o", "out.zrg"}, "zrgtool: cannot read missing.json" + absent},
        {{"create", "form.json", "-o", "no-such-folder/out.zrg"},
         "zrgtool: cannot write no-such-folder/out.zrg" + absent},
        {{"create", "form.json", "-o", "folder.zrg"}, "zrgtool: cannot write folder.zrg" + folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 74);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(ZrgtoolTest, AFullOutputDeviceExits74) {
    Put("form.zrg", EncodeFormFile("", FormRecord()));
    // Convert writes text only for a form that passes validation and has the template's version,
    // so it gets the sample form. Validate gets the empty one, because it prints nothing for a
    // complete form and would never meet the full device.
    ASSERT_EQ(Run({"create", SourcePath("res/sample-form.json"), "-o", "sample.zrg"}).status, 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", "form.zrg"},
          {"validate", "form.zrg"},
          {"convert", "sample.zrg", "--template", SourcePath("res/form_au.def")}}) {
        SCOPED_TRACE(args[0]);
        RunResult r = RunIn(work_, args, "/dev/full");
        // For validate, 74 takes the place of the failed rule's number.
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
    // Help needs no FILE, although convert without one is otherwise a usage error.
    RunResult one = Run({"convert", "--help"});
    EXPECT_EQ(one.status, 0);
    EXPECT_NE(one.out.find("--template PATH"), std::string::npos);
}

}  // namespace
}  // namespace quendal::testing
