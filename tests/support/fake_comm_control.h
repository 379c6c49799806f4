#pragma once
// A serial control for fast, exact tests of the window's handlers: it
// records every call in order, can be told to refuse any member, and lets the
// test deliver bytes and events by hand.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <set>

#include "serial/comm_control.h"

namespace qh::test {

class FakeCommControl final : public CommControl {
public:
    using CommControl::CommControl;

    // --- test controls ---
    QStringList calls;                 // "CommPort=3", "PortOpen=true", "Output=01 03 ...", ...
    std::set<QString> refuse;          // member names to refuse: "CommPort", "Output", ...
    std::set<int> refusedPorts;        // port numbers SetCommPort refuses
    std::set<int> unopenablePorts;     // ports whose open fails
    QList<QByteArray> sent;            // every frame given to Output and accepted
    QByteArray buffer;                 // bytes waiting to be taken by Input
    bool portOpen = false;
    int port = 1;
    QString settings = QStringLiteral("9600,N,8,1");
    int rThreshold = 0;
    int event = 0;
    std::function<void(const QByteArray&)> whileSending;  // runs inside Output

    // Delivers bytes and raises one OnComm with `code` at once.
    void Receive(const QByteArray& bytes, int code = CommEvents::Receive) {
        buffer += bytes;
        Raise(code);
    }
    void Raise(int code) {
        event = code;
        emit OnComm();
    }
    void ClearCalls() { calls.clear(); }

    // --- CommControl ---
    bool SetCommPort(int p) override {
        calls << QStringLiteral("CommPort=%1").arg(p);
        if (refuse.count("CommPort") || refusedPorts.count(p) || portOpen) return false;
        port = p;
        return true;
    }
    int CommPort() const override { return port; }
    bool SetSettings(const QString& s) override {
        calls << QStringLiteral("Settings=%1").arg(s);
        if (refuse.count("Settings")) return false;
        settings = s;
        return true;
    }
    QString Settings() const override { return settings; }
    bool PortOpen() const override { return portOpen; }
    bool SetPortOpen(bool open) override {
        calls << QStringLiteral("PortOpen=%1").arg(open ? "true" : "false");
        if (!open) { portOpen = false; return true; }
        if (refuse.count("PortOpen") || unopenablePorts.count(port)) return false;
        portOpen = true;
        return true;
    }
    bool SetInputMode(int m) override { return Record("InputMode", m); }
    bool SetInputLen(int n) override { return Record("InputLen", n); }
    int InBufferCount() const override { return int(buffer.size()); }
    bool SetInBufferCount(int n) override {
        if (!Record("InBufferCount", n)) return false;
        if (n == 0) buffer.clear();
        return true;
    }
    int OutBufferCount() const override { return 0; }
    bool SetOutBufferCount(int n) override { return Record("OutBufferCount", n); }
    bool SetSThreshold(int n) override { return Record("SThreshold", n); }
    bool SetRThreshold(int n) override {
        if (!Record("RThreshold", n)) return false;
        rThreshold = n;
        return true;
    }
    int RThreshold() const override { return rThreshold; }
    bool Output(const QByteArray& bytes) override {
        calls << QStringLiteral("Output=%1").arg(QString::fromLatin1(bytes.toHex(' ').toUpper()));
        if (whileSending) whileSending(bytes);
        if (refuse.count("Output") || !portOpen) return false;
        sent << bytes;
        return true;
    }
    QByteArray Input() override {
        calls << QStringLiteral("Input");
        if (refuse.count("Input")) return {};
        QByteArray all = buffer;
        buffer.clear();
        return all;
    }
    int CommEvent() const override { return event; }
    QString errorString() const override { return {}; }

private:
    bool Record(const char* member, int value) {
        calls << QStringLiteral("%1=%2").arg(QLatin1String(member)).arg(value);
        return !refuse.count(QLatin1String(member));
    }
};

}  // namespace qh::test
