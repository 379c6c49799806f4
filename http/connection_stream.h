#pragma once
// One connection as cpp-httplib reads and writes it, once its head has come
// whole: the head's bytes already read are served first, then the
// connection's channel (plain or TLS), each read and write waiting at most its time. A stream's writes get their
// own time (ForStream): a client that takes nothing for that long is dropped.

#include <httplib.h>

#include <chrono>
#include <string>

#include "http/channel.h"

namespace qh {

class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(socket_t sock, Channel& channel, std::string arrived, std::chrono::milliseconds readTime,
                     std::chrono::milliseconds writeTime);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock_; }

    void ForStream(std::chrono::milliseconds writeTime, int sendBuffer);
    // The bytes read with the head and not taken since: the next request's beginning.
    [[nodiscard]] std::string Unread() const { return arrived_.substr(taken_); }

private:
    socket_t sock_;
    Channel& channel_;
    std::string arrived_;
    std::size_t taken_ = 0;
    std::chrono::milliseconds readTime_;
    std::chrono::milliseconds writeTime_;
};

}  // namespace qh
