// The --mqtt options of poll: what they make of the MQTT output, and which
// command lines are refused with which exit code.
#include <QCommandLineParser>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cli/exit_codes.h"
#include "cli/mqtt_options.h"

namespace qh::cli {
namespace {

// The two secrets differ so that a test can tell which source a password came from.
// RefusedCommandLines also searches error texts for both.
constexpr const char* kSecret = "s3cret-from-file";
constexpr const char* kEnvSecret = "s3cret-from-env";

// Each test gets a new instance, and so a folder and files of its own. Read turns an argument list
// into the raw result, refusals included; SetUp with arguments builds on it for command lines that
// must be accepted.
class MqttOptions : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The line ending belongs to the file and not to the password: tests expect exactly
        // kSecret back, so reading has to drop both the carriage return and the line feed.
        Write("password", QByteArray(kSecret) + "\r\n");
        Write("empty", "");
        Write("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    }

    QString Path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    // ASSERT_TRUE needs a function returning void, and on failure it leaves just this function,
    // not its caller. The file is flushed and closed when the local QFile goes out of scope.
    void Write(const char* name, const QByteArray& content)
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // args without the program name; $DIR stands for the temporary folder.
    using Request = Result<std::optional<MqttSetUp>, Failure>;

    Request Read(QStringList args, bool withEnvPassword = false)
    {
        // args is a copy, so the replacement leaves the caller's list as written.
        // RefusedCommandLines relies on this by tracing the unexpanded arguments.
        for (QString& arg : args)
            arg.replace(QStringLiteral("$DIR"), dir_.path());
        QCommandLineParser parser;
        // The options must be registered before parse, which reports unknown ones as errors.
        AddMqttOptions(parser);
        // parse takes the first element for the program name and skips it, so without this the
        // first option would be lost.
        args.prepend(QStringLiteral("poll"));
        EXPECT_TRUE(parser.parse(args)) << parser.errorText().toStdString();
        // Starts out empty and is filled by hand, so a password variable set on the test machine
        // cannot change a result.
        QProcessEnvironment environment;
        if (withEnvPassword)
            environment.insert(QLatin1String(kMqttPasswordVariable), QLatin1String(kEnvSecret));
        // Device 4 and the port path are fixed here. They come back in the settings as device 4
        // and as the client ID ending "-ttyUSB0-4".
        return ReadMqttOptions(parser, {{4, {}}}, QStringLiteral("/dev/ttyUSB0"), environment);
    }

    // What a command line that is accepted and asks for MQTT makes.
    MqttSetUp SetUp(const QStringList& args, bool withEnvPassword = false)
    {
        Request request = Read(args, withEnvPassword);
        EXPECT_TRUE(request) << request.error().text;
        // There are two layers to check: the Result may hold a failure, and a successful one may
        // hold an empty optional when MQTT was not asked for. Either is recorded as a test failure
        // and an empty value returned, because ASSERT macros cannot be used in a function that
        // returns a value.
        if (!request || !*request) {
            ADD_FAILURE() << "no MQTT output";
            return {};
        }
        return **request;
    }

    QTemporaryDir dir_;
};

TEST_F(MqttOptions, WithoutMqttNothingIsWanted)
{
    const Request request = Read({});
    ASSERT_TRUE(request) << request.error().text;
    // Success with an empty optional: leaving MQTT out is not an error.
    EXPECT_FALSE(*request);
}

TEST_F(MqttOptions, RefusedCommandLines)
{
    struct Case {
        QStringList args;
        int exitCode;
        const char* errorPart;
    };
    // Bad option values and combinations end in kExitUsage; files that are missing, unreadable or
    // without a password end in kExitFile. The queue rows sit just outside the range at 0 and
    // 1000001, then try a sign, a word and an empty value. The upper limit itself is accepted in
    // SettingsFromAFullCommandLine.
    const Case cases[] = {
        {{"--mqtt-queue", "5"}, kExitUsage, "--mqtt-queue needs --mqtt"},
        {{"--ha-discovery"}, kExitUsage, "--ha-discovery needs --mqtt"},
        {{"--mqtt-password-file", "$DIR/password"}, kExitUsage, "needs --mqtt"},
        {{"--mqtt", "http://h/p"}, kExitUsage, "--mqtt: "},
        {{"--mqtt", "mqtt://gw:pw@h/p"}, kExitUsage, "password"},
        {{"--mqtt", "mqtt://h/p", "--mqtt-ca", "$DIR/ca.pem"}, kExitUsage, "mqtts://"},
        {{"--mqtt", "mqtts://h/p", "--mqtt-ca", "$DIR/missing.pem"}, kExitFile, "missing.pem"},
        {{"--mqtt", "mqtt://h/p", "--mqtt-password-file", "$DIR/password"}, kExitUsage, "user name"},
        {{"--mqtt", "mqtt://gw@h/p", "--mqtt-password-file", "$DIR/missing"}, kExitFile, "missing"},
        {{"--mqtt", "mqtt://gw@h/p", "--mqtt-password-file", "$DIR/empty"}, kExitFile, "no password"},
        {{"--mqtt", "mqtt://gw@h/p", "--mqtt-password-file", "$DIR"}, kExitFile, "cannot read"},
        {{"--mqtt", "mqtt://h/p", "--mqtt-queue", "0"}, kExitUsage, "1 to 1000000"},
        {{"--mqtt", "mqtt://h/p", "--mqtt-queue", "1000001"}, kExitUsage, "1 to 1000000"},
        {{"--mqtt", "mqtt://h/p", "--mqtt-queue", "-1"}, kExitUsage, "1 to 1000000"},
        {{"--mqtt", "mqtt://h/p", "--mqtt-queue", "ten"}, kExitUsage, "1 to 1000000"},
        {{"--mqtt", "mqtt://h/p", "--mqtt-queue", ""}, kExitUsage, "1 to 1000000"},
        {{"--mqtt", "mqtt://h/p", "--mqtt-client-id", ""}, kExitUsage, "--mqtt-client-id"},
        {{"--mqtt", "mqtt://h/p", "--ha-prefix", "a/#"}, kExitUsage, "--ha-prefix"},
        {{"--mqtt", "mqtt://h/p", "--ha-prefix", ""}, kExitUsage, "--ha-prefix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // The environment password is set for every case, so the search for kEnvSecret below has
        // something to find if a message leaked it.
        const Request request = Read(c.args, true);
        // Stops the whole loop at the first accepted command line, since there is no error to look
        // at then.
        ASSERT_FALSE(request);
        const std::string& error = request.error().text;
        EXPECT_EQ(ExitCodeFor(request.error().kind), c.exitCode);
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        EXPECT_EQ(error.find(kSecret), std::string::npos);
        EXPECT_EQ(error.find(kEnvSecret), std::string::npos);
    }
}

TEST_F(MqttOptions, PasswordComesFromTheFileOrTheEnvironment)
{
    struct Case {
        QStringList args;
        bool envPassword;
        // nullopt means that no password is set, which is not the same as an empty one.
        std::optional<QByteArray> password;
    };
    // The first two rows differ just in the environment password and expect the same result: the
    // file wins when both are present.
    const Case cases[] = {
        {{"--mqtt", "mqtt://gw@h/p", "--mqtt-password-file", "$DIR/password"}, false, QByteArray(kSecret)},
        {{"--mqtt", "mqtt://gw@h/p", "--mqtt-password-file", "$DIR/password"}, true, QByteArray(kSecret)},
        {{"--mqtt", "mqtt://gw@h/p"}, true, QByteArray(kEnvSecret)},
        {{"--mqtt", "mqtt://gw@h/p"}, false, std::nullopt},
        {{"--mqtt", "mqtt://h/p"}, true, std::nullopt},  // no user: no password sent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(SetUp(c.args, c.envPassword).settings.password, c.password);
    }
}

TEST_F(MqttOptions, APasswordFileOthersCanReadIsUsedWithAWarning)
{
    const QStringList args{"--mqtt", "mqtt://gw@h/p", "--mqtt-password-file", "$DIR/password"};
    // Set explicitly because the permissions of a new file depend on the umask of the test run.
    ASSERT_TRUE(QFile::setPermissions(Path("password"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_TRUE(SetUp(args).warnings.isEmpty());
    ASSERT_TRUE(QFile::setPermissions(Path("password"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    const MqttSetUp request = SetUp(args);
    EXPECT_EQ(request.settings.password, QByteArray(kSecret));
    // Must hold before front() is called, which is not allowed on an empty list.
    ASSERT_EQ(request.warnings.size(), 1);
    EXPECT_TRUE(request.warnings.front().contains(QStringLiteral("chmod o-rwx '%1'").arg(Path("password"))))
        << request.warnings.front().toStdString();
}

TEST_F(MqttOptions, SettingsFromAFullCommandLine)
{
    const MqttSetUp request = SetUp({"--mqtt", "mqtts://gw@broker:8884/site/a", "--mqtt-ca", "$DIR/ca.pem",
                                     "--mqtt-queue", "1000000", "--mqtt-client-id", "gateway-7",
                                     "--ha-discovery", "--ha-prefix", "ha"});
    const MqttSinkSettings& s = request.settings;
    EXPECT_TRUE(s.url.tls);
    EXPECT_EQ(s.url.host, QStringLiteral("broker"));
    EXPECT_EQ(s.url.port, 8884);
    // The slash after the port separates and is dropped, while the one inside the path stays:
    // ":8884/site/a" gives port 8884 and prefix "site/a".
    EXPECT_EQ(s.url.prefix, QStringLiteral("site/a"));
    EXPECT_EQ(s.caFile, Path("ca.pem"));
    EXPECT_EQ(s.queueCapacity, 1000000u);
    EXPECT_EQ(s.clientId, QStringLiteral("gateway-7"));
    EXPECT_TRUE(s.haDiscovery);
    EXPECT_EQ(s.discoveryPrefix, QStringLiteral("ha"));
    // Comes from the device Read passes in, not from the command line.
    EXPECT_EQ(s.device, 4);
}

TEST_F(MqttOptions, DefaultsKeepTheClientIdFixedPerPortAndDevice)
{
    const MqttSinkSettings s = SetUp({"--mqtt", "mqtt://h"}).settings;
    EXPECT_EQ(s.queueCapacity, kDefaultMqttQueue);
    EXPECT_FALSE(s.haDiscovery);
    EXPECT_EQ(s.discoveryPrefix, QStringLiteral("homeassistant"));
    EXPECT_TRUE(s.clientId.startsWith(QStringLiteral("qh7421d-")));
    EXPECT_TRUE(s.clientId.endsWith(QStringLiteral("-ttyUSB0-4"))) << s.clientId.toStdString();
    // A second, separate reading must give the same ID, which rules out a random or time-based
    // part.
    EXPECT_EQ(s.clientId, SetUp({"--mqtt", "mqtt://h"}).settings.clientId);
}

}  // namespace
}  // namespace qh::cli
