/*
 * Tests two functions for X startup notification with tables of ids: one reads the time out of a
 * startup id, the other cuts the message that ends a startup into pieces.
 */
#include "app/x11_startup.h"

#include <gtest/gtest.h>

namespace quendal {
namespace {

// Only the last _TIME counts, so "a_TIMEb_TIME42" gives 42. Zero stands for no usable time: no
// digits, a letter after them, or a number past 4294967295.
TEST(StartupIdTime, TheDigitsAfterTheLastTime) {
    const struct {
        const char* id;
        uint32_t time;
    } cases[] = {
        {"launcher-1234-host-quendal-0_TIME3141592", 3141592},
        {"a_TIMEb_TIME42", 42},
        {"x_TIME4294967295", 4294967295u},
        {"x_TIME4294967296", 0},  // beyond X's 32 bits
        {"x_TIME99999999999", 0},
        {"x_TIME12a", 0},
        {"x_TIME", 0},
        {"no-time-here", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(StartupIdTime(c.id), c.time) << c.id;
}

TEST(StartupRemovePieces, TheMessageInTwentyBytePiecesEndingInNul) {
    const auto joined = [](const QByteArrayList& pieces) {
        QByteArray all;
        for (const QByteArray& piece : pieces) {
            EXPECT_LE(piece.size(), 20);
            all += piece;
        }
        return all;
    };
    // The lengths are spelled out because a QByteArray made from a bare literal would stop at the
    // first NUL and lose it.
    const struct {
        QByteArray id;
        QByteArray message;  // empty: none may be sent
    } cases[] = {
        {"q_TIME1", QByteArray("remove: ID=q_TIME1\0", 19)},
        {"quendal-4242-host_TIME123", QByteArray("remove: ID=quendal-4242-host_TIME123\0", 37)},
        {"with space", QByteArray("remove: ID=\"with space\"\0", 24)},
        {"q\"uote\\d", QByteArray("remove: ID=\"q\\\"uote\\\\d\"\0", 24)},
        {"bad\nid", QByteArray()},
        {QByteArray("nul\0id", 6), QByteArray()},
    };
    for (const auto& c : cases) {
        const QByteArrayList pieces = StartupRemovePieces(c.id);
        EXPECT_EQ(joined(pieces), c.message) << c.id.toStdString();
        if (!c.message.isEmpty()) {
            // Rounds up: 19 bytes make one piece, 37 make two.
            EXPECT_EQ(pieces.size(), (c.message.size() + 19) / 20) << c.id.toStdString();
        }
    }
}

}  // namespace
}  // namespace quendal
