// What a technician is told for what was found on a line.
#include <gtest/gtest.h>

#include <functional>

#include "doctor/doctor_report.h"

namespace qh {
namespace {

using Mark = Finding::Mark;

// A line with nothing wrong, from which the tests of Diagnose start: each takes a fresh copy,
// changes the few fields it is about and checks the findings, the advice and the settings that
// come out. The figures agree with each other, and expected texts further down are computed from
// them, so a change here moves those as well. Fields not set here keep their defaults, which stand
// for a port that opened and for things not asked or not known.
LineFindings Healthy() {
    LineFindings found;
    found.port = "COM3";
    found.line = "/dev/ttyUSB0";
    found.ratesTried = {9600};
    found.baud = 9600;
    found.addresses = {1};
    // As many reads as there are round trips below; the "3 of 5" in the cases comes from this 5.
    found.readsAsked = 5;
    found.readsAnswered = 5;
    // Out of order, with a median of 20.0, which is the round_trip_ms that the JSON test expects.
    found.roundTripsMs = {19.0, 20.0, 21.0, 20.5, 19.5};
    // Taken from the median round trip this leaves 20.0 - 17.7 = 2.3 ms, the share that the
    // network case expects to see.
    found.wireMs = 17.7;
    return found;
}

// The finding whose text holds `part`, or nothing.
const Finding* FindingWith(const Diagnosis& diagnosis, const std::string& part) {
    // The first match wins, so a part has to be particular to its finding. The pointer goes into
    // the diagnosis passed in: keep that in a variable for as long as the finding is used, never
    // pass a temporary.
    for (const Finding& finding : diagnosis.findings)
        if (finding.what.find(part) != std::string::npos) return &finding;
    return nullptr;
}

TEST(Diagnose, EachFindingItsMarkAndAdvice) {
    struct Case {
        const char* name;
        // Applied to a new Healthy() for each case, so no case sees what another one changed.
        std::function<void(LineFindings&)> change;
        const char* what;    // part of the finding
        Mark mark;
        const char* advice;  // part of its advice; "" for none
        // Not to be derived from the mark: lost replies are a Problem on a line that can still be
        // used, while several sensors at once are only a Note and yet leave nothing usable.
        bool usable;
    };
    // The round trips held back have a median of 34.5 ms, and 34.5 - 17.7 gives the 16.8 ms in the
    // text. That case leaves latencyTimerMs unset, so the delay has to be noticed from the times
    // alone.
    const Case cases[] = {
        {"a healthy line", [](LineFindings&) {}, "a sensor answers at 9600 baud, address 1", Mark::Ok, "", true},
        {"the port is missing", [](LineFindings& f) { f.opening = Opening::Missing; }, "no such device: /dev/ttyUSB0",
         Mark::Problem, "qh7421d-cli ports", false},
        {"busy, and who holds it",
         [](LineFindings& f) {
             f.opening = Opening::Busy;
             // Put into the text as it is, inside brackets of its own, hence the double bracket at
             // the end of the expected part.
             f.holder = "pid 42 (minicom)";
         },
         "another program holds the port (pid 42 (minicom))", Mark::Problem, "systemctl stop", false},
        {"no permission", [](LineFindings& f) { f.opening = Opening::Permission; }, "you may not open", Mark::Problem,
         "usermod -aG dialout", false},
        {"an echoing adapter", [](LineFindings& f) { f.echo = true; }, "echoes what it sends", Mark::Note,
         "ports map COMn /dev/ttyUSB0 --echo", true},
        {"stray bytes",
         [](LineFindings& f) {
             // The number of replies touched, out of Healthy's 5; the field after it is the worst
             // single reply, shown as "up to 2".
             f.repliesWithStrayBytes = 3;
             f.mostStrayBytes = 2;
         },
         "3 of 5 replies came after stray bytes (up to 2)", Mark::Note, "bias resistors", true},
        {"nobody at any rate",
         [](LineFindings& f) {
             // What goes with an answer is taken away together, the rate, the address, the reads
             // and their times, so that the findings do not contradict themselves.
             f.baud.reset();
             f.addresses.clear();
             f.ratesTried = {9600, 19200};
             f.readsAsked = f.readsAnswered = 0;
             f.roundTripsMs.clear();
         },
         "no sensor answered at any rate tried (9600, 19200)", Mark::Problem, "A and B swapped", false},
        {"several at once",
         [](LineFindings& f) {
             // The rate stays at 9600, since both the finding and the advised scan name it; only
             // the addresses cannot be told apart.
             f.addresses.clear();
             f.garbled = true;
         },
         "several sensors answer at 9600 baud at once", Mark::Note, "scan --port COM3 --bauds 9600", false},
        {"lost replies", [](LineFindings& f) { f.readsAnswered = 3; }, "3 of 5 reads answered", Mark::Problem,
         "wiring", true},
        {"a slow latency timer", [](LineFindings& f) { f.latencyTimerMs = 16; }, "latency timer is 16 ms", Mark::Note,
         "/etc/udev/rules.d/", true},
        {"a fast latency timer", [](LineFindings& f) { f.latencyTimerMs = 1; }, "latency timer is 1 ms", Mark::Ok, "",
         true},
        {"round trips held back, the timer unknown", [](LineFindings& f) { f.roundTripsMs = {34.0, 34.5, 35.0}; },
         "each round trip takes 16.8 ms more than the wire (and the echo) need", Mark::Note, "latency timer", true},
        {"no RS-485 mode", [](LineFindings& f) { f.rs485 = Rs485Offer::NotOffered; }, "offers no RS-485 mode", Mark::Ok,
         "", true},
        {"a network line's share",
         [](LineFindings& f) {
             // The same 2.3 ms over the wire time as on a healthy serial line, but here put down
             // to the network and the device server.
             f.kind = LineKind::Tcp;
             f.line = "tcp://10.0.0.5:4001";
         },
         "the network and the device server take 2.3 ms", Mark::Ok, "", true},
        {"the line fails meanwhile",
         [](LineFindings& f) {
             f.kind = LineKind::Tcp;
             // Enough to make the line unusable although all 5 reads were answered. The expected
             // part stops after "connection lost", before the system's own wording.
             f.lineFailed = "connection lost: Connection reset by peer";
         },
         "the line failed while it was examined: connection lost", Mark::Problem, "no other program", false},
        {"a gateway's unit",
         [](LineFindings& f) {
             f.kind = LineKind::ModbusTcp;
             f.line = "modbus-tcp://10.0.0.9:502";
             // No rate is known behind a gateway, and the line still counts as usable; the address
             // is then called a unit id.
             f.baud.reset();
         },
         "a sensor answers behind the gateway, unit id 1", Mark::Ok, "", true},
    };
    for (const Case& c : cases) {
        LineFindings found = Healthy();
        c.change(found);
        const Diagnosis diagnosis = Diagnose(found);
        const Finding* finding = FindingWith(diagnosis, c.what);
        // An ASSERT because the checks below dereference the pointer. It prints the whole
        // diagnosis, which shows how the wording differs from the part looked for.
        ASSERT_NE(finding, nullptr) << c.name << "\n" << DiagnosisText(found, diagnosis);
        EXPECT_EQ(finding->mark, c.mark) << c.name;
        EXPECT_NE(finding->advice.find(c.advice), std::string::npos) << c.name << ": " << finding->advice;
        // Needed besides the check above, because find("") succeeds in any string: without this,
        // advice where none is expected would go unnoticed.
        if (std::string(c.advice).empty()) EXPECT_TRUE(finding->advice.empty()) << c.name << ": " << finding->advice;
        EXPECT_EQ(diagnosis.usable, c.usable) << c.name;
        // Settings are offered exactly when the line is usable, so nobody is given a command for a
        // line that does not work.
        EXPECT_EQ(diagnosis.settings.empty(), !c.usable) << c.name;
    }
}

// A port that does not open says only that: nothing else was looked at.
TEST(Diagnose, APortThatDoesNotOpenIsTheOneFinding) {
    // The healthy readings are left in on purpose of the check: even with them present, they must
    // not add findings of their own.
    LineFindings found = Healthy();
    found.opening = Opening::Unreachable;
    found.openError = "Connection refused";
    EXPECT_EQ(Diagnose(found).findings.size(), 1u);
}

TEST(Diagnose, TheSettingsToUse) {
    const Diagnosis healthy = Diagnose(Healthy());
    // Compared whole and in order. The checks further down rely on that order, with the read
    // command at index 0 and the mapping for the window at index 1.
    EXPECT_EQ(healthy.settings, (std::vector<std::string>{
                                    "qh7421d-cli read --port /dev/ttyUSB0 --baud 9600 --address 1",
                                    "qh7421d-cli ports map COM1 /dev/ttyUSB0   # for the window, as COM1",
                                    "[line]",
                                    "port = \"/dev/ttyUSB0\"",
                                    "baud = 9600",
                                    "[[device]]",
                                    "address = 1",
                                }));
    // Round trips that leave the default timeout too little room: one with room.
    LineFindings slow = Healthy();
    // With a median of 95 ms the suggestion is 200, and it must turn up twice, as --timeout in the
    // command and as timeout_ms in the configuration. Healthy's 20 ms gives no suggestion, so
    // neither appears in the list above.
    slow.roundTripsMs = {90, 95, 100};
    EXPECT_EQ(SuggestedTimeoutMs(slow), 200);
    const Diagnosis patient = Diagnose(slow);
    EXPECT_EQ(patient.settings[0], "qh7421d-cli read --port /dev/ttyUSB0 --baud 9600 --address 1 --timeout 200");
    EXPECT_NE(std::find(patient.settings.begin(), patient.settings.end(), "timeout_ms = 200"), patient.settings.end());
    EXPECT_EQ(SuggestedTimeoutMs(Healthy()), std::nullopt);
    // Behind a gateway the rate is the gateway's.
    LineFindings gateway = Healthy();
    // The baud of 9600 is still set, so it is the kind of line alone that must keep the rate out
    // of the command and the configuration.
    gateway.kind = LineKind::ModbusTcp;
    gateway.line = "modbus-tcp://gw:502";
    const Diagnosis units = Diagnose(gateway);
    EXPECT_EQ(units.settings[0], "qh7421d-cli read --port modbus-tcp://gw:502 --address 1");
    EXPECT_EQ(std::count(units.settings.begin(), units.settings.end(), "baud = 9600"), 0);
    // The window needs the echo taken off by its line.
    LineFindings echoing = Healthy();
    // The --echo has to stand before the #, or a shell would take it as part of the remark.
    echoing.echo = true;
    EXPECT_EQ(Diagnose(echoing).settings[1], "qh7421d-cli ports map COM1 /dev/ttyUSB0 --echo   # for the window, as COM1");
}

// Given unsorted, so the order has to be made inside: {4, 1, 2, 3} has 2 and 3 in the middle and
// gives 2.5. No values give no median, not 0.
TEST(MedianMs, OfOddAndEvenCounts) {
    EXPECT_EQ(MedianMs({}), std::nullopt);
    EXPECT_EQ(MedianMs({3, 1, 2}), 2);
    EXPECT_EQ(MedianMs({4, 1, 2, 3}), 2.5);
}

TEST(DiagnosisJson, HoldsTheFiguresAndFindings) {
    LineFindings found = Healthy();
    // Gives the findings a note to look for, besides the flag among the figures.
    found.echo = true;
    const std::string json = DiagnosisJson(found, Diagnose(found));
    // Parts, not the whole text, so other fields may be added freely. A latency timer that was
    // never read must be null, not 0, which would pass for a measured value.
    for (const char* part : {"\"usable\":true", "\"baud\":9600", "\"addresses\":[1]", "\"echo\":true",
                             "\"round_trip_ms\":20", "\"latency_timer_ms\":null", "\"rs485\":\"not_asked\"",
                             "{\"mark\":\"note\",\"what\":\"the adapter echoes"})
        EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
}

}  // namespace
}  // namespace qh
