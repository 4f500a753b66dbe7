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
}

TEST(CommandLine, TheFirstNameIsTheScriptAndOptionsGoAnywhere) {
    const CommandLine c = ParseCommandLine({"--seed", "42", "run1.lst", "--audio-rate=48000", "second.lst",
                                            "--audio-device", "USB Audio", "--audio-buffer", "128",
                                            "--attenuator", "none"});
    EXPECT_EQ(c.action, CommandLine::Action::Run);
    EXPECT_EQ(c.scriptName, "run1.lst");
    EXPECT_EQ(c.randSeed, 42u);
    EXPECT_EQ(c.audio.rate, 48000);
    EXPECT_EQ(c.audio.device, "USB Audio");
    EXPECT_EQ(c.audio.bufferFrames, 128);
    EXPECT_EQ(c.audio.attenuator, AudioOptions::Attenuator::None);
}

TEST(CommandLine, NamesThatLookLikeOptionsAfterTheSeparatorAndWindowsPaths) {
    EXPECT_EQ(ParseCommandLine({"--", "--seed"}).scriptName, "--seed");
    EXPECT_EQ(ParseCommandLine({"C:\\tests\\run1.lst"}).scriptName, "C:\\tests\\run1.lst");
    EXPECT_EQ(ParseCommandLine({"-"}).scriptName, "-");
    EXPECT_EQ(ParseCommandLine({"--seed=4294967295"}).randSeed, 4294967295u);
}

TEST(CommandLine, SoundOptions) {
    const CommandLine defaults = ParseCommandLine({});
    EXPECT_EQ(defaults.audio.driver, AudioOptions::Driver::Auto);
    EXPECT_FALSE(defaults.audio.driverNamed);
    EXPECT_EQ(defaults.audio.recordFile, "");
    EXPECT_EQ(defaults.audio.maxSoundMegabytes, 1024u);
    const struct {
        Args args;
        AudioOptions::Driver driver;
        bool named;
    } drivers[] = {
        {{"--audio-driver", "jack"}, AudioOptions::Driver::Jack, true},
        {{"--audio-driver=sdl"}, AudioOptions::Driver::Sdl, true},
        {{"--audio-driver", "auto"}, AudioOptions::Driver::Auto, false},
        {{"--audio-driver", "jack", "--audio-driver", "auto"}, AudioOptions::Driver::Auto, false},  // the last wins
    };
    for (const auto& d : drivers) {
        const CommandLine c = ParseCommandLine(d.args);
        EXPECT_EQ(c.action, CommandLine::Action::Run);
        EXPECT_EQ(c.audio.driver, d.driver) << d.args.back();
        EXPECT_EQ(c.audio.driverNamed, d.named) << d.args.back();
    }
    const CommandLine c = ParseCommandLine({"--record-audio", "out/mix.wav", "--max-sound-mb=64", "run.lst"});
    EXPECT_EQ(c.audio.recordFile, "out/mix.wav");
    EXPECT_EQ(c.audio.maxSoundMegabytes, 64u);
    EXPECT_EQ(c.scriptName, "run.lst");
    EXPECT_EQ(ParseCommandLine({"--list-audio-devices", "run.lst"}).action, CommandLine::Action::ListAudioDevices);
    EXPECT_EQ(ParseCommandLine({"--list-audio-devices", "--help"}).action, CommandLine::Action::Help);
}

TEST(CommandLine, HelpIsAskedFor) {
    EXPECT_EQ(ParseCommandLine({"--help"}).action, CommandLine::Action::Help);
    EXPECT_EQ(ParseCommandLine({"x.lst", "-h"}).action, CommandLine::Action::Help);
    const std::string help = CommandLineHelp("qelvoscript");
    for (const char* option : {"--seed", "--audio-device", "--audio-rate", "--audio-buffer", "--attenuator", "--help",
                               "--audio-driver", "--list-audio-devices", "--record-audio", "--max-sound-mb"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(CommandLine, BadOptionsAndValuesAreErrorsThatSayWhat) {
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
        {{"--audio-driver", "alsa"}, "alsa"},
        {{"--audio-driver"}, "--audio-driver"},
        {{"--record-audio", ""}, "--record-audio"},
        {{"--max-sound-mb", "0"}, "--max-sound-mb"},
        {{"--max-sound-mb", "1e3"}, "1e3"},
        {{"--list-audio-devices=yes"}, "--list-audio-devices"},
    };
    for (const auto& c : cases) {
        const CommandLine r = ParseCommandLine(c.args);
        EXPECT_EQ(r.action, CommandLine::Action::Error) << c.args[0];
        EXPECT_NE(r.message.find(c.mentions), std::string::npos) << r.message;
    }
}

}  // namespace
}  // namespace qelvo
