/*
 * Checks how ParseCommandLine turns a list of argument strings into a CommandLine value: the
 * defaults, the options over them, and the action chosen from both. The tests pass literal
 * argument lists and read the fields of the returned value, so they need no rig. Trouble is
 * reported inside that value, as Action::Error with a message, and the last test runs a table of
 * such cases. Where several actions are asked for, the tests fix which one wins. CommandLineHelp
 * is checked by searching its text for option names.
 */
#include <gtest/gtest.h>

#include "engine/CommandLine.h"

namespace qelvo {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, DefaultsWithNoArguments) {
    const CommandLine c = ParseCommandLine({});
    EXPECT_EQ(c.action, CommandLine::Action::Run);
    EXPECT_EQ(c.scriptName, "");
    EXPECT_EQ(c.randSeed, 0u);
    EXPECT_EQ(c.audio.device, "");
    EXPECT_EQ(c.audio.rate, 44100);
    EXPECT_EQ(c.audio.bufferFrames, 256);
    EXPECT_EQ(c.audio.attenuator, AudioOptions::Attenuator::Software);
    EXPECT_TRUE(c.syncResults);
}

TEST(CommandLine, TheFirstNameIsTheScriptAndOptionsGoAnywhere) {
    // Mixes the two ways to give a value, as the next argument and after an equals sign, and puts
    // options on both sides of the script name. The second name, second.lst, is neither an error
    // nor a replacement for run1.lst.
    const CommandLine c = ParseCommandLine({"--seed", "42", "run1.lst", "--audio-rate=48000", "second.lst",
                                            "--audio-device", "USB Audio", "--audio-buffer", "128",
                                            "--attenuator", "none", "--no-sync-results"});
    EXPECT_EQ(c.action, CommandLine::Action::Run);
    EXPECT_EQ(c.scriptName, "run1.lst");
    EXPECT_EQ(c.randSeed, 42u);
    EXPECT_EQ(c.audio.rate, 48000);
    EXPECT_EQ(c.audio.device, "USB Audio");
    EXPECT_EQ(c.audio.bufferFrames, 128);
    EXPECT_EQ(c.audio.attenuator, AudioOptions::Attenuator::None);
    EXPECT_FALSE(c.syncResults);
}

TEST(CommandLine, NamesThatLookLikeOptionsAfterTheSeparatorAndWindowsPaths) {
    // After a bare "--" an argument is a name even when it spells an option.
    EXPECT_EQ(ParseCommandLine({"--", "--seed"}).scriptName, "--seed");
    // Backslashes pass through as given; the parser does not rewrite the path.
    EXPECT_EQ(ParseCommandLine({"C:\\tests\\run1.lst"}).scriptName, "C:\\tests\\run1.lst");
    // A single dash is taken as a name, while "-x" in the error table below is refused.
    EXPECT_EQ(ParseCommandLine({"-"}).scriptName, "-");
    // 4294967295 is 2^32 - 1, the largest seed accepted; the error table refuses 4294967296, one
    // more.
    EXPECT_EQ(ParseCommandLine({"--seed=4294967295"}).randSeed, 4294967295u);
}

TEST(CommandLine, TheDryRunOptions) {
    // Repeated --subject options add up instead of replacing each other: the texts are joined in
    // order with a line feed. "--subject=keys=ab" is split at its first equals sign, so the value
    // is "keys=ab".
    const CommandLine c = ParseCommandLine({"--simulate", "--seed", "7", "--subject", "rt=0.8,0.3",
                                            "--subject=keys=ab", "--simulate-out", "out", "--max-commands", "5000",
                                            "run.lst"});
    EXPECT_EQ(c.action, CommandLine::Action::Run);
    EXPECT_TRUE(c.simulate);
    EXPECT_EQ(c.scriptName, "run.lst");
    EXPECT_EQ(c.randSeed, 7u);
    EXPECT_EQ(c.subject, "rt=0.8,0.3\nkeys=ab");
    EXPECT_EQ(c.simulateOut, "out");
    EXPECT_EQ(c.maxCommands, 5000u);
    // Without --max-commands a dry run still has a limit, one million.
    const CommandLine d = ParseCommandLine({"--simulate", "run.lst"});
    EXPECT_EQ(d.maxCommands, 1'000'000u);
    EXPECT_FALSE(ParseCommandLine({"run.lst"}).simulate);
}

TEST(CommandLine, ThePictureCacheLimitIsInMegabytesAndZeroKeepsNone) {
    EXPECT_EQ(ParseCommandLine({}).pictureCacheMB, 512u);
    // Zero is a valid value here, unlike for --max-commands and --max-sound-mb, which refuse it in
    // the error table. That table also refuses 1048577 for this option.
    EXPECT_EQ(ParseCommandLine({"--picture-cache", "0"}).pictureCacheMB, 0u);
    EXPECT_EQ(ParseCommandLine({"--picture-cache=2048", "a.lst"}).pictureCacheMB, 2048u);
    EXPECT_NE(CommandLineHelp("qelvoscript").find("--picture-cache"), std::string::npos);
}

TEST(CommandLine, SoundOptions) {
    const CommandLine defaults = ParseCommandLine({});
    EXPECT_EQ(defaults.audio.driver, "auto");
    EXPECT_FALSE(defaults.audio.driverNamed);
    EXPECT_EQ(defaults.audio.jackServer, "");
    EXPECT_FALSE(defaults.verbose);
    EXPECT_FALSE(defaults.audio.libraryNotes);
    EXPECT_EQ(defaults.audio.recordFile, "");
    EXPECT_EQ(defaults.audio.maxSoundMegabytes, 1024u);
    // driverNamed tells a driver asked for by name from the automatic choice. Giving "auto" counts
    // as not naming one, and it must also clear the flag that an earlier --audio-driver set, which
    // the last row checks.
    const struct {
        Args args;
        const char* driver;
        bool named;
    } drivers[] = {
        {{"--audio-driver", "jack"}, "jack", true},
        {{"--audio-driver=sdl"}, "sdl", true},
        {{"--audio-driver", "pipewire"}, "pipewire", true},
        {{"--audio-driver", "auto"}, "auto", false},
        {{"--audio-driver", "jack", "--audio-driver", "auto"}, "auto", false},  // the last wins
    };
    for (const auto& d : drivers) {
        const CommandLine c = ParseCommandLine(d.args);
        EXPECT_EQ(c.action, CommandLine::Action::Run);
        EXPECT_EQ(c.audio.driver, d.driver) << d.args.back();
        EXPECT_EQ(c.audio.driverNamed, d.named) << d.args.back();
    }
    // One option, --verbose, switches on two fields: the general one and the sound library's
    // notes.
    const CommandLine j = ParseCommandLine({"--jack-server", "studio", "--verbose"});
    EXPECT_EQ(j.audio.jackServer, "studio");
    EXPECT_TRUE(j.verbose);
    EXPECT_TRUE(j.audio.libraryNotes);
    const CommandLine c = ParseCommandLine({"--record-audio", "out/mix.wav", "--max-sound-mb=64", "run.lst"});
    EXPECT_EQ(c.audio.recordFile, "out/mix.wav");
    EXPECT_EQ(c.audio.maxSoundMegabytes, 64u);
    EXPECT_EQ(c.scriptName, "run.lst");
    // Listing devices takes precedence over running a script that is also named, and help takes
    // precedence over listing.
    EXPECT_EQ(ParseCommandLine({"--list-audio-devices", "run.lst"}).action, CommandLine::Action::ListAudioDevices);
    EXPECT_EQ(ParseCommandLine({"--list-audio-devices", "--help"}).action, CommandLine::Action::Help);
}

// --seed random asks the program for a fresh seed; a number given after it wins again.
TEST(CommandLine, SeedRandomSessionRecordAndPilot) {
    // "random" is not a given number, so seedGiven stays false while randomSeed is set.
    CommandLine c = ParseCommandLine({"--seed", "random", "x.lst"});
    EXPECT_TRUE(c.randomSeed);
    EXPECT_FALSE(c.seedGiven);
    // The later number has to clear randomSeed as well as store 12, or both ways of seeding would
    // be asked for at once.
    c = ParseCommandLine({"--seed=random", "--seed", "12", "x.lst"});
    EXPECT_FALSE(c.randomSeed);
    EXPECT_TRUE(c.seedGiven);
    EXPECT_EQ(c.randSeed, 12u);
    EXPECT_FALSE(ParseCommandLine({"x.lst"}).seedGiven);
    // "none" comes through as plain text in the same field as a path, so whoever reads
    // sessionRecord has to tell the two apart.
    EXPECT_EQ(ParseCommandLine({"--session-record", "none", "x.lst"}).sessionRecord, "none");
    EXPECT_EQ(ParseCommandLine({"--session-record=/data/s.jsonl", "x.lst"}).sessionRecord, "/data/s.jsonl");
    // A pilot run accepts --subject and --simulate-out without --simulate. The subject text keeps
    // its blanks and comma, since it is one argument.
    c = ParseCommandLine({"--pilot", "--pilot-speed", "10", "--subject", "ask=Anna M, S2", "--simulate-out", "o",
                          "x.lst"});
    // The message is printed on failure because it says which argument was refused.
    EXPECT_EQ(c.action, CommandLine::Action::Run) << c.message;
    EXPECT_TRUE(c.pilot);
    EXPECT_EQ(c.pilotSpeed, 10);
    EXPECT_EQ(c.subject, "ask=Anna M, S2");
    EXPECT_EQ(c.simulateOut, "o");
    EXPECT_EQ(ParseCommandLine({"--pilot", "x.lst"}).pilotSpeed, 1);
}

TEST(CommandLine, HelpIsAskedFor) {
    EXPECT_EQ(ParseCommandLine({"--help"}).action, CommandLine::Action::Help);
    // Help wins even when a script name came before it.
    EXPECT_EQ(ParseCommandLine({"x.lst", "-h"}).action, CommandLine::Action::Help);
    const std::string help = CommandLineHelp("qelvoscript");
    // A new option has to be added to this list by hand for its help text to be checked here.
    for (const char* option : {"--seed", "--audio-device", "--audio-rate", "--audio-buffer", "--attenuator", "--simulate",
                               "--subject", "--simulate-out", "--max-commands", "--no-sync-results", "--help",
                               "--audio-driver", "--list-audio-devices", "--record-audio", "--max-sound-mb",
                               "--jack-server", "--verbose"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(CommandLine, CheckTakesTheScriptAndTheDeviceRate) {
    // --check uses the same --audio-rate option as a real run, so a script can be checked for the
    // rate it will be played at.
    const CommandLine c = ParseCommandLine({"--check", "--audio-rate", "48000", "run1.lst"});
    EXPECT_EQ(c.action, CommandLine::Action::Check);
    EXPECT_EQ(c.scriptName, "run1.lst");
    EXPECT_EQ(c.audio.rate, 48000);
    EXPECT_EQ(ParseCommandLine({"run1.lst", "--check"}).action, CommandLine::Action::Check);
    // --check without a script is an error in the table below, yet with --help no script is
    // needed: help is decided before that rule counts.
    EXPECT_EQ(ParseCommandLine({"--check", "--help"}).action, CommandLine::Action::Help);
    EXPECT_NE(CommandLineHelp("qelvoscript").find("--check"), std::string::npos);
}

TEST(CommandLine, VersionIsAskedForAndHelpWinsOverIt) {
    // Version needs no script and wins over running one; help beats version in either order.
    EXPECT_EQ(ParseCommandLine({"--version"}).action, CommandLine::Action::Version);
    EXPECT_EQ(ParseCommandLine({"x.lst", "--version"}).action, CommandLine::Action::Version);
    EXPECT_EQ(ParseCommandLine({"--version", "--help"}).action, CommandLine::Action::Help);
    EXPECT_EQ(ParseCommandLine({"--help", "--version"}).action, CommandLine::Action::Help);
    // After the separator "--version" is a script name, so the action is Run.
    EXPECT_EQ(ParseCommandLine({"--", "--version"}).action, CommandLine::Action::Run);
}

TEST(CommandLine, BadOptionsAndValuesAreErrorsThatSayWhat) {
    // Each row pairs arguments with a piece of text the error message must contain. A bad value is
    // expected to be quoted itself, as in "12abc"; an empty or missing value cannot be, so those
    // rows look for the option's name. "--seed" followed by "-1" takes "-1" as the value and not
    // as another option. The rows also cover flags given a value, options that need --simulate or
    // --pilot beside them, and modes that exclude each other.
    const struct {
        Args args;
        const char* mentions;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"-x"}, "-x"},
        {{"--seed"}, "--seed"},
        {{"--seed", "-1"}, "-1"},
        {{"--seed", "4294967296"}, "4294967296"},
        {{"--seed", "12abc"}, "12abc"},
        {{"--seed", ""}, "--seed"},
        {{"--seed", "1.5"}, "1.5"},
        {{"--audio-rate", "0"}, "--audio-rate"},
        {{"--audio-rate", "44100Hz"}, "44100Hz"},
        {{"--audio-rate", "99999999999999999999999"}, "--audio-rate"},
        {{"--audio-buffer", "8"}, "--audio-buffer"},
        {{"--audio-buffer=100000"}, "100000"},
        {{"--audio-buffer", "65536"}, "65536"},
        {{"--audio-device", ""}, "--audio-device"},
        {{"--attenuator", "hardware"}, "hardware"},
        {{"--attenuator"}, "--attenuator"},
        {{"--help=yes"}, "--help"},
        {{"--check"}, "--check"},
        {{"--check=yes", "x.lst"}, "--check"},
        {{"--simulate=1", "x.lst"}, "--simulate"},
        {{"--simulate"}, "script"},
        {{"--subject", "clicks", "x.lst"}, "--simulate"},
        {{"--simulate-out", "/tmp/o", "x.lst"}, "--simulate"},
        {{"--simulate", "--max-commands", "0", "x.lst"}, "--max-commands"},
        {{"--simulate", "--max-commands", "many", "x.lst"}, "many"},
        {{"--simulate", "--simulate-out=", "x.lst"}, "--simulate-out"},
        {{"--picture-cache", "-1"}, "-1"},
        {{"--picture-cache", "256MB"}, "256MB"},
        {{"--picture-cache=1048577"}, "1048577"},
        {{"--no-sync-results=1"}, "--no-sync-results"},
        {{"--version=1"}, "--version"},
        {{"--audio-driver"}, "--audio-driver"},
        {{"--audio-driver="}, "--audio-driver needs a driver name"},
        {{"--jack-server"}, "--jack-server"},
        {{"--jack-server="}, "--jack-server needs a server name"},
        {{"--verbose=yes"}, "--verbose"},
        {{"--record-audio", ""}, "--record-audio"},
        {{"--max-sound-mb", "0"}, "--max-sound-mb"},
        {{"--max-sound-mb", "1e3"}, "1e3"},
        {{"--list-audio-devices=yes"}, "--list-audio-devices"},
        {{"--check", "--simulate", "x.lst"}, "one at a time"},
        {{"--simulate", "x.lst", "--check"}, "one at a time"},
        {{"--seed", "Random"}, "Random"},
        {{"--seed", "random1"}, "or random"},
        {{"--session-record", ""}, "--session-record"},
        {{"--pilot", "--simulate", "x.lst"}, "--pilot goes alone"},
        {{"--pilot", "--check", "x.lst"}, "--pilot goes alone"},
        {{"--pilot"}, "script"},
        {{"--pilot-speed", "4", "x.lst"}, "with --pilot"},
        {{"--pilot", "--pilot-speed", "0", "x.lst"}, "--pilot-speed"},
        {{"--subject", "clicks", "x.lst"}, "with --simulate or --pilot"},
        {{"--pilot", "--max-commands", "5", "x.lst"}, "with --simulate"},
    };
    for (const auto& c : cases) {
        const CommandLine r = ParseCommandLine(c.args);
        // Each row has at least one argument, so args[0] exists and can label the failure.
        EXPECT_EQ(r.action, CommandLine::Action::Error) << c.args[0];
        // Searching for a part of the message leaves the wording around it free to change.
        EXPECT_NE(r.message.find(c.mentions), std::string::npos) << r.message;
    }
}

}  // namespace
}  // namespace qelvo
