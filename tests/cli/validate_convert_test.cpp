#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "cli/commands.h"
#include "cli/convert.h"
#include "form/convert.h"
#include "form/form_file.h"
#include "form/form_template.h"
#include "form/submission_text.h"
#include "form/template_source.h"
#include "platform/cp932.h"
#include "tests/cli/zrgtool_runner.h"
#include "tests/support/sample_forms.h"
#include "tests/support/scripted_smtp_server.h"
#include "tests/support/validation_messages.h"

namespace quendal::testing {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENDAL_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QUENDAL_UNDER_ASAN)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

namespace {

// A small template of our own: CR LF and bare LF line ends, a comment, a few headers, free
// text and a byte that does not decode.
std::string SmallTemplate() {
    return Cp932FromUtf8(
               "# 見本\r\n[テスト様式 2024.01.01]\r\n[新規ですか? 変更ですか?]\n"
               "[お名前(本名や会社名)]\r\n[ハンドル(二つまで)]\n自由な文 [お名前]\n") +
           "A\x80Z\n" + Cp932FromUtf8("[ご住所]\n[お名前]");
}
const char* const kSmallVersion = "2024.01.01";

std::string CrLfJoined(const std::vector<std::string>& utf8Lines) {
    std::string out;
    for (const auto& l : utf8Lines) out += l + "\r\n";
    return out;
}

const std::vector<std::string> kSmallOutput = {
    "[テスト様式 2024.01.01]",
    "",
    "[新規ですか? 変更ですか?]",
    "1:新規",
    "",
    "[お名前(本名や会社名)]",
    "見本工房(非公開)",
    "",
    "[ハンドル(二つまで)]",
    "mihon",
    "",
    "自由な文 [お名前]",
    "",
    "A\uFFFDZ",
    "",
    "[ご住所]",
    "東京都千代田区千代田1-1",
    "",
    "[お名前]",
    "見本工房",
    "",
};

class ConvertTest : public ZrgtoolTest {
  protected:
    void SetUp() override {
        ZrgtoolTest::SetUp();
        Put("small.def", SmallTemplate());
    }
    void PutForm(const std::string& name, std::string_view version, const FormRecord& r) {
        Put(name, EncodeFormFile(version, r));
    }
};

TEST_F(ConvertTest, ValidateOfAnEmptyNewFormListsTenRules) {
    FormRecord r;
    r.kind = FormKind::New;
    PutForm("empty.zrg", "", r);
    RunResult v = Run({"validate", "empty.zrg"});
    EXPECT_EQ(v.status, 2);
    EXPECT_EQ(v.out, ValidationMessagesFor({2, 3, 4, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(v.err, "");
}

TEST_F(ConvertTest, ValidateExitsWithTheFirstFailedRule) {
    struct Case {
        const char* what;
        void (*change)(FormRecord&);
        int status;
        std::string out;
    };
    const Case cases[] = {
        {"complete", [](FormRecord&) {}, 0, ""},
        {"change without author number", [](FormRecord& r) { r.kind = FormKind::Change; }, 1,
         ValidationMessagesFor({1})},
        {"name and second handle private", [](FormRecord& r) { r.handle2Hidden = 2; }, 5,
         ValidationMessagesFor({5})},
        {"no phone, no city",
         [](FormRecord& r) {
             StoreText(r.phone, "");
             StoreText(r.city, "");
         },
         10, ValidationMessagesFor({10, 12})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormRecord r = SampleForm();
        c.change(r);
        PutForm("form.zrg", "", r);
        RunResult v = Run({"validate", "form.zrg"});
        EXPECT_EQ(v.status, c.status);
        EXPECT_EQ(v.out, c.out);
    }
}

TEST_F(ConvertTest, ConvertWritesCp932LinesEachEndedByCrLf) {
    PutForm("form.zrg", kSmallVersion, SampleForm());
    RunResult r = Run({"convert", "form.zrg", "--template", "small.def"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string expected;
    for (const std::string& line : kSmallOutput) {
        // The undecodable byte goes through as the template held it.
        expected += (line == "A\uFFFDZ" ? std::string("A\x80Z") : Cp932FromUtf8(line)) + "\r\n";
    }
    EXPECT_TRUE(r.out == expected) << DecodeCp932(r.out);
    // "1:新規" and its line end, pinned to bytes.
    EXPECT_NE(r.out.find("\r\n1:\x90\x56\x8B\x4B\r\n\r\n"), std::string::npos);
}

TEST_F(ConvertTest, ConvertWithUtf8DecodesTheText) {
    PutForm("form.zrg", kSmallVersion, SampleForm());
    RunResult r = Run({"convert", "--utf8", "form.zrg", "--template=small.def"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, CrLfJoined(kSmallOutput));
}

TEST_F(ConvertTest, ConvertReadsFormAuDefFromTheCurrentFolderByDefault) {
    Put("form_au.def", SmallTemplate());
    PutForm("form.zrg", kSmallVersion, SampleForm());
    RunResult r = Run({"convert", "form.zrg", "--utf8"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, CrLfJoined(kSmallOutput));
}

TEST_F(ConvertTest, ConvertTakesTheFirstTemplateTheSearchFinds) {
    // Each template gives its own version text; the form carries the one it should meet.
    std::filesystem::create_directories(UserData());
    WriteBytes(UserData() + "/form_au.def", "[User 2023.09.09]\n" + SubmissionHeaders()[2] + "\n");
    PutForm("user.zrg", "2023.09.09", SampleForm());
    PutForm("small.zrg", kSmallVersion, SampleForm());

    // Only the user's data folder holds one: it is used.
    RunResult fromUser = Run({"convert", "user.zrg"});
    EXPECT_EQ(fromUser.status, 0) << fromUser.err;
    EXPECT_EQ(fromUser.err, "");
    // The current folder comes first.
    Put("form_au.def", SmallTemplate());
    EXPECT_EQ(Run({"convert", "user.zrg"}).status, 65);
    EXPECT_EQ(Run({"convert", "small.zrg"}).status, 0);
    // --template is taken as given, whatever the search would find.
    std::filesystem::remove(At("form_au.def"));
    EXPECT_EQ(Run({"convert", "small.zrg", "--template", "small.def"}).status, 0);
}

TEST_F(ConvertTest, ConvertOfTheSampleFormWithTheSampleTemplate) {
    RunResult created = Run({"create", SourcePath("res/sample-form.json"), "-o", "sample.zrg"});
    ASSERT_EQ(created.status, 0) << created.err;
    const std::string tmpl = SourcePath("res/form_au.def");
    RunResult cp932 = Run({"convert", "sample.zrg", "--template", tmpl});
    RunResult utf8 = Run({"convert", "sample.zrg", "--template", tmpl, "--utf8"});
    ASSERT_EQ(cp932.status, 0) << cp932.err;
    ASSERT_EQ(utf8.status, 0) << utf8.err;
    EXPECT_EQ(utf8.out, DecodeCp932(cp932.out));
    EXPECT_EQ(utf8.out.rfind("Zovaro 作者登録申請書 [01.02.27版]\r\n\r\n", 0), 0u);
    EXPECT_NE(utf8.out.find("[お名前(本名や会社名)]\r\n見本 太郎\r\n\r\n"), std::string::npos);
    EXPECT_NE(utf8.out.find("\r\n小さな道具を作っています。\r\nよろしくお願いします。\r\n\r\n"),
              std::string::npos);
    const std::string end = "\r\n以上\r\n\r\n";
    EXPECT_EQ(utf8.out.substr(utf8.out.size() - end.size()), end);
}

TEST_F(ConvertTest, ConvertRefusesAFileOfAnotherVersion) {
    PutForm("form.zrg", "2024.01.0", SampleForm());
    RunResult r = Run({"convert", "form.zrg", "--template", "small.def"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "zrgtool: form.zrg: the form is of version 2024.01.0\n"
              "zrgtool: form.zrg: the template is of version 2024.01.01; a form converts only "
              "with the template of its version\n");
}

TEST_F(ConvertTest, ATemplateWithoutTheFormsHeadersGivesNoText) {
    // Header-like lines only; the name as a planted file might carry it.
    const std::string name = "no\x1b[31mheaders.def";
    const std::string lines =
        Cp932FromUtf8("[見本 2024.01.01]\r\n自由な文 [お名前]\r\n[お名前] \r\n");
    Put(name, lines);
    PutForm("form.zrg", kSmallVersion, SampleForm());
    for (const char* utf8 : {"", "--utf8"}) {
        SCOPED_TRACE(utf8);
        std::vector<std::string> args = {"convert", "form.zrg", "--template", name};
        if (*utf8) args.emplace_back(utf8);
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 65);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "zrgtool: no\\x1B[31mheaders.def: the template holds none of the form's "
                  "headers, so there is no submission text; nothing written\n");
    }
    // One header makes it a submission.
    Put(name, lines + Cp932FromUtf8("[お名前]\r\n"));
    RunResult r = Run({"convert", "form.zrg", "--template", name, "--utf8"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[お名前]\r\n見本工房\r\n\r\n"), std::string::npos) << r.out;
}

TEST_F(ConvertTest, ConvertChecksTheVersionBeforeValidating) {
    PutForm("form.zrg", "old", FormRecord());
    RunResult r = Run({"convert", "form.zrg", "--template", "small.def"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.err.find("・"), std::string::npos) << r.err;
}

TEST_F(ConvertTest, ConvertOfAFormThatFailsValidation) {
    FormRecord r = SampleForm();
    StoreText(r.handle1, "");
    r.nameReadingHidden = 1;  // not checked by any rule
    PutForm("form.zrg", kSmallVersion, r);
    RunResult c = Run({"convert", "form.zrg", "--template", "small.def"});
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(c.err, "zrgtool: form.zrg: ハンドルが入力されていません。\n");
}

TEST_F(ConvertTest, AFormHoldingAControlCharacterIsNotConverted) {
    const struct {
        const char* what;
        void (*change)(FormRecord&);
        const char* named;  // nullptr: converted
    } cases[] = {
        {"escape in the city", [](FormRecord& r) { StoreText(r.city, "a\x1b[2Jb"); },
         "form.zrg: city: the control character U+001B"},
        {"line break in the phone", [](FormRecord& r) { StoreText(r.phone, "03\r\n00"); },
         "form.zrg: phone: the control character U+000D"},
        {"line breaks in the comment", [](FormRecord& r) { StoreText(r.comment[1], "a\r\nb\n"); },
         nullptr},
        {"tab in the comment", [](FormRecord& r) { StoreText(r.comment[2], "a\tb"); },
         "form.zrg: comment: the control character U+0009"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FormRecord r = SampleForm();
        c.change(r);
        PutForm("form.zrg", kSmallVersion, r);
        const std::vector<std::string> convert = {"convert", "form.zrg", "--template", "small.def"};
        // send stops before any server is asked: nothing listens on the discard port.
        const std::vector<std::string> send = {"send",     "form.zrg",    "--template", "small.def",
                                               "--server", "127.0.0.1:9", "--timeout",  "1"};
        for (const auto& args : {convert, send}) {
            SCOPED_TRACE(args[0]);
            RunResult out = Run(args);
            if (!c.named) {
                EXPECT_NE(out.status, 65) << out.err;
                continue;
            }
            EXPECT_EQ(out.status, 65) << out.err;
            EXPECT_EQ(out.out, "");
            EXPECT_NE(out.err.find(c.named), std::string::npos) << out.err;
        }
        if (!c.named) {
            EXPECT_EQ(Run(convert).status, 0);
        }
    }
}

// A missing template is said as such, with where it was looked for, whatever the form's
// version: never as a version the form does not match.
TEST_F(ConvertTest, AMissingTemplateIsSaidToBeMissing) {
    ASSERT_FALSE(Exists("form_au.def"));
    PutForm("blank.zrg", "", SampleForm());
    PutForm("versioned.zrg", kSmallVersion, SampleForm());
    for (const char* form : {"blank.zrg", "versioned.zrg"}) {
        SCOPED_TRACE(form);
        const RunResult searched = Run({"convert", form});
        EXPECT_EQ(searched.status, 74);
        EXPECT_EQ(searched.out, "");
        EXPECT_EQ(searched.err.rfind("zrgtool: " + std::string(form) +
                                         ": no template form_au.def, so there is no submission "
                                         "text\n",
                                     0),
                  0u)
            << searched.err;
        for (const std::string& place : {At("form_au.def"), UserData() + "/form_au.def"}) {
            EXPECT_NE(searched.err.find("zrgtool: not found: " + place + "\n"), std::string::npos)
                << searched.err;
        }
        EXPECT_EQ(searched.err.find("of version"), std::string::npos) << searched.err;

        const RunResult named = Run({"convert", form, "--template", "no-such.def"});
        EXPECT_EQ(named.status, 74);
        EXPECT_EQ(named.out, "");
        EXPECT_EQ(named.err, std::string("zrgtool: no-such.def: cannot read the template: ") +
                                 std::strerror(ENOENT) + "\n");
    }
}

// A FIFO that nobody writes to would hold zrgtool for ever, /dev/zero would be read without
// end: a special file wherever a file is named (form, template, JSON, password file, CA file)
// is refused at once, the file named; a file's trouble is exit 74, the CA file's is the send's
// 69. (A hang ends the whole test run through the alarm.)
TEST_F(ConvertTest, SpecialFilesAreRefusedAtOnce) {
    PutForm("blank.zrg", "", SampleForm());
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(At("folder"));
    const std::string tmpl = SourcePath("res/form_au.def");
    ASSERT_EQ(Run({"create", SourcePath("res/sample-form.json"), "-o", "sample.zrg"}).status, 0);
    // A server that answers: a CA file opened at STARTTLS would be waited on there.
    ScriptedSmtpServer server;
    const struct {
        std::vector<std::string> command;
        std::string file;
        int status;
    } cases[] = {
        {{"convert", "fifo"}, "fifo", 74},
        {{"convert", "/dev/zero"}, "/dev/zero", 74},
        {{"validate", "fifo"}, "fifo", 74},
        {{"show", "fifo"}, "fifo", 74},
        {{"send", "fifo", "--server", "127.0.0.1:1"}, "fifo", 74},
        {{"convert", "blank.zrg", "--template", "fifo"}, "fifo", 74},
        {{"convert", "blank.zrg", "--template", "/dev/zero"}, "/dev/zero", 74},
        {{"convert", "blank.zrg", "--template", "folder"}, "folder", 74},
        {{"create", "fifo", "-o", "out.zrg"}, "fifo", 74},
        {{"create", "/dev/zero", "-o", "out.zrg"}, "/dev/zero", 74},
        {{"send", "sample.zrg", "--template", tmpl, "--server", "127.0.0.1:1", "--user", "taro",
          "--password-file", "fifo"},
         "fifo",
         74},
        {{"send", "sample.zrg", "--template", tmpl, "--server", server.server(), "--security",
          "starttls", "--ca-file", "fifo", "--timeout", "5"},
         "fifo",
         69},
        {{"send", "sample.zrg", "--template", tmpl, "--server", server.server(), "--security",
          "starttls", "--ca-file", "/dev/zero", "--timeout", "5"},
         "/dev/zero",
         69},
    };
    alarm(120);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command[0] + " " + c.file);
        RunResult r = Run(c.command);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string reason =
            c.file == "folder" ? std::strerror(EISDIR) : "not a regular file";
        EXPECT_NE(r.err.find(c.file + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(Exists("out.zrg"));
    }
    alarm(0);
    EXPECT_EQ(server.connections(), 0);
}

// What SampleFormUnderEveryHeader must put under each header, written out, each line with its CR
// LF.
const std::string& ValuesText(size_t header) {
    static const std::vector<std::string> values = {
        Cp932FromUtf8("2:変更\r\n"),
        "123456\r\n",
        Cp932FromUtf8("見本工房(非公開)\r\n"),
        Cp932FromUtf8("みほんこうぼう\r\n"),
        "mihon\r\nsecond\r\n",
        Cp932FromUtf8("taro@example.jp\r\nm2@example.jp(非公開)\r\n"),
        "https://example.jp/\r\n",
        Cp932FromUtf8("一\r\n二\r\nthird\r\n"),
        "1000001\r\n",
        Cp932FromUtf8("東京都千代田区千代田1-1\r\n"),
        "B\r\n",
        Cp932FromUtf8("見本工房\r\n"),
        "03-0000-0000\r\n",
    };
    return values.at(header);
}

// The text that FormForTextTests must give for a template file's bytes: each line that ends at
// LF (a CR before it dropped) or at the end (a CR there kept), unless it begins with '#', followed
// by CR LF, the values of the header it is, and an empty line. Cut plainly here, apart from the
// reader.
std::string ExpectedText(std::string_view bytes) {
    const auto& headers = SubmissionHeaders();
    std::string text;
    while (!bytes.empty()) {
        const size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line.front() == '#') continue;
        text += line;
        text += "\r\n";
        for (size_t h = 0; h < headers.size(); ++h) {
            if (line == headers[h]) text += ValuesText(h);
        }
        text += "\r\n";
    }
    return text;
}

// Lines that put the streaming code's edges everywhere: every length from 0 to 200 (past the
// 96 bytes copied at once), with LF and CR LF ends, the bytes NUL, 0x80-0xFF and lone CRs in
// them; CR LF pairs split at the edges of the 64-byte windows it scans (so the template must
// start a piece, as the first one does); runs of line ends, more of them in 64 bytes than it
// has slots for; lines of CRs alone; and comments, headers and near misses among plain lines.
std::string AwkwardLines() {
    const auto& h = SubmissionHeaders();
    std::string t = "[v]\n";
    const std::string fill("ab\0\x80\xff\r\x81@cd\x9f\xfc", 12);
    for (size_t size = 0; size <= 200; ++size) {
        for (size_t i = 0; i < size; ++i) t += fill[(size + i) % fill.size()];
        t += size % 2 == 0 ? "\r\n" : "\n";
        if (size % 7 == 0) t += "#" + std::to_string(size) + "\r\n";
        if (size % 11 == 0) t += h[size % h.size()] + (size % 3 == 0 ? "\r\n" : "\n");
        if (size % 13 == 0) t += "[" + std::to_string(size) + "]\n";
    }
    // A line's last byte two before a window's edge, one before, at it, one after: with
    // CR LF, and with LF alone.
    for (size_t edge = 0; edge < 16; ++edge) {
        const size_t last = (t.size() / 64 + 2) * 64 - 2 + edge % 4;
        t += std::string(last - t.size(), 'x') + (edge / 4 % 2 == 0 ? "\r\n" : "\n");
        if (edge % 3 == 0) t += h[edge % h.size()] + "\r\n";
        if (edge % 3 == 1) t += "# at an edge\r\n";
    }
    t += std::string(70, '\n') + std::string(40, '\r') + "\n";
    for (int i = 0; i < 40; ++i) t += "\r\n";
    t += std::string(5, '\r') + "\r\n\r\r\n\rx\n\r\rx\r\r\n";
    for (const auto& header : h) {
        t += "plain\r\n" + header + "\r\n" + header + " \n[" + header + "\n#" + header + "\n";
    }
    t += "[\n#\n[\r\n#\r\n" + std::string(1500, 'L') + "\r\n" + h[6] + "\n";
    return t;
}

// convert streams the text of any template, large or awkward, whole and unchanged.
TEST_F(ConvertTest, ConvertGivesTheExpectedTextOfAnyTemplate) {
    const auto& h = SubmissionHeaders();
    std::string manyLines;
    for (int i = 0; i < 40000; ++i) {
        manyLines +=
            i % 7 == 0 ? h[static_cast<size_t>(i) % h.size()] : "line " + std::to_string(i);
        manyLines += i % 3 == 0 ? "\r\n" : "\n";
    }
    constexpr size_t kBlock = kTemplateBlockBytes;
    const struct {
        const char* what;
        std::string bytes;
        // No header: no text at all (it would be the template's lines alone).
        bool refused = false;
    } cases[] = {
        {"every header, twice, and near misses", "[v]\n" +
                                                     [&] {
                                                         std::string all;
                                                         for (const auto& header : h)
                                                             all += header + "\r\n" + header +
                                                                    " \n#" + header + "\n";
                                                         return all + h[0];
                                                     }()},
        {"empty lines, lone CRs, no final line end", "[v]\r\n\n\r\n\r\r\nx\r", true},
        {"a comment first, then a line of CR", "# c\n\r\n" + h[2] + "\n"},
        {"a line longer than a chunk", "[v]\n" + std::string(300000, 'x') + "\n" + h[12] + "\n"},
        {"many short lines", "[v]\n" + manyLines},
        {"comments only", "# a\n# b\n", true},
        {"awkward lines", AwkwardLines()},
        {"awkward lines, no final line end", AwkwardLines() + "x\r\r"},
        // The template is read in blocks (a MiB is a whole number of them): lines, CR LF
        // pairs and header lines must come through whole across the blocks' edges.
        {"blocks of a MiB", "[v]\n" + std::string((1 << 20) - 6, 'a') + "\r\n" + h[9] + "\r\n" +
                                std::string((1 << 20) - h[9].size() - 3, 'b') + h[9] + "\n" +
                                manyLines + "no line end"},
        {"blocks",
         [&] {
             std::string t = "[v]\n" + manyLines;
             t += std::string(kBlock - 1 - t.size() % kBlock, 'c') + "\r\n";  // CR, edge, LF
             t += std::string(kBlock - 1 - t.size() % kBlock, 'd') + "\n";    // LF, edge
             return t + AwkwardLines() + "no line end";
         }()},
        {"a first line behind long comments", std::string(3 << 20, '#') + "\n#\n[v]\n" + h[1]},
        // Past what is held before the first header, and lines past what is held at once.
        {"three MiB of text before the headers",
         "[v]\r\n" +
             [] {
                 std::string text;
                 for (int i = 0; text.size() < (3 << 20); ++i)
                     text += "text " + std::to_string(i) + "\r\n";
                 return text;
             }() +
             h[1] + "\n" + manyLines},
        {"a line of three MiB before the headers",
         "[v]\n" + std::string(3 << 20, 'x') + "\r\n" + h[3] + "\r\n" + manyLines},
        {"a first line of three MiB", std::string(3 << 20, 'v') + "[Form 2024.01.01]\r\n" + h[2]},
        {"a comment of three MiB after a header",
         "[v]\n" + h[4] + "\n#" + std::string(3 << 20, 'c') + "\r\nafter\n"},
        {"three MiB of text and no header", "[v]\n" + std::string(3 << 20, 'x') + "\n", true},
    };
    const FormRecord record = SampleFormUnderEveryHeader();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put("case.def", c.bytes);
        const std::string expected = ExpectedText(c.bytes);

        FormTemplate t;
        ASSERT_NO_THROW(t.LoadFrom(At("case.def")));
        PutForm("form.zrg", t.versionText, record);
        RunResult r = Run({"convert", "form.zrg", "--template", "case.def"});
        if (c.refused) {
            EXPECT_EQ(r.status, 65) << r.err;
            EXPECT_EQ(r.out, "");
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.size(), expected.size());
        EXPECT_TRUE(r.out == expected);
    }
}

// Memory stays a few MiB whatever the template holds before its headers: 64 MiB of lines, then
// a line of 64 MiB (a template of 1 GiB: bench/convert_memory.sh). Forked, not spawned: a
// spawned child shares the test's memory until its exec, and its peak would be the test's.
TEST_F(ConvertTest, ConvertHoldsLittleWhateverComesBeforeTheHeaders) {
    {
        std::string bytes = "[v]\n";
        for (int i = 0; bytes.size() < (64 << 20); ++i)
            bytes += "text " + std::to_string(i) + "\r\n";
        bytes += std::string(64 << 20, 'x') + "\r\n" + SubmissionHeaders()[1] + "\r\n";
        Put("big.def", bytes);
        Put("expected.txt", ExpectedText(bytes));
    }
    PutForm("form.zrg", "[v]", SampleFormUnderEveryHeader());
    std::vector<std::string> env = ToolEnvironment();
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = At("out.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0 || chdir(At("").c_str()) != 0) _exit(127);
        execle(ZRGTOOL_PATH, ZRGTOOL_PATH, "convert", "form.zrg", "--template", "big.def", nullptr,
               envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(Get("out.txt") == Get("expected.txt"));
    // ASan's quarantine and shadow keep far more than the program holds.
    if (!kUnderAddressSanitizer) {
        EXPECT_LT(usage.ru_maxrss, 32 << 10) << "KiB";
    }
}

// The same in process, the template read and the text handed on in pieces of every size, so
// that the pieces' edges fall in every line and the chunks end after every line.
TEST_F(ConvertTest, StreamedTextIsTheSameWhateverTheBlockAndChunkSizes) {
    const std::string awkward = AwkwardLines();
    Put("awkward.def", awkward);
    Put("short.def", "[v]\r\n" + SubmissionHeaders()[7] + "\r\nplain\r\n# c\nlast");
    const FormRecord record = SampleFormUnderEveryHeader();
    for (const char* name : {"awkward.def", "short.def"}) {
        const std::string expected = ExpectedText(Get(name));
        for (size_t block : {1, 2, 63, 64, 65, 97, 1000, 4096}) {
            for (size_t chunk : {1, 5, 100, 1000, 1 << 16}) {
                SCOPED_TRACE(std::string(name) + ", blocks of " + std::to_string(block) +
                             ", chunks of " + std::to_string(chunk));
                TemplateSource source;
                ASSERT_NO_THROW(source.Open(At(name), block));
                std::string text;
                bool wholeLines = true;
                ASSERT_TRUE(BuildSubmissionText(
                    source, record,
                    [&](std::string_view piece) {
                        wholeLines = wholeLines && piece.size() >= 2 &&
                                     piece.substr(piece.size() - 2) == "\r\n";
                        text += piece;
                        return true;
                    },
                    chunk));
                EXPECT_TRUE(wholeLines);
                EXPECT_EQ(text.size(), expected.size());
                EXPECT_TRUE(text == expected);
            }
        }
    }
}

// Convert with a small hold: the text before the first header past it, and lines past it, go
// through the second pass and the lines given in parts, their edges falling everywhere.
TEST_F(ConvertTest, TextPastWhatIsHeldIsReadAgainAndLongLinesComeInParts) {
    std::string before = "[v]\r\n";
    for (size_t size = 100; size < 400; size += 37) {
        before += std::string(size, 'p') + (size % 2 ? "\r\n" : "\n");
        before += "#" + std::string(size, 'c') + "\r\n";
    }
    Put("held.def", before + std::string(250, 'r') + "\r\r\n" + AwkwardLines().substr(4) +
                        std::string(300, 'e') + "\r");
    Put("no header.def", before + "last");
    const FormRecord record = SampleFormUnderEveryHeader();
    for (const char* name : {"held.def", "no header.def"}) {
        const std::string expected = ExpectedText(Get(name));
        for (size_t hold : {100, 101, 150, 251, 1000, 100000}) {
            for (size_t block : {1, 7, 64, 4096}) {
                SCOPED_TRACE(std::string(name) + ", " + std::to_string(hold) + " held, blocks of " +
                             std::to_string(block));
                TemplateSource source;
                ASSERT_NO_THROW(source.Open(At(name), block));
                std::string text;
                const ConvertResult result = Convert(
                    record, source.VersionText(), &source,
                    [&](std::string_view piece) {
                        text += piece;
                        return true;
                    },
                    100, hold);
                if (std::string_view(name) == "no header.def") {
                    EXPECT_EQ(result.refusal, ConvertRefusal::NoHeader);
                    EXPECT_EQ(text, "");
                    continue;
                }
                EXPECT_EQ(result.refusal, ConvertRefusal::None);
                EXPECT_TRUE(result.complete);
                EXPECT_EQ(text.size(), expected.size());
                EXPECT_TRUE(text == expected);
            }
        }
    }
}

TEST_F(ConvertTest, StreamingStopsWhenTheTakerSaysSo) {
    Put("awkward.def", AwkwardLines());
    TemplateSource source;
    ASSERT_NO_THROW(source.Open(At("awkward.def"), 100));
    int chunks = 0;
    EXPECT_FALSE(BuildSubmissionText(
        source, FormRecord(),
        [&](std::string_view) {
            ++chunks;
            return false;
        },
        1000));
    EXPECT_EQ(chunks, 1);
}

// A template whose reading fails after its first block, as a failing disk does.
int g_readsLeft = 0;
long ReadThenFail(int fd, void* buffer, size_t bytes) {
    if (g_readsLeft-- > 0) return read(fd, buffer, bytes);
    errno = EIO;
    return -1;
}

class TemplateReadFailure : public ConvertTest {
  protected:
    void SetUp() override {
        ConvertTest::SetUp();
        ASSERT_EQ(Run({"create", SourcePath("res/sample-form.json"), "-o", "sample.zrg"}).status,
                  0);
        // Longer than one read block, so that the failure comes after text was built.
        Put("long.def", ReadBytes(SourcePath("res/form_au.def")) +
                            std::string(3 * kTemplateBlockBytes, 'x') + "\r\n");
        g_readsLeft = 1;
        SetTemplateReadForTesting(ReadThenFail);
    }
    void TearDown() override { SetTemplateReadForTesting(nullptr); }
};

TEST_F(TemplateReadFailure, ConvertReportsTheTemplateNotTheOutput) {
    // Standard output goes nowhere meanwhile: the first block's text is written before the
    // failure comes.
    const int saved = dup(1);
    const int sink = open("/dev/null", O_WRONLY);
    dup2(sink, 1);
    std::string thrown;
    try {
        cli::kConvertCommand.run({At("sample.zrg"), "--template", At("long.def")});
    } catch (const FileError& e) {
        thrown = e.what();
    } catch (const std::exception& e) {
        thrown = std::string("wrong kind: ") + e.what();
    }
    dup2(saved, 1);
    close(saved);
    close(sink);
    EXPECT_NE(thrown.find("cannot read " + At("long.def")), std::string::npos) << thrown;
    EXPECT_EQ(thrown.find("standard output"), std::string::npos) << thrown;
}

TEST_F(TemplateReadFailure, SubmissionTextGivesNoHalfText) {
    cli::ConvertRequest request;
    request.formPath = At("sample.zrg");
    request.templatePath = At("long.def");
    cli::ConvertInput input = cli::ReadConvertInput(request);
    EXPECT_THROW(cli::SubmissionText(input), FileError);
}

}  // namespace
}  // namespace quendal::testing
