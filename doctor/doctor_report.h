#pragma once
// What a technician reads after a line was examined: each finding, what to
// do about a problem, and last the settings to use (a ports map line and the
// gateway's [line] keys). As text, or as one JSON object.

#include <string>
#include <vector>

#include "doctor/line_findings.h"

namespace qh {

struct Finding {
    enum class Mark : std::uint8_t { Ok, Note, Problem };
    Mark mark = Mark::Ok;
    std::string what;    // "the port opens", "the adapter echoes what it sends"
    std::string advice;  // what to do; empty when nothing is to be done
};

struct Diagnosis {
    std::vector<Finding> findings;
    bool usable = false;            // a sensor answered soundly
    std::vector<std::string> settings;  // lines to copy, empty unless usable
};

Diagnosis Diagnose(const LineFindings& found);
// The median round trip, or nothing without one.
std::optional<double> MedianMs(std::vector<double> values);
// A reply timeout that the line's round trips leave room in, when the
// default (wire time plus the allowances) leaves too little; else nothing.
std::optional<int> SuggestedTimeoutMs(const LineFindings& found);

std::string DiagnosisText(const LineFindings& found, const Diagnosis& diagnosis);
std::string DiagnosisJson(const LineFindings& found, const Diagnosis& diagnosis);

}  // namespace qh
