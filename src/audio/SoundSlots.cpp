/*
 * Keeps sounds loaded in numbered slots, so a script can load a wave once and then start, loop,
 * stop or adjust it. ParseDxSound goes through a command's items: a name picks its slot or loads
 * the file into a new one, and a subcommand's handler is called for its value. The parts share
 * state.nCurrentSoundSlot, so the order of the items matters. Playback, volume and pan act on the
 * buffer that CurrentBuffer finds, and do nothing when it is 0.
 */
#include <cmath>
#include <string>
#include <vector>

#include "audio/SoundDeviceNote.h"
#include "engine/CommandTable.h"
#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "system/FileNames.h"

namespace qelvo {

namespace {

// Volumes count in hundredths of a decibel, so -10000 is 100 dB below the recorded level.
constexpr int kVolumeMin = -10000;  // silent
constexpr int kVolumeMax = 0;       // the recorded level
constexpr int kPanLeft = -10000;
constexpr int kPanCenter = 0;
constexpr int kPanRight = 10000;
constexpr int kVolumeStep = 50;     // half a decibel

}  // namespace

void TformQelvoscript1::ParseDxSound(const std::string& command) {
    const CommandItems items = CommandItems::Of(command);
    ForEachSlotItem(
        items, 2,
        [&](int k) {
            SetCurrentSlotByName(items.Item(k));
            if (state.nCurrentSoundSlot == 0) LoadWaveIntoNewSlot(items.Item(k));
        },
        [&](const SlotSubcommand& sub, int value) { sub.handler(*this, items.Item(value)); });
}

// Slots count from 1, and 0 means that no slot has the name. Both sides are upper case, so
// Beep.wav and BEEP.WAV share a slot.
void TformQelvoscript1::SetCurrentSlotByName(const std::string& name) {
    const std::string wanted = UpperCase(name);
    state.nCurrentSoundSlot = 0;
    for (int i = 1; i <= state.nSoundSlotCount; ++i) {
        if (state.SoundSlotNames[i] == wanted) {
            state.nCurrentSoundSlot = i;
            return;
        }
    }
}

void TformQelvoscript1::LoadWaveIntoNewSlot(const std::string& fileName) {
    state.nCurrentSoundSlot = 0;
    // With all slots taken the current slot stays 0, so playback and volume calls that follow do
    // nothing instead of acting on the previous sound.
    if (state.nSoundSlotCount >= InterpreterState::kSoundSlotCapacity) {
        MessageOK("LoadWaveIntoNewSlot\rmax slots");
        return;
    }
    const int i = ++state.nSoundSlotCount;
    // The name is registered before the load, so a file that fails stays a slot without a
    // buffer and naming it again does not retry.
    state.SoundSlotNames[i] = UpperCase(fileName);
    state.SoundSlotBuffers[i] = 0;
    state.nCurrentSoundSlot = i;
    NoteMissingSoundDevice(*this);
    const SoundBufferHandle buffer = ports.soundDevice.LoadWave(ports.files.ForReading(fileName));
    state.SoundSlotBuffers[i] = buffer;
    ports.soundDevice.SetPan(buffer, kPanCenter);
    ports.soundDevice.SetVolume(buffer, kVolumeMax);
}

namespace {

// The buffer of the current slot, or 0 when there is none to act on.
SoundBufferHandle CurrentBuffer(const InterpreterState& s) {
    if (s.nCurrentSoundSlot < 1 || s.nCurrentSoundSlot > s.nSoundSlotCount) return 0;
    return s.SoundSlotBuffers[s.nCurrentSoundSlot];
}

}  // namespace

void TformQelvoscript1::StartPlaying() {
    const SoundBufferHandle b = CurrentBuffer(state);
    if (b == 0) return;
    // Stopping and rewinding first makes a repeated start begin at the first sample, even while
    // the sound still plays.
    ports.soundDevice.Stop(b);
    ports.soundDevice.Rewind(b);
    ShowStage();
    // Read after ShowStage, so the time spent on showing the stage does not count as sound delay.
    const std::int64_t called = ports.clock.Microseconds();
    const SoundStart start = ports.soundDevice.Play(b, false);
    ports.monitor.SoundBegan(state.SoundSlotNames[state.nCurrentSoundSlot], state.nCurrentSoundSlot, start, called);
}

void TformQelvoscript1::StopPlaying() {
    const SoundBufferHandle b = CurrentBuffer(state);
    if (b == 0) return;
    ports.soundDevice.Stop(b);
    ports.monitor.Happened(RunEvent::SoundStopped, state.SoundSlotNames[state.nCurrentSoundSlot], state.nCurrentSoundSlot, -1);
}

// Same order as StartPlaying; only the true passed to Play makes the sound repeat.
void TformQelvoscript1::StartLooping() {
    const SoundBufferHandle b = CurrentBuffer(state);
    if (b == 0) return;
    ports.soundDevice.Stop(b);
    ports.soundDevice.Rewind(b);
    ShowStage();
    const std::int64_t called = ports.clock.Microseconds();
    const SoundStart start = ports.soundDevice.Play(b, true);
    ports.monitor.SoundBegan(state.SoundSlotNames[state.nCurrentSoundSlot], state.nCurrentSoundSlot, start, called);
}

// Takes decibels and sets hundredths: -3.256 gives -325.6 and is set as -326, while 2 gives 200
// and is held at 0.
void TformQelvoscript1::dxDB(double decibels) {
    const SoundBufferHandle b = CurrentBuffer(state);
    if (b == 0) return;
    // Clamped as a double, so that huge values cannot overflow the integer.
    double hundredths = std::nearbyint(decibels * 100.0);  // ties to even in the default rounding mode
    // NaN compares false with both limits, so it would slip past the clamping into an undefined
    // integer conversion.
    if (std::isnan(hundredths)) return;
    if (hundredths > kVolumeMax) hundredths = kVolumeMax;
    if (hundredths < kVolumeMin) hundredths = kVolumeMin;
    ports.soundDevice.SetVolume(b, static_cast<int>(hundredths));
}

void TformQelvoscript1::VolumeIncrease() {
    const SoundBufferHandle b = CurrentBuffer(state);
    if (b == 0) return;
    // Near the top the step is cut short: -30 + 50 = 20 becomes 0.
    int v = ports.soundDevice.GetVolume(b) + kVolumeStep;
    if (v > kVolumeMax) v = kVolumeMax;
    ports.soundDevice.SetVolume(b, v);
}

void TformQelvoscript1::VolumeDecrease() {
    const SoundBufferHandle b = CurrentBuffer(state);
    if (b == 0) return;
    // Near the bottom likewise: -9980 - 50 = -10030 becomes -10000.
    int v = ports.soundDevice.GetVolume(b) - kVolumeStep;
    if (v < kVolumeMin) v = kVolumeMin;
    ports.soundDevice.SetVolume(b, v);
}

void TformQelvoscript1::VolumeChange(int volume) {
    const SoundBufferHandle b = CurrentBuffer(state);
    if (b == 0) return;
    ports.soundDevice.SetVolume(b, volume);
}

void TformQelvoscript1::PanLeft() { PanChange(kPanLeft); }
void TformQelvoscript1::PanCenter() { PanChange(kPanCenter); }
void TformQelvoscript1::PanRight() { PanChange(kPanRight); }

void TformQelvoscript1::PanChange(int pan) {
    const SoundBufferHandle b = CurrentBuffer(state);
    if (b == 0) return;
    ports.soundDevice.SetPan(b, pan);
}

}  // namespace qelvo
