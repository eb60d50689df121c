// The record of what was sent, from both sides.
//
// The writer: a delivery made of the input (mail bytes, time, server, recipient, reply, kind,
// name) is kept and listed back with the same facts, line breaks as blanks, the name as the
// same text, and the same mail.
// The reader: the input as a facts file beside a mail is listed or passed over without a
// crash, and a facts file grown past the reader's 64 KiB is passed over without being held.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mail/sent_record.h"
#include "platform/cp932.h"
#include "platform/file_error.h"
#include "tests/support/sparse_file.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace quendal;

constexpr size_t kMostFactsBytes = 64 * 1024;

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "sent_record_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

std::string OneLine(std::string value) {
    std::replace(value.begin(), value.end(), '\r', ' ');
    std::replace(value.begin(), value.end(), '\n', ' ');
    return value;
}

const testing::TempFolder& Folder() {
    static const testing::TempFolder folder;
    return folder;
}

void Empty(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void CheckWriter(FuzzedDataProvider& in) {
    const std::string folder = Folder() / "sent";
    Empty(folder);
    MailReceipt receipt;
    receipt.sentAt = in.ConsumeIntegral<std::time_t>();
    receipt.server = in.ConsumeRandomLengthString(300);
    receipt.reply = in.ConsumeRandomLengthString(600);
    const std::string recipient = in.ConsumeRandomLengthString(300);
    const std::string name = in.ConsumeRandomLengthString(120);
    const bool changeForm = in.ConsumeBool();
    receipt.data = in.ConsumeRemainingBytesAsString();

    SentMail kept;
    try {
        kept = KeepSentMail(folder, receipt, recipient, changeForm, name);
    } catch (const FileError& e) {
        Fail("a delivery could not be kept:", e.what());
    }
    const std::vector<SentMail> listed = ListSentMails(folder);
    if (listed.size() != 1) Fail("the kept delivery is not listed once");
    const SentMail& mail = listed[0];
    if (mail.mailPath != kept.mailPath || mail.sentAt != receipt.sentAt ||
        mail.changeForm != changeForm)
        Fail("the delivery's path, time or kind changed");
    if (mail.server != OneLine(receipt.server) || mail.recipient != OneLine(recipient) ||
        mail.reply != OneLine(receipt.reply))
        Fail("a fact changed on the way back");
    // The name is kept as text: it comes back as the same characters, though of those CP932
    // has twice (NEC's and IBM's) in the copy Windows writes; a byte that is no character
    // cannot be kept.
    const std::string shown = DecodeCp932(OneLine(name));
    if (shown.find("\xEF\xBF\xBD") == std::string::npos && DecodeCp932(mail.name) != shown)
        Fail("the name changed on the way back");
    if (SentMailData(mail) != receipt.data) Fail("the mail changed on the way back");
    const std::optional<SentMail> same = FindSameDelivery(folder, recipient, "");
    if (same && same->mailPath != kept.mailPath) Fail("another delivery was found");
}

void CheckReader(FuzzedDataProvider& in) {
    const std::string folder = Folder() / "read";
    Empty(folder);
    std::filesystem::create_directory(folder);
    const bool grown = in.ConsumeBool();
    const std::string facts = in.ConsumeRemainingBytesAsString();
    testing::WriteBytes(folder + "/20270101-000000Z-00000000.eml", "Subject: x\r\n\r\nbody\r\n");
    testing::WriteBytes(folder + "/20270101-000000Z-00000000.sent", facts);
    if (grown) testing::SetFileSize(folder + "/20270101-000000Z-00000000.sent", 3ull << 30);
    const std::vector<SentMail> listed = ListSentMails(folder);
    if (listed.size() > 1) Fail("one facts file listed twice");
    if (listed.empty()) return;
    if (grown || facts.size() > kMostFactsBytes) Fail("a facts file past the limit was listed");
    const SentMail& mail = listed[0];
    if (mail.mailPath != folder + "/20270101-000000Z-00000000.eml") Fail("another mail's path");
    for (const std::string* value : {&mail.server, &mail.recipient, &mail.reply, &mail.name}) {
        if (value->find('\n') != std::string::npos) Fail("a fact spans lines");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        CheckWriter(in);
    } else {
        CheckReader(in);
    }
    return 0;
}
