#include <array>
#include <cstdint>
#include <string>

#include "audio/SoundDeviceNote.h"
#include "engine/CommandFiles.h"
#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "system/FileNames.h"

namespace qelvo {

namespace {

// Technology codes the two attenuator stages report.
constexpr std::uint16_t kDecadeTechnology = 8;
constexpr std::uint16_t kUnitTechnology = 32;

constexpr std::array<std::uint16_t, 6> kDecadeLevels = {0xF000, 0xA000, 0x5000, 0x2000, 0x1000, 0x0000};
constexpr std::array<std::uint16_t, 5> kUnitLevels = {0xF000, 0xE000, 0xD000, 0xC000, 0xB000};

std::uint32_t JoinLevel(std::uint16_t left, std::uint16_t right) {
    return static_cast<std::uint32_t>(left) | (static_cast<std::uint32_t>(right) << 16);
}

// The player this replaces was silent about a name it could not find; in a listening test
// a stimulus that never played must not go unnoticed, so it is said on stderr and, when the
// event log is on, logged. A play without a name only stops the sound: nothing to report.
void SoundFileNotFound(TformQelvoscript1& form, const std::string& name) {
    form.ports.monitor.FileNotFound("sound", name);
    if (name.empty()) return;
    form.ports.soundPlayer.NotFound(name);
    form.EventLog("sound file not found: " + name);
}

}  // namespace

// A name that matches no file plays nothing, but it still stops the sound that was
// playing: every play request replaces the one before, found or not.
SoundStart TformQelvoscript1::PlayWave(const std::string& name, const std::string& prefix) {
    NoteMissingSoundDevice(*this);
    const std::string full = JoinedFileName(FileJoin::Prefix, name, prefix);
    if (ports.files.Exists(full)) {
        ShowStage();  // a sound after a change starts once the change is seen
        const std::int64_t called = ports.clock.Microseconds();
        const SoundStart start = ports.soundPlayer.Play(ports.files.ForReading(full), false);
        ports.monitor.SoundBegan(full, 0, start, called);
        return start;
    }
    ports.soundPlayer.Stop();
    ports.monitor.Happened(RunEvent::SoundStopped, full, 0, -1);
    SoundFileNotFound(*this, full);
    return {};
}

void TformQelvoscript1::InstructiveAudio(const std::string& name) {
    NoteMissingSoundDevice(*this);
    if (ports.files.Exists(name)) {
        ShowStage();  // a sound after a change starts once the change is seen
        const std::int64_t called = ports.clock.Microseconds();
        const SoundStart start = ports.soundPlayer.Play(ports.files.ForReading(name), true);
        ports.monitor.SoundBegan(name, 0, start, called);
    } else {
        ports.soundPlayer.Stop();
        ports.monitor.Happened(RunEvent::SoundStopped, name, 0, -1);
        SoundFileNotFound(*this, name);
    }
}

void TformQelvoscript1::StimulusAudio(const std::string& name) {
    const SoundStart start = PlayWave(name, "");
    ReadUserResponse(state.sResponseTimeLimit, start);
}

void TformQelvoscript1::SurveyAuxDevices() {
    const unsigned count = ports.auxDevices.Count();
    for (unsigned id = 0; id < count; ++id) {
        const std::uint16_t technology = ports.auxDevices.Technology(id);
        if (technology == kDecadeTechnology)
            state.nDecadeAttenuatorId = id;
        else if (technology == kUnitTechnology)
            state.nUnitAttenuatorId = id;
    }
}

void TformQelvoscript1::AttenuationConversionToDecadeAndSingle(const std::string& request, std::uint16_t& decadeLevel,
                                                               std::uint16_t& unitLevel) {
    const std::string text = request.empty() ? std::string("0") : request;
    if (!IsSmallWholeNumber(text)) {
        Trace(2, [&] { return "Tonvik nTroubleshooting AttenuationConversion\r sRequest not an integer: " + text; });
        return;
    }
    int n = static_cast<int>(NumberValue(text));
    if (n < 0 || n > 50) {
        Trace(2, [&] { return "Tonvik nTroubleshooting AttenuationConversion\rOut of Range: " + text; });
        n = n < 0 ? 0 : 50;
    }
    decadeLevel = kDecadeLevels[static_cast<std::size_t>(n / 10)];
    unitLevel = kUnitLevels[static_cast<std::size_t>((n % 10) / 2)];
}

void TformQelvoscript1::AttenuationSetting(const std::string& left, const std::string& right) {
    const std::string leftRequest = ItemN(1, left);
    const std::string rightRequest = ItemN(1, right);
    Trace(4, [&] { return "attempting to set attenuation to: \r" + leftRequest + "\r" + rightRequest; });

    AuxDevices& aux = ports.auxDevices;
    const std::uint32_t decade = aux.GetVolume(state.nDecadeAttenuatorId);
    const std::uint32_t unit = aux.GetVolume(state.nUnitAttenuatorId);
    std::uint16_t decadeLeft = static_cast<std::uint16_t>(decade & 0xFFFF);
    std::uint16_t decadeRight = static_cast<std::uint16_t>(decade >> 16);
    std::uint16_t unitLeft = static_cast<std::uint16_t>(unit & 0xFFFF);
    std::uint16_t unitRight = static_cast<std::uint16_t>(unit >> 16);

    AttenuationConversionToDecadeAndSingle(leftRequest, decadeLeft, unitLeft);
    AttenuationConversionToDecadeAndSingle(rightRequest, decadeRight, unitRight);

    aux.SetVolume(state.nDecadeAttenuatorId, JoinLevel(decadeLeft, decadeRight));
    aux.SetVolume(state.nUnitAttenuatorId, JoinLevel(unitLeft, unitRight));
}

}  // namespace qelvo
