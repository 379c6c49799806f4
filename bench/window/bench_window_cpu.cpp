// bench_window_cpu: the window's CPU per poll, polling cyclically at 50 ms,
// against a bare Qt poller with the same kinds of widgets given the same
// texts (read-outs, counters, lamps, the request box and the hex monitor),
// on QSerialPort directly with the same frame. Each polls its own simulator
// on a pseudo-terminal, paced at 19200 baud, in turns of SECONDS, ROUNDS
// times; prints the CPU of this process (getrusage) per poll of each turn,
// the medians and their ratio, and the times it gave up the processor per
// poll. A program to run by hand, not a test.
//   bench_window_cpu [SECONDS [ROUNDS]]   (default 10 s, 4 rounds)
//   QH_BENCH_ONLY=window|bare             runs one side alone (for a profiler)
//   QH_BENCH_SESSION=trend,log            the window's trend open and following,
//                                         and/or its log to file on (either or both)
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "app/frmMain.h"
#include "app/window_session.h"
#include "app/message_boxes.h"
#include "protocol/crc16.h"
#include "protocol/frames.h"
#include "protocol/hex_text.h"
#include "serial/comm_control.h"
#include "serial/serial_comm_control.h"
#include "tests/support/build_paths.h"

namespace {

constexpr int kIntervalMs = 50;
constexpr int kPace = 19200;

// Wake-ups: the times the process gave up the processor.
long Switches() {
    // Adds the voluntary switches, where the process waited, to the involuntary ones, where it was
    // preempted. The counters run from process start, so callers take differences.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// User and system time together, as a running total for the whole process. The simulators are
// separate processes and are not in it, but anything else the idle side does here is.
double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs a nested event loop instead of sleeping, so that timers and serial notifications are served
// meanwhile. A precise timer matters for the length of a turn: Qt's coarse ones may be 5 % off,
// half a second in ten.
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// A real dialog would stop the polling and spoil the turn, so messages are only printed and
// counted; one is enough for a failing exit code.
class CountingBoxes final : public qh::MessageBoxes {
public:
    int shown = 0;
    void Show(QWidget*, const QString& text, const QString&, qh::MessageIcon) override {
        ++shown;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
};

// A simulator of one sensor (address 1, fixed readings) paced at 19200 baud.
struct Sim {
    QProcess process;
    QByteArray pty;
    bool Start(const QString& link) {
        QStringList args{QStringLiteral("--fixed"), QStringLiteral("--pace"), QString::number(kPace)};
        // Without a link the terminal can be reached only by the path the simulator prints, which
        // is all the bare side needs. The window needs a name it can derive from a port number.
        if (!link.isEmpty()) args << QStringLiteral("--link") << link;
        // Standard error goes straight to the user, so that standard output carries only what is
        // read below.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QString::fromUtf8(qh::built::SimProgram()), args);
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(10000)) return false;
        // The first line printed is the path of the terminal; trimming removes the line end that
        // would spoil the file name. An empty line counts as a failed start.
        pty = process.readLine().trimmed();
        return !pty.isEmpty();
    }
    // Asks for an orderly end first and forces it only after five seconds.
    ~Sim() {
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
    }
};

QPixmap Lamp(const QColor& colour) {
    QPixmap lamp(16, 16);
    // Clears the pixmap first, since a new one has undefined content. The circle leaves a pixel
    // free on each side, so its smoothed edge is not cut off.
    lamp.fill(Qt::transparent);
    QPainter painter(&lamp);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.drawEllipse(1, 1, 14, 14);
    return lamp;
}

// What a poller written straight on Qt would be: the controls the window
// changes at each poll, at the window's places and fonts, given the same
// texts; the request and the reply through QSerialPort.
class BarePoller : public QWidget {
public:
    // The given window must have its final size, fonts and layout by now, because they are copied
    // once and not followed afterwards. Equal sizes and texts make the painting work of the two
    // sides comparable.
    explicit BarePoller(const qh::frmMain& like) {
        resize(like.size());
        setFont(like.font());
        const auto place = [&](QWidget* control, const QWidget* as) {
            // A control may sit inside a frame, where its own position is relative to that frame;
            // mapTo converts it to window coordinates, which suit the flat layout here.
            control->setGeometry(QRect(as->mapTo(&like, QPoint(0, 0)), as->size()));
            control->setFont(as->font());
        };
        for (int i = 0; i < 2; ++i) {
            readOut_[i] = new QLineEdit(QStringLiteral("0"), this);
            readOut_[i]->setAlignment(Qt::AlignCenter);
            place(readOut_[i], like.txtValue[static_cast<std::size_t>(i)]);
        }
        command_ = new QLineEdit(this);
        place(command_, like.txtCommand);
        monitor_ = new QPlainTextEdit(this);
        monitor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        place(monitor_, like.txtState);
        counter_ = new QLabel(QStringLiteral("0"), this);
        place(counter_, like.lblCounter);
        events_ = new QLabel(QStringLiteral("0"), this);
        place(events_, like.lblErrCounter);
        yellow_ = new QLabel(this);
        green_ = new QLabel(this);
        // Both lamps lie on the same spot, and raising one hides the other: Poll brings up yellow,
        // Receive green.
        for (QLabel* lamp : {yellow_, green_}) {
            place(lamp, like.imgConnected);
            lamp->setScaledContents(true);
        }
        yellow_->setPixmap(Lamp(Qt::yellow));
        green_->setPixmap(Lamp(Qt::green));

        // Asks station 1 for two registers from 0. The answer has 9 bytes: address, function, byte
        // count, four of data and two of checksum.
        frame_ = qh::MeasurementQueryContent(1, qh::kReadFunction, 0, 2);
        // The 5 is the index of the last byte covered, not a length, so bytes 0 to 5 are summed
        // and the result fills 6 and 7. Receive expects the same byte order in the reply.
        const qh::CrcBytes crc = qh::Crc16(frame_, 5);
        frame_[6] = crc.HiByte;
        frame_[7] = crc.LoByte;
        // The request and its text are built once here, so a poll only sends and shows them.
        request_ = QByteArray(reinterpret_cast<const char*>(frame_.data()), qsizetype(frame_.size()));
        commandText_ = QString::fromStdString(qh::CommandText(frame_));

        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &BarePoller::Poll);
        connect(&port_, &QSerialPort::readyRead, this, &BarePoller::Receive);
    }
    bool Open(const QByteArray& pty) {
        port_.setPortName(QString::fromLocal8Bit(pty));
        port_.setBaudRate(kPace);
        return port_.open(QIODevice::ReadWrite);
    }
    // The first poll comes one interval after the start, not at once.
    void Start() { timer_.start(kIntervalMs); }
    void Stop() { timer_.stop(); }
    // Counts complete replies, those with a wrong checksum included, since they cost processor
    // time as well.
    long replies = 0;
    long wrong = 0;

private:
    void Poll() {
        counter_->setText(QString::number(++polls_));
        monitor_->clear();
        yellow_->raise();
        // Leftovers are dropped here and in the port's input buffer before the request is written.
        // Done later, this could discard the new answer; not done, a late tail of the last reply
        // would shift every byte of the next.
        received_.clear();
        port_.clear(QSerialPort::Input);
        port_.write(request_);
        command_->setText(commandText_);
    }
    void Receive() {
        // Counts arrivals of data, not replies: one paced reply may come in several pieces, and
        // each piece raises the counter.
        events_->setText(QString::number(++events));
        received_ += port_.readAll();
        // An incomplete reply is kept and joined with the next piece; if the rest never comes, the
        // next poll throws it away.
        if (received_.size() < 9) return;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(received_.constData());
        monitor_->setPlainText(QString::fromStdString(qh::ReceiveText(std::span(bytes, std::size_t(received_.size())))));
        const std::span<const std::uint8_t> reply(bytes, 9);
        const qh::CrcBytes crc = qh::Crc16(reply, 6);  // the last byte it covers
        // After a mismatch the read-outs keep their previous texts, while the monitor already
        // shows the bytes as received.
        if (reply[7] != crc.HiByte || reply[8] != crc.LoByte) {
            ++wrong;
        } else {
            for (int i = 0; i < 2; ++i) {
                // Each value is sent high byte first, in hundredths. Bytes 3 and 4 as 09 E2 give
                // 2530, shown as 25.30; the second value comes from bytes 5 and 6, where 11 94
                // gives 45.00.
                const int raw = (reply[3 + 2 * i] << 8) | reply[4 + 2 * i];
                readOut_[i]->setText(QString::number(raw / 100.0, 'f', 2));
            }
        }
        green_->raise();
        ++replies;
        received_.clear();
    }

    QSerialPort port_;
    QTimer timer_;
    qh::Frame frame_{};
    QByteArray request_;
    QString commandText_;
    QByteArray received_;
    long polls_ = 0;
    long events = 0;
    QLineEdit* readOut_[2]{};
    QLineEdit* command_ = nullptr;
    QPlainTextEdit* monitor_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* events_ = nullptr;
    QLabel* yellow_ = nullptr;
    QLabel* green_ = nullptr;
};

// Averages the middle two when the count is even, as with the default four rounds: 1, 2, 3, 4
// gives 2.5. Without samples it gives 0, which suppresses the ratio at the end.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so a turn always has a length to
    // measure.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
    const QByteArray only = qgetenv("QH_BENCH_ONLY");

    QTemporaryDir dir;
    // Declared after the directory and before the window, so on every way out of main the window
    // goes first, then the simulators, then the directory holding their link.
    Sim windowSim;
    Sim bareSim;
    if (!windowSim.Start(QDir(dir.path()).filePath(QStringLiteral("ports/COM1"))) || !bareSim.Start(QString())) {
        std::fprintf(stderr, "the simulators did not start\n");
        return 1;
    }
    QFile commSet(QDir(dir.path()).filePath(QStringLiteral("comm.set")));
    // The 1 selects the port linked as COM1. The line is 9 bytes long, line end included, so any
    // other result means a failed or short write.
    if (!commSet.open(QIODevice::WriteOnly) || commSet.write("1,19200\r\n") != 9) return 1;
    commSet.close();

    auto boxes = std::make_unique<CountingBoxes>();
    CountingBoxes* shown = boxes.get();
    auto* comm = new qh::SerialCommControl(dir.path());
    qh::frmMain window(comm, std::move(boxes), dir.path());
    window.Form_Load();
    if (!comm->PortOpen()) {
        std::fprintf(stderr, "COM1 did not open: %s\n", qPrintable(comm->errorString()));
        return 1;
    }
    window.txtStationID->setText(QStringLiteral("1"));
    // Set through the text box, as a user would, so the window polls at the same interval as the
    // bare side.
    window.txtTimerSet->setText(QString::number(kIntervalMs));
    window.show();
    const QByteArray session = qgetenv("QH_BENCH_SESSION");
    // Opened before the first turn, so the cost of opening the trend or the log is not charged to
    // a poll. Both words may appear in the variable together.
    if (session.contains("trend")) window.Session()->ShowTrend();
    if (session.contains("log") &&
        !window.Session()->StartLog(QDir(dir.path()).filePath(QStringLiteral("session.csv")))) {
        std::fprintf(stderr, "the log did not start\n");
        return 1;
    }
    long windowReplies = 0;
    // Counts received replies only, the same unit as the bare poller's own counter, so both sides
    // are divided alike.
    QObject::connect(comm, &qh::CommControl::OnComm, &window, [&] {
        if (comm->CommEvent() == qh::CommEvents::Receive) ++windowReplies;
    });

    // Built only after the window is shown, because it copies the places of its controls.
    BarePoller bare(window);
    if (!bare.Open(bareSim.pty)) {
        std::fprintf(stderr, "the bare poller cannot open %s\n", bareSim.pty.constData());
        return 1;
    }
    bare.show();
    // Lets the first painting of both windows finish outside the first turn.
    RunFor(500);

    std::printf("CPU of this process per poll at %d ms, %d s a turn, simulators paced at %d baud; the window's "
                "session: %s\n", kIntervalMs, seconds, kPace, session.isEmpty() ? "as it starts" : session.constData());
    std::printf("%-6s %-7s %7s %9s %12s %14s\n", "round", "side", "polls", "CPU ms", "CPU/poll us", "switches/poll");
    std::vector<double> windowPerPoll;
    std::vector<double> barePerPoll;
    // Runs one side for one turn and keeps its cost per reply. The counter is passed by reference
    // because it grows from slots while the event loop runs. 0.06 s of processor time over 200
    // replies makes 300 us a poll.
    const auto turn = [&](const char* side, auto start, auto stop, long& replies, std::vector<double>& perPoll,
                          int round) {
        const long before = replies;
        const long switchesBefore = Switches();
        const double cpuBefore = CpuSeconds();
        start();
        RunFor(seconds * 1000);
        stop();
        const double cpu = CpuSeconds() - cpuBefore;
        const long switches = Switches() - switchesBefore;
        // Read before the wait below, so a reply that straggles in then counts for no turn; the
        // next one takes its starting values afterwards.
        const long polls = replies - before;
        RunFor(200);  // the last reply, outside the turn
        // A turn without replies adds no sample, which avoids dividing by zero and keeps a false 0
        // out of the median.
        if (polls > 0) perPoll.push_back(cpu * 1e6 / double(polls));
        std::printf("%-6d %-7s %7ld %9.1f %12.1f %14.1f\n", round, side, polls, cpu * 1e3,
                    polls > 0 ? cpu * 1e6 / double(polls) : 0.0, polls > 0 ? double(switches) / double(polls) : 0.0);
        std::fflush(stdout);
    };
    // The sides alternate within each round, so a slow change in the machine's load touches both.
    // With neither name chosen in the variable both run; any other text skips both.
    for (int round = 1; round <= rounds; ++round) {
        if (only.isEmpty() || only == "window")
            turn("window", [&] { window.cmdOneM_Click(); }, [&] { window.cmdStopOnce_Click(); }, windowReplies,
                 windowPerPoll, round);
        if (only.isEmpty() || only == "bare")
            turn("bare", [&] { bare.Start(); }, [&] { bare.Stop(); }, bare.replies, barePerPoll, round);
    }
    const double w = Median(windowPerPoll);
    const double b = Median(barePerPoll);
    std::printf("median CPU per poll: window %.1f us, bare Qt poller %.1f us", w, b);
    if (w > 0 && b > 0) std::printf(", ratio %.2f", w / b);
    std::printf("\nwindow read-outs %s / %s, bare wrong replies %ld, messages %d\n",
                qPrintable(window.txtValue[0]->text()), qPrintable(window.txtValue[1]->text()), bare.wrong,
                shown->shown);
    // Fails on any message or checksum error; the ratio itself is only printed and has no limit.
    return shown->shown == 0 && bare.wrong == 0 ? 0 : 1;
}
