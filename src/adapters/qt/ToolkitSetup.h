#pragma once
#include <functional>
#include <string>

namespace qelvo::qt {

// What the toolkit needs before its application object exists. Its own notes (warnings
// about the session, fonts, the platform) reach stderr only when verbose; errors always do.
// Without XDG_RUNTIME_DIR the toolkit would take a shared folder under /tmp, with a warning:
// it gets a private one instead, which goes when this object does.
class ToolkitSetup {
public:
    explicit ToolkitSetup(bool verbose);
    ~ToolkitSetup();
    ToolkitSetup(const ToolkitSetup&) = delete;
    ToolkitSetup& operator=(const ToolkitSetup&) = delete;

    // The toolkit ends the process (exit(1)) when its connection to the X server breaks, right
    // after saying so: `lost` runs then, once, before the process ends. Empty: nothing runs.
    static void WhenDisplayLost(std::function<void()> lost);

    // The runtime folder made here; empty when XDG_RUNTIME_DIR was set already.
    const std::string& RuntimeFolder() const { return runtime_; }

private:
    std::string runtime_;
};

}  // namespace qelvo::qt
