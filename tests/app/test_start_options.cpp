// What the window's program answers on the terminal instead of opening the
// window: help, version and refusals; everything else opens the window.
#include <gtest/gtest.h>

#include "app/start_options.h"

namespace qh {
namespace {

struct StartCase {
    std::vector<std::string> args;
    std::optional<int> exitCode;  // none: the window opens
    const char* out;
    const char* err;
};

TEST(StartOptions, HelpVersionAndRefusalsAnswerOnTheTerminal) {
    const StartCase cases[] = {
        {{"qh7421d"}, std::nullopt, "", ""},
        {{"qh7421d", "--lang", "en"}, std::nullopt, "", ""},
        {{"qh7421d", "--lang=zh"}, std::nullopt, "", ""},
        {{"qh7421d", "--lang"}, std::nullopt, "", ""},
        {{"qh7421d", "-platform", "offscreen"}, std::nullopt, "", ""},
        {{"qh7421d", "--platform=offscreen", "-reverse"}, std::nullopt, "", ""},
        // A value that looks like an option is the option's value.
        {{"qh7421d", "-style", "--help"}, std::nullopt, "", ""},
        {{"qh7421d", "--help"}, 0, "Usage: qh7421d [--lang zh|en]", ""},
        {{"qh7421d", "-h"}, 0, "Usage: qh7421d", ""},
        {{"qh7421d", "--lang", "en", "--version"}, 0, "qh7421d 9.8.7\n", ""},
        {{"qh7421d", "--bogus"}, 2, "", "qh7421d: unknown option --bogus (see --help)\n"},
        {{"qh7421d", "--bogus=1"}, 2, "", "qh7421d: unknown option --bogus (see --help)\n"},
        {{"qh7421d", "-x"}, 2, "", "qh7421d: unknown option -x"},
        {{"qh7421d", "comm.set"}, 2, "", "qh7421d: unexpected argument \"comm.set\""},
    };
    for (const StartCase& c : cases) {
        const std::optional<StartAnswer> answer = AnswerOnTerminal(c.args, "9.8.7");
        const std::string shown = c.args.size() > 1 ? c.args[1] : "(none)";
        ASSERT_EQ(answer.has_value(), c.exitCode.has_value()) << shown;
        if (!answer) continue;
        EXPECT_EQ(answer->exitCode, *c.exitCode) << shown;
        EXPECT_EQ(answer->out.rfind(c.out, 0), 0u) << shown << ": " << answer->out;
        EXPECT_EQ(answer->err.rfind(c.err, 0), 0u) << shown << ": " << answer->err;
        EXPECT_TRUE(answer->out.empty() || answer->err.empty()) << shown;
    }
}

}  // namespace
}  // namespace qh
