#include "form/submission_text.h"

#include <gtest/gtest.h>

#include "form/form_template.h"
#include "test_text.h"

namespace quendal {
namespace {

using test::Sj;
using Lines = std::vector<std::string>;

// Positions in SubmissionHeaders(), so the order here must follow the order there. An entry moved
// on one side alone would make tests look up the wrong header.
enum H {
    kKind,
    kAuthor,
    kName,
    kReading,
    kHandles,
    kMails,
    kUrls,
    kComment,
    kPostal,
    kAddress,
    kBuilding,
    kPlainName,
    kPhone
};

const std::string& Header(H h) { return SubmissionHeaders()[h]; }

// The text form of the same template, in chunks of a line and of the usual size: each line
// added as the reader keeps it, and (when none ends in CR, which the reader would drop) all of
// them fed as template bytes with CR LF ends.
std::vector<std::string> Texts(const Lines& templ, const FormRecord& r) {
    std::string bytes;
    bool asBytes = true;
    for (const std::string& line : templ) {
        bytes += line + "\r\n";
        asBytes = asBytes && (line.empty() || line.back() != '\r');
    }
    std::vector<std::string> texts;
    // A chunk size of 1 brings the taker in as early as possible, the usual size lets text gather.
    // With both ways of feeding this gives up to four texts, all of which must agree.
    for (size_t chunk : {size_t{1}, kSubmissionChunkBytes}) {
        for (bool byLine : {true, false}) {
            if (!byLine && !asBytes) continue;
            // The reference holds until the next emplace_back may move the strings. The builder
            // that writes through it is gone by then, as it lives for one pass of the loop.
            std::string& text = texts.emplace_back();
            SubmissionTextBuilder builder(
                r,
                [&](std::string_view c) {
                    text += c;
                    return true;
                },
                chunk);
            if (byLine) {
                for (const std::string& line : templ) EXPECT_TRUE(builder.AddLine(line));
            } else {
                EXPECT_TRUE(builder.AddPiece(bytes));
            }
            // The builder may still hold text back, so the result is complete only after Finish.
            EXPECT_TRUE(builder.Finish());
        }
    }
    return texts;
}

// The lines form; the text form must hold the same lines, each followed by CR LF.
Lines Build(const Lines& templ, const FormRecord& r) {
    // The old line must be gone afterwards: BuildSubmission replaces the contents of out and does
    // not append.
    Lines out = {"left over"};
    BuildSubmission(templ, r, out);
    for (const std::string& text : Texts(templ, r)) EXPECT_EQ(text, JoinLines(out, "\r\n"));
    return out;
}

// The values a header adds: what stands between it and its separator.
Lines ValuesAfter(H h, const FormRecord& r) {
    Lines out = Build({Header(h)}, r);
    // Cuts off the header in front and the separator behind. A phone of "03" gives header, "03"
    // and "", of which "03" is left; a header that adds nothing gives an empty list.
    return Lines(out.begin() + 1, out.end() - 1);
}

// Headers are recognised by exact bytes, so a change in spelling or encoding would turn the lines
// of existing templates into free text. The odd brackets in the author header are part of it.
TEST(SubmissionHeaders, PinnedToTheirBytes) {
    ASSERT_EQ(SubmissionHeaders().size(), 13u);
    EXPECT_EQ(Header(kPostal), "[\x97\x58\x95\xD6\x94\xD4\x8D\x86]");  // [郵便番号]
    EXPECT_EQ(Header(kAuthor),
              "[" + Sj("ライブラリ作者番号") + "PA????[" + Sj("新規作者の場合は不要") + ")]");
    EXPECT_EQ(Header(kMails),
              "[" + Sj("メールアドレス") + "(" + Sj("複数可、メール返送先を先頭に") + ")]");
    EXPECT_EQ(PrivateMark(), "(\x94\xF1\x8C\xF6\x8A\x4A)");  // (非公開), 8 bytes
}

TEST(BuildSubmission, WorkedExample) {
    FormRecord r;
    r.kind = FormKind::New;
    StoreText(r.name, Sj("見本工房"));
    r.nameHidden = 1;
    StoreText(r.handle1, "mihon");
    const std::string freeText = Sj("自由な文");
    // Four template lines become eleven. The kind, the name with its mark and the first handle
    // each take a header, a value and a separator; the second handle is empty and adds nothing;
    // the free text takes itself and a separator.
    Lines expected = {Header(kKind),
                      Sj("1:新規"),
                      "",
                      Header(kName),
                      Sj("見本工房(非公開)"),
                      "",
                      Header(kHandles),
                      "mihon",
                      "",
                      freeText,
                      ""};
    EXPECT_EQ(Build({Header(kKind), Header(kName), Header(kHandles), freeText}, r), expected);
}

TEST(BuildSubmission, EmptyTemplateGivesNothingAndClearsEarlierLines) {
    FormRecord r;
    EXPECT_TRUE(Build({}, r).empty());
}

TEST(BuildSubmission, EveryLineGetsASeparator) {
    FormRecord r;
    EXPECT_EQ(Build({"free"}, r), (Lines{"free", ""}));
    // An empty template line gets a separator too and so comes out as two empty lines. An unknown
    // header is copied like other text.
    EXPECT_EQ(Build({"", "[unknown]"}, r), (Lines{"", "", "[unknown]", ""}));
}

TEST(BuildSubmission, KindAndAuthorNumber) {
    FormRecord r;
    StoreText(r.authorNumber, "123456");
    r.kind = FormKind::New;
    EXPECT_EQ(ValuesAfter(kKind, r), Lines{Sj("1:新規")});
    // A new registration has no author number yet, so the line stays empty although the record
    // holds one.
    EXPECT_EQ(ValuesAfter(kAuthor, r), Lines{""});
    // Any kind other than New counts as a change, including numbers that no form should hold.
    for (int32_t kind : {0, 2, 7, -1}) {
        r.kind = static_cast<FormKind>(kind);
        EXPECT_EQ(ValuesAfter(kKind, r), Lines{Sj("2:変更")}) << kind;
        EXPECT_EQ(ValuesAfter(kAuthor, r), Lines{"123456"}) << kind;
    }
    StoreText(r.authorNumber, "");
    EXPECT_EQ(ValuesAfter(kAuthor, r), Lines{""});
}

// The same name appears under two headers, and the plain one ignores the private flag.
TEST(BuildSubmission, NameMarkedUnderItsHeaderButNotUnderThePlainOne) {
    FormRecord r;
    StoreText(r.name, "N");
    r.nameHidden = 2;  // any non-zero value is private
    StoreText(r.nameReading, "R");
    EXPECT_EQ(ValuesAfter(kName, r), Lines{"N" + PrivateMark()});
    EXPECT_EQ(ValuesAfter(kPlainName, r), Lines{"N"});
    EXPECT_EQ(ValuesAfter(kReading, r), Lines{"R"});
    r.nameReadingHidden = 1;
    EXPECT_EQ(ValuesAfter(kReading, r), Lines{"R" + PrivateMark()});
}

// These headers keep an empty line for an empty value, unlike the pairs, the comment and the
// building below, which then add no line.
TEST(BuildSubmission, AlwaysLinesStandEvenWhenEmpty) {
    FormRecord r;
    for (H h : {kName, kReading, kPostal, kAddress, kPlainName, kPhone})
        EXPECT_EQ(ValuesAfter(h, r), Lines{""}) << h;
    EXPECT_EQ(ValuesAfter(kName, r), Lines{""});
}

TEST(BuildSubmission, PairsAddOnlyFilledValues) {
    struct Pair {
        H header;
        char* first;
        int32_t* firstHidden;
        char* second;
        int32_t* secondHidden;
    };
    FormRecord r;
    // The pointers lead into r. Resetting r by assignment keeps its address, so they stay valid
    // through the loop.
    const Pair pairs[] = {{kHandles, r.handle1, &r.handle1Hidden, r.handle2, &r.handle2Hidden},
                          {kMails, r.mail1, &r.mail1Hidden, r.mail2, &r.mail2Hidden},
                          {kUrls, r.url1, &r.url1Hidden, r.url2, &r.url2Hidden}};
    for (const Pair& p : pairs) {
        r = FormRecord();
        EXPECT_EQ(ValuesAfter(p.header, r), Lines{}) << p.header;
        std::strcpy(p.second, "two");
        *p.secondHidden = 1;
        // With the first value empty the second moves up, with no gap before it, and keeps its own
        // flag.
        EXPECT_EQ(ValuesAfter(p.header, r), Lines{"two" + PrivateMark()}) << p.header;
        std::strcpy(p.first, "one");
        EXPECT_EQ(ValuesAfter(p.header, r), (Lines{"one", "two" + PrivateMark()})) << p.header;
        *p.firstHidden = 1;
        *p.secondHidden = 0;
        EXPECT_EQ(ValuesAfter(p.header, r), (Lines{"one" + PrivateMark(), "two"})) << p.header;
    }
}

TEST(BuildSubmission, CommentSlotsEachALineOfTheirOwn) {
    FormRecord r;
    EXPECT_EQ(ValuesAfter(kComment, r), Lines{});
    StoreText(r.comment[0], "first\r\nsecond");
    StoreText(r.comment[2], "C");
    // The empty slot between the two is skipped. A line break inside a slot stays in its one entry
    // and is not split.
    EXPECT_EQ(ValuesAfter(kComment, r), (Lines{"first\r\nsecond", "C"}));
}

TEST(BuildSubmission, AddressJoinsPrefectureCityStreet) {
    FormRecord r;
    StoreText(r.prefecture, Sj("東京都"));
    StoreText(r.street, "1-1");
    // The parts are joined with nothing between them, so an empty city leaves no trace.
    EXPECT_EQ(ValuesAfter(kAddress, r), Lines{Sj("東京都") + "1-1"});
    StoreText(r.city, Sj("千代田区"));
    EXPECT_EQ(ValuesAfter(kAddress, r), Lines{Sj("東京都千代田区") + "1-1"});
}

TEST(BuildSubmission, BuildingOnlyWhenFilled) {
    FormRecord r;
    EXPECT_EQ(ValuesAfter(kBuilding, r), Lines{});
    StoreText(r.building, "B");
    EXPECT_EQ(ValuesAfter(kBuilding, r), Lines{"B"});
}

TEST(BuildSubmission, NearMissHeadersAreFreeText) {
    FormRecord r;
    // The postal code is filled so that a line wrongly taken for the header would show it as an
    // extra line.
    StoreText(r.postalCode, "1000001");
    const std::string postal = Header(kPostal);
    const std::string inner = postal.substr(1, postal.size() - 2);
    // A space on either side, a missing bracket, full-width brackets or a CR at the end each make
    // the line free text.
    for (const std::string& line : {postal + " ", " " + postal, postal.substr(0, postal.size() - 1),
                                    Sj("［") + inner + Sj("］"), postal + "\r"}) {
        EXPECT_EQ(Build({line}, r), (Lines{line, ""})) << line;
    }
}

TEST(BuildSubmission, HeaderTwiceGetsItsValuesTwice) {
    FormRecord r;
    StoreText(r.phone, "03");
    EXPECT_EQ(Build({Header(kPhone), Header(kPhone)}, r),
              (Lines{Header(kPhone), "03", "", Header(kPhone), "03", ""}));
}

// If the value were looked up in turn, the phone's empty line would follow it and give four lines
// in place of three.
TEST(BuildSubmission, AValueThatLooksLikeAHeaderIsNotExamined) {
    FormRecord r;
    StoreText(r.city, Header(kPhone));
    Lines out = Build({Header(kAddress)}, r);
    EXPECT_EQ(out, (Lines{Header(kAddress), Header(kPhone), ""}));
}

TEST(SubmissionTextBuilder, StopsWhenTheTakerSaysSo) {
    FormRecord r;
    int chunks = 0;
    SubmissionTextBuilder text(
        r,
        [&](std::string_view) {
            ++chunks;
            return false;
        },
        1);
    EXPECT_TRUE(text.AddLine("one"));  // the first chunk waits for the next line
    // The taker's refusal comes back as the return value of AddLine, which tells the caller to
    // stop feeding. The taker is not called a second time.
    EXPECT_FALSE(text.AddLine("two"));
    EXPECT_EQ(chunks, 1);
}

// The streamed text keeps the reader's line ends: a CR ends a line only right before an LF,
// also after enough plain lines for the builder's fast path.
TEST(SubmissionTextBuilder, ACrEndsALineOnlyRightBeforeAnLf) {
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"a\r\nlast\r", {"a", "last\r"}},
        {"a\rb\n", {"a\rb"}},
        {"x\r\r\n", {"x\r"}},
        {"x\n\r", {"x", "\r"}},
    };
    const std::string plain = "plain line\r\n";
    FormRecord r;
    for (const auto& c : cases) {
        // Runs each case at the very start of the input and again behind 40 plain lines, 480
        // bytes.
        for (size_t padding : {0, 40}) {
            SCOPED_TRACE(c.bytes + " after " + std::to_string(padding));
            std::string bytes;
            Lines lines;
            for (size_t i = 0; i < padding; ++i) {
                bytes += plain;
                lines.push_back("plain line");
            }
            bytes += c.bytes;
            lines.insert(lines.end(), c.lines.begin(), c.lines.end());
            Lines kept;
            ForEachTemplateLine(bytes, [&](std::string_view line) {
                kept.emplace_back(line);
                return true;
            });
            // Confirms first that the reader keeps the lines listed in the case, because the list
            // form built from them is the measure for the streamed text below.
            EXPECT_EQ(kept, lines);
            std::string text;
            SubmissionTextBuilder builder(r, [&](std::string_view chunk) {
                text += chunk;
                return true;
            });
            EXPECT_TRUE(builder.AddPiece(bytes));
            EXPECT_TRUE(builder.Finish());
            Lines built;
            BuildSubmission(lines, r, built);
            EXPECT_EQ(text, JoinLines(built, "\r\n"));
        }
    }
}

TEST(JoinLines, PutsTheTerminatorAfterEveryLine) {
    EXPECT_EQ(JoinLines({}, "\r\n"), "");
    EXPECT_EQ(JoinLines({"A", "B"}, "\r\n"), "A\r\nB\r\n");
    EXPECT_EQ(JoinLines({"A", "", "B"}, "\n"), "A\n\nB\n");
    // The terminator also follows the last line, and no lines give no terminator. Line ends
    // already inside a line are left alone.
    EXPECT_EQ(JoinLines({"A\r\nB", "C"}, "\n"), "A\r\nB\nC\n");
}

// Only LF bytes grow a CR: a line's own CR LF becomes CR CR LF.
TEST(TextFileBytes, EveryLfBecomesCrLf) {
    EXPECT_EQ(TextFileBytes(""), "");
    EXPECT_EQ(TextFileBytes("A\nB\n"), "A\r\nB\r\n");
    EXPECT_EQ(TextFileBytes("A\r\nB\n\n"), "A\r\r\nB\r\n\r\n");
    // The text is treated byte by byte: an LF gets its CR even behind a byte that could begin a
    // double-byte character, and a CR without an LF stays as it is.
    EXPECT_EQ(TextFileBytes("\x81\n\r"), "\x81\r\n\r");
}

// The author number's heading as the service spells it (four '?', a second '[') and as the
// form's label does (six '?', brackets matched, the sample template's): the number under both.
const std::string kAuthorAsLabelled = Sj("[ライブラリ作者番号PA?????\?(新規作者の場合は不要)]");

TEST(BuildSubmission, TheAuthorNumberHeadingInEitherSpelling) {
    FormRecord r;
    r.kind = FormKind::Change;
    StoreText(r.authorNumber, "123456");
    for (const std::string& heading : {Header(kAuthor), kAuthorAsLabelled}) {
        EXPECT_TRUE(IsSubmissionHeader(heading)) << DecodeCp932(heading);
        EXPECT_EQ(Build({heading}, r), (Lines{heading, "123456", ""})) << DecodeCp932(heading);
    }
}

TEST(BuildSubmission, SampleTemplateHoldsEveryHeader) {
    FormTemplate t;
    ASSERT_NO_THROW(t.LoadFrom(QUENDAL_SOURCE_DIR "/res/form_au.def"));
    for (const auto& h : SubmissionHeaders()) {
        const std::string& held = h == Header(kAuthor) ? kAuthorAsLabelled : h;
        EXPECT_NE(std::find(t.lines.begin(), t.lines.end(), held), t.lines.end())
            << DecodeCp932(held);
    }
}

}  // namespace
}  // namespace quendal
