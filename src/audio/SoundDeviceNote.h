#pragma once
#include "engine/ScriptSelect.h"

namespace qelvo {

// Without a sound device every sound plays silently. The troubleshooting level is 0 at
// start-up, so the event log says so once, at the first sound command that runs at level 1
// or above (the audio adapter also says it on stderr when the device fails to open). A device
// that goes away while the program runs (a sound server that quit) is noted the same way.
inline void NoteMissingSoundDevice(TformQelvoscript1& form) {
    InterpreterState& s = form.state;
    if (s.nTroubleshooting < 1) return;
    if (s.DirectSoundDevice) {
        if (s.bSoundDeviceLostNoted || !form.ports.soundDevice.Lost()) return;
        s.bSoundDeviceLostNoted = true;
        form.EventLog("Sound device lost: sounds play silently");
        return;
    }
    if (s.bNoSoundDeviceNoted) return;
    s.bNoSoundDeviceNoted = true;
    form.EventLog("No sound device: sounds play silently");
}

}  // namespace qelvo
