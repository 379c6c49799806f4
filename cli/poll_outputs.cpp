#include "cli/poll_outputs.h"

#include "cli/csv_log.h"
#include "cli/exit_codes.h"

namespace qh::cli {

PollOutputs::PollOutputs() = default;
PollOutputs::~PollOutputs() = default;

// Each output registers its options here ...
void PollOutputs::AddOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("csv"),
                      QStringLiteral("Log every poll to FILE as CSV. A file with the same header is appended to; "
                                     "one with another header is refused."),
                      QStringLiteral("FILE")});
}

// ... and builds its sink here, in the order the sinks see each poll.
bool PollOutputs::Build(const QCommandLineParser& parser, QString& error, int& exitCode) {
    if (parser.isSet(QStringLiteral("csv"))) {
        auto csv = std::make_unique<CsvLog>();
        if (!csv->Open(parser.value(QStringLiteral("csv")))) {
            error = csv->error();
            exitCode = kExitFile;
            return false;
        }
        sinks_.push_back(std::move(csv));
    }
    return true;
}

std::vector<PollSink*> PollOutputs::Sinks() const {
    std::vector<PollSink*> sinks;
    for (const auto& sink : sinks_) sinks.push_back(sink.get());
    return sinks;
}

}  // namespace qh::cli
