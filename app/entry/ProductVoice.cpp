/*
 * Wraps the lip-sync engine and the emotion tables behind the controller's VoiceEngine and
 * EmotionLookup interfaces. The voice engine gets the face player control only when the face view
 * is a FacePlayerFaceView; any other view sets the engine up with no control. The rest are plain
 * forwarding calls with small conversions: bools become 1 or 0, and hot-key ids are narrowed to 16
 * bits.
 */
#include "app/entry/ProductVoice.h"

#include "app/entry/FacePlayerFaceView.h"
#include "platform/trace/Trace.h"
#include "voice/EmotionTable.h"
#include "voice/LipSyncEngine.h"

namespace zo {

namespace {

class LipSyncVoice final : public VoiceEngine {
public:
    bool SetUp(FaceView& face) override {
        // For any other FaceView the cast gives null and the engine gets no control, yet SetUp
        // still reports success.
        auto* product = dynamic_cast<FacePlayerFaceView*>(&face);
        engine_.SetUp(product != nullptr ? &product->control() : nullptr);
        return true;
    }
    void Start(bool lipSync) override { engine_.Start(lipSync ? 1 : 0); }
    void Stop() override {
        engine_.Stop();
        // What the voice path did, for whoever reads the trace: the blocks
        // that reached the virtual audio device and those the lip-sync read.
        if (engine_.blocksPassed() != reported_) {
            reported_ = engine_.blocksPassed();
            Trace("voice: " + std::to_string(reported_) + " blocks passed, " +
                  std::to_string(engine_.blocksAnalysed()) + " analysed");
        }
    }
    void SetEnabled(bool lipSync) override { engine_.SetEnabled(lipSync ? 1 : 0); }
    void StartCapture(int inputDeviceId) override { engine_.StartCapture(inputDeviceId); }

private:
    LipSyncEngine engine_;
    // The passed-block count last traced. It starts at 0, so a first Stop with no blocks passed
    // writes nothing.
    std::uint64_t reported_ = 0;
};

class VoiceEmotions final : public EmotionLookup {
public:
    // The built-in tables exist before any ini file is loaded.
    VoiceEmotions() { tables_.BuildDefaults(); }
    void LoadEmoticons(const std::string& iniPath) override { tables_.LoadEmoticons(iniPath); }
    void LoadHotKeys(const std::string& iniPath, WindowHandle window) override {
        tables_.LoadHotKeys(iniPath, window);
    }
    void UnregisterAll(WindowHandle window) override { tables_.UnregisterAll(window); }
    std::string FindScriptForText(const std::string& text) override {
        return tables_.FindScriptForText(text);
    }
    std::string FindScriptForHotKey(WParam hotKeyId) override {
        // Hot-key ids are atoms, 16 bits wide; anything wider is no hot key.
        return hotKeyId > 0xFFFF ? std::string()
                                 : tables_.FindScriptForHotKey(static_cast<std::uint16_t>(hotKeyId));
    }

    bool SetHotKey(const std::string& script, std::int32_t modifiers,
                   std::int32_t virtualKey) override {
        return tables_.SetHotKey(script, modifiers, virtualKey);
    }
    std::string HotKeyText(const std::string& script) override {
        return tables_.HotKeyText(script);
    }

private:
    EmotionTables tables_;
};

}  // namespace

std::unique_ptr<VoiceEngine> MakeProductVoice() { return std::make_unique<LipSyncVoice>(); }

std::unique_ptr<EmotionLookup> MakeProductEmotions() { return std::make_unique<VoiceEmotions>(); }

}  // namespace zo
