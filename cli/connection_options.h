#pragma once
// The options every subcommand shares: which line (--port, --baud), which
// device (--address), and how long to wait (--timeout, --retries). What is
// not given comes from comm.set, read as the window reads it.

#include <QCommandLineParser>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "cli/command_line.h"
#include "line/connection.h"
#include "options/command_options.h"

namespace qh::cli {

void AddConnectionOptions(QCommandLineParser& parser, AddressForm form = AddressForm::Single);

// Reads the options; --port and --baud that are missing come from comm.set
// in settingsFolder. A bad option is a usage failure; a COMn whose entry
// leads to no usable line fails as opening it would (kind Line).
// With addressList, --address may be a list ("1,5,9", "1-10"): the devices
// land there, the first of them also in the connection's address.
Result<Connection, Failure> ReadConnection(const QCommandLineParser& parser, const QString& settingsFolder,
                                           std::vector<std::uint8_t>* addressList = nullptr);

// --gap and --settle (PauseOptions), for the commands that send on the line
// they open; read into the connection, a bad value a usage failure.
void AddPauseOptions(QCommandLineParser& parser);
Result<void, Failure> ReadPauses(const QCommandLineParser& parser, Connection& connection);

}  // namespace qh::cli
