#pragma once
// Fixture of the tests on a real pseudo-terminal: the control in a temporary
// program folder with the pty mapped as COM1, every OnComm event recorded.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "serial/serial_comm_control.h"
#include "tests/serial/event_wait.h"
#include "tests/serial/pty_device.h"

namespace qh::test {

inline const QByteArray kQuery("\x01\x03\x00\x00\x00\x02\xC4\x0B", 8);

class PtyControlTest : public ::testing::Test {
protected:
    struct Event {
        int code;
        bool portOpen;
        int buffered;
    };

    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(device_.ok());
        ASSERT_TRUE(QDir(dir_.path()).mkpath("ports"));
        ASSERT_TRUE(QFile::link(device_.slavePath(), dir_.filePath("ports/COM1")));
        control_ = std::make_unique<SerialCommControl>(dir_.path());
        QObject::connect(control_.get(), &CommControl::OnComm, [this] {
            if (insideCall_)
                ADD_FAILURE() << "event delivered inside a call to the control";
            if (insideEvent_)
                ADD_FAILURE() << "event delivered inside the handler of another";
            events_.push_back({control_->CommEvent(), control_->PortOpen(), control_->InBufferCount()});
            insideEvent_ = true;
            if (onEvent_)
                onEvent_(control_->CommEvent());
            insideEvent_ = false;
        });
    }

    bool OpenPort()
    {
        return control_->SetCommPort(1) && control_->SetSettings("9600,N,8,1") && control_->SetPortOpen(true);
    }

    // Runs a call on the control, checking no event is raised from inside it.
    template <typename F>
    auto Call(F f)
    {
        insideCall_ = true;
        auto result = f();
        insideCall_ = false;
        return result;
    }

    bool WaitForBuffered(int count) { return WaitFor([&] { return control_->InBufferCount() >= count; }); }
    bool WaitForEvents(size_t count) { return WaitFor([&] { return events_.size() >= count; }); }

    int CountOf(int code) const
    {
        int n = 0;
        for (const Event& e : events_)
            n += e.code == code;
        return n;
    }

    QTemporaryDir dir_;
    PtyDevice device_;
    std::unique_ptr<SerialCommControl> control_;
    std::vector<Event> events_;
    // Run inside each event after it is recorded, as a window's handler would.
    std::function<void(int code)> onEvent_;
    bool insideCall_ = false;
    bool insideEvent_ = false;
};

}  // namespace qh::test
