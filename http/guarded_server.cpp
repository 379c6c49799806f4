#include "http/guarded_server.h"

#include <memory>
#include <string>

#include "http/connection_stream.h"
#include "http/route.h"

namespace qh {

namespace {

// An answer written before cpp-httplib has the connection, then the close.
std::string ShortAnswer(std::string_view status, std::string_view extra, std::string_view body) {
    std::string text = "HTTP/1.1 ";
    text.append(status).append("\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\n").append(extra);
    text.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n\r\n").append(body);
    return text;
}

// A refused client's bytes that have come are read off, so that the close
// does not reset the connection before the client reads why.
constexpr std::size_t kDiscardAtClose = 65536;

// Over TLS before its handshake is over there is no way to answer: a close.
void Refuse(PendingHead& head, std::string_view answer) {
    const socket_t sock = head.socket.Get();
    if (head.channel->Opened()) {
        while (!answer.empty()) {
            const Io sent = head.channel->Send(answer.data(), answer.size());
            if (sent.result != IoResult::Done) break;
            answer.remove_prefix(sent.bytes);
        }
    }
    head.channel.reset();  // TLS's close_notify before the sending side shuts
    ShutSending(sock);
    DiscardArrived(sock, kDiscardAtClose);
}

// Whether the connection can take another request after this one's answer:
// nothing of this one is left unread (a body), and it is not a stream.
bool Keepable(const httplib::Request& req) {
    return (req.method == "GET" || req.method == "HEAD") && !req.has_header("Content-Length") &&
           !req.has_header("Transfer-Encoding") && RouteOf(req.path).kind != RouteKind::Events;
}

}  // namespace

GuardedServer::GuardedServer(ListenerLimits limits, Submit submit, ChannelMaker tls)
    : limits_(limits),
      submit_(std::move(submit)),
      tls_(std::move(tls)),
      addresses_(limits.perAddress),
      kept_(limits.keptPerAddress),
      waiter_(limits.waitingHeads, [this](PendingHead head, Arrival arrival) { Settle(std::move(head), arrival, false); }) {}

void GuardedServer::WidenBacklog() {
    constexpr int kBacklog = 32;
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, kBacklog);  // the system's call, not the server's
}

std::chrono::milliseconds GuardedServer::ReadTime() const {
    return std::chrono::seconds(read_timeout_sec_) + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         std::chrono::microseconds(read_timeout_usec_));
}

std::chrono::milliseconds GuardedServer::WriteTime() const {
    return std::chrono::seconds(write_timeout_sec_) + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          std::chrono::microseconds(write_timeout_usec_));
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    const auto start = std::chrono::steady_clock::now();
    PendingHead head{OwnedSocket(sock), nullptr, {}, HeadScan(limits_.head), {}, start + ReadTime()};
    MakeNonBlocking(sock);
    head.slot = addresses_.Take(PeerEnd(sock).address);
    head.channel = tls_ ? tls_(sock) : std::make_unique<SocketChannel>(sock);
    if (!head.slot.Held()) {
        static const std::string tooMany =
            ShortAnswer("503 Service Unavailable", "Retry-After: 1\r\n", "too many connections from this address\n");
        Refuse(head, tooMany);
        return false;
    }
    // Most heads have come whole by now, or come within a moment.
    const auto firstLookEnd = start + limits_.firstLook;
    Arrival arrival = ReadArrived(head);
    while (arrival == Arrival::Waiting) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(firstLookEnd - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReadable(sock, left)) break;
        arrival = ReadArrived(head);
    }
    if (arrival == Arrival::Waiting) {
        if (waiter_.Hold(head)) return true;
        static const std::string busy =
            ShortAnswer("503 Service Unavailable", "Retry-After: 1\r\n", "too many requests under way\n");
        Refuse(head, busy);
        return false;
    }
    Settle(std::move(head), arrival, true);
    return true;
}

void GuardedServer::Settle(PendingHead head, Arrival arrival, bool onWorker) {
    switch (arrival) {
    case Arrival::Whole:
        if (onWorker) {
            ServeWhole(std::move(head));
            return;
        }
        {
            // std::function copies what it holds: the head goes shared.
            auto shared = std::make_shared<PendingHead>(std::move(head));
            submit_([this, shared] { ServeWhole(std::move(*shared)); });
        }
        return;
    case Arrival::TooLarge: {
        static const std::string tooLarge = ShortAnswer("431 Request Header Fields Too Large", "",
                                                        "request head beyond the listener's bounds\n");
        Refuse(head, tooLarge);
        return;
    }
    case Arrival::Late: {
        static const std::string late = ShortAnswer("408 Request Timeout", "", "request head not sent in time\n");
        // A kept connection left idle is closed without a word, as a client expects.
        if (!head.idle) Refuse(head, late);
        return;
    }
    case Arrival::Waiting:
    case Arrival::Gone:
        return;
    }
}

void GuardedServer::ServeWhole(PendingHead head) {
    for (;;) {
        ConnectionStream stream(head.socket.Get(), *head.channel, std::move(head.bytes), ReadTime(), WriteTime());
        const bool last = !tls_ || ++head.answered >= limits_.keptRequests;
        bool closed = false;
        bool keepable = false;
        // Plain: one request a connection (keep_alive_max_count 1), closed after it.
        process_request(stream, last, closed, [this, &stream, &keepable](httplib::Request& req) {
            keepable = Keepable(req);
            if (req.method == "GET" && RouteOf(req.path).kind == RouteKind::Events)
                stream.ForStream(limits_.streamWriteTime, limits_.streamSendBuffer);
        });
        if (last || closed || !keepable) return;
        head.bytes = stream.Unread();
        if (!KeepForNext(head)) return;
    }
}

bool GuardedServer::KeepForNext(PendingHead& head) {
    if (!head.keptSlot.Held()) {
        head.keptSlot = kept_.Take(PeerEnd(head.socket.Get()).address);
        if (!head.keptSlot.Held()) return false;
    }
    head.scan = HeadScan(limits_.head);
    head.headTime = ReadTime();
    const auto now = std::chrono::steady_clock::now();
    Arrival arrival = Arrival::Waiting;
    if (head.bytes.empty()) {
        head.idle = true;
        head.deadline = now + limits_.keptIdle;
    } else {  // pipelined: the next head began with this one's bytes
        head.idle = false;
        head.deadline = now + head.headTime;
        const HeadVerdict verdict = head.scan.Take(head.bytes);
        if (verdict == HeadVerdict::Whole) return true;
        if (verdict != HeadVerdict::NeedMore) arrival = Arrival::TooLarge;
    }
    if (arrival == Arrival::Waiting) arrival = ReadArrived(head);
    if (arrival == Arrival::Whole) return true;
    if (arrival == Arrival::Waiting) {
        // Idle on the waiter's poll; with no room there, the connection closes.
        static_cast<void>(waiter_.Hold(head));
        return false;
    }
    Settle(std::move(head), arrival, true);
    return false;
}

}  // namespace qh
