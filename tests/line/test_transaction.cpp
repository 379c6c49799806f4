// The request/reply layer against a pseudo-terminal that plays the device.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "line/transaction.h"
#include "protocol/crc16.h"
#include "protocol/frames.h"
#include "transport/qt_line_port.h"
#include "tests/serial/event_wait.h"
#include "tests/serial/pty_device.h"

namespace qh {
namespace {

QByteArray WithCrc(QByteArray bytes) {
    const std::uint16_t crc = Crc16Value({reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())});
    bytes.append(char(crc & 0xFF));
    bytes.append(char(crc >> 8));
    return bytes;
}

std::vector<std::uint8_t> Bytes(const QByteArray& bytes) { return {bytes.begin(), bytes.end()}; }

QByteArray FrameBytes(const Frame& frame) { return QByteArray(reinterpret_cast<const char*>(frame.data()), 8); }

const Frame kQuery = Sealed(MeasurementQueryContent(1, 3, 0, 2));
const QByteArray kReply = WithCrc(QByteArray::fromHex("01030409E21194"));

// One piece of a reply: sent after `afterMs` of silence.
struct Piece {
    int afterMs;
    QByteArray bytes;
};

class TransactionOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.ok());
        // A slow line: the silence allowed inside a begun reply (its missing
        // bytes' wire time plus the turnaround) is long, so the pieces below
        // stay well within it even on a busy machine.
        ASSERT_TRUE(port_.Open(SerialDevice{device_.slavePath().toStdString()}, 1200)) << port_.errorString().toStdString();
    }

    ExchangeOrder Query(int timeoutMs, int retries = 0) { return OrderFor(kQuery, timeoutMs, retries); }

    // Starts the exchange and answers each attempt with its pieces (an empty
    // list: silence). Returns the result once the exchange ends.
    std::optional<ExchangeResult> Play(const ExchangeOrder& exchange, const std::vector<std::vector<Piece>>& attempts) {
        std::optional<ExchangeResult> result;
        QObject::connect(&transaction_, &Transaction::finished, &port_, [&](const ExchangeResult& r) { result = r; });
        EXPECT_TRUE(transaction_.Start(exchange));
        for (const std::vector<Piece>& pieces : attempts) {
            requests_ += device_.Read(8, 3000);
            for (const Piece& piece : pieces) {
                test::RunEventLoopFor(piece.afterMs);
                device_.Write(piece.bytes);
            }
        }
        test::WaitFor([&] { return result.has_value(); }, 10000);
        QObject::disconnect(&transaction_, nullptr, &port_, nullptr);
        return result;
    }

    test::PtyDevice device_;
    QtLinePort port_;
    Transaction transaction_{&port_, FramingKind::Rtu};
    QByteArray requests_;
};

TEST_F(TransactionOnPty, AWholeReplyIsAnswered) {
    const auto result = Play(Query(2000), {{{0, kReply}}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, ReplyOutcome::Answered);
    EXPECT_EQ(result->reply, Bytes(kReply));
    EXPECT_EQ(result->attempts, 1);
    EXPECT_TRUE(result->roundTripMs.has_value());
    EXPECT_EQ(requests_, FrameBytes(kQuery));
}

TEST_F(TransactionOnPty, AnExceptionReplyEndsTheWaitAtFiveBytes) {
    // A long timeout: the exchange can only end by recognising the reply.
    const auto result = Play(Query(60000, 3), {{{0, WithCrc(QByteArray::fromHex("018302"))}}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, ReplyOutcome::Exception);
    EXPECT_EQ(result->exceptionCode, 0x02);
    EXPECT_EQ(result->attempts, 1);  // the device's own answer is not asked again
}

TEST_F(TransactionOnPty, AReplyThatHasBegunIsReadToItsEndPastTheTimeout) {
    // The whole reply takes 80 ms against a timeout of 30; each pause stays
    // 85 ms or more inside the silence allowed at 1200 baud (125 to 150 ms),
    // room for a test loop that oversleeps on a busy machine.
    const auto result = Play(Query(30), {{{0, kReply.left(3)}, {40, kReply.mid(3, 3)}, {40, kReply.mid(6)}}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, ReplyOutcome::Answered);
    EXPECT_EQ(result->reply, Bytes(kReply));
}

// However a reply is cut, before or after its function byte tells its
// length, it is recognised the moment it is whole (long timeouts: nothing
// else can end these exchanges in time).
TEST_F(TransactionOnPty, AReplyInPiecesIsWholeAtItsLastByteWhereverItIsCut) {
    const QByteArray exception = WithCrc(QByteArray::fromHex("018302"));
    struct Case {
        QByteArray reply;
        std::vector<int> cuts;  // lengths of the pieces before the last
        ReplyOutcome outcome;
    };
    const Case cases[] = {
        {kReply, {1}, ReplyOutcome::Answered},
        {kReply, {2}, ReplyOutcome::Answered},
        {kReply, {1, 1, 1, 1, 1, 1, 1, 1}, ReplyOutcome::Answered},
        {kReply, {5, 3}, ReplyOutcome::Answered},
        {exception, {1}, ReplyOutcome::Exception},
        {exception, {2, 2}, ReplyOutcome::Exception},
    };
    for (const Case& c : cases) {
        std::vector<Piece> pieces;
        qsizetype at = 0;
        for (const int length : c.cuts) {
            pieces.push_back({pieces.empty() ? 0 : 20, c.reply.mid(at, length)});
            at += length;
        }
        pieces.push_back({20, c.reply.mid(at)});
        const auto result = Play(Query(60000), {pieces});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, c.outcome) << c.reply.toHex().toStdString() << " cut " << c.cuts.size();
        EXPECT_EQ(result->reply, Bytes(c.reply));
        EXPECT_EQ(result->attempts, 1);
    }
}

TEST_F(TransactionOnPty, SilenceIsAskedAgainAsOftenAsTheRetriesAllow) {
    const auto result = Play(Query(30, 2), {{}, {}, {}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, ReplyOutcome::Timeout);
    EXPECT_EQ(result->attempts, 3);
    EXPECT_FALSE(result->roundTripMs.has_value());
    EXPECT_EQ(requests_, FrameBytes(kQuery).repeated(3));
}

TEST_F(TransactionOnPty, ABadCrcIsRetriedAndTheSecondAnswerCounts) {
    QByteArray corrupt = kReply;
    corrupt[8] = char(corrupt[8] ^ 0x01);
    const auto result = Play(Query(2000, 1), {{{0, corrupt}}, {{0, kReply}}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, ReplyOutcome::Answered);
    EXPECT_EQ(result->attempts, 2);
}

TEST_F(TransactionOnPty, HalfAReplyThenSilenceIsShort) {
    const auto result = Play(Query(200), {{{0, kReply.left(4)}}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, ReplyOutcome::ShortReply);
    EXPECT_EQ(result->reply, Bytes(kReply.left(4)));
}

TEST_F(TransactionOnPty, BytesBeforeTheRequestAreNotTakenForItsReply) {
    device_.Write(QByteArray::fromHex("0103"));
    test::RunEventLoopFor(30);
    const auto result = Play(Query(2000), {{{0, kReply}}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, ReplyOutcome::Answered);
    EXPECT_EQ(result->reply, Bytes(kReply));
}

TEST_F(TransactionOnPty, OneExchangeAtATime) {
    ASSERT_TRUE(transaction_.Start(Query(50)));
    EXPECT_FALSE(transaction_.Start(Query(50)));
    EXPECT_TRUE(test::WaitFor([&] { return !transaction_.Busy(); }, 5000));
}

TEST_F(TransactionOnPty, ADeadlineCutsTheWaitButNotABegunReply) {
    ExchangeOrder exchange = Query(60000, 5);
    exchange.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    const auto silent = Play(exchange, {{}});
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->outcome, ReplyOutcome::Timeout);
    EXPECT_EQ(silent->attempts, 1);  // no retry once the deadline has passed

    exchange.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    const auto begun = Play(exchange, {{{0, kReply.left(2)}, {100, kReply.mid(2)}}});
    ASSERT_TRUE(begun);
    EXPECT_EQ(begun->outcome, ReplyOutcome::Answered);
}

}  // namespace
}  // namespace qh
