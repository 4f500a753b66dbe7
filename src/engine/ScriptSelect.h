#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "engine/CommandTable.h"
#include "engine/InterpreterState.h"
#include "engine/RunStart.h"
#include "platform/AuxDevices.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FileAccess.h"
#include "system/SystemFiles.h"
#include "platform/Pump.h"
#include "platform/RunMonitor.h"
#include "platform/Shell.h"
#include "platform/SoundDevice.h"
#include "platform/SoundPlayer.h"
#include "platform/Window.h"

namespace qelvo {

// Everything the interpreter reaches outside itself.
struct Ports {
    Window& window;
    Dialogs& dialogs;
    Pump& pump;
    Clock& clock;
    SoundPlayer& soundPlayer;
    AuxDevices& auxDevices;
    SoundDevice& soundDevice;
    Shell& shell;
    FileAccess& files = DirectFileAccess();
    RunMonitor& monitor = NoRunMonitor();
    RunStart& runStart = NoRunStart();
};

// The main form's logic and the interpreter in one class. Each method is
// defined in the folder of the subsystem it belongs to.
class TformQelvoscript1 {
public:
    // Sets the defaults (including the auxiliary-device survey).
    explicit TformQelvoscript1(Ports ports);

    InterpreterState state;
    Ports ports;

    // --- engine/ScriptSelect.cpp: defaults, start-up and the window's life
    void SetDefaults();
    void FormCreate();
    void FormClose();
    void FormDestroy();
    // Start sequence steps 3 and 4: take the command-line argument (or "default.lst")
    // and run it. startFolder is the folder the program was started in.
    void RunAtProgramStart(const std::string& argument);
    // Runs StartScript, catching a run-ending error: its message is shown in an error box.
    void RunScriptGuarded();

    // --- engine/ScriptReading.cpp
    void StartScript();
    void OpenScript(const std::string& name);
    // OpenScript with another way of reading the file (the preview reads only its beginning).
    void OpenScriptWith(const std::string& name, const std::function<void(const std::filesystem::path&)>& open);
    void ReadScriptFile();
    void ParseScriptLine();
    // Dispatches the commands of sScriptLine from position `from` up to `length`.
    void WalkScriptLine(std::size_t from, std::size_t length);

    // --- engine/CommandParser.cpp
    void CommandParser();
    std::string ExpandedCommand(const std::string& text);
    void ProcessCommandRemainder(int k);
    void TroubleCommand();
    void HaltCommand();

    // --- variables/UserVariables.cpp
    void SetUserVariable(const std::string& text);
    std::string GetUserVariable(const std::string& name);
    int GetUserVariableN(const std::string& name);
    void PointerCommand();

    // --- variables/Arithmetic.cpp
    void SumParser(const std::string& command);
    void MultiplicationParser(const std::string& command);
    void DivParser(const std::string& command);
    void IncParser(const std::string& command);
    void RandParser(const std::string& command);
    void ConcatCommand(const std::string& command);
    // One draw of RAND's generator: a number in 0..range-1.
    std::uint32_t RandomDraw(std::uint32_t range);

    // --- variables/Conditions.cpp
    // The command from item `guardedItem` on runs when the condition holds.
    void IfParser(int guardedItem);

    // --- variables/Jumps.cpp
    // The label and the script are the items `jump` names.
    void GotoParser(const CommandSpec& jump);
    void CallParser(const CommandSpec& jump);
    void ExitToParentScript();
    void GotoScriptLabel(const std::string& label);
    void GotoScriptLine(int n);

    // --- variables/FileCommands.cpp
    void DeleteParser(const std::string& name);
    void RenameFileParser(const std::string& oldName, const std::string& newName);
    void StartExecutable(const std::string& file, const std::string& parameters, const std::string& directory);

    // --- presentation/ScreenLayouts.cpp
    void FormatScreenLayout(const std::string& layout);
    void HideTheBoxes();

    // --- presentation/Pictures.cpp
    void PicturePlacement(const std::string& fileName, const std::string& boxNumber, const std::string& directory);
    // A variable took this value: when it names an existing picture, the window may read it ahead.
    void ExpectPictureNamed(const std::string& value);
    void TextPict(const std::string& command);
    void MimicImageSizeToRichEditBox(Control pictureBox, Control textBox);
    void RichEditText(Control textBox, const std::string& text);
    // What the stage changed is put on the screen before what must follow it (a READ's
    // start, a WAIT, a sound, a box): the moment the script goes on from, on the microsecond
    // clock. That is the frame's onset when the window reports one, else the present moment.
    std::int64_t ShowStage();

    // --- presentation/RichText.cpp
    void ShowRichText(const std::string& command);

    // --- responses/DialogCommands.cpp
    void MessageOK(const std::string& text);
    // Whether the troubleshooting level shows the traces of `level`.
    bool Tracing(int level) const { return state.nTroubleshooting >= level; }
    // A troubleshooting box, shown from troubleshooting level `level` on. `text` is the text or
    // a function that makes it, so that a trace not shown builds no string.
    template <class Text>
    void Trace(int level, const Text& text) {
        if (!Tracing(level)) return;
        if constexpr (std::is_invocable_v<const Text&>)
            MessageOK(text());
        else
            MessageOK(text);
    }
    void YesNoMessageBox(const std::string& question);
    void Ask(const std::string& prompt, const std::string& defaultAnswer, const std::string& caption);
    void MessageAbortIgnore(const std::string& text);
    // The warning box of StartScript; true when answered OK.
    bool WarningOKCancel(const std::string& text);
    // The box that shows a run-ending error.
    void ShowRunError(const std::string& message);

    // --- responses/Responses.cpp
    // sound: the sound the response answers (STIM's): its time limit and RT then count from
    // the sound's onset, where the device measures it.
    void ReadUserResponse(const std::string& limit, SoundStart sound = {});
    void Wait(const std::string& duration);
    void ResponseParser(const std::string& response);
    void KeyPressed(unsigned char key);
    void ImageClick(int box);
    void RichEditMouseDown(int box);
    void Image1Click() { ImageClick(1); }
    void Image2Click() { ImageClick(2); }
    void Image3Click() { ImageClick(3); }
    void Image4Click() { ImageClick(4); }
    void RichEdit1MouseDown() { RichEditMouseDown(1); }
    void RichEdit2MouseDown() { RichEditMouseDown(2); }
    void RichEdit3MouseDown() { RichEditMouseDown(3); }
    void RichEdit4MouseDown() { RichEditMouseDown(4); }

    // --- audio/WavePlayback.cpp
    SoundStart PlayWave(const std::string& name, const std::string& prefix);
    void InstructiveAudio(const std::string& name);
    void StimulusAudio(const std::string& name);
    void AttenuationSetting(const std::string& left, const std::string& right);
    void AttenuationConversionToDecadeAndSingle(const std::string& request, std::uint16_t& decadeLevel,
                                                std::uint16_t& unitLevel);
    void SurveyAuxDevices();

    // --- audio/SoundSlots.cpp
    void ParseDxSound(const std::string& command);
    void SetCurrentSlotByName(const std::string& name);
    void LoadWaveIntoNewSlot(const std::string& fileName);
    void StartPlaying();
    void StopPlaying();
    void StartLooping();
    void dxDB(double decibels);
    void VolumeIncrease();
    void VolumeDecrease();
    void VolumeChange(int volume);
    void PanLeft();
    void PanCenter();
    void PanRight();
    void PanChange(int pan);

    // --- output/CustomOutput.cpp
    void SaveCustomOutput(const std::string& command);

    // --- output/EventLog.cpp
    void EventLog(const std::string& text);
    void DumpEventLog();
    // Tries again to write what earlier write-outs could not (not the entries still held).
    void WriteEventLogBacklog();

    // --- selection/Selection.cpp
    void DriveComboBox1Change();
    void DirectoryListBox1Change();
    void FilterComboBox1Change();
    void FileListBox1Click();
    void PicturePreviewFailed(const std::string& what);
    void TextPreview(const std::string& name);
    void FileListBox1DblClick();
    void btnStartClick();
    void btnCancelClick();
};

}  // namespace qelvo
