/*
 * Turns a subcommand's arguments into option values or an exit code, and writes its text to stdout
 * and stderr. AddOptions must fill the parser before ParseCommandLine parses; RangeOption and
 * RejectArguments then read from that same parser. Problems travel as text until UsageFailure
 * wraps them in a Failure, which Fail prints and turns into the code to return.
 */
#include "cli/command_line.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdio>

#include "cli/exit_code_help.h"
#include "options/option_values.h"
#include "ports/settings_location.h"

namespace qh::cli {

namespace {

// QCommandLineParser's help names the program by its path; ours is
// "qh7421d-cli <name>".
QString HelpText(const QCommandLineParser& parser, const QString& program, const QString& moreHelp) {
    // Only the first line is rebuilt, keeping what starts at [options]: "Usage: /opt/tool
    // [options] CONFIG" for the program "qh7421d-cli gateway" becomes "Usage: qh7421d-cli gateway
    // [options] CONFIG".
    QString text = parser.helpText();
    const qsizetype usageEnd = text.indexOf(QLatin1Char('\n'));
    const QString usage = text.left(usageEnd);
    const qsizetype optionsAt = usage.indexOf(QStringLiteral(" [options]"));
    text.replace(0, usageEnd, QStringLiteral("Usage: ") + program + usage.mid(optionsAt));
    if (!moreHelp.isEmpty()) text += QLatin1Char('\n') + moreHelp;
    text += QLatin1Char('\n') + QString::fromLatin1(ExitCodeHelp());
    return text;
}

QString Name(const OptionSpec& spec) { return QString::fromUtf8(spec.name.data(), static_cast<qsizetype>(spec.name.size())); }

}  // namespace

QString ParseProblem(const QCommandLineParser& parser) {
    const auto dashed = [](const QString& name) { return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name; };
    // Qt gives unknown names without dashes, so they are put back by length: json becomes --json,
    // x becomes -x. Only the first one is named.
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
        return QStringLiteral("unknown option %1").arg(dashed(unknown.front()));
    const QString qt = parser.errorText();
    // The patterns fit Qt's English texts, whose quoted part already has its dashes: "Missing
    // value after '--port'." becomes "--port needs a value". Other wordings fall through to the
    // general tidying below.
    const QRegularExpression missing(QStringLiteral("^Missing value after '(.+)'\\.?$"));
    const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.+)'\\.?$"));
    if (const auto match = missing.match(qt); match.hasMatch()) return match.captured(1) + QStringLiteral(" needs a value");
    if (const auto match = unexpected.match(qt); match.hasMatch()) return match.captured(1) + QStringLiteral(" takes no value");
    QString text = qt;
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    if (!text.isEmpty()) text[0] = text[0].toLower();
    return text;
}

void AddOptions(QCommandLineParser& parser, const OptionTable& table) {
    // The fallback text becomes Qt's default, so value() returns it for an option that was not
    // given while isSet() stays false. An empty value name makes a flag.
    for (const OptionSpec& spec : table)
        parser.addOption({Name(spec), QString::fromStdString(spec.help), QString::fromStdString(spec.valueName),
                          QString::fromStdString(spec.fallbackText)});
}

Parsed<qint64> RangeOption(const QCommandLineParser& parser, const OptionSpec& spec) {
    // An option left out takes the table's number directly, without going through WholeValue.
    if (!parser.isSet(Name(spec))) return qint64{spec.fallback};
    const Result<std::int64_t, std::string> value = WholeValue(spec, parser.value(Name(spec)).toStdString());
    if (!value) return Failed{QString::fromStdString(value.error())};
    return qint64{*value};
}

std::optional<int> ParseCommandLine(QCommandLineParser& parser, const QStringList& args, const QString& moreHelp) {
    // Makes -baud mean --baud and not the letters b, a, u, d; it has to be set before parse().
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
    parser.addOption(help);
    // parse() leaves the reporting to this code, where process() would print and exit by itself. A
    // bad option is reported even with --help beside it.
    if (!parser.parse(args)) return Fail(args, UsageFailure(ParseProblem(parser) + QStringLiteral(" (see --help)")));
    if (parser.isSet(help)) {
        PrintOut(HelpText(parser, args.value(0), moreHelp));
        return kExitOk;
    }
    return std::nullopt;
}

void PrintError(const QStringList& args, const QString& message) {
    std::fprintf(stderr, "%s: %s\n", args.value(0).toUtf8().constData(), message.toUtf8().constData());
    std::fflush(stderr);
}

std::optional<int> RejectArguments(const QCommandLineParser& parser, const QStringList& args) {
    if (parser.positionalArguments().isEmpty()) return std::nullopt;
    return Fail(args, UsageFailure(QStringLiteral("unexpected argument \"%1\" (see --help)")
                                       .arg(parser.positionalArguments().first())));
}

Failure UsageFailure(const QString& message) { return {FailureKind::Usage, message.toStdString()}; }

QString ProgramSettingsFolder() { return SettingsFolder(QCoreApplication::applicationDirPath()); }

int Fail(const QStringList& args, const Failure& failure) {
    PrintError(args, QString::fromStdString(failure.text));
    return ExitCodeFor(failure.kind);
}

void PrintOut(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Written by length, so a zero byte would not cut the text short; no newline is added.
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace qh::cli
