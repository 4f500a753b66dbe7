/*
 * Checks the simulated subject in two stages: settings text is parsed into a SubjectSpec, and a
 * Subject built from that spec and a seed then draws delays and answers for a Screen. The parser
 * tests compare the resulting fields, or look for a telling fragment in the error message. The
 * Subject tests use fixed seeds, so the statistical checks do not depend on chance from run to
 * run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "adapters/sim/Subject.h"

namespace qelvo::sim {
namespace {

// A later mode word replaces an earlier one, so "mixed clicks" ends as Clicks. A key list selects
// Keys only when no mode is named: "keys=abc" gives Keys, while "clicks keys=xy" stays Clicks and
// still stores xy.
TEST(SubjectSpec, SettingsAreReadInOrder) {
    const struct {
        const char* text;
        // One number after rt= changes only the median: "rt=1.5" keeps the spread at 0.4.
        double median, spread;
        SubjectSpec::Mode mode;
        const char* keys;
        const char* ask;  // nullptr: none
    } cases[] = {
        {"", 0.6, 0.4, SubjectSpec::Mode::Mixed, "12", nullptr},
        {"rt=0.8,0.2", 0.8, 0.2, SubjectSpec::Mode::Mixed, "12", nullptr},
        {"rt=1.5", 1.5, 0.4, SubjectSpec::Mode::Mixed, "12", nullptr},
        {"rt=0.5,0", 0.5, 0.0, SubjectSpec::Mode::Mixed, "12", nullptr},
        {"keys=abc", 0.6, 0.4, SubjectSpec::Mode::Keys, "abc", nullptr},
        {"keys=a_b_a", 0.6, 0.4, SubjectSpec::Mode::Keys, "ab", nullptr},  // never the halt key, no repeats
        // Each key is the byte the window gives for it (Windows-1252), not a byte of its UTF-8.
        {"keys=\u00E9\u00F6\u00E9a", 0.6, 0.4, SubjectSpec::Mode::Keys, "\xE9\xF6" "a", nullptr},
        {"keys", 0.6, 0.4, SubjectSpec::Mode::Keys, "12", nullptr},
        {"clicks", 0.6, 0.4, SubjectSpec::Mode::Clicks, "12", nullptr},
        {"keys=xy;mixed", 0.6, 0.4, SubjectSpec::Mode::Mixed, "xy", nullptr},
        {"mixed keys=xy", 0.6, 0.4, SubjectSpec::Mode::Mixed, "xy", nullptr},
        {"clicks keys=xy", 0.6, 0.4, SubjectSpec::Mode::Clicks, "xy", nullptr},
        {"mixed clicks rt=2", 2.0, 0.4, SubjectSpec::Mode::Clicks, "12", nullptr},
        {"ask=S07", 0.6, 0.4, SubjectSpec::Mode::Mixed, "12", "S07"},
        {"ask=", 0.6, 0.4, SubjectSpec::Mode::Mixed, "12", ""},
        // A typed answer with blanks and commas: a whole argument, or quoted among others.
        {"ask=Anna M, S2", 0.6, 0.4, SubjectSpec::Mode::Mixed, "12", "Anna M, S2"},
        {"rt=0.5 ask='Anna M, S2'", 0.5, 0.4, SubjectSpec::Mode::Mixed, "12", "Anna M, S2"},
        {"ask=\"x;y\" clicks", 0.6, 0.4, SubjectSpec::Mode::Clicks, "12", "x;y"},
        {"keys\nask=A B", 0.6, 0.4, SubjectSpec::Mode::Keys, "12", "A B"},  // two --subject arguments
        {"ask=''", 0.6, 0.4, SubjectSpec::Mode::Mixed, "12", ""},
    };
    for (const auto& c : cases) {
        // A fresh spec for each case, so that a field the text does not mention shows its default
        // and not the value of the case before.
        SubjectSpec spec;
        // An empty message means the text was accepted.
        EXPECT_EQ(ParseSubjectSpec(c.text, spec), "") << c.text;
        EXPECT_DOUBLE_EQ(spec.medianSeconds, c.median) << c.text;
        EXPECT_DOUBLE_EQ(spec.spread, c.spread) << c.text;
        EXPECT_EQ(spec.mode, c.mode) << c.text;
        EXPECT_EQ(spec.keys, c.keys) << c.text;
        // "ask=" sets an answer that is empty, which differs from giving none, so presence is
        // checked apart from the text. The value is read only where one is expected.
        EXPECT_EQ(spec.askAnswer.has_value(), c.ask != nullptr) << c.text;
        if (c.ask) {
            EXPECT_EQ(*spec.askAnswer, c.ask) << c.text;
        }
    }
    SubjectSpec latin;  // the report gives the keys as they were typed
    // The é is held as the single byte E9 and has to come back as UTF-8 in the description.
    ASSERT_EQ(ParseSubjectSpec("keys=\u00E9z", latin), "");
    EXPECT_EQ(latin.Describe(), "rt=0.6,0.4 keys=\u00E9z");
}

// Being readable is not enough to be accepted: 1e9 and nan are numbers but are refused as times,
// and the bytes C2 85 are well-formed UTF-8 but encode a control character.
TEST(SubjectSpec, BadSettingsSayWhat) {
    const struct {
        const char* text;
        // Only a fragment of the message, so its wording can change as long as it still names the
        // culprit. In "rt=1,5" that is the spread, not the median.
        const char* mentions;
    } cases[] = {
        {"ask='open", "quote"},
        {"rt=0", "rt="},      {"rt=-1", "rt="},     {"rt=abc", "abc"},  {"rt=", "rt="},
        {"rt=1,5", "spread"}, {"rt=1,x", "spread"}, {"rt=1e9", "rt="},  {"rt=nan", "rt="},
        {"keys=_", "_"},      {"keys=", "keys="},   {"bogus", "bogus"}, {"clicks=1", "clicks=1"},
        {"keys=\u20AC", "one character each"}, {"keys=\xE9", "one character each"},  // no key, no UTF-8
        {"keys=a\x01", "one character each"},  {"keys=\x1B", "one character each"},  // control bytes
        {"keys=a\x7F", "one character each"},  {"keys=\xC2\x85", "one character each"},
    };
    for (const auto& c : cases) {
        SubjectSpec spec;
        const std::string message = ParseSubjectSpec(c.text, spec);
        // A text wrongly accepted fails here too, since an empty message contains none of the
        // fragments.
        EXPECT_NE(message.find(c.mentions), std::string::npos) << c.text << ": " << message;
    }
}

TEST(Subject, ResponseTimesAreLogNormalAroundTheMedian) {
    SubjectSpec spec;
    Subject subject(spec, 1);
    std::vector<std::int64_t> draws;
    for (int i = 0; i < 20001; ++i) draws.push_back(subject.DrawDelayMicros());
    // With 20001 draws, index 10000 is the exact middle, with 10000 draws on either side.
    // nth_element puts the right value there without sorting the rest.
    std::nth_element(draws.begin(), draws.begin() + 10000, draws.end());
    const double median = static_cast<double>(draws[10000]) / 1e6;
    // Allows 3% either way, from 0.582 to 0.618 seconds.
    EXPECT_NEAR(median, 0.6, 0.6 * 0.03);
    for (std::int64_t d : draws) EXPECT_EQ(d % 1000, 0) << "whole milliseconds";
    // The spread is that of the logarithm: about 16% of draws lie above median * e^spread.
    const auto above = std::count_if(draws.begin(), draws.end(), [](std::int64_t d) { return d > 600000 * 1.4918; });
    // e^0.4 is about 1.4918, so the limit is 895080 microseconds, one standard deviation up in the
    // logarithm. A normal distribution has 0.1587 of its mass above that; the tolerance accepts
    // 2875 to 3474 of the 20001 draws.
    EXPECT_NEAR(static_cast<double>(above) / 20001.0, 0.1587, 0.015);

    SubjectSpec fixed;
    ParseSubjectSpec("rt=0.25,0", fixed);
    Subject steady(fixed, 9);
    // With a spread of 0 each draw is the median itself: 0.25 seconds, or 250000 microseconds.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(steady.DrawDelayMicros(), 250000);
}

TEST(Subject, TheSameSeedGivesTheSameSessionAndAnotherSeedAnother) {
    SubjectSpec spec;
    Screen screen;
    screen.images[0] = screen.images[1] = true;
    auto session = [&](std::uint64_t seed) {
        Subject s(spec, seed);
        std::vector<std::int64_t> v;
        for (int i = 0; i < 50; ++i) {
            const Answer a = s.Respond(screen, false);
            // Folds the answer into one number for comparison. A delay of 600000 becomes 60000000,
            // and as delays are whole milliseconds they lie 100000 apart after scaling, with the
            // kind, box and key added on top.
            v.push_back(a.delayMicros * 100 + static_cast<int>(a.kind) * 10 + a.box + a.key);
            // Asked between the answers, so the sequence compared covers both kinds of question in
            // the order a session would mix them.
            v.push_back(s.AnswersYes());
        }
        return v;
    };
    EXPECT_EQ(session(42), session(42));
    EXPECT_NE(session(42), session(43));
}

// Each case lists exactly what may turn up: a missing answer fails the comparison just as an extra
// one does. That is why so many are drawn, 400 for at most three possibilities.
TEST(Subject, AnswersOnlyWithWhatTheSettingsAndTheScreenOffer) {
    Screen screen;
    screen.images[2] = true;     // Image3
    screen.textBoxes[1] = true;  // RichEdit2
    const struct {
        const char* spec;
        std::set<std::string> allowed;  // "k" + key, "m" + box, "t" + box
    } cases[] = {
        {"keys=ab", {"ka", "kb"}},
        {"clicks", {"m3", "t2"}},
        {"mixed keys=z", {"kz", "m3", "t2"}},
        {"keys=_x", {"kx"}},
    };
    for (const auto& c : cases) {
        SubjectSpec spec;
        ASSERT_EQ(ParseSubjectSpec(c.spec, spec), "");
        Subject subject(spec, 5);
        std::set<std::string> seen;
        for (int i = 0; i < 400; ++i) {
            const Answer a = subject.Respond(screen, false);
            EXPECT_FALSE(a.forced);
            switch (a.kind) {
                case Answer::Kind::Key:
                    seen.insert("k" + std::string(1, static_cast<char>(a.key)));
                    break;
                case Answer::Kind::ImageClick:
                    // Boxes count from 1 while the screen's arrays count from 0, so images[2] is
                    // seen as m3.
                    seen.insert("m" + std::to_string(a.box));
                    break;
                case Answer::Kind::TextBoxPress:
                    seen.insert("t" + std::to_string(a.box));
                    break;
                case Answer::Kind::None:
                    // No case allows this entry, so a subject that passes although it has
                    // something to answer with fails the test.
                    seen.insert("none");
                    break;
            }
        }
        EXPECT_EQ(seen, c.allowed) << c.spec;
    }
}

// The second argument of Respond tells the two reads apart: false lets the subject give no answer,
// true makes it press a key although the mode is Clicks, and the answer is then marked as forced.
TEST(Subject, WithNothingToAnswerWithItWaitsOutATimedReadAndPressesAKeyForAnEndlessOne) {
    SubjectSpec spec;
    ParseSubjectSpec("clicks", spec);
    Subject subject(spec, 3);
    const Screen nothing;
    EXPECT_EQ(subject.Respond(nothing, false).kind, Answer::Kind::None);
    const Answer forced = subject.Respond(nothing, true);
    EXPECT_EQ(forced.kind, Answer::Kind::Key);
    EXPECT_TRUE(forced.forced);
    // Even a forced press must not be the halt key.
    EXPECT_NE(forced.key, '_');
    EXPECT_GT(forced.delayMicros, 0);
}

}  // namespace
}  // namespace qelvo::sim
