#pragma once
#include <string>

namespace qelvo {

class ScriptCache;

// Told when a run starts its first script, before its first command: the host starts
// what it reads ahead here (the media the script names). `scripts` is the run's cache of
// parsed scripts, so that what is read there is not read again when the run opens it.
class RunStart {
public:
    virtual ~RunStart() = default;
    virtual void Starting(const std::string& scriptName, ScriptCache& scripts) {
        (void)scriptName;
        (void)scripts;
    }
};

// Does nothing. Holds no state.
RunStart& NoRunStart();

}  // namespace qelvo
