// Any bytes as what a later start sent the running copy, and any file and token framed by the
// later start's writer.
//
// Input: the whole input is read as a message as it arrived. Split at its first NUL into FILE
// and TOKEN, it is also framed by HandOverMessage and read back: equal, the token kept only
// when it is printable ASCII, and every shorter piece of the message waits for more.
#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/hand_over.h"

namespace {

using quendal::HandOverFrames;
using State = HandOverFrames::State;

// The running copy peeks at no more than this (two counts, a file of 64 KiB, a token of 4 KiB).
constexpr qsizetype kMostFile = 64 * 1024;
constexpr qsizetype kMostToken = 4096;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "hand_over_fuzz: %s\n", what);
    std::abort();
}

bool Printable(const QByteArray& token) {
    for (char c : token) {
        if (c <= ' ' || c >= 0x7f) return false;
    }
    return true;
}

void CheckAnyMessage(const QByteArray& message) {
    const HandOverFrames read = quendal::ReadHandOver(message);
    if (read.state != State::Complete) {
        if (read.used != 0 || !read.file.isEmpty()) Fail("a message not taken left bytes");
        return;
    }
    if (read.used <= 0 || read.used > message.size()) Fail("used is outside the message");
    if (read.file.size() > kMostFile || read.token.size() > kMostToken) Fail("over the bound");
    if (!Printable(read.token)) Fail("a token that is no token was kept");
    const QByteArray again = quendal::HandOverMessage(read.file, read.token);
    if (again.size() > read.used) Fail("the writer's frames are longer than those taken");
    const HandOverFrames reread = quendal::ReadHandOver(again);
    if (reread.state != State::Complete || reread.file != read.file || reread.token != read.token)
        Fail("the frames do not read again the same");
}

void CheckRoundTrip(const QByteArray& file, const QByteArray& token) {
    const QByteArray message = quendal::HandOverMessage(file, token);
    const HandOverFrames read = quendal::ReadHandOver(message);
    if (file.size() > kMostFile || token.size() > kMostToken) {
        if (read.state != State::Refused) Fail("an oversized message was not refused");
        return;
    }
    if (read.state != State::Complete || read.used != message.size() || read.file != file)
        Fail("the writer's file did not come back");
    if (read.token != (Printable(token) ? token : QByteArray())) Fail("the token came back wrong");
    // The frames go in one write but may arrive in pieces: a piece waits, except the one that
    // ends with the file's frame, which an older start sends whole.
    const qsizetype fileFrame = quendal::HandOverMessage(file).size();
    const qsizetype step = message.size() / 256 + 1;
    for (qsizetype cut = 0; cut < message.size(); cut += step) {
        const HandOverFrames piece = quendal::ReadHandOver(message.left(cut));
        const State expected = cut == fileFrame ? State::Complete : State::Incomplete;
        if (piece.state != expected) Fail("a piece of a good message was not waited for");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CheckAnyMessage(input);
    const qsizetype nul = input.indexOf('\0');
    if (nul < 0) {
        CheckRoundTrip(input, {});
    } else {
        CheckRoundTrip(input.left(nul), input.mid(nul + 1));
    }
    return 0;
}
