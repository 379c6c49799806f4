// The CSV log reader and the reduction behind the chart on any bytes:
// nothing may crash, line numbers must run forward, a log reads the same in
// chunks of any size on any number of threads, and the columns must stay
// within their bound and hold every reading.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "chart/plot_reducer.h"
#include "chart/time_arg.h"
#include "chart/time_ticks.h"
#include "poll/csv_log_reader.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

struct Read {
    std::vector<std::int64_t> times;
    std::vector<int> devices;
    std::vector<std::optional<double>> readings;
    long skipped = 0;
    std::vector<long> firstSkipped;
    bool operator==(const Read&) const = default;
};

Read ReadAll(const std::string& text, qh::CsvReadPlan plan) {
    std::istringstream in(text);
    qh::CsvLogReader reader(in, plan);
    Read read;
    qh::LogRow row;
    while (reader.Next(row)) {
        read.times.push_back(row.timeMs);
        read.devices.push_back(row.device);
        read.readings.push_back(row.temperature);
        read.readings.push_back(row.humidity);
    }
    read.skipped = reader.skippedCount();
    read.firstSkipped = reader.firstSkippedLines();
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)qh::ParseLogRow(text);
    Check(qh::ParseLogTimeMs(text) == qh::ParseRfc3339Ms(text));
    // Its lines as times one after another: the day kept from one line
    // changes nothing for the next.
    qh::LogTimeReader times;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line(text.data() + at, end - at);
        Check(times.Read(line) == qh::ParseRfc3339Ms(line));
        at = end + 1;
    }

    // Wherever the chunks end and however many threads read them, the log
    // reads the same as in one piece.
    if (size > 0) {
        const std::size_t chunk = 1 + data[0] % 61;
        Check(ReadAll(text, {chunk, 0}) == ReadAll(text, {std::size_t(1) << 19, 0}));
        if (data[0] % 8 == 0)
            Check(ReadAll(text, {chunk, 2}) == ReadAll(text, {std::size_t(1) << 19, 0}));
    }
    if (const auto arg = qh::ParseTimeArg(text))
        Check(!arg->relative || arg->ms <= 0);

    std::istringstream in(text);
    qh::CsvLogReader reader(in, {std::size_t(1) << 19, 0});
    qh::PlotReducer reducer(16);
    qh::LogRow row;
    long readings = 0;
    while (reader.Next(row)) {
        Check(row.device >= 0 && row.device <= 255);
        Check(row.answered || (!row.temperature && !row.humidity));
        reducer.Add(qh::Sample{row.timeMs, {row.temperature, row.humidity}, row.answered});
        readings += row.temperature.has_value();
    }
    long lines = 0;
    for (const char c : text) lines += c == '\n';
    Check(reader.rowsRead() + reader.skippedCount() <= lines + 1);
    const auto& skipped = reader.firstSkippedLines();
    Check(skipped.size() <= qh::CsvLogReader::kSkippedLinesKept);
    for (std::size_t i = 0; i < skipped.size(); ++i)
        Check(skipped[i] >= 1 && skipped[i] <= lines + 1 && (i == 0 || skipped[i] > skipped[i - 1]));

    Check(reducer.columns().size() <= 16);
    long counted = 0;
    for (const auto& column : reducer.columns()) counted += column.cells[qh::kTemperature].count;
    Check(counted == readings);
    if (reducer.samples() > 0) {
        const auto ticks = qh::ChooseTimeTicks(reducer.firstMs(), reducer.lastMs(), 0, 10);
        Check(ticks.ticksMs.size() <= 12);
    }
    return 0;
}
