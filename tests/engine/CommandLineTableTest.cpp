// Walks the option table, so that a new row is held to the same rules as the old ones: its
// bounds are the ones enforced, its refusals name it, and --help lists it.
#include <gtest/gtest.h>

#include <limits>

#include "engine/CommandLine.h"

namespace qelvo {
namespace {

using Kind = CommandLineOption::Kind;

// The arguments that give `o` the value `value`, with what it goes with and a script, so that
// only the value can be wrong.
std::vector<std::string> With(const CommandLineOption& o, const std::string& value) {
    // The order matters to callers: companion option, name, value, script. Of several companions
    // the first is taken, so "--simulate|--pilot" gives "--simulate"; without a bar, find returns
    // npos and substr takes the whole text.
    std::vector<std::string> args;
    if (!o.goesWith.empty()) args.emplace_back(o.goesWith.substr(0, o.goesWith.find('|')));
    args.emplace_back(o.name);
    if (o.kind != Kind::Flag) args.push_back(value);
    args.emplace_back("x.lst");
    return args;
}

// Checks the message as well as the action, so a refusal for some other reason does not pass.
void ExpectRefused(const std::vector<std::string>& args, const std::string& mentions) {
    const CommandLine r = ParseCommandLine(args);
    EXPECT_EQ(r.action, CommandLine::Action::Error) << args[args.size() - 2];
    EXPECT_NE(r.message.find(mentions), std::string::npos) << r.message;
}

TEST(CommandLineTable, EveryNumberTakesItsBoundsAndRefusesOnePast) {
    for (const CommandLineOption& o : CommandLineOptions()) {
        if (o.kind != Kind::Number) continue;
        const std::string name(o.name);
        SCOPED_TRACE(name);
        EXPECT_NE(ParseCommandLine(With(o, std::to_string(o.min))).action, CommandLine::Action::Error);
        EXPECT_NE(ParseCommandLine(With(o, std::to_string(o.max))).action, CommandLine::Action::Error);
        // Skipped at a minimum of 0, where one less would wrap round to a huge number; the check
        // on the maximum guards the other end likewise. A minimum of 1 would have "0" refused,
        // quoted in the message.
        if (o.min > 0) ExpectRefused(With(o, std::to_string(o.min - 1)), "\"" + std::to_string(o.min - 1) + "\"");
        if (o.max < std::numeric_limits<std::uint64_t>::max())
            ExpectRefused(With(o, std::to_string(o.max + 1)), "\"" + std::to_string(o.max + 1) + "\"");
        // Signs, spaces, exponents and hex prefixes are refused, so the whole value must be plain
        // decimal digits.
        for (const char* bad : {"", "-1", "+5", " 5", "5 ", "1e3", "0x10"}) ExpectRefused(With(o, bad), name);
    }
}

TEST(CommandLineTable, EveryWordIsTakenAndOthersAreRefusedWithTheList) {
    for (const CommandLineOption& o : CommandLineOptions()) {
        if (o.kind != Kind::Word) continue;
        SCOPED_TRACE(std::string(o.name));
        for (std::string_view word : o.words())
            EXPECT_NE(ParseCommandLine(With(o, std::string(word))).action, CommandLine::Action::Error);
        const CommandLine r = ParseCommandLine(With(o, "nonesuch"));
        ASSERT_EQ(r.action, CommandLine::Action::Error);
        // The refusal must offer every accepted word, so a word added to a row has to show up in
        // the message too.
        for (std::string_view word : o.words()) EXPECT_NE(r.message.find(word), std::string::npos) << r.message;
        ExpectRefused(With(o, ""), std::string(o.name));
    }
}

TEST(CommandLineTable, ValuesGoWhereTheyAreAskedAndFlagsTakeNone) {
    for (const CommandLineOption& o : CommandLineOptions()) {
        const std::string name(o.name);
        SCOPED_TRACE(name);
        if (o.kind == Kind::Flag) {
            // The "=value" spelling is tried only on names that begin with two dashes.
            if (name.rfind("--", 0) == 0) ExpectRefused({name + "=1"}, name + " takes no value");
            continue;
        }
        // The name stands alone, without its companion or a script, so the missing value must be
        // reported ahead of either.
        ExpectRefused({name}, "option " + name + " needs a value");
        if (o.kind == Kind::Text && !o.needs.empty()) ExpectRefused(With(o, ""), name);
        // Finding x.lst as the script proves that "--seed" was consumed as the value and not read
        // as an option.
        if (o.kind == Kind::Text) {
            // The value after the name, even one that looks like an option.
            const CommandLine r = ParseCommandLine(With(o, "--seed"));
            EXPECT_NE(r.action, CommandLine::Action::Error) << r.message;
            EXPECT_EQ(r.scriptName, "x.lst");
        }
    }
}

TEST(CommandLineTable, AnOptionThatGoesWithAnotherIsRefusedAlone) {
    for (const CommandLineOption& o : CommandLineOptions()) {
        if (o.goesWith.empty()) continue;
        SCOPED_TRACE(std::string(o.name));
        std::vector<std::string> alone = With(o, o.kind == Kind::Number ? std::to_string(o.min) : "a");
        // Removes the companion, which With puts first whenever goesWith is not empty; the skip
        // above guarantees that. The value itself is valid, so only the missing companion can
        // cause the refusal.
        alone.erase(alone.begin());
        ExpectRefused(alone, std::string(o.name));
        // "--simulate|--pilot" is said "--simulate or --pilot".
        std::string hosts(o.goesWith);
        for (std::size_t bar; (bar = hosts.find('|')) != std::string::npos;) hosts.replace(bar, 1, " or ");
        ExpectRefused(alone, "with " + hosts);
    }
}

TEST(CommandLineTable, HelpListsEveryNamedRowOnceAtTheStartOfALine) {
    const std::string help = CommandLineHelp("qelvoscript");
    for (const CommandLineOption& o : CommandLineOptions()) {
        // The space at the end keeps a name from matching a longer one that begins with it, as
        // "--sim" would match "--simulate".
        const std::string line = "\n  " + std::string(o.name) + (o.valueName.empty() ? " " : " " + std::string(o.valueName) + " ");
        const std::size_t at = help.find(line);
        // A row without help text is still parsed but must not appear in the list.
        if (o.help.empty()) {
            EXPECT_EQ(at, std::string::npos) << o.name;
            continue;
        }
        // Has to stop the test here: with at equal to npos, at + 1 would wrap to 0 and the next
        // search would start over.
        ASSERT_NE(at, std::string::npos) << o.name;
        EXPECT_EQ(help.find(line, at + 1), std::string::npos) << o.name;
    }
}

}  // namespace
}  // namespace qelvo
