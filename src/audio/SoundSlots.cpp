#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::ParseDxSound(const std::string&) { }
void TformQelvoscript1::SetCurrentSlotByName(const std::string&) { }
void TformQelvoscript1::LoadWaveIntoNewSlot(const std::string&) { }
void TformQelvoscript1::StartPlaying() { }
void TformQelvoscript1::StopPlaying() { }
void TformQelvoscript1::StartLooping() { }
void TformQelvoscript1::dxDB(double) { }
void TformQelvoscript1::VolumeIncrease() { }
void TformQelvoscript1::VolumeDecrease() { }
void TformQelvoscript1::VolumeChange(int) { }
void TformQelvoscript1::PanLeft() { }
void TformQelvoscript1::PanCenter() { }
void TformQelvoscript1::PanRight() { }
void TformQelvoscript1::PanChange(int) { }

}  // namespace qelvo
