#include "broker_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qh::mqtt_test {

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

}  // namespace

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

BrokerProcess::BrokerProcess() { process_.setProcessChannelMode(QProcess::MergedChannels); }

BrokerProcess::~BrokerProcess() { Stop(); }

bool BrokerProcess::Start(const BrokerConfig& config)
{
    if (port_ == 0)
        port_ = FreePort();
    const QString folder = dir_.path();
    QByteArray conf;
    conf += "listener " + QByteArray::number(port_) + " 127.0.0.1\n";
    conf += "persistence true\npersistence_location " + folder.toUtf8() + "/\n";
    conf += "log_dest file " + folder.toUtf8() + "/mosquitto.log\nlog_type all\n";
    // Started as root the broker would switch to its own user, which cannot
    // write this folder.
    if (const passwd* me = ::getpwuid(::geteuid()))
        conf += QByteArray("user ") + me->pw_name + "\n";
    if (!config.user.isEmpty()) {
        const QString passwords = folder + QStringLiteral("/passwords");
        if (!WriteFile(passwords, (config.user + QLatin1Char(':') + config.password + QLatin1Char('\n')).toUtf8()))
            return false;
        // Hashes the file in place; the password never appears as an argument.
        if (QProcess::execute(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-U"), passwords}) != 0)
            return false;
        conf += "allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n";
    } else {
        conf += "allow_anonymous true\n";
    }
    if (!config.certFile.isEmpty()) {
        conf += "certfile " + config.certFile.toUtf8() + "\nkeyfile " + config.keyFile.toUtf8() + "\n";
    }
    const QString confPath = folder + QStringLiteral("/mosquitto.conf");
    if (!WriteFile(confPath, conf))
        return false;

    process_.start(QStringLiteral("/usr/sbin/mosquitto"), {QStringLiteral("-c"), confPath});
    if (!process_.waitForStarted(5000))
        return false;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (Accepts(port_))
            return true;
        if (process_.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
    return false;
}

void BrokerProcess::Stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString BrokerProcess::Log() const
{
    QFile file(dir_.path() + QStringLiteral("/mosquitto.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace qh::mqtt_test
