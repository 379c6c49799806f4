#pragma once
// The options every subcommand shares: which line (--port, --baud), which
// device (--address), and how long to wait (--timeout, --retries). What is
// not given comes from comm.set, read as the window reads it.

#include <QCommandLineParser>
#include <QString>
#include <cstdint>
#include <optional>

namespace qh::cli {

struct Connection {
    QString device;                // the path that is opened
    QString portName;              // as the user named it: "COM3" or the path
    qint32 baud = 9600;
    std::uint8_t address = 1;
    std::optional<int> timeoutMs;  // nothing: from the wire time of each request
    int retries = 0;

    // --timeout, or the wire time of both frames at the baud plus the turnaround.
    int TimeoutFor(qsizetype requestBytes, qsizetype replyBytes) const;
};

void AddConnectionOptions(QCommandLineParser& parser);

// The lines --help adds below the options: where the defaults come from.
QString ConnectionHelp();

// Reads the options; --port and --baud that are missing come from comm.set
// in settingsFolder. Nothing, with `error` set, on a usage error.
std::optional<Connection> ReadConnection(const QCommandLineParser& parser, const QString& settingsFolder,
                                         QString& error);

}  // namespace qh::cli
