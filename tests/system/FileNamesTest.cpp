#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "fakes/Fakes.h"
#include "platform/FileAccess.h"
#include "system/SystemFiles.h"
#include "system/FileNames.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;

class FileNames : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"Sounds/Tone.WAV", "Data/Sub/File.txt", "exact\\name.txt", "run1.lst", "Twin.txt",
                              "TWIN.txt", "lower/x.txt", "LOWER/y.txt", "both\\x.txt", "both/x.txt"})
            folder.Write(f, "x");
        fs::create_directory(folder.path() / "results");
    }
    test::TempFolder folder;
};

TEST_F(FileNames, SlashedThenAsWrittenThenCaseBlindPerComponent) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows matches letter case and both separators itself: names come back as written";
#endif
    const struct {
        const char* name;
        const char* resolved;
    } cases[] = {
        {"run1.lst", "run1.lst"},
        {"RUN1.LST", "run1.lst"},
        {"Sounds/Tone.WAV", "Sounds/Tone.WAV"},
        {"Sounds\\Tone.WAV", "Sounds/Tone.WAV"},
        {"sounds\\tone.wav", "Sounds/Tone.WAV"},
        {"SOUNDS/TONE.wav", "Sounds/Tone.WAV"},
        {"data\\sub\\file.TXT", "Data/Sub/File.txt"},
        {".\\Data\\SUB/file.txt", "./Data/Sub/File.txt"},  // both separators in one name
        {"exact\\name.txt", "exact\\name.txt"},             // a backslash in the file's own name
        {"both\\x.txt", "both/x.txt"},                     // the folder first, which a script means
        {"twin.txt", "TWIN.txt"},                           // several case-blind matches: the smallest
        {"lower/X.TXT", "lower/x.txt"},                     // an exact folder is kept
        {"Lower/Y.txt", "LOWER/y.txt"},                     // of two folders, the one that holds the file
        {"Lower/X.txt", "lower/x.txt"},
        {"lower/Y.txt", "LOWER/y.txt"},                     // even when another is there exactly
        // Nothing there: the best name to create, folders found, the rest as written.
        {"RESULTS\\S01.txt", "results/S01.txt"},
        {"nowhere\\New.txt", "nowhere/New.txt"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveScriptPath(c.name).string(), c.resolved) << c.name;
}

TEST_F(FileNames, ParentAndAbsoluteNames) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows matches letter case and both separators itself: names come back as written";
#endif
    fs::create_directories(folder.path() / "scripts");
    fs::current_path(folder.path() / "scripts");
    EXPECT_EQ(ResolveScriptPath("..\\SOUNDS\\tone.wav").string(), "../Sounds/Tone.WAV");
    const std::string absolute = folder.path().string() + "/data/SUB/FILE.txt";
    EXPECT_EQ(ResolveScriptPath(absolute), folder.path() / "Data/Sub/File.txt");
}

TEST_F(FileNames, ScriptFileExistsIsTrueForFilesOnly) {
    const struct {
        const char* name;
        bool exists;
    } cases[] = {
        {"sounds\\TONE.WAV", true}, {"Data\\Sub", false}, {"results", false},
        {"missing.lst", false},     {"", false},          {"run1.lst\\", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ScriptFileExists(c.name), c.exists) << c.name;
}

// A folder's names are kept once it has not changed for a while: every later change to it
// must still be seen at once, whether it renames, adds or removes a name.
TEST_F(FileNames, KeptFolderNamesFollowEveryChange) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows matches letter case itself: no folder is listed";
#endif
    folder.Write("Media/Tone1.wav", "x");
    folder.Write("Media/Tone2.wav", "x");
    // Only a folder whose times lie 2 s back is trusted to stay as listed.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(ResolveScriptPath("MEDIA\\TONE1.WAV").string(), "Media/Tone1.wav");
    EXPECT_EQ(ResolveScriptPath("media\\tone1.WAV").string(), "Media/Tone1.wav");  // from the kept names
    EXPECT_EQ(ResolveScriptPath("media\\TONE2.wav").string(), "Media/Tone2.wav");

    fs::rename(folder.path() / "Media/Tone1.wav", folder.path() / "Media/tone1.WAV");
    EXPECT_EQ(ResolveScriptPath("MEDIA\\TONE1.WAV").string(), "Media/tone1.WAV");
    folder.Write("Media/TONE1.wav", "x");  // a second match, first in byte order
    EXPECT_EQ(ResolveScriptPath("media\\tone1.wav").string(), "Media/TONE1.wav");
    fs::remove(folder.path() / "Media/TONE1.wav");
    fs::remove(folder.path() / "Media/tone1.WAV");
    EXPECT_FALSE(ScriptFileExists("media\\tone1.wav"));
    EXPECT_TRUE(ScriptFileExists("media\\tone2.wav"));

    // Another folder at the same place is another folder, even when made at the same moment.
    fs::rename(folder.path() / "Media", folder.path() / "Old");
    folder.Write("Media/TONE2.WAV", "x");
    EXPECT_EQ(ResolveScriptPath("media\\tone2.wav").string(), "Media/TONE2.WAV");

    // More folders than are kept: each is still found, the first again after the others.
    for (int k = 0; k < 40; ++k) folder.Write("Set" + std::to_string(k) + "/Item.bmp", "x");
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(ResolveScriptPath("set" + std::to_string(k) + "\\ITEM.BMP").string(),
                  "Set" + std::to_string(k) + "/Item.bmp");
    EXPECT_EQ(ResolveScriptPath("SET0\\item.bmp").string(), "Set0/Item.bmp");
}

// Within one command a name is looked up once: the answer, and the identity of the file, are
// what the command saw first, until it changes a file itself or ends.
TEST_F(FileNames, ACommandLooksANameUpOnce) {
    const std::string name = (folder.path() / "Sounds\\Tone.WAV").string();
    const fs::path file = folder.path() / "Sounds/Tone.WAV";
    const auto before = IdentifyFile(file);
    ASSERT_TRUE(before);
    {
        const CommandLookUps command;
        EXPECT_TRUE(ScriptFileExists(name));
        EXPECT_NE(LookUpsGeneration(), 0u);
        // Changed behind the command's back: the command goes on with what it saw.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        folder.Write("Sounds/Tone.WAV", "longer than before");
        EXPECT_EQ(ResolveScriptPath(name), file);
        EXPECT_EQ(IdentifyResolvedFile(ResolveScriptPath(name)), before) << "identified again within the command";
        fs::remove(file);
        EXPECT_TRUE(ScriptFileExists(name)) << "looked up again within the command";
    }
    // The next command looks again.
    {
        const CommandLookUps command;
        EXPECT_FALSE(ScriptFileExists(name));
        EXPECT_EQ(IdentifyResolvedFile(file), std::nullopt);
    }
    // Outside any command nothing is kept.
    EXPECT_EQ(LookUpsGeneration(), 0u);
    folder.Write("Sounds/Tone.WAV", "x");
    EXPECT_TRUE(ScriptFileExists(name));
    fs::remove(file);
    EXPECT_FALSE(ScriptFileExists(name));
}

// A command that writes, deletes or renames a file sees the change in its later look-ups.
TEST_F(FileNames, ACommandThatChangesAFileLooksAgain) {
    FileAccess& files = DirectFileAccess();
    const std::string made = (folder.path() / "results/made.txt").string();
    const std::string gone = (folder.path() / "run1.lst").string();
    const std::string moved = (folder.path() / "moved.lst").string();
    const CommandLookUps command;
    EXPECT_FALSE(files.Exists(made));
    ASSERT_TRUE(files.Append(made, {"1\n"}, AppendOptions{}).ok());
    EXPECT_TRUE(files.Exists(made));
    EXPECT_TRUE(files.Exists(gone));
    files.Rename(gone, moved);
    EXPECT_FALSE(files.Exists(gone));
    EXPECT_TRUE(files.Exists(moved));
    files.Remove(moved);
    EXPECT_FALSE(files.Exists(moved));
}

}  // namespace
}  // namespace qelvo
