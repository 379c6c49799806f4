#pragma once
// A client of the listener that sends exactly the bytes a test gives and
// reads what comes back, on a plain socket: the half request of a slow
// client, an oversized line, a stream read piece by piece.

#include <chrono>
#include <string>

namespace qh::test {

class RawClient {
public:
    // From `from` (any address of 127/8 is this machine's on Linux: the
    // listener tells them apart); a small `receiveBuffer` for a client whose
    // unread bytes should soon stop the server's writes.
    explicit RawClient(int port, const std::string& from = "127.0.0.1", int receiveBuffer = 0);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& bytes);
    // What arrives until `until` is in it, the server closes, or the time is up.
    std::string ReadUntil(const std::string& until, std::chrono::milliseconds limit);
    // Whether the server closed the connection within `limit` (reading what comes).
    bool ClosedWithin(std::chrono::milliseconds limit);

private:
    int fd_ = -1;
    std::string received_;
};

// One whole request and its whole answer (the server closes after each).
std::string Exchange(int port, const std::string& request, std::chrono::milliseconds limit = std::chrono::seconds(10));
std::string Get(int port, const std::string& path, const std::string& headers = {});

}  // namespace qh::test
