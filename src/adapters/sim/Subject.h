#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace qelvo::sim {

// How the simulated subject behaves (--subject).
struct SubjectSpec {
    enum class Mode { Mixed, Keys, Clicks };
    double medianSeconds = 0.6;  // of the log-normal response time
    double spread = 0.4;         // standard deviation of the response time's natural logarithm
    Mode mode = Mode::Mixed;
    std::string keys = "12";               // the keys it presses; never the halt key
    std::optional<std::string> askAnswer;  // typed into ASK; none: the default answer is taken
    std::string Describe() const;
};

// Reads settings separated by blanks or semicolons into spec: rt=MEDIAN[,SPREAD] (seconds),
// keys=SET, keys, clicks, mixed, ask=TEXT. keys=SET alone answers with keys only; with a
// mode word (mixed, clicks, keys) the word decides. Returns what is wrong, or the empty text.
std::string ParseSubjectSpec(const std::string& text, SubjectSpec& spec);

// What the screen offers at the start of a READ: the picture boxes shown with a picture
// in them, and the text boxes shown with text in them (an empty box cannot be seen).
struct Screen {
    bool images[4] = {false, false, false, false};
    bool textBoxes[4] = {false, false, false, false};
};

struct Answer {
    enum class Kind { None, Key, ImageClick, TextBoxPress };
    Kind kind = Kind::None;
    unsigned char key = 0;
    int box = 0;                   // 1..4 for clicks and presses
    std::int64_t delayMicros = 0;  // the response time
    bool forced = false;           // a key pressed although the subject had nothing to answer with
};

// The simulated subject: every draw comes from one seeded generator, so a seed gives
// the same session on every machine.
class Subject {
public:
    Subject(SubjectSpec spec, std::uint64_t seed);
    // The answer to a READ that begins now. mustAnswer: the READ waits without a limit, so a
    // subject with nothing to answer with presses a key all the same (marked forced).
    Answer Respond(const Screen& screen, bool mustAnswer);
    // A response time drawn from the log-normal distribution, in microseconds (whole ms).
    std::int64_t DrawDelayMicros();
    bool AnswersYes();
    const SubjectSpec& spec() const { return spec_; }

private:
    std::uint64_t Next();
    double Uniform();  // in (0, 1)
    double Normal();
    SubjectSpec spec_;
    std::uint64_t state_;
};

}  // namespace qelvo::sim
