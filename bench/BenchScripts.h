#pragma once
#include <string>

namespace qelvo::bench {

// Lines of SET, SUM and IF in turn: the mix the command-rate figures are measured on.
inline std::string MixedScript(int lines) {
    std::string script;
    for (int i = 0; i < lines; ++i) {
        switch (i % 3) {
            case 0: script += "SET V" + std::to_string(i % 50) + " " + std::to_string(i) + "\r\n"; break;
            case 1: script += "SUM TOTAL %TOTAL %V" + std::to_string((i - 1) % 50) + "\r\n"; break;
            default: script += "IF %TOTAL > 100 THEN SET BIG yes\r\n"; break;
        }
    }
    return script;
}

}  // namespace qelvo::bench
