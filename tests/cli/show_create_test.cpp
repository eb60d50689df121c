/*
 * Runs zrgtool on small files and checks that show and create agree on how a form is stored. Each
 * test puts a JSON or form file into the work folder with Put, starts the tool with Run, then
 * judges the exit status, the output and the file left behind. Show is checked against bytes built
 * with EncodeFormFile and patched by hand, and create against the same encoder, so neither is
 * measured by the other alone. Refused input must exit 65, say on stderr what is wrong and leave
 * the output file absent or unchanged.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "form/form_file.h"
#include "platform/cp932.h"
#include "tests/cli/zrgtool_runner.h"

namespace quendal::testing {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

const std::vector<std::string> kKeysInOrder = {
    "formVersion",       "kind",    "authorNumber",  "name",       "nameHidden",    "nameReading",
    "nameReadingHidden", "handle1", "handle1Hidden", "handle2",    "handle2Hidden", "mail1",
    "mail1Hidden",       "mail2",   "mail2Hidden",   "url1",       "url1Hidden",    "url2",
    "url2Hidden",        "comment", "postalCode",    "prefecture", "city",          "street",
    "building",          "phone",
};

// A form with every key set to something of its own, in UTF-8 as show prints it.
const char* const kFullForm = R"({
  "formVersion": "01.02.27版",
  "kind": 2,
  "authorNumber": "1234567",
  "name": "見本工房",
  "nameHidden": 1,
  "nameReading": "みほんこうぼう",
  "nameReadingHidden": 0,
  "handle1": "mihon",
  "handle1Hidden": 0,
  "handle2": "ﾐﾎﾝ",
  "handle2Hidden": 1,
  "mail1": "taro@example.jp",
  "mail1Hidden": 0,
  "mail2": "jiro@example.jp",
  "mail2Hidden": 1,
  "url1": "https://example.jp/",
  "url1Hidden": 1,
  "url2": "https://example.jp/~mihon/",
  "url2Hidden": 0,
  "comment": ["一行目\r\n二行目", "二つ目", "三つ目"],
  "postalCode": "1000001",
  "prefecture": "東京都",
  "city": "千代田区",
  "street": "千代田1-1",
  "building": "見本ビル 3F",
  "phone": "03-0000-0000"
})";

// Gives the keys in the order the text held them. That needs ordered_json: plain json sorts its
// keys by name and would hide a change of order.
std::vector<std::string> KeysOf(const ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST_F(ZrgtoolTest, ShowPrintsEveryKeyOfACraftedFileAsStored) {
    FormRecord record;
    // Show prints the stored number and does not judge it, so 7 comes back as 7. The same holds
    // for the flags below: -1 keeps its sign and 2 is not reduced to 1.
    record.kind = static_cast<FormKind>(7);
    // The literal is cut after each escape because B and C are hex digits: in one piece, \x80B
    // would be read as a single escape.
    StoreText(record.name,
              "A\x80"
              "B\xFF"
              "C");  // two bytes that CP932 cannot decode
    record.nameHidden = 0;
    StoreText(record.nameReading, Cp932FromUtf8("みほん"));
    record.nameReadingHidden = -1;
    StoreText(record.handle1, "h1");
    StoreText(record.handle2, "h2");
    record.handle2Hidden = 2;
    StoreText(record.mail1, "m1@example.jp");
    StoreText(record.url2, "https://u2.example.jp/");
    StoreText(record.comment[2], Cp932FromUtf8("三番目"));
    StoreText(record.prefecture, kPrefectures[47]);
    // The version text takes the first 104 bytes and the record follows, so 104 is added to each
    // offset in the record. Phone starts at 104 + 2042 = 2146 and is 16 bytes wide, normally 15
    // for text and one for the NUL. With all 16 overwritten, only the field's width can tell show
    // where to stop.
    std::string bytes = EncodeFormFile("v1", record);
    // A phone field without a NUL runs to the end of the file, and no further.
    bytes.replace(104 + 2042, 16, "0123456789ABCDEF");
    // Bytes behind a NUL and alignment bytes are no part of any value.
    bytes[104 + 13 + 10] = 'X';
    // Name starts at 13, behind a 4-byte kind and a 9-byte author number, and its 101 bytes end
    // before 114. Its five stored bytes are followed by a NUL at index 5, so the X at index 10
    // lies behind it, and 114 is already outside the field.
    bytes[104 + 114] = '\x7F';
    Put("crafted.zrg", bytes);

    RunResult r = Run({"show", "crafted.zrg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ordered_json shown = ordered_json::parse(r.out);
    EXPECT_EQ(KeysOf(shown), kKeysInOrder);
    // Plain json ignores the order of keys, which the line above has checked, and compares the
    // values. Each undecodable byte must become one U+FFFD of its own, with the letters around it
    // kept.
    EXPECT_EQ(json::parse(r.out), json::parse(R"({
        "formVersion": "v1", "kind": 7, "authorNumber": "",
        "name": "A\uFFFDB\uFFFDC", "nameHidden": 0,
        "nameReading": "みほん", "nameReadingHidden": -1,
        "handle1": "h1", "handle1Hidden": 0, "handle2": "h2", "handle2Hidden": 2,
        "mail1": "m1@example.jp", "mail1Hidden": 0, "mail2": "", "mail2Hidden": 0,
        "url1": "", "url1Hidden": 0, "url2": "https://u2.example.jp/", "url2Hidden": 0,
        "comment": ["", "", "三番目"],
        "postalCode": "", "prefecture": "沖縄県", "city": "", "street": "", "building": "",
        "phone": "0123456789ABCDEF"
    })"));
}

TEST_F(ZrgtoolTest, ShowOfAShortFileReadsTheMissingTailAsZero) {
    // The length 3 is needed, or the string would end before the NUL. The file stops inside the
    // version's 104 bytes, so kind and the comment slots are wholly absent from it.
    Put("short.zrg", std::string("v9\0", 3));
    RunResult r = Run({"show", "short.zrg"});
    ASSERT_EQ(r.status, 0) << r.err;
    json shown = json::parse(r.out);
    EXPECT_EQ(shown["formVersion"], "v9");
    EXPECT_EQ(shown["kind"], 0);
    EXPECT_EQ(shown["comment"], json::parse(R"(["", "", ""])"));
}

TEST_F(ZrgtoolTest, CreateThenShowGivesBackEveryKey) {
    Put("form.json", kFullForm);
    RunResult created = Run({"create", "form.json", "-o", "form.zrg"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.out + created.err, "");

    RunResult shown = Run({"show", "form.zrg"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(ordered_json::parse(shown.out), ordered_json::parse(kFullForm));
}

TEST_F(ZrgtoolTest, CreateWritesExactlyWhatTheFormFileCodeWrites) {
    Put("form.json", kFullForm);
    ASSERT_EQ(Run({"create", "form.json", "--output=form.zrg"}).status, 0);

    // The record that kFullForm describes, built by hand. Flags that are 0 in the JSON are left at
    // their default here, so a change to kFullForm must be repeated in these lines.
    FormRecord record;
    record.kind = FormKind::Change;
    StoreText(record.authorNumber, "1234567");
    StoreText(record.name, Cp932FromUtf8("見本工房"));
    record.nameHidden = 1;
    StoreText(record.nameReading, Cp932FromUtf8("みほんこうぼう"));
    StoreText(record.handle1, "mihon");
    StoreText(record.handle2, Cp932FromUtf8("ﾐﾎﾝ"));
    record.handle2Hidden = 1;
    StoreText(record.mail1, "taro@example.jp");
    StoreText(record.mail2, "jiro@example.jp");
    record.mail2Hidden = 1;
    StoreText(record.url1, "https://example.jp/");
    record.url1Hidden = 1;
    StoreText(record.url2, "https://example.jp/~mihon/");
    StoreText(record.comment[0], Cp932FromUtf8("一行目\r\n二行目"));
    StoreText(record.comment[1], Cp932FromUtf8("二つ目"));
    StoreText(record.comment[2], Cp932FromUtf8("三つ目"));
    StoreText(record.postalCode, "1000001");
    StoreText(record.prefecture, kPrefectures[13]);
    StoreText(record.city, Cp932FromUtf8("千代田区"));
    StoreText(record.street, Cp932FromUtf8("千代田1-1"));
    StoreText(record.building, Cp932FromUtf8("見本ビル 3F"));
    StoreText(record.phone, "03-0000-0000");
    const std::string expected = EncodeFormFile(Cp932FromUtf8("01.02.27版"), record);

    const std::string written = Get("form.zrg");
    EXPECT_EQ(written.size(), kFormFileSize);
    EXPECT_TRUE(written == expected) << "the created file differs from EncodeFormFile's bytes";
    // "版" pinned to its bytes, so that the codec cannot move both sides alike.
    EXPECT_EQ(written.substr(8, 3), std::string("\x94\xC5\0", 3));
}

TEST_F(ZrgtoolTest, CreateLeavesOutMissingKeysAsEmptyAndZero) {
    Put("form.json", R"({"name": "x"})");
    ASSERT_EQ(Run({"create", "form.json", "-o", "form.zrg"}).status, 0);
    FormRecord record;
    StoreText(record.name, "x");
    EXPECT_TRUE(Get("form.zrg") == EncodeFormFile("", record));
}

struct FitCase {
    const char* key;
    std::string value;  // UTF-8
};

// Takes a string and not a single char because 名 and あ are several bytes each in UTF-8. With n = 0
// the result is empty.
std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Each text up to its field's width less the NUL is stored whole.
TEST_F(ZrgtoolTest, CreateStoresTextsThatJustFit) {
    // The limits count CP932 bytes after conversion, not characters or UTF-8 bytes. 名 takes 2
    // bytes there, so 50 of them make exactly 100, although their UTF-8 is 150 bytes long. The
    // half-width ｱ takes 1 byte, so 100 of them fit where UTF-8 needs 300.
    const FitCase cases[] = {
        {"name", Repeat("n", 100)},        {"name", Repeat("名", 50)},  // 100 bytes in CP932
        {"authorNumber", "PA123456"},      {"postalCode", "12345678"},
        {"phone", Repeat("9", 15)},        {"prefecture", Repeat("ｱ", 100)},
        {"formVersion", Repeat("v", 103)},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.key);
        json input;
        input[c.key] = c.value;
        Put("fit.json", input.dump());
        RunResult r = Run({"create", "fit.json", "-o", "fit.zrg"});
        ASSERT_EQ(r.status, 0) << r.err;
        RunResult shown = Run({"show", "fit.zrg"});
        EXPECT_EQ(json::parse(shown.out)[c.key], c.value);
    }
    json comment;
    // Each slot has its own limit of 250 bytes: 250 times c, or 125 times あ at 2 bytes each. The
    // empty slot between them must keep its place.
    comment["comment"] = {Repeat("c", 250), "", Repeat("あ", 125)};
    Put("fit.json", comment.dump());
    ASSERT_EQ(Run({"create", "fit.json", "-o", "fit.zrg"}).status, 0);
    EXPECT_EQ(json::parse(Run({"show", "fit.zrg"}).out)["comment"], comment["comment"]);
}

struct RefusalCase {
    const char* what;
    std::string json;
    std::vector<std::string> named;  // each must appear on stderr
};

TEST_F(ZrgtoolTest, CreateRefusesBadInputNamingTheFaultAndWritesNothing) {
    // The lengths go just past those of CreateStoresTextsThatJustFit: 101 times n, or 51 times 名
    // for 102 bytes. Slots are counted from 0, so comment[1] is the second. 2147483648 is one more
    // than an int32 can hold. 1e999 is well-formed JSON, but the parser reports an overflow and
    // not a parse error. Where a comment slot holds an escape, the CR LF in the slot before it is
    // allowed. Create does not stop at the first fault: x and name must both be reported.
    const RefusalCase cases[] = {
        {"unknown key", R"({"name": "x", "nickname": "y"})", {"nickname", "unknown key"}},
        {"name one byte too long",
         R"({"name": ")" + Repeat("n", 101) + "\"}",
         {"name", "101 bytes", "100"}},
        {"name of double-byte characters",
         R"({"name": ")" + Repeat("名", 51) + "\"}",
         {"name", "102 bytes"}},
        {"phone too long", R"({"phone": ")" + Repeat("9", 16) + "\"}", {"phone", "15"}},
        {"postal code too long", R"({"postalCode": "123456789"})", {"postalCode", "8"}},
        {"comment slot too long",
         R"({"comment": ["", ")" + Repeat("c", 251) + "\"]}",
         {"comment[1]", "250"}},
        {"version too long",
         R"({"formVersion": ")" + Repeat("v", 104) + "\"}",
         {"formVersion", "103"}},
        {"emoji", R"({"handle1": "mihon😀"})", {"handle1", "😀", "U+1F600"}},
        {"character outside CP932", R"({"city": "𠮷野町"})", {"city", "𠮷", "U+20BB7"}},
        {"emoji in a comment slot", R"({"comment": ["ok", "🍣"]})", {"comment[1]", "🍣"}},
        {"emoji in the version", R"({"formVersion": "v🍣"})", {"formVersion", "U+1F363"}},
        {"NUL inside a text", R"({"mail1": "a\u0000b"})", {"mail1"}},
        {"four comment slots", R"({"comment": ["a", "b", "c", "d"]})", {"comment"}},
        {"comment not an array", R"({"comment": "a"})", {"comment"}},
        {"kind as text", R"({"kind": "1"})", {"kind", "integer"}},
        {"flag beyond int32", R"({"nameHidden": 2147483648})", {"nameHidden", "integer"}},
        {"flag as fraction", R"({"url1Hidden": 0.5})", {"url1Hidden"}},
        {"text as number", R"({"street": 12})", {"street", "string"}},
        {"all faults at once", R"({"x": 1, "name": "🍣"})", {"x", "name"}},
        {"escape in a name", R"({"name": "a\u001b[31mb"})", {"name", "U+001B", "control"}},
        {"tab in a street", R"({"street": "a\tb"})", {"street", "U+0009"}},
        {"line break outside the comment", R"({"city": "a\r\nb"})", {"city", "U+000D"}},
        {"DEL in the version", R"({"formVersion": "v\u007f"})", {"formVersion", "U+007F"}},
        {"escape in a comment slot", R"({"comment": ["ok\r\n", "\u001b"]})", {"comment[1]"}},
        {"number too large for a double", R"({"kind": 1e999})", {"number overflow"}},
        {"invalid JSON", R"({"name": })", {"parse error"}},
        {"not an object", R"(["name"])", {"object"}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Put("bad.json", c.json);
        RunResult r = Run({"create", "bad.json", "-o", "bad.zrg"});
        EXPECT_EQ(r.status, 65);
        for (const std::string& n : c.named) EXPECT_NE(r.err.find(n), std::string::npos) << r.err;
        // Nothing removes bad.zrg between cases, so a file written by one case would make the
        // later ones fail here too.
        EXPECT_FALSE(Exists("bad.zrg"));
    }
}

TEST_F(ZrgtoolTest, CreateReadsAtMostOneMebibyte) {
    // Valid JSON either way: only the size decides.
    const std::string head = R"({"name": "x", "pad": ")";
    const std::string tail = "\"}";
    const size_t mebibyte = 1 << 20;
    // The head is 22 bytes and the tail 2, so 1048553 spaces give 1048577 bytes, one more than the
    // limit.
    Put("big.json", head + std::string(mebibyte + 1 - head.size() - tail.size(), ' ') + tail);
    RunResult r = Run({"create", "big.json", "-o", "big.zrg"});
    EXPECT_EQ(r.status, 65) << r.err;
    EXPECT_NE(r.err.find("1 MiB"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists("big.zrg"));

    // Exactly a mebibyte is read whole (and then refused only for its unknown key).
    Put("big.json", head + std::string(mebibyte - head.size() - tail.size(), ' ') + tail);
    r = Run({"create", "big.json", "-o", "big.zrg"});
    EXPECT_EQ(r.status, 65);
    // Both sizes exit 65, so only the message tells them apart: pad can be named as unknown only
    // once the text was read and parsed.
    EXPECT_NE(r.err.find("pad: unknown key"), std::string::npos) << r.err;
}

TEST_F(ZrgtoolTest, CreateKeepsTheCommentsLineBreaks) {
    Put("form.json", R"({"comment": ["one\r\ntwo\nthree"]})");
    ASSERT_EQ(Run({"create", "form.json", "-o", "form.zrg"}).status, 0);
    EXPECT_EQ(json::parse(Run({"show", "form.zrg"}).out)["comment"][0], "one\r\ntwo\nthree");
}

TEST_F(ZrgtoolTest, AFileOfAnotherSizeIsReadWithAWarningAndAnEmptyOneIsRefused) {
    // Of the empty version, which is what convert takes without a template.
    const std::string whole = EncodeFormFile("", FormRecord());
    // The short file holds the 104 bytes of the version and 16 of the record; the long one has
    // 2164 + 4 = 2168 bytes.
    const struct {
        const char* what;
        std::string bytes;
        const char* warning;  // nullptr: none
    } cases[] = {
        {"a form file", whole, nullptr},
        {"short", whole.substr(0, 120), "holds 120 bytes, not the 2164"},
        {"long", whole + "tail", "holds 2168 bytes, not the 2164"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put("f.zrg", c.bytes);
        for (const char* command : {"show", "validate", "convert"}) {
            SCOPED_TRACE(command);
            RunResult r = Run({command, "f.zrg"});
            EXPECT_NE(r.status, 65) << r.err;  // read as a form file, whatever follows
            if (c.warning) {
                EXPECT_NE(r.err.find(std::string("zrgtool: warning: f.zrg ") + c.warning),
                          std::string::npos)
                    << r.err;
            } else {
                // The search includes the file name because convert, run here without a template,
                // can print a warning of its own about that.
                EXPECT_EQ(r.err.find("warning: f.zrg"), std::string::npos) << r.err;
            }
        }
    }

    Put("empty.zrg", "");
    for (const char* command : {"show", "validate", "convert"}) {
        SCOPED_TRACE(command);
        RunResult r = Run({command, "empty.zrg"});
        EXPECT_EQ(r.status, 65);
        EXPECT_NE(r.err.find("empty.zrg: an empty file, not a form file"), std::string::npos)
            << r.err;
        // Read as zeros, an empty file would have an empty version, which convert accepts without
        // a template. It must be refused before versions are compared, so the message speaks of
        // none.
        EXPECT_EQ(r.err.find("version"), std::string::npos) << r.err;
    }
}

TEST_F(ZrgtoolTest, MessagesQuoteControlBytesEscaped) {
    // Holds ESC, BEL, CR LF and, as the UTF-8 bytes C2 9B, the control character U+009B. Printed
    // raw, the text behind the line break would look like a message of zrgtool's own.
    const std::string odd = "a\x1b]0;owned\x07\r\nzrgtool: fake\xc2\x9b.zrg";
    Put("bad.json", R"({"name\u0001": 1})");
    Put("v.zrg", EncodeFormFile("\x1b[2J", FormRecord()));
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* shown;
    } cases[] = {
        {"a path that cannot be read",
         {"show", odd},
         "a\\x1B]0;owned\\x07\\x0D\\x0Azrgtool: fake\\u009B"},
        {"a key", {"create", "bad.json", "-o", "x.zrg"}, "name\\x01: unknown key"},
        {"a stored version",
         {"convert", "v.zrg", "--template", SourcePath("res/form_au.def")},
         "\\x1B[2J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = Run(c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
        for (size_t i = 0; i < r.err.size(); ++i) {
            const auto b = static_cast<unsigned char>(r.err[i]);
            EXPECT_TRUE((b >= 0x20 && b != 0x7F) || b == '\n') << "byte " << i << ": " << r.err;
            // The check above lets bytes from 0x80 up pass, since messages may hold UTF-8 text.
            // The control characters U+0080 to U+009F are written as C2 and a byte from 80 to 9F,
            // so they need this look at the pair: C2 9B fails, C2 A5 does not.
            if (b == 0xC2 && i + 1 < r.err.size()) {
                const auto next = static_cast<unsigned char>(r.err[i + 1]);
                EXPECT_FALSE(next >= 0x80 && next <= 0x9F) << r.err;
            }
        }
    }
}

// The output path already holds a form here, and a refused create must neither empty, replace nor
// delete it.
TEST_F(ZrgtoolTest, CreateThatFailsKeepsTheOldFile) {
    const std::string old = EncodeFormFile("old", FormRecord());
    Put("form.zrg", old);
    Put("bad.json", R"({"name": "🍣"})");
    EXPECT_EQ(Run({"create", "bad.json", "-o", "form.zrg"}).status, 65);
    EXPECT_TRUE(Get("form.zrg") == old);
}

}  // namespace
}  // namespace quendal::testing
