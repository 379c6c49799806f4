#pragma once
// The options every subcommand shares: which line (--port, --baud), which
// device (--address), and how long to wait (--timeout, --retries). What is
// not given comes from comm.set, read as the window reads it.

#include <QCommandLineParser>
#include <QString>
#include <optional>

#include "line/connection.h"

namespace qh::cli {

void AddConnectionOptions(QCommandLineParser& parser);

// The lines --help adds below the options: where the defaults come from.
QString ConnectionHelp();

// Reads the options; --port and --baud that are missing come from comm.set
// in settingsFolder. Nothing, with `error` set, on a usage error.
std::optional<Connection> ReadConnection(const QCommandLineParser& parser, const QString& settingsFolder,
                                         QString& error);

}  // namespace qh::cli
