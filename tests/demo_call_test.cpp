// The short demo call, end to end: the real application and skype-sim, a
// private sound server with speech on its microphone, and the capture client
// reading the virtual camera and microphone. Its figures must show what the
// other party of a call needs.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// The "name: value" lines of the figures file.
std::map<std::string, std::string> ReadFigures(const fs::path& path) {
    std::map<std::string, std::string> figures;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        const auto colon = line.find(": ");
        if (colon != std::string::npos) {
            figures[line.substr(0, colon)] = line.substr(colon + 2);
        }
    }
    return figures;
}

double Number(const std::map<std::string, std::string>& figures, const std::string& name) {
    const auto found = figures.find(name);
    return found == figures.end() ? -1 : std::atof(found->second.c_str());
}

// What ffprobe says of the file's streams: "video h264", "audio aac".
std::string Streams(const fs::path& path) {
    const std::string command =
        "ffprobe -v error -show_entries stream=codec_type,codec_name "
        "-of csv=p=0 '" +
        path.string() + "'";
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
            text += chunk;
        }
        ::pclose(pipe);
    }
    return text;
}

class DemoCall : public ::testing::Test {
protected:
    zo::testing::TempFolder folder_{"zo-demo-call"};
    const fs::path& out_ = folder_.Path();
};

TEST_F(DemoCall, TheOtherPartySeesAndHearsTheTalkingFace) {
    const std::string command = std::string(ZO_SOURCE_DIR) +
                                "/tools/demo-call/demo-call.sh --short" + " --build '" +
                                ZO_BUILD_DIR + "' --out '" + out_.string() + "' >'" +
                                (out_ / "demo.log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream log(out_ / "demo.log");
    std::stringstream logText;
    logText << log.rdbuf();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << logText.str();

    const auto figures = ReadFigures(out_ / "demo-call.txt");
    ASSERT_EQ(figures.count("sound"), 1u) << logText.str();
    if (figures.at("sound") != "pulse") {
        GTEST_SKIP() << "no PulseAudio server could start here: the voice is not recorded";
    }
    // Pictures keep arriving at about the asked rate, for the whole call.
    EXPECT_GE(Number(figures, "pictures received"), 60);
    EXPECT_GE(Number(figures, "picture rate"), 10);
    EXPECT_LE(Number(figures, "longest gap between pictures"), 1000);
    // The voice reaches the virtual microphone as it was spoken.
    EXPECT_GE(Number(figures, "voice correlation"), 0.95);
    EXPECT_GE(Number(figures, "delay from the microphone to the virtual microphone"), 0);
    // The mouth moves while the face speaks and rests while it is silent.
    EXPECT_GE(Number(figures, "speech blocks with the mouth moving"), 70);
    EXPECT_GE(Number(figures, "silent blocks with the mouth at rest"), 60);
    // The user's own chat messages played their emoticons' scripts, and
    // Skype got its own devices back when the call ended.
    EXPECT_NE(figures.at("emoticon scripts played").find("_skype_01.vxs"), std::string::npos);
    EXPECT_EQ(figures.at("Skype's own camera and microphone back at the end"), "yes");

    EXPECT_EQ(Streams(out_ / "demo-call.mp4"), "h264,video\naac,audio\n");
    EXPECT_GT(fs::file_size(out_ / "demo-call-sheet.png"), 10000u);
}

}  // namespace
