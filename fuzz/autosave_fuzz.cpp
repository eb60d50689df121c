// The autosave, from both sides.
//
// - The text: any bytes are read or refused without a crash; what is read, written again, reads
//   the same. A content made of the input (the form's path in any bytes, when it was kept, each
//   field as the window writes it: texts as typed, kind and list indexes as numbers, flags as
//   booleans) is written and read back equal.
// - The file: that text, kept and left by a copy that is gone, is adopted by the next start
//   with the same bytes; grown past any autosave's size, it is passed over without being read.
#include <fuzzer/FuzzedDataProvider.h>

#include <QJsonValue>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "form/form_fields.h"
#include "platform/autosave_file.h"
#include "tests/support/sparse_file.h"
#include "tests/support/temp_folder.h"
#include "ui/autosave_text.h"

namespace {

using namespace quendal;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "autosave_fuzz: %s\n", what);
    std::abort();
}

bool Same(const AutosaveContent& a, const AutosaveContent& b) {
    // The text keeps the second: a time read with its milliseconds is written without them.
    return a.path == b.path && a.kept.isValid() == b.kept.isValid() &&
           (!a.kept.isValid() || a.kept.toSecsSinceEpoch() == b.kept.toSecsSinceEpoch()) &&
           a.fields == b.fields;
}

void CheckAnyText(const QByteArray& text) {
    const std::optional<AutosaveContent> read = ReadAutosaveText(text);
    if (!read) return;
    const std::optional<AutosaveContent> again = ReadAutosaveText(AutosaveText(*read));
    if (!again || !Same(*read, *again)) Fail("what was read does not read again the same");
}

AutosaveContent ContentOf(FuzzedDataProvider& in) {
    AutosaveContent content;
    content.path = in.ConsumeRandomLengthString(300);
    // From 1970 to the end of year 9999, which an ISO date can write.
    content.kept =
        QDateTime::fromSecsSinceEpoch(in.ConsumeIntegralInRange<qint64>(0, 253402300799));
    for (const FormField& f : FormFields()) {
        const QString key = QString::fromUtf8(f.key);
        if (f.kind == FieldKind::Kind) {
            content.fields[key] = in.ConsumeBool() ? 2 : 1;
        } else if (f.kind == FieldKind::Flag) {
            content.fields[key] = in.ConsumeBool();
        } else if (in.ConsumeBool()) {
            content.fields[key] = in.ConsumeIntegralInRange(-1, 47);  // a list's index
        } else {
            // As typed: any text, CP932 or not, of any length.
            const std::string utf8 = in.ConsumeRandomLengthString(400);
            content.fields[key] =
                QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        }
    }
    return content;
}

void CheckFile(const QByteArray& text, bool grown) {
    static const testing::TempFolder folder;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        std::filesystem::remove(entry.path(), ignored);
    std::string path;
    {
        AutosaveFile kept;
        kept.Keep(folder.path(), text.toStdString());
        path = kept.path();
    }  // as a copy that is gone leaves it
    if (grown) testing::SetFileSize(path, 3ull << 30);
    const std::vector<std::string> left = LeftAutosaves(folder.path());
    if (left.size() != 1 || left[0] != path) Fail("the file left is not listed");
    AutosaveFile adopted;
    std::string bytes;
    const AutosaveFile::Adopted taken = adopted.Adopt(path, bytes);
    if (grown) {
        if (taken != AutosaveFile::Adopted::TooLarge || !bytes.empty())
            Fail("a file larger than any autosave was read");
        if (adopted.SetAside().empty()) Fail("a file larger than any autosave was not set aside");
        return;
    }
    if (taken != AutosaveFile::Adopted::Read || bytes != text.toStdString())
        Fail("the kept bytes did not come back");
    adopted.Remove();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckAnyText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    FuzzedDataProvider in(data, size);
    const bool grown = in.ConsumeIntegral<uint8_t>() < 8;
    const AutosaveContent content = ContentOf(in);
    const QByteArray text = AutosaveText(content);
    const std::optional<AutosaveContent> read = ReadAutosaveText(text);
    if (!read || !Same(*read, content)) Fail("the writer's content did not come back");
    CheckFile(text, grown);
    return 0;
}
