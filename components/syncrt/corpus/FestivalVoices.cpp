/*
 * Synthesises sentences with the external festival program and returns each as 16 kHz samples with
 * its parsed phone segments. SpeakFestival writes a Scheme script into a TemporaryFolder, then
 * RunFestival runs the program on it in batch mode with its output captured in a log, and only
 * after that are each sentence's wave and segment files read back, resampled and parsed. The
 * folder and every file in it are removed when SpeakFestival returns, so nothing is kept between
 * calls.
 */
#include "components/syncrt/corpus/FestivalVoices.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "components/syncrt/analysis/Resampler.h"
#include "platform/wave/WavFile.h"

extern char** environ;

namespace zo::syncrt {

namespace {

constexpr int kOutputRate = 16000;

// The program reads its scripts as Latin-1; text outside it becomes a space.
std::string SchemeString(std::string_view utf8) {
    // Builds a quoted Scheme string literal: quotes and backslashes are escaped and control
    // characters become spaces.
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += static_cast<char>(c >= 0x20 ? c : ' ');
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            // A two-byte sequence led by C2 or C3 encodes U+0080 to U+00FF, which is its own
            // Latin-1 byte: é, C3 A9, gives (3 << 6) | 0x29 = 0xE9.
            const auto next = static_cast<unsigned char>(utf8[++i]);
            out += static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
        } else {
            // Any other lead byte, or a C2 or C3 at the very end, becomes one space, and its
            // continuation bytes are skipped.
            out += ' ';
            while (i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
                ++i;
            }
        }
    }
    return out + "\"";
}

// A private folder that goes away with the object.
class TemporaryFolder {
public:
    TemporaryFolder() {
        // Uses TMPDIR when it is set and not empty, else /tmp.
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/syncrt-festival-XXXXXX";
        // mkdtemp fills in the X's in place; on failure m_path stays empty, which SpeakFestival
        // checks.
        if (mkdtemp(pattern.data()) != nullptr) {  // created 0700
            m_path = pattern;
        }
    }
    ~TemporaryFolder() {
        if (!m_path.empty()) {
            std::error_code ignored;
            // The error_code overload keeps the destructor from throwing.
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    // Not copyable, so only one object ever removes the folder.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

bool RunFestival(const std::string& script, const std::string& log, std::string& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null so the program never waits for input; O_EXCL makes
    // opening the log fail if it already exists.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Standard error goes to the same log, so error messages are captured with the output.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // posix_spawnp takes non-const char pointers, so the arguments live in writable strings; it
    // looks the program up on PATH.
    std::string program = "festival", batch = "-b", scriptArg = script;
    char* argv[] = {program.data(), batch.data(), scriptArg.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "festival", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = "cannot start festival (is the package installed?)";
        return false;
    }
    int status = 0;
    // Retried when a signal interrupts the wait, so status comes from the child's exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A failed exit only marks the error here; the log is still read so the message carries the
    // program's output, cut to 400 characters.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "festival failed";
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // The program reports errors in a script on its output and still exits 0.
    if (text.str().find("SIOD ERROR") != std::string::npos || !error.empty()) {
        error = "festival: " + text.str().substr(0, 400);
        return false;
    }
    return true;
}

}  // namespace

bool SpeakFestival(std::span<const std::string_view> sentences, const FestivalVoiceSettings& voice,
                   std::vector<Utterance>& out, std::string& error) {
    // Cleared first, so out holds only this call's utterances; after a failure it keeps those read
    // before it.
    out.clear();
    TemporaryFolder folder;
    if (folder.Path().empty()) {
        error = "cannot make a temporary folder";
        return false;
    }
    const std::string script = folder.Path() + "/speak.scm";
    {
        // Scoped so the script is flushed and closed before the program reads it.
        std::ofstream scm(script);
        char stretch[32];
        // Written with three decimals, e.g. a stretch of 1.1 becomes 1.100.
        std::snprintf(stretch, sizeof stretch, "%.3f", static_cast<double>(voice.durationStretch));
        scm << "(voice_" << voice.name << ")\n(Parameter.set 'Duration_Stretch " << stretch
            << ")\n";
        for (std::size_t i = 0; i < sentences.size(); ++i) {
            // Files are named by sentence index: sentence 2 writes 2.wav and 2.segs in the folder.
            const std::string base = folder.Path() + "/" + std::to_string(i);
            scm << "(set! utt (SynthText " << SchemeString(sentences[i]) << "))\n"
                << "(utt.save.wave utt \"" << base << ".wav\" 'riff)\n"
                << "(utt.save.segs utt \"" << base << ".segs\")\n";
        }
        // Checked once after all the writes, since a failed write leaves the stream failed.
        if (!scm) {
            error = "cannot write " + script;
            return false;
        }
    }
    if (!RunFestival(script, folder.Path() + "/log", error)) {
        return false;
    }
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const std::string base = folder.Path() + "/" + std::to_string(i);
        const std::optional<MonoSound> wave = ReadWavFile(base + ".wav");
        // A missing wave, or one with rate 0, fails the whole call.
        if (!wave || wave->rate == 0) {
            error = "festival wrote no speech for \"" + std::string(sentences[i]) + "\"";
            return false;
        }
        std::ifstream segs(base + ".segs");
        std::stringstream text;
        text << segs.rdbuf();
        Utterance utterance;
        if (!ParseSegments(text.str(), utterance.phones)) {
            error = "festival wrote no segments for \"" + std::string(sentences[i]) + "\"";
            return false;
        }
        // Resampled from whatever rate the program wrote to 16 kHz.
        utterance.samples = Resample(wave->samples, static_cast<int>(wave->rate), kOutputRate);
        utterance.phoneSet = voice.phoneSet;
        out.push_back(std::move(utterance));
    }
    return true;
}

}  // namespace zo::syncrt
