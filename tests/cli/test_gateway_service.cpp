// The Windows service's names and command line, which the SCM stores and
// Windows' C runtime splits again: built here, checked on Linux too.
#include <gtest/gtest.h>

#include "cli/gateway_service.h"
#include "process/windows_command_line.h"

namespace qh {
namespace {

struct QuoteCase {
    const wchar_t* argument;
    const wchar_t* quoted;
};

// CommandLineToArgvW reads each right-hand side back as the left-hand one.
TEST(WindowsCommandLine, EachArgumentIsQuotedAsTheRuntimeReadsItBack) {
    const QuoteCase cases[] = {
        {L"gateway", L"gateway"},
        {L"C:\\ProgramData\\qh7421d\\line.toml", L"C:\\ProgramData\\qh7421d\\line.toml"},  // no quotes needed
        {L"", L"\"\""},                                                                    // still an argument
        {L"C:\\Program Files\\QH7421D\\qh7421d-cli.exe", L"\"C:\\Program Files\\QH7421D\\qh7421d-cli.exe\""},
        {L"C:\\gw dir\\", L"\"C:\\gw dir\\\\\""},            // a last backslash must not escape the closing quote
        {L"a\"b", L"\"a\\\"b\""},                            // a quote kept, not ending the argument
        {L"a\\\"b c", L"\"a\\\\\\\"b c\""},                  // a backslash before a quote doubled, the quote escaped
        {L"x\\\\y z", L"\"x\\\\y z\""},                      // backslashes elsewhere left as they are
        {L"tab\there", L"\"tab\there\""},
        {L"\" --remove-service \"", L"\"\\\" --remove-service \\\"\""},  // no way to smuggle in an option
    };
    for (const QuoteCase& c : cases) EXPECT_EQ(QuoteWindowsArgument(c.argument), std::wstring(c.quoted));
}

TEST(GatewayService, NamedAfterTheConfigurationFile) {
    EXPECT_EQ(cli::GatewayServiceName(QStringLiteral("C:/ProgramData/qh7421d/line.toml")), QStringLiteral("qh7421d-gateway-line"));
    EXPECT_EQ(cli::GatewayServiceName(QStringLiteral("/x/hall 2.v1.toml")), QStringLiteral("qh7421d-gateway-hall-2.v1"));
    EXPECT_EQ(cli::GatewayServiceName(QStringLiteral("/x/a\"b.toml")), QStringLiteral("qh7421d-gateway-a-b"));
    EXPECT_EQ(cli::GatewayServiceName(QStringLiteral("/x/车间.toml")), QStringLiteral("qh7421d-gateway-车间"));
}

TEST(GatewayService, CommandLineQuotesTheProgramAndTheFile) {
    EXPECT_EQ(cli::GatewayServiceCommandLine(QStringLiteral("C:\\Program Files\\QH7421D\\qh7421d-cli.exe"),
                                             QStringLiteral("C:\\Gateway files\\line.toml")),
              QStringLiteral("\"C:\\Program Files\\QH7421D\\qh7421d-cli.exe\" gateway --service \"C:\\Gateway files\\line.toml\""));
}

TEST(GatewayService, LogLiesBesideTheConfiguration) {
    EXPECT_EQ(cli::GatewayServiceLogPath(QStringLiteral("/etc/gw/hall.v1.toml")), QStringLiteral("/etc/gw/hall.v1.log"));
}

}  // namespace
}  // namespace qh
