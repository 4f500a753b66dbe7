#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes/Fakes.h"

namespace qelvo::test {
namespace {

struct Answer {
    std::string r, rt, response;
    bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << "{R \"" << a.r << "\", RT \"" << a.rt << "\", RESPONSE \"" << a.response << "\"}";
}

Answer Taken(const Rig& rig) { return {rig.Var("R"), rig.Var("RT"), rig.Var("RESPONSE")}; }

bool Shown(const Rig& rig, const std::string& text) {
    const auto texts = rig.dialogs.Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

struct ReadRow {
    const char* limit;
    std::uint32_t at;  // when the input comes, in ms after READ starts; 0 with no input
    std::function<void(TformQelvoscript1&)> input;
    Answer expected;
    std::uint32_t duration;  // how long READ waited
};

void Key(TformQelvoscript1& f, char c) { f.KeyPressed(static_cast<unsigned char>(c)); }

TEST(Read, TakesTheResponseOrTimesOut) {
    const ReadRow rows[] = {
        {"2.5", 1234, [](auto& f) { Key(f, 'a'); }, {"A", "1.234", "k a 97"}, 1234},
        {"2", 0, nullptr, {"00", "2", "t 00 2"}, 2000},
        {"0.25", 0, nullptr, {"00", "0.25", "t 00 0.25"}, 250},
        {"1e1", 500, [](auto& f) { f.Image3Click(); }, {"3", "0.5", "m 3"}, 500},
        {"10", 7, [](auto& f) { f.RichEdit2MouseDown(); }, {"2", "0.007", "t 2"}, 7},
        // A response handled in the pump in which the limit passes is the response.
        {"2", 2000, [](auto& f) { Key(f, 'z'); }, {"Z", "2", "k z 122"}, 2000},
        {"2", 2001, [](auto& f) { Key(f, 'z'); }, {"00", "2", "t 00 2"}, 2000},
        // No limit: waits however long.
        {"", 100000, [](auto& f) { Key(f, 'q'); }, {"Q", "100", "k q 113"}, 100000},
        {"0", 60000, [](auto& f) { f.Image1Click(); }, {"1", "60", "m 1"}, 60000},
        {"-1", 5, [](auto& f) { f.RichEdit4MouseDown(); }, {"4", "0.005", "t 4"}, 5},
        {"x", 11000, [](auto& f) { Key(f, '7'); }, {"7", "11", "k 7 55"}, 11000},
        {"1,5", 11000, [](auto& f) { Key(f, '7'); }, {"7", "11", "k 7 55"}, 11000},
        // Limits far beyond any session neither overflow nor time out.
        {"1e9", 5000, [](auto& f) { Key(f, 'b'); }, {"B", "5", "k b 98"}, 5000},
        {"1e300", 5000, [](auto& f) { Key(f, 'b'); }, {"B", "5", "k b 98"}, 5000},
        {"abc", 5000, [](auto& f) { Key(f, 'b'); }, {"B", "5", "k b 98"}, 5000},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(std::string("READ ") + row.limit);
        Rig rig;
        const std::uint32_t start = rig.clock.ms;
        if (row.input) rig.pump.After(row.at, [&] { row.input(*rig.form); });
        rig.form->ReadUserResponse(row.limit);
        EXPECT_EQ(Taken(rig), row.expected);
        EXPECT_EQ(rig.clock.ms - start, row.duration);
        EXPECT_FALSE(rig.state().bAwaitingResponse);
        EXPECT_TRUE(rig.state().bResponseTaken);
    }
}

TEST(Read, LimitsRoundToWholeMillisecondsAndZeroTimesOutBeforeAnyPump) {
    Rig rig;
    rig.pump.After(0, [&] { Key(*rig.form, 'a'); });  // queued, but never pumped
    rig.form->ReadUserResponse("0.0004");
    EXPECT_EQ(Taken(rig), (Answer{"00", "0", "t 00 0.0004"}));
    EXPECT_EQ(rig.pump.pumps, 0);

    Rig one;
    const std::uint32_t start = one.clock.ms;
    one.form->ReadUserResponse("0.0006");
    EXPECT_EQ(one.clock.ms - start, 1u);
    EXPECT_EQ(one.Var("RT"), "0.001");
}

// RT is the difference of two microsecond readings, rounded once to the millisecond
// (ties to even), not the difference of two millisecond counts.
TEST(Read, ResponseTimeIsRoundedFromMicroseconds) {
    struct Row {
        std::uint32_t startSub, delayMs, endSub;
        const char* rt;
    } const rows[] = {
        {0, 1234, 499, "1.234"}, {0, 1234, 501, "1.235"},  {0, 1234, 500, "1.234"}, {0, 1235, 500, "1.236"},
        {700, 1234, 199, "1.233"}, {999, 1, 0, "0"},       {999, 2, 0, "0.001"},    {0, 0, 400, "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.startSub) + " us + " + std::to_string(row.delayMs) + " ms, " +
                     std::to_string(row.endSub) + " us");
        Rig rig;
        rig.clock.subMs = row.startSub;
        rig.pump.After(row.delayMs, [&] {
            rig.clock.subMs = row.endSub;
            Key(*rig.form, 'a');
        });
        rig.form->ReadUserResponse("");
        EXPECT_EQ(rig.Var("RT"), row.rt);
    }
}

// A time-out ends as soon as the limit has passed; a pump that wakes late by less than
// half a millisecond still stores the limit itself.
TEST(Read, TimeOutStoresTheLimitWhenThePumpWakesWithinHalfAMillisecond) {
    struct Row {
        const char* limit;
        std::uint32_t startSub;
        std::int64_t lateUs;
        const char* rt;
        std::int64_t waitedUs;
    } const rows[] = {
        {"10", 0, 0, "10", 10'000'000},      {"10", 999, 0, "10", 10'000'000}, {"10", 0, 400, "10", 10'000'400},
        {"10", 0, 600, "10.001", 10'000'600}, {"1", 300, 499, "1", 1'000'499},  {"30", 0, 200, "30", 30'000'200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("READ ") + row.limit + ", late by " + std::to_string(row.lateUs) + " us");
        Rig rig;
        rig.clock.subMs = row.startSub;
        rig.pump.lateUs = row.lateUs;
        const std::int64_t start = rig.clock.Microseconds();
        rig.form->ReadUserResponse(row.limit);
        EXPECT_EQ(Taken(rig), (Answer{"00", row.rt, std::string("t 00 ") + row.limit}));
        EXPECT_EQ(rig.clock.Microseconds() - start, row.waitedUs);
        EXPECT_EQ(rig.pump.waits, 1) << "the wait slept in slices";
    }
}

// The adapter may know when input reached the program; the response is timed then.
// An arrival outside the READ (input queued before it began, or a clock mapped wrongly)
// falls back to the moment the input is handled.
TEST(Read, InputIsTimedAtItsArrivalWhenThatLiesWithinTheRead) {
    struct Row {
        const char* what;
        std::optional<std::int64_t> arrivalUs;  // after the READ began
        const char* rt;
    } const rows[] = {
        {"arrived 300.4 ms in, handled at 500 ms", 300'400, "0.3"},
        {"arrived as the READ began", 0, "0"},
        {"no arrival known", std::nullopt, "0.5"},
        {"arrived before the READ", -20'000, "0.5"},
        {"arrival after the present moment", 900'000, "0.5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Rig rig;
        const std::int64_t start = rig.clock.Microseconds();
        rig.pump.After(500, [&] {
            if (row.arrivalUs) rig.clock.eventArrival = start + *row.arrivalUs;
            Key(*rig.form, 'a');
            rig.clock.eventArrival.reset();
        });
        rig.form->ReadUserResponse("2");
        EXPECT_EQ(Taken(rig), (Answer{"A", row.rt, "k a 97"}));
    }

    // A time-out is never timed by some input's arrival.
    Rig rig;
    rig.clock.eventArrival = rig.clock.Microseconds() + 1000;
    rig.form->ReadUserResponse("2");
    EXPECT_EQ(Taken(rig), (Answer{"00", "2", "t 00 2"}));
}

TEST(Read, OnlyTheFirstResponseOfAReadIsTaken) {
    Rig rig;
    rig.pump.After(300, [&] {
        Key(*rig.form, 'a');
        Key(*rig.form, 'b');
        rig.form->Image2Click();
    });
    rig.form->ReadUserResponse("5");
    EXPECT_EQ(Taken(rig), (Answer{"A", "0.3", "k a 97"}));

    // After the READ, input is dropped without a trace.
    rig.form->KeyPressed('c');
    rig.form->Image1Click();
    EXPECT_EQ(Taken(rig), (Answer{"A", "0.3", "k a 97"}));
}

TEST(Read, InputQueuedBeforeTheReadIsTakenAtItsFirstPump) {
    Rig rig;
    rig.pump.After(0, [&] { Key(*rig.form, 'k'); });
    rig.clock.Advance(40);  // the key waited in the queue while other commands ran
    rig.form->ReadUserResponse("10");
    EXPECT_EQ(Taken(rig), (Answer{"K", "0", "k k 107"}));
}

TEST(Read, ANeverAnsweredReadLeavesTheVariablesAsTheyWere) {
    Rig rig;
    rig.form->KeyPressed('a');  // no READ waiting
    EXPECT_EQ(rig.Var("R"), "?");
    EXPECT_FALSE(rig.HasVar("RT"));
    EXPECT_FALSE(rig.HasVar("RESPONSE"));
}

TEST(Read, ElapsedTimeHoldsAcrossTheClocksWrapAround) {
    Rig rig;
    rig.clock.ms = UINT32_MAX - 500;
    // The fake queue keeps absolute times, so the key moves the clock itself.
    rig.pump.After(0, [&] {
        rig.clock.Advance(1234);
        Key(*rig.form, 'a');
    });
    rig.form->ReadUserResponse("2.5");
    EXPECT_EQ(rig.Var("RT"), "1.234");

    rig.clock.ms = UINT32_MAX - 10;
    rig.form->ReadUserResponse("2");
    EXPECT_EQ(Taken(rig), (Answer{"00", "2", "t 00 2"}));
}

TEST(Read, TraceDialogTimeCountsInRtButNotInTheDeadline) {
    Rig rig;
    rig.state().nTroubleshooting = 2;
    rig.dialogs.onShow = [&](const MessageRequest& r) {
        if (r.text.rfind("begin waiting", 0) == 0) rig.clock.Advance(500);
    };
    rig.form->ReadUserResponse("2");
    EXPECT_TRUE(Shown(rig, "begin waiting for sResponse: 2"));
    EXPECT_EQ(rig.Var("RT"), "2.5");
}

// The host learns of each READ from the core: the dry run's subject answers from these.
TEST(Read, ReportsWhenItBeganAndHowItEnded) {
    using V = std::vector<std::string>;
    const struct {
        const char* limit;
        std::uint32_t at;  // input (a click, or the window's closing) this many ms after the start; 0: none
        bool closes;
        V reported;
    } rows[] = {
        {"2", 0, false, {"began limited", "timed out"}},
        {"2", 500, false, {"began limited", "answered"}},
        {"", 500, false, {"began", "answered"}},
        {"0", 500, false, {"began", "answered"}},
        {"2", 500, true, {"began limited"}},  // the closing ends it without a response
        {"", 500, true, {"began"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("READ ") + row.limit + (row.closes ? ", closed" : ""));
        Rig rig;
        if (row.at > 0)
            rig.pump.After(row.at, [&] { row.closes ? rig.window.Close() : rig.form->Image1Click(); });
        rig.form->ReadUserResponse(row.limit);
        EXPECT_EQ(rig.monitor.responses, row.reported);
        rig.form->ResponseParser("k a 97");  // input after the READ belongs to none
        EXPECT_EQ(rig.monitor.responses, row.reported);
    }
}

struct KeyRow {
    unsigned char key;
    const char* r;
    const char* response;
};

TEST(Keys, ResponseTextsGoThroughTheVariableStore) {
    const KeyRow rows[] = {
        {'a', "A", "k a 97"},
        {'Z', "Z", "k Z 90"},
        {'5', "5", "k 5 53"},
        {' ', "32", "k 32"},        // word 2 of "k   32"
        {'\t', "9", "k 9"},
        {'\r', "\r", "k \r 13"},
        {',', "", "k 44"},          // item splitting drops the comma
        {'"', "", nullptr},
        {'\x1b', "\x1b", "k \x1b 27"},
        {'\x01', "\x01", "k \x01 1"},
        {0xe9, "\xe9", "k \xe9 233"},  // only a..z are upper-cased
    };
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.key));
        Rig rig;
        rig.pump.After(100, [&] { rig.form->KeyPressed(row.key); });
        rig.form->ReadUserResponse("");
        EXPECT_EQ(rig.Var("R"), row.r);
        if (row.response) {
            EXPECT_EQ(rig.Var("RESPONSE"), row.response);
        }
        EXPECT_EQ(rig.Var("RT"), "0.1");
    }
}

// The key's trace box comes first, then the response is taken: at level 2 the time the box
// stood open is part of RT, while below it the key is timed at its arrival. A box that
// closed before the input arrived (READ's own trace) leaves the arrival timing alone.
TEST(Keys, TheTraceBoxComesBeforeTheResponseAndCountsInRt) {
    struct Row {
        int level;
        bool key;  // else a click, which has no trace box
        const char* rt;
        const char* state;  // of the response while the key's box is open
    } const rows[] = {
        {0, true, "0.3", "no box"},
        {1, true, "0.3", "no box"},
        {2, true, "1.7", "waiting"},  // handled at 0.5 s, then the key's box for 1.2 s
        {3, true, "1.7", "waiting"},
        {2, false, "0.3", "no box"},  // READ's box closed at 0.2 s, before the click came
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.level) + (row.key ? " key" : " click"));
        Rig rig;
        rig.state().nTroubleshooting = row.level;
        std::string whenShown = "no box";
        rig.dialogs.onShow = [&](const MessageRequest& r) {
            if (r.text.rfind("begin waiting", 0) == 0) rig.clock.Advance(200);
            if (r.text.rfind("key pressed:", 0) != 0) return;
            whenShown = rig.HasVar("RESPONSE") ? "taken" : "waiting";
            rig.clock.Advance(1200);
        };
        const std::int64_t start = rig.clock.Microseconds();
        rig.pump.After(500, [&] {
            rig.clock.eventArrival = start + 300'000;
            if (row.key)
                Key(*rig.form, 'a');
            else
                rig.form->Image2Click();
            rig.clock.eventArrival.reset();
        });
        rig.form->ReadUserResponse("5");
        EXPECT_EQ(rig.Var("RT"), row.rt);
        EXPECT_EQ(rig.Var("R"), row.key ? "A" : "2");
        EXPECT_EQ(whenShown, row.state);
    }
}

TEST(HaltKey, DuringAReadWritesTheLogClosesTheWindowAndIsTheResponse) {
    Rig rig;
    rig.state().nTroubleshooting = 1;
    rig.pump.After(250, [&] { Key(*rig.form, '_'); });
    rig.form->ReadUserResponse("");
    EXPECT_TRUE(rig.window.closed);
    EXPECT_FALSE(rig.state().bRunning);
    EXPECT_EQ(Taken(rig), (Answer{"_", "0.25", "k _ 95"}));
    EXPECT_NE(rig.folder.Read("TonvikEventLog.txt").find("\thalt by keystroke _ \r\n"), std::string::npos);
}

TEST(HaltKey, ALogThatCannotBeWrittenIsReportedAndTheHaltGoesThrough) {
    Rig rig;
    rig.state().nTroubleshooting = 1;
    std::filesystem::create_directory(rig.folder.path() / "TonvikEventLog.txt");
    rig.pump.After(250, [&] { Key(*rig.form, '_'); });
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(rig.form->ReadUserResponse(""));
    const std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(rig.window.closed);
    EXPECT_EQ(rig.Var("R"), "_");
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_NE(warned.find("TonvikEventLog.txt"), std::string::npos) << warned;
    EXPECT_EQ(rig.state().EventLogBacklog.Lines(), 1u) << "the halt entry is kept for a later try";
}

TEST(HaltKey, WithNoReadWaitingItStillHalts) {
    Rig rig;
    rig.form->KeyPressed('_');
    EXPECT_TRUE(rig.window.closed);
    EXPECT_FALSE(rig.state().bRunning);
    EXPECT_EQ(rig.Var("R"), "?");
}

TEST(HaltKey, ScriptStopsAfterTheCurrentLine) {
    Rig rig;
    rig.pump.After(100, [&] { Key(*rig.form, '_'); });
    rig.Run("READ | SET same 1\nSET next 1\n");
    EXPECT_EQ(rig.Var("R"), "_");
    EXPECT_EQ(rig.Var("same"), "1");
    EXPECT_FALSE(rig.HasVar("next"));
}

// Closing the window ends every wait: the run must not sit on a closed window
// until a key or a deadline comes.
TEST(WindowClosed, EndsEveryWaitWithoutTakingAResponse) {
    struct Row {
        const char* command;
        bool read;
    } const rows[] = {{"", true}, {"30", true}, {"600", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.read ? "READ " : "WAIT ") + row.command);
        Rig rig;
        const std::uint32_t start = rig.clock.ms;
        rig.pump.After(1500, [&] { rig.window.Close(); });
        if (row.read)
            rig.form->ReadUserResponse(row.command);
        else
            rig.form->Wait(row.command);
        EXPECT_EQ(rig.clock.ms - start, 1500u);
        EXPECT_EQ(rig.Var("R"), "?");
        EXPECT_FALSE(rig.HasVar("RESPONSE"));
        EXPECT_FALSE(rig.state().bAwaitingResponse);
        rig.form->KeyPressed('a');  // no READ is waiting any more
        EXPECT_EQ(rig.Var("R"), "?");
    }
}

TEST(WindowClosed, AnUnansweredReadSkipsTheRestOfItsLine) {
    Rig rig;
    rig.pump.After(800, [&] { rig.window.Close(); });
    rig.Run("SET R old | READ | SET AFTER %R\rSET NEXT 1\r");
    EXPECT_FALSE(rig.HasVar("AFTER"));  // a SAVE there would record the old answer
    EXPECT_FALSE(rig.HasVar("NEXT"));

    Rig answered;
    answered.pump.After(800, [&] {
        answered.form->KeyPressed('b');
        answered.window.Close();
    });
    answered.Run("READ | SET AFTER %R\r");
    EXPECT_EQ(answered.Var("AFTER"), "B");  // a READ that got its answer finishes its line
}

TEST(WindowClosed, ReadAfterTheCloseReturnsAtOnce) {
    Rig rig;
    rig.window.Close();
    rig.form->ReadUserResponse("");
    rig.form->ReadUserResponse("5");
    rig.form->Wait("5");
    EXPECT_EQ(rig.pump.waits, 0);
    EXPECT_EQ(rig.Var("R"), "?");
}

TEST(Wait, DurationsInSecondsRoundedToMilliseconds) {
    const std::pair<const char*, std::uint32_t> rows[] = {
        {"", 2000}, {"x", 2000}, {"0", 0}, {"-1", 0}, {"0.25", 250}, {"1.5", 1500}, {"1e-4", 0},
        {"0.0006", 1}, {"3", 3000}, {" 2", 2000},
    };
    for (const auto& [duration, ms] : rows) {
        SCOPED_TRACE(duration);
        Rig rig;
        const std::uint32_t start = rig.clock.ms;
        rig.form->Wait(duration);
        EXPECT_EQ(rig.clock.ms - start, ms);
    }
}

TEST(Wait, SleepsInThePumpUntilTheDeadlineRatherThanSpinning) {
    Rig rig;
    rig.clock.subMs = 730;
    const std::int64_t start = rig.clock.Microseconds();
    rig.form->Wait("10");
    EXPECT_EQ(rig.pump.waits, 1);
    EXPECT_EQ(rig.clock.Microseconds() - start, 10'000'000);
}

TEST(Wait, InputDuringAWaitIsHandledButNeitherAnsweredNorShortening) {
    Rig rig;
    const std::uint32_t start = rig.clock.ms;
    bool handled = false;
    rig.pump.After(300, [&] {
        Key(*rig.form, 'a');
        handled = true;
    });
    rig.form->Wait("1");
    EXPECT_TRUE(handled);
    EXPECT_EQ(rig.clock.ms - start, 1000u);
    EXPECT_EQ(rig.Var("R"), "?");
}

TEST(Read, CommandsReachTheHandlers) {
    Rig rig;
    rig.pump.After(1234, [&] { Key(*rig.form, 'a'); });
    rig.Command("rd 2.5");
    EXPECT_EQ(Taken(rig), (Answer{"A", "1.234", "k a 97"}));
    const std::uint32_t start = rig.clock.ms;
    rig.Command("W 0.25");
    EXPECT_EQ(rig.clock.ms - start, 250u);
}

}  // namespace
}  // namespace qelvo::test

namespace qelvo::test {
namespace {

TEST(Trial, ClickOnATextChoiceIsRecordedWithItsTime) {
    Rig rig;
    rig.folder.Write("a.bmp", "BM");
    rig.folder.Write("b.bmp", "BM");
    rig.pump.After(1500, [&] { rig.form->RichEdit2MouseDown(); });
    rig.Run("FORMAT 2\n"
            "PIC a.bmp | PIC b.bmp | TEXTPICT 1 \"yes\" | TEXTPICT 2 \"no\"\n"
            "READ | SAVE out.txt %R %RT\n");
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.window[Control::Image2].picture.filename(), "b.bmp");
    EXPECT_TRUE(rig.window[Control::RichEdit2].visible);
    EXPECT_EQ(rig.Var("RESPONSE"), "t 2");
    EXPECT_NE(rig.folder.Read("out.txt").find("2\t1.5\t"), std::string::npos) << rig.folder.Read("out.txt");
}

}  // namespace
}  // namespace qelvo::test
