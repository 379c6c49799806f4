#include "console/poll_console.h"

#include "engine/bus_tally.h"
#include "engine/poll_texts.h"
#include "process/output_text.h"

namespace qh {

namespace {

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

}  // namespace

StatusLine::Shown& StatusLine::Of(const PollRecord& record) {
    for (Shown& shown : devices_)
        if (shown.device == record.device) return shown;
    devices_.push_back({record.device, DeviceLabel(record.device, record.name), {}, {}, record.outcome});
    return devices_.back();
}

std::string StatusLine::DevicesText() const {
    if (devices_.size() == 1) return OneDeviceText(devices_.front().temperature, devices_.front().humidity);
    std::string parts;
    for (const Shown& shown : devices_) {
        if (!parts.empty()) parts += "  ";
        if (shown.outcome == ReplyOutcome::Answered)
            parts += shown.label + ": " + OrDash(shown.temperature) + " °C " + OrDash(shown.humidity) + " %";
        else
            parts += shown.label + ": " + std::string(OutcomeName(shown.outcome));
    }
    return parts;
}

RunResult StatusLine::Record(const PollRecord& record) {
    counts_.Add(record);
    Shown& shown = Of(record);
    shown.outcome = record.outcome;
    if (!record.temperature.shown.empty()) shown.temperature = record.temperature.shown;
    if (!record.humidity.shown.empty()) shown.humidity = record.humidity.shown;
    (void)WriteOut(out_, StatusLineText(counts_.Polls(), counts_.Answered(), counts_.Lost(), DevicesText(), counts_.Rate()));
    return {};
}

RunResult StatusLine::Finish() {
    if (counts_.Polls() > 0) (void)WriteOut(out_, "\n");
    return {};
}

RunResult PollLines::Record(const PollRecord& record) {
    return WriteOut(out_, PollLineText({record.timeMs, record.device, OutcomeName(record.outcome),
                                     record.temperature.shown, record.humidity.shown, record.roundTripMs}));
}

}  // namespace qh
