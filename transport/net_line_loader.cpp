/*
 * Makes network lines, either from classes linked into the program or through a module looked up
 * when a line is asked for. A failed load still yields a line object, so callers meet the problem
 * in Open, where they handle an unreachable line anyway.
 */
#include "transport/net_line_loader.h"

#ifdef QH_NET_LINES_LINKED
#include "transport/net_line_make.h"
#else
#include "process/program_modules.h"
#endif

namespace qh {

namespace {

#ifndef QH_NET_LINES_LINKED
// Stands in for a network line when the module is not to be had: every Open
// fails with the reason, as a line that cannot be reached does.
class UnavailableLinePort : public LinePort {
public:
    UnavailableLinePort(QString reason, QObject* parent) : LinePort(parent), reason_(std::move(reason)) {}

    bool Open(const Endpoint&, qint32) override { return Fail(LineError::Other, reason_); }
    // Kept although the line never opens, so BaudRate gives back what was set, or 9600 before
    // that.
    bool SetBaudRate(qint32 baud) override { baud_ = baud; return true; }
    qint32 BaudRate() const override { return baud_; }
    void ClearInput() override {}
    void ClearOutput() override {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QString reason_;
    qint32 baud_ = 9600;
};
#endif

}  // namespace

// A non-null parent owns the line as well, so the returned pointer must be destroyed before the
// parent; the line then takes itself off the parent's list and is not deleted twice.
std::unique_ptr<LinePort> MakeNetLinePort(NetLineKind kind, QObject* parent) {
#ifdef QH_NET_LINES_LINKED
    return std::unique_ptr<LinePort>(MakeNetLine(kind, parent));
#else
    using MakeFn = LinePort* (*)(int kind, QObject* parent);
    const Result<std::vector<void*>, Failure> make =
        LoadModule(ModuleCandidates(ProgramDir(nullptr), QStringLiteral("qh7421d-net")), {QStringLiteral("qh_net_make_line_port")});
    if (!make)
        return std::make_unique<UnavailableLinePort>(
            QStringLiteral("the network line module cannot be loaded (%1)").arg(QString::fromStdString(make.error().text)),
            parent);
    return std::unique_ptr<LinePort>(reinterpret_cast<MakeFn>(make->front())(static_cast<int>(kind), parent));
#endif
}

}  // namespace qh
