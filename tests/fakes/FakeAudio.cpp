/*
 * Fake sound output that makes no sound: the buffer calls note themselves as text in one ordered
 * log and change plain fields that a test reads back. LoadWave hands out the handle which the
 * other buffer calls look up in the same map. Reading a volume leaves no trace in the log.
 */
#include "fakes/FakeAudio.h"

#include "platform/ScriptError.h"

namespace qelvo::test {

namespace fs = std::filesystem;

void FakeAuxDevices::SetVolume(unsigned id, std::uint32_t level) {
    // Noted even when id is past the end, so a test also sees sets that reach no device.
    sets.emplace_back(id, level);
    if (id < devices.size()) devices[id].level = level;
}

SoundBufferHandle FakeSoundDevice::LoadWave(const fs::path& file) {
    // Logged before the checks, so a load that throws still leaves its entry but no buffer.
    calls.push_back("Load " + file.string());
    if (!fs::is_regular_file(file)) throw ScriptError("Cannot find sound file " + file.string());
    if (unreadable.count(file.filename().string())) throw ScriptError("Not a readable WAV file: " + file.string());
    // The first load gives 1, the next 2. Release keeps its entry in the map, so the size does not
    // shrink and a released handle is not given out again.
    const SoundBufferHandle h = static_cast<SoundBufferHandle>(buffers.size()) + 1;
    buffers[h].file = file;
    return h;
}

void FakeSoundDevice::Stop(SoundBufferHandle b) {
    calls.push_back("Stop " + std::to_string(b));
    buffers[b].playing = false;
}
void FakeSoundDevice::Rewind(SoundBufferHandle b) {
    calls.push_back("Rewind " + std::to_string(b));
    ++buffers[b].rewinds;
}
SoundStart FakeSoundDevice::Play(SoundBufferHandle b, bool looping) {
    calls.push_back("Play " + std::to_string(b) + (looping ? " loop" : " once"));
    buffers[b].playing = true;
    buffers[b].looping = looping;
    return {};
}
int FakeSoundDevice::GetVolume(SoundBufferHandle b) { return buffers[b].volume; }
void FakeSoundDevice::SetVolume(SoundBufferHandle b, int volume) {
    calls.push_back("Volume " + std::to_string(b) + " " + std::to_string(volume));
    buffers[b].volume = volume;
}
void FakeSoundDevice::SetPan(SoundBufferHandle b, int pan) {
    calls.push_back("Pan " + std::to_string(b) + " " + std::to_string(pan));
    buffers[b].pan = pan;
}
void FakeSoundDevice::Release(SoundBufferHandle b) {
    calls.push_back("Release " + std::to_string(b));
    buffers[b].released = true;
}

}  // namespace qelvo::test
