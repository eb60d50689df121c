#include "form/submission_headers.h"

#include <algorithm>
#include <utility>

#include "platform/cp932.h"

namespace quendal {
namespace {

// Each value is also the index of its text in Constants(), so the two orders must change together.
// kHeaderCount stays last: it sizes that list and ends the constructor's loop.
enum Header {
    kKind,
    kAuthorNumber,
    kName,
    kNameReading,
    kHandles,
    kMails,
    kUrls,
    kComment,
    kPostalCode,
    kAddress,
    kBuilding,
    kPlainName,
    kPhone,
    kHeaderCount
};

struct Texts {
    std::vector<std::string> headers;
    // Header 2 as the form's label spells it, brackets matched and six '?': the sample
    // template's, taken as the service's spelling is.
    std::string authorNumberAsLabelled;
    std::string mark;
    std::string kindNew;
    std::string kindChange;
};

const Texts& Constants() {
    static const Texts texts = [] {
        static const char* const kUtf8[kHeaderCount] = {
            "[新規ですか? 変更ですか?]",
            "[ライブラリ作者番号PA????[新規作者の場合は不要)]",
            "[お名前(本名や会社名)]",
            "[お名前 よみ]",
            "[ハンドル(二つまで)]",
            "[メールアドレス(複数可、メール返送先を先頭に)]",
            "[ホームページのURL(複数可)]",
            "[作者からの一言(250バイト,3行以内)]",
            "[郵便番号]",
            "[ご住所]",
            "[建物名]",
            "[お名前]",
            "[電話番号]",
        };
        Texts t;
        for (const char* h : kUtf8) t.headers.push_back(Cp932FromUtf8(h));
        t.authorNumberAsLabelled =
            Cp932FromUtf8("[ライブラリ作者番号PA?????\?(新規作者の場合は不要)]");
        t.mark = Cp932FromUtf8("(非公開)");
        t.kindNew = Cp932FromUtf8("1:新規");
        t.kindChange = Cp932FromUtf8("2:変更");
        return t;
    }();
    return texts;
}

std::string Marked(std::string_view text, int32_t hidden) {
    std::string out(text);
    if (hidden != 0) out += Constants().mark;
    return out;
}

// An empty field gives no line, even when hidden. Marked used directly differs: a hidden empty
// name still gives a line holding the mark alone.
void AddIfFilled(SubmissionLines& lines, std::string_view text, int32_t hidden) {
    if (!text.empty()) lines.push_back(Marked(text, hidden));
}

// The lines that follow a header's line, in their order.
SubmissionLines ValuesOf(Header header, const FormRecord& r) {
    SubmissionLines lines;
    const bool isNew = IsNewRegistration(r.kind);
    switch (header) {
        case kKind:
            lines.push_back(isNew ? Constants().kindNew : Constants().kindChange);
            break;
        case kAuthorNumber:
            lines.emplace_back(isNew ? std::string_view() : TextOf(r.authorNumber));
            break;
        case kName:
            lines.push_back(Marked(TextOf(r.name), r.nameHidden));
            break;
        case kNameReading:
            lines.push_back(Marked(TextOf(r.nameReading), r.nameReadingHidden));
            break;
        case kHandles:
            AddIfFilled(lines, TextOf(r.handle1), r.handle1Hidden);
            AddIfFilled(lines, TextOf(r.handle2), r.handle2Hidden);
            break;
        case kMails:
            AddIfFilled(lines, TextOf(r.mail1), r.mail1Hidden);
            AddIfFilled(lines, TextOf(r.mail2), r.mail2Hidden);
            break;
        case kUrls:
            AddIfFilled(lines, TextOf(r.url1), r.url1Hidden);
            AddIfFilled(lines, TextOf(r.url2), r.url2Hidden);
            break;
        case kComment:
            // Empty slots leave no gap: with the first and third filled, two adjacent lines
            // result.
            for (const auto& slot : r.comment) AddIfFilled(lines, TextOf(slot), 0);
            break;
        case kPostalCode:
            lines.emplace_back(TextOf(r.postalCode));
            break;
        case kAddress: {
            std::string address(TextOf(r.prefecture));
            address += TextOf(r.city);
            address += TextOf(r.street);
            lines.push_back(std::move(address));
            break;
        }
        case kBuilding:
            AddIfFilled(lines, TextOf(r.building), 0);
            break;
        case kPlainName:
            // The field used under kName, but without the mark even when nameHidden is set.
            lines.emplace_back(TextOf(r.name));
            break;
        case kPhone:
            lines.emplace_back(TextOf(r.phone));
            break;
        case kHeaderCount:
            break;
    }
    return lines;
}

}  // namespace

HeaderValues::HeaderValues(const FormRecord& record) {
    const auto add = [&](const std::string& header, Header which) {
        Values values{ValuesOf(which, record), {}};
        for (const std::string& v : values.lines) values.text += v + "\r\n";
        if (header.size() >= byLength_.size()) byLength_.resize(header.size() + 1);
        byLength_[header.size()].push_back({Head(header), header, std::move(values)});
    };
    const auto& headers = Constants().headers;
    for (int h = 0; h < kHeaderCount; ++h)
        add(headers[static_cast<size_t>(h)], static_cast<Header>(h));
    add(Constants().authorNumberAsLabelled, kAuthorNumber);
}

const std::vector<std::string>& SubmissionHeaders() { return Constants().headers; }

bool IsSubmissionHeader(std::string_view line) {
    const auto& headers = Constants().headers;
    return std::find(headers.begin(), headers.end(), line) != headers.end() ||
           line == Constants().authorNumberAsLabelled;
}

const std::string& PrivateMark() { return Constants().mark; }

}  // namespace quendal
