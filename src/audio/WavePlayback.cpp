#include "engine/ScriptSelect.h"

namespace qelvo {

void TformQelvoscript1::PlayWave(const std::string&, const std::string&) { }
void TformQelvoscript1::InstructiveAudio(const std::string&) { }
void TformQelvoscript1::StimulusAudio(const std::string&) { }
void TformQelvoscript1::AttenuationSetting(const std::string&, const std::string&) { }
void TformQelvoscript1::SurveyAuxDevices() { }

void TformQelvoscript1::AttenuationConversionToDecadeAndSingle(const std::string&, std::uint16_t&, std::uint16_t&) { }

}  // namespace qelvo
