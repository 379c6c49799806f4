// Random bytes at full speed for a few seconds while polling.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <poll.h>
#include <random>
#include <thread>
#include <unistd.h>

#include "faults/fault_support.h"
#include "serial/comm_control.h"
#include "serial/serial_comm_control.h"

#if defined(__SANITIZE_ADDRESS__)
// Freed memory is held back for a while under AddressSanitizer; keep that
// small so resident memory still says something about growth.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif

namespace qh::test {
namespace {

QByteArray BytesOfReceiveText(const QString& text) {
    return QByteArray::fromHex(text.toLatin1());  // " 01 03 ..." (blanks are skipped)
}

// Invalid registers of a measurement reply, counted by hand: FF FF at
// offset 3 or 5, both bytes received and within the reply length.
int InvalidRegisters(const QByteArray& bytes, int replyLen) {
    int invalid = 0;
    for (int offset = 3; offset <= replyLen - 3 && offset + 1 < bytes.size(); offset += 2) {
        invalid += uchar(bytes[offset]) == 0xFF && uchar(bytes[offset + 1]) == 0xFF;
    }
    return invalid;
}

using GarbageFlood = FaultTest;

TEST_F(GarbageFlood, MemoryStaysBoundedTheWindowRespondsAndTheCountersAgree) {
    PtyDevice device;
    ASSERT_TRUE(device.ok());
    ASSERT_TRUE(LinkPort3(device.slavePath()));
    MakeWindow();
    StartUp();
    ASSERT_TRUE(window->MSComm1->PortOpen());

    // What ErrCount must be, event by event: one per event and one per
    // invalid register of a measurement reply.
    std::int64_t expected = 0;
    std::size_t longestText = 0;
    afterEvent = [&](int code) {
        ++expected;
        if (code != CommEvents::Receive) return;
        const QString text = window->txtState->toPlainText();
        longestText = std::max<std::size_t>(longestText, std::size_t(text.size()));
        if (window->ReplyKind == 1) expected += InvalidRegisters(BytesOfReceiveText(text), window->ReplyLen);
    };

    window->txtTimerSet->setText(QStringLiteral("50"));
    window->cmdOneM->click();
    expected = window->ErrCount;
    RunEventLoopFor(300);
    const long rssBefore = RssKiB();

    std::atomic<bool> stop{false};
    std::atomic<long long> written{0};
    std::thread flood([&] {
        std::mt19937 random(7421);
        std::vector<char> block(4096);
        while (!stop) {
            for (char& c : block) c = char(random());
            const ssize_t n = ::write(device.MasterFd(), block.data(), block.size());
            if (n > 0) {
                written += n;
            } else {
                pollfd ready{device.MasterFd(), POLLOUT, 0};
                ::poll(&ready, 1, 10);
            }
        }
    });

    // A zero timer posted now and then must come round quickly however busy
    // the line is.
    qint64 slowestTurnMs = 0;
    QElapsedTimer floodClock;
    floodClock.start();
    while (floodClock.elapsed() < 3000) {
        QElapsedTimer turn;
        turn.start();
        bool ran = false;
        QTimer::singleShot(0, window.get(), [&] { ran = true; });
        const bool done = WaitFor([&] { return ran; }, 10000);
        slowestTurnMs = std::max(slowestTurnMs, turn.elapsed());
        if (!done) break;
        RunEventLoopFor(100);
    }
    stop = true;
    flood.join();
    device.ReadAvailable();  // the queries sent meanwhile
    RunEventLoopFor(300);
    const long rssAfter = RssKiB();

    RecordProperty("bytes_written", std::to_string(written.load()));
    RecordProperty("receive_events", EventsOf(CommEvents::Receive));
    RecordProperty("slowest_turn_ms", std::to_string(slowestTurnMs));
    RecordProperty("rss_growth_kib", std::to_string(rssAfter - rssBefore));
    RecordProperty("reopens", EventsOf(CommEvents::Overrun));
    std::printf("flood: %lld bytes, %d receive events, %d overflows, %d reopens, %d port lost, slowest turn %lld ms, RSS %ld -> %ld KiB\n",
                written.load(), EventsOf(CommEvents::Receive), EventsOf(CommEvents::RxOver), EventsOf(CommEvents::Overrun),
                FailureEvents(),
                static_cast<long long>(slowestTurnMs), rssBefore, rssAfter);

    EXPECT_GT(written.load(), 100000);
    EXPECT_GT(EventsOf(CommEvents::Receive), 10);
    EXPECT_LT(slowestTurnMs, 2000) << "the window stopped responding";
    EXPECT_LT(rssAfter - rssBefore, 48 * 1024) << "memory grew with the flood";
    // Never more than the bounded buffer in one event.
    EXPECT_LE(longestText, std::size_t(3 * SerialCommControl::ReceiveBufferLimit));
    // A read that finds nothing under the flood is recovered by reopening
    // the port (counted as Overrun); the port is never lost.
    EXPECT_EQ(FailureEvents(), 0);
    EXPECT_TRUE(window->MSComm1->PortOpen());
    EXPECT_TRUE(window->PortReady);
    EXPECT_TRUE(boxes->shown.empty()) << boxes->Texts().join('\n').toStdString();
    EXPECT_EQ(window->ErrCount, expected);
    EXPECT_EQ(window->lblErrCounter->text(), QString::number(window->ErrCount));
    EXPECT_GE(window->lblCounter->text().toInt(), 2);

    // After the storm an ordinary exchange works as before.
    window->cmdStopOnce->click();
    ASSERT_TRUE(window->MSComm1->PortOpen());
    RunEventLoopFor(100);
    device.ReadAvailable();
    window->comDoOnce->click();
    const QByteArray query = device.Read(8, 5000);
    EXPECT_EQ(query.toHex(' '), QByteArray("01 03 00 00 00 02 c4 0b"));
    ASSERT_TRUE(device.Write(QByteArray::fromHex("010304 09E2 1194 5466")));
    ASSERT_TRUE(WaitFor([&] { return window->txtValue[1]->text() == "45.00"; }));
    EXPECT_EQ(window->txtValue[0]->text(), "25.30");
    EXPECT_EQ(window->txtState->toPlainText(), " 01 03 04 09 E2 11 94 54 66");
}

}  // namespace
}  // namespace qh::test
