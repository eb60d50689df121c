#include "form/submission_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "form/form_template.h"
#include "form/template_source.h"
#include "platform/cp932.h"

namespace quendal {
namespace {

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

// The values that follow each header's line, as lines and as text (each with its CR LF). They
// depend on the form alone, so they are worked out once; a line is matched by its length and
// first eight bytes before any byte-wise compare, as a large template can hold many headers.
class HeaderValues {
  public:
    struct Values {
        SubmissionLines lines;
        std::string text;
    };

    explicit HeaderValues(const FormRecord& record) {
        const auto& headers = Constants().headers;
        for (int h = 0; h < kHeaderCount; ++h) {
            const std::string& header = headers[static_cast<size_t>(h)];
            Values values{ValuesOf(static_cast<Header>(h), record), {}};
            for (const std::string& v : values.lines) values.text += v + "\r\n";
            if (header.size() >= byLength_.size()) byLength_.resize(header.size() + 1);
            byLength_[header.size()].push_back({Head(header), header, std::move(values)});
        }
    }

    // Null for a line that is no header.
    const Values* For(std::string_view line) const {
        // Every header is bracketed: a cheap test first.
        if (line.empty() || line.front() != '[' || line.size() >= byLength_.size()) return nullptr;
        const uint64_t head = Head(line);
        for (const Entry& e : byLength_[line.size()]) {
            if (e.head == head && line == e.header) return &e.values;
        }
        return nullptr;
    }

  private:
    struct Entry {
        uint64_t head;
        std::string_view header;
        Values values;
    };
    // A text's first eight bytes (fewer, then zeros) as a number.
    static uint64_t Head(std::string_view text) {
        uint64_t head = 0;
        if (!text.empty()) std::memcpy(&head, text.data(), std::min<size_t>(text.size(), 8));
        return head;
    }
    std::vector<std::vector<Entry>> byLength_;  // by the header's length
};

}  // namespace

class SubmissionTextBuilder::Impl {
  public:
    Impl(const FormRecord& record, Take take, size_t chunkBytes)
        : take_(std::move(take)),
          values_(record),
          capacity_(std::max<size_t>(chunkBytes, 1)),
          // Not zero-filled: every byte handed on is written first.
          chunk_(std::make_unique_for_overwrite<char[]>(capacity_)),
          out_(chunk_.get()) {}
    Impl(const FormRecord& record, SubmissionLines& lines) : lines_(&lines), values_(record) {}

    bool AddPiece(std::string_view piece);
    bool AddLine(std::string_view line);
    bool Finish() { return out_ == chunk_.get() || Flush(); }

  private:
    bool Flush() {
        bool ok = take_(std::string_view(chunk_.get(), static_cast<size_t>(out_ - chunk_.get())));
        out_ = chunk_.get();
        return ok;
    }
    // Room for `size` more bytes: the chunk so far is handed on first (a chunk ends only
    // between template lines), and grown when even an empty one is too small.
    bool Reserve(size_t size) {
        if (static_cast<size_t>(chunk_.get() + capacity_ - out_) >= size) return true;
        if (out_ != chunk_.get() && !Flush()) return false;
        if (size > capacity_) {
            capacity_ = size;
            chunk_ = std::make_unique_for_overwrite<char[]>(capacity_);
            out_ = chunk_.get();
        }
        return true;
    }
    bool AddMostLines(const char*& in, const char* end);

    Take take_;
    SubmissionLines* lines_ = nullptr;  // the lines form when set
    const HeaderValues values_;
    size_t capacity_ = 0;
    std::unique_ptr<char[]> chunk_;
    char* out_ = nullptr;
};

bool SubmissionTextBuilder::Impl::AddPiece(std::string_view piece) {
    const char* rest = piece.data();
    const char* const end = piece.data() + piece.size();
    if (!lines_ && !AddMostLines(rest, end)) return false;
    bool ok = true;
    ForEachTemplateLine(std::string_view(rest, static_cast<size_t>(end - rest)),
                        [&](std::string_view line) { return ok = AddLine(line); });
    return ok;
}

// One kept template line (its CR gone): the line, a header's values, then the empty separator
// line; in the text form each with its CR LF.
bool SubmissionTextBuilder::Impl::AddLine(std::string_view line) {
    const HeaderValues::Values* values = values_.For(line);
    if (lines_) {
        lines_->emplace_back(line);
        if (values) lines_->insert(lines_->end(), values->lines.begin(), values->lines.end());
        lines_->emplace_back();
        return true;
    }
    const std::string_view text = values ? std::string_view(values->text) : std::string_view();
    if (!Reserve(line.size() + text.size() + 4)) return false;
    char* to = out_;
    if (!line.empty()) std::memcpy(to, line.data(), line.size());  // an empty view may be null
    to += line.size();
    std::memcpy(to, "\r\n", 2);
    to += 2;
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    to += text.size();
    std::memcpy(to, "\r\n", 2);
    out_ = to + 2;
    return true;
}

// What AddLine would make of every line of [in, end) but the few that end in its last 160
// bytes, at a few nanoseconds a line; `in` is left at the first line not yet added. Plain lines,
// neither a comment nor a header candidate, are copied here; every other line, and one that
// needs a new chunk, goes to AddLine.
//
// A branch that the processor cannot foresee costs as much as copying a short line, so none
// here depends on a plain line's length: the line ends of a stretch are found first, 64 bytes
// at a time, and each line is then copied 16 bytes at a time up to kCopy bytes whatever its
// length, the bytes past its end being overwritten by what follows it.
bool SubmissionTextBuilder::Impl::AddMostLines(const char*& in, const char* end) {
#if defined(__SSE2__)
    constexpr size_t kStretch = 1024;
    constexpr size_t kCopy = 96;
    uint16_t ends[kStretch + 4];  // the stretch's LFs, as offsets
    const __m128i lf = _mm_set1_epi8('\n');
    const char* line = in;
    for (const char* scan = in; end - scan >= static_cast<ptrdiff_t>(64 + kCopy);) {
        // Whole 64-byte windows, leaving kCopy bytes to read past the stretch's last LF.
        const size_t stretch = std::min(kStretch, static_cast<size_t>(end - scan) - kCopy) & ~63u;
        size_t count = 0;
        for (size_t w = 0; w < stretch; w += 64) {
            uint64_t mask = 0;
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                __m128i block =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(scan + w + 16 * i));
                mask |=
                    uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)))}
                    << (16 * i);
            }
            // Four slots written whether used or not; more LFs than that in 64 bytes are rare.
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                ends[count] = static_cast<uint16_t>(w + __builtin_ctzll(mask | uint64_t{1} << 63));
                count += mask != 0;
                mask &= mask - 1;
            }
            for (; mask != 0; mask &= mask - 1) {
                ends[count++] = static_cast<uint16_t>(w + __builtin_ctzll(mask));
            }
        }
        // In locals: a store through a char pointer could change any member.
        char* to = out_;
        char* chunkEnd = chunk_.get() + capacity_;
        for (size_t i = 0; i < count; ++i) {
            const char* stop = scan + ends[i];  // this line's LF
            const auto size = static_cast<size_t>(stop - line);
            if (*line == '#' || *line == '[' ||
                static_cast<size_t>(chunkEnd - to) < size + kCopy + 4) {
                const bool cr = size != 0 && stop[-1] == '\r';
                out_ = to;
                if (*line != '#' && !AddLine(std::string_view(line, size - cr))) return false;
                to = out_;
                chunkEnd = chunk_.get() + capacity_;
            } else {
#pragma GCC unroll 8
                for (size_t at = 0; at < kCopy; at += 16) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at)));
                }
                for (size_t at = kCopy; at < size; at += 16) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at)));
                }
                to += size;
                if (size != 0 && stop[-1] == '\r') --to;  // the CR of a CR LF goes
                std::memcpy(to, "\r\n\r\n", 4);           // the line end and the separator line
                to += 4;
            }
            line = stop + 1;
        }
        out_ = to;
        scan += stretch;
    }
    in = line;
#else
    // Without SSE2 every line takes AddLine's way.
    (void)in;
    (void)end;
#endif
    return true;
}

SubmissionTextBuilder::SubmissionTextBuilder(const FormRecord& record, Take take, size_t chunkBytes)
    : impl_(std::make_unique<Impl>(record, std::move(take), chunkBytes)) {}

SubmissionTextBuilder::SubmissionTextBuilder(const FormRecord& record, SubmissionLines& lines)
    : impl_(std::make_unique<Impl>(record, lines)) {}

SubmissionTextBuilder::~SubmissionTextBuilder() = default;

bool SubmissionTextBuilder::AddPiece(std::string_view piece) { return impl_->AddPiece(piece); }

bool SubmissionTextBuilder::AddLine(std::string_view line) { return impl_->AddLine(line); }

bool SubmissionTextBuilder::Finish() { return impl_->Finish(); }

void BuildSubmission(const std::vector<std::string>& templateLines, const FormRecord& record,
                     SubmissionLines& lines) {
    lines.clear();
    // Every template line and its separator, and room for the values of a few headers.
    lines.reserve(2 * templateLines.size() + 32);
    SubmissionTextBuilder builder(record, lines);
    for (const std::string& line : templateLines) builder.AddLine(line);
}

bool BuildSubmissionText(TemplateSource& source, const FormRecord& record,
                         const SubmissionTextBuilder::Take& take, size_t chunkBytes) {
    SubmissionTextBuilder text(record, take, chunkBytes);
    return source.ForEachPiece([&](std::string_view piece) { return text.AddPiece(piece); }) &&
           text.Finish();
}

const std::vector<std::string>& SubmissionHeaders() { return Constants().headers; }

const std::string& PrivateMark() { return Constants().mark; }

std::string JoinLines(const SubmissionLines& lines, std::string_view terminator) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += terminator;
    }
    return text;
}

std::string TextFileBytes(std::string_view lfText) {
    std::string bytes;
    bytes.reserve(lfText.size() + lfText.size() / 16);
    for (char c : lfText) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

}  // namespace quendal
