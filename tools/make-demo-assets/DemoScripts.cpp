/*
 * Builds the built-in emotion scripts as keyframed tracks and writes a script out as a package.
 * Each track belongs to one expression channel, and each key is a time in milliseconds and a
 * value. Of, Pulse and Swing turn a few numbers into key lists. DemoScripts strings the scripts
 * together in a fixed order, and that order also decides their file names and which ones get the
 * sounds from DemoSounds. WriteScript then stores a script as a header entry, one entry per track,
 * an optional sound and thumbnail, and the title last.
 */
#include "tools/make-demo-assets/DemoScripts.h"

#include <cmath>

#include "app/PackageFile.h"
#include "platform/trace/Trace.h"
#include "tools/make-demo-assets/DemoSounds.h"

namespace zo::demo {

namespace {

using Track = EmotionScript::Track;
using Keys = std::vector<EmotionScript::Key>;

// Takes the keys by value and moves them into the track, so no second copy of the list is made
// here.
Track Of(int channel, Keys keys) {
    return {channel, std::move(keys)};
}

// Rises from 0 at `start` to `value` at `full`, holds until `hold`, gone at `end`.
Track Pulse(int channel, float value, int32_t start, int32_t full, int32_t hold, int32_t end) {
    // For example, Pulse(kExprSmile, 1.0f, 0, 400, 2300, 3000) gives the keys (0, 0), (400, 1),
    // (2300, 1), (3000, 0). The times go into the list exactly as given, so callers pass start <=
    // full <= hold <= end.
    return Of(channel, {{start, 0.0f}, {full, value}, {hold, value}, {end, 0.0f}});
}

// Swings between +amplitude and -amplitude every half period from `start`
// to `end`, beginning and ending at rest.
Track Swing(int channel, float amplitude, int32_t halfPeriod, int32_t start, int32_t end,
            float offset = 0.0f) {
    // Rest keys pin both ends to 0 even when offset is not 0, so the swing leaves and returns to
    // neutral rather than to the offset.
    Keys keys = {{start, 0.0f}};
    float sign = 1.0f;
    // Peaks sit halfPeriod/2 after start and then every halfPeriod. They stop while at least
    // halfPeriod/2 remains before end. Trace Swing(kExprHeadPitch, 3, 400, 0, 2600, -6): peaks
    // fall at 200, 600, ..., 2200 with values -3, -9, -3, -9, -3, -9, then 0 at 2600. halfPeriod
    // must be positive, or t never advances. If start + halfPeriod/2 is not below end -
    // halfPeriod/2, no peak is added and only the two rest keys remain.
    for (int32_t t = start + halfPeriod / 2; t < end - halfPeriod / 2; t += halfPeriod) {
        keys.push_back({t, offset + sign * amplitude});
        sign = -sign;
    }
    keys.push_back({end, 0.0f});
    return Of(channel, std::move(keys));
}

}  // namespace

// Scripts are appended in emoticon order. That position both numbers each file and is what the
// sound assignments below index into.
std::vector<DemoScript> DemoScripts() {
    std::vector<DemoScript> s;
    auto add = [&](const char* title, uint32_t duration, std::vector<Track> tracks) {
        char file[32];
        // The number comes from the count before the push, so the first script is _skype_01.vxs
        // and the 25th is _skype_25.vxs; the 32-byte buffer has room for that.
        std::snprintf(file, sizeof file, "_skype_%02zu.vxs", s.size() + 1);
        // Every script starts silent; a sound is attached afterwards by index.
        s.push_back({file, title, duration, std::move(tracks), {}});
    };
    // Every track here ends at the 3000 ms duration, so each channel is back at 0 when the script
    // stops.
    add("smile", 3000,
        {Pulse(kExprSmile, 1.0f, 0, 400, 2300, 3000),
         Pulse(kExprHeadRoll, 5.0f, 0, 600, 2200, 3000),
         Pulse(kExprHeadPitch, -3.0f, 0, 500, 2300, 3000),
         Pulse(kExprEyesClosed, 0.15f, 0, 400, 2300, 3000)});
    // Tracks start at staggered times (0, 200 and 300 ms), so the head drops after the face has
    // begun to change. The gaze returns at 3400 ms, 100 ms before the rest.
    add("sad", 3500,
        {Pulse(kExprSad, 1.0f, 0, 600, 2800, 3500),
         Pulse(kExprHeadPitch, 9.0f, 200, 1000, 2800, 3500),
         Pulse(kExprGazeY, -0.6f, 200, 800, 2800, 3400),
         Pulse(kExprEyesClosed, 0.3f, 0, 700, 2800, 3500),
         Pulse(kExprHeadRoll, -4.0f, 300, 1200, 2800, 3500)});
    // The jaw-opening peaks at 250, 650, 1050, 1450 and 1850 ms line up with the five bursts
    // Laugh() starts 0.4 s apart from 0.17 s. The pitch Swing uses offset -6, so it rocks between
    // -3 and -9 rather than around 0. It ends at 2600 ms while the other tracks run to 3200.
    add("laugh", 3200,
        {Pulse(kExprSmile, 1.2f, 0, 300, 2600, 3200),
         Of(kExprJawOpen, {{0, 0},
                           {250, 0.7f},
                           {450, 0.35f},
                           {650, 0.75f},
                           {850, 0.35f},
                           {1050, 0.75f},
                           {1250, 0.35f},
                           {1450, 0.75f},
                           {1650, 0.35f},
                           {1850, 0.7f},
                           {2100, 0.35f},
                           {2400, 0.5f},
                           {3200, 0}}),
         Pulse(kExprEyesClosed, 0.7f, 0, 300, 2500, 3200),
         Pulse(kExprBrowsUp, 0.3f, 0, 300, 2500, 3200),
         Swing(kExprHeadPitch, 3.0f, 400, 0, 2600, -6.0f),
         Pulse(kExprHeadRoll, 6.0f, 0, 500, 2500, 3200)});
    // These indices point at smile and laugh only because exactly three scripts have been added at
    // this point. Moving an add above this line changes which script gets which sound. Chime lasts
    // 0.9 s and Laugh 2.0 s, both shorter than their scripts.
    s[0].sound = Chime();
    s[2].sound = Laugh();
    add("cool", 3000,
        {Pulse(kExprSmirk, 0.9f, 0, 500, 2400, 3000), Pulse(kExprSmile, 0.35f, 0, 500, 2400, 3000),
         Pulse(kExprEyesClosed, 0.4f, 0, 500, 2400, 3000),
         Pulse(kExprHeadRoll, -7.0f, 0, 600, 2400, 3000),
         Pulse(kExprHeadYaw, 8.0f, 0, 600, 2400, 3000),
         Of(kExprHeadPitch, {{0, 0}, {600, -4}, {1000, 4}, {1400, -2}, {2400, -2}, {3000, 0}})});
    add("surprised", 2600,
        {Pulse(kExprBrowsUp, 0.85f, 0, 200, 1900, 2600),
         Pulse(kExprEyesWide, 1.0f, 0, 200, 1900, 2600),
         Pulse(kExprJawOpen, 0.9f, 0, 250, 1900, 2600),
         Pulse(kExprPucker, 0.45f, 0, 250, 1900, 2600),
         Pulse(kExprHeadPitch, -7.0f, 0, 250, 1900, 2600)});
    // The wink is a short pulse inside the 0 to 2200 ms smile. It starts at 300 ms, is fully shut
    // from 450 to 1200 ms and is open again at 1400.
    add("wink", 2200,
        {Pulse(kExprWinkRight, 1.0f, 300, 450, 1200, 1400),
         Pulse(kExprSmile, 0.9f, 0, 300, 1700, 2200), Pulse(kExprSmirk, 0.4f, 0, 300, 1700, 2200),
         Pulse(kExprHeadRoll, 7.0f, 0, 400, 1500, 2200)});
    // Swing(kExprHeadRoll, 2.5, 250, 500, 3300) sets eleven alternating peaks from 625 to 3125 ms.
    // This runs under a jaw that opens and closes every 250 ms.
    add("cry", 4000,
        {Pulse(kExprSad, 1.3f, 0, 500, 3300, 4000),
         Pulse(kExprEyesClosed, 0.85f, 0, 500, 3300, 4000),
         Of(kExprJawOpen, {{0, 0},
                           {500, 0.3f},
                           {750, 0.1f},
                           {1000, 0.35f},
                           {1250, 0.1f},
                           {1500, 0.35f},
                           {1750, 0.1f},
                           {2000, 0.35f},
                           {2300, 0.15f},
                           {3300, 0.2f},
                           {4000, 0}}),
         Pulse(kExprHeadPitch, 10.0f, 0, 600, 3300, 4000),
         Swing(kExprHeadRoll, 2.5f, 250, 500, 3300)});
    add("speechless", 3000,
        {Pulse(kExprLipsPressed, 0.6f, 0, 400, 2400, 3000),
         Pulse(kExprEyesWide, 0.5f, 0, 300, 2400, 3000),
         Pulse(kExprBrowsUp, 0.3f, 0, 300, 2400, 3000), Pulse(kExprSad, 0.2f, 0, 400, 2400, 3000),
         Pulse(kExprHeadPitch, -2.0f, 0, 400, 2400, 3000)});
    // Eyes close from 300 to 600 ms and are open again by 2100, inside the 0 to 2600 ms pucker. So
    // they shut after the lips have started and open before the lips are fully relaxed.
    add("kiss", 2600,
        {Pulse(kExprPucker, 1.2f, 0, 350, 2000, 2600),
         Pulse(kExprEyesClosed, 1.0f, 300, 600, 1800, 2100),
         Pulse(kExprHeadRoll, 8.0f, 0, 500, 2000, 2600),
         Pulse(kExprBlush, 0.5f, 0, 500, 2000, 2600),
         Of(kExprHeadPitch, {{0, 0}, {500, -4}, {900, 3}, {1300, -4}, {2000, -4}, {2600, 0}})});
    add("tongue out", 2600,
        {Pulse(kExprTongueOut, 1.0f, 0, 350, 2000, 2600),
         Pulse(kExprSmile, 0.4f, 0, 350, 2000, 2600),
         Pulse(kExprWinkLeft, 0.8f, 0, 350, 2000, 2600),
         Pulse(kExprHeadRoll, -8.0f, 0, 400, 2000, 2600),
         Swing(kExprHeadYaw, 4.0f, 300, 300, 2000)});
    add("blush", 3200,
        {Pulse(kExprBlush, 1.0f, 0, 700, 2500, 3200), Pulse(kExprSmile, 0.6f, 0, 500, 2500, 3200),
         Pulse(kExprGazeY, -0.7f, 0, 400, 2500, 3100), Pulse(kExprGazeX, 0.5f, 0, 400, 2500, 3100),
         Pulse(kExprHeadPitch, 7.0f, 0, 600, 2500, 3200),
         Pulse(kExprHeadRoll, 6.0f, 0, 600, 2500, 3200),
         Pulse(kExprEyesClosed, 0.3f, 0, 500, 2500, 3200)});
    add("wondering", 3500,
        {Pulse(kExprGazeY, 0.8f, 0, 500, 2800, 3400), Pulse(kExprGazeX, 0.6f, 0, 500, 2800, 3400),
         Pulse(kExprSmirk, 0.6f, 0, 500, 2800, 3500), Pulse(kExprBrowsUp, 0.6f, 0, 500, 2800, 3500),
         Pulse(kExprLipsPressed, 0.3f, 0, 500, 2800, 3500),
         Pulse(kExprHeadRoll, 9.0f, 0, 700, 2800, 3500),
         Pulse(kExprHeadYaw, -6.0f, 0, 700, 2800, 3500)});
    // Eyes reach 1.0 and head pitch reaches 16 together at 2600 ms, then within 300 ms they fall
    // to 0.3 and 2. The jaw pulse and the roll pulse both end in that same window, at 2900 and
    // 3000 ms.
    add("sleepy", 4200,
        {Of(kExprEyesClosed, {{0, 0},
                              {600, 0.5f},
                              {1400, 0.8f},
                              {2600, 1.0f},
                              {2900, 0.3f},
                              {3300, 0.6f},
                              {3900, 0.7f},
                              {4200, 0}}),
         Of(kExprHeadPitch, {{0, 0}, {1000, 4}, {2600, 16}, {2900, 2}, {3600, 6}, {4200, 0}}),
         Pulse(kExprJawOpen, 0.12f, 800, 1600, 2600, 2900),
         Pulse(kExprSad, 0.3f, 0, 600, 3600, 4200),
         Pulse(kExprHeadRoll, -5.0f, 600, 2000, 2600, 3000)});
    // Eyes rest half shut at 0.45 and close fully only once, at 1800 ms, with a 200 ms ramp on
    // either side.
    add("dull", 3600,
        {Of(kExprEyesClosed, {{0, 0},
                              {500, 0.45f},
                              {1600, 0.45f},
                              {1800, 1.0f},
                              {2000, 0.45f},
                              {3000, 0.45f},
                              {3600, 0}}),
         Pulse(kExprSad, 0.3f, 0, 500, 3000, 3600),
         Pulse(kExprLipsPressed, 0.5f, 0, 500, 3000, 3600),
         Of(kExprGazeX,
            {{0, 0}, {600, -0.5f}, {1500, -0.5f}, {2300, 0.4f}, {3000, 0.4f}, {3600, 0}}),
         Pulse(kExprHeadRoll, -6.0f, 0, 700, 3000, 3600),
         Pulse(kExprHeadPitch, 4.0f, 0, 700, 3000, 3600)});
    add("evil grin", 3000,
        {Pulse(kExprSmile, 1.1f, 0, 500, 2400, 3000), Pulse(kExprSmirk, 0.5f, 0, 500, 2400, 3000),
         Pulse(kExprBrowsDown, 1.1f, 0, 400, 2400, 3000),
         Pulse(kExprSneer, 0.4f, 0, 500, 2400, 3000),
         Pulse(kExprHeadPitch, 8.0f, 0, 500, 2400, 3000),
         Pulse(kExprGazeY, 0.5f, 0, 500, 2400, 2900), Swing(kExprHeadRoll, 2.0f, 300, 500, 2400)});
    // The jaw alternates between open and nearly closed about every 150 to 200 ms until 3200 ms.
    // Two short puckers, at 750 and 2150 ms, each rise and fall within 300 ms. The two Swings use
    // different half periods (500 and 900 ms), so pitch and yaw move out of step.
    add("talk", 3600,
        {Of(kExprJawOpen, {{0, 0},        {150, 0.45f},  {300, 0.1f},   {450, 0.5f},   {600, 0.2f},
                           {800, 0.55f},  {950, 0.05f},  {1150, 0.4f},  {1300, 0.15f}, {1500, 0.6f},
                           {1650, 0.1f},  {1850, 0.45f}, {2000, 0.05f}, {2200, 0.5f},  {2400, 0.2f},
                           {2600, 0.55f}, {2800, 0.1f},  {3000, 0.4f},  {3200, 0.1f},  {3600, 0}}),
         Of(kExprPucker, {{0, 0},
                          {600, 0},
                          {750, 0.6f},
                          {900, 0},
                          {2000, 0},
                          {2150, 0.6f},
                          {2300, 0},
                          {3600, 0}}),
         Pulse(kExprSmile, 0.35f, 0, 400, 3200, 3600),
         Pulse(kExprBrowsUp, 0.25f, 0, 400, 3200, 3600), Swing(kExprHeadPitch, 2.5f, 500, 0, 3400),
         Swing(kExprHeadYaw, 3.0f, 900, 200, 3400)});
    // The jaw holds at 1.25, a value above 1, from 1600 to 2800 ms. The pucker fades out by 2000
    // ms, while the mouth is at its widest.
    add("yawn", 4200,
        {Of(kExprJawOpen,
            {{0, 0}, {600, 0.2f}, {1600, 1.25f}, {2800, 1.25f}, {3500, 0.1f}, {4200, 0}}),
         Pulse(kExprPucker, 0.35f, 0, 600, 1400, 2000),
         Pulse(kExprEyesClosed, 0.95f, 400, 1500, 2900, 3600),
         Pulse(kExprBrowsUp, 0.6f, 600, 1500, 2800, 3500),
         Pulse(kExprHeadPitch, -10.0f, 300, 1500, 2800, 3700),
         Pulse(kExprHeadRoll, 4.0f, 300, 1500, 2800, 3700)});
    // Jaw, tongue and head pitch peak together twice, near 1000 ms and near 1800 to 1900 ms. The
    // head dips to 12 and then 14.
    add("puke", 3600,
        {Pulse(kExprPale, 1.0f, 0, 500, 3100, 3600), Pulse(kExprSneer, 0.6f, 0, 400, 3100, 3600),
         Pulse(kExprSad, 0.5f, 0, 400, 3100, 3600),
         Pulse(kExprEyesClosed, 0.65f, 0, 400, 3100, 3600),
         Of(kExprJawOpen, {{0, 0},
                           {700, 0.1f},
                           {1000, 0.7f},
                           {1400, 0.2f},
                           {1800, 0.8f},
                           {2300, 0.2f},
                           {3100, 0.1f},
                           {3600, 0}}),
         Of(kExprTongueOut, {{0, 0},
                             {800, 0},
                             {1000, 0.6f},
                             {1300, 0},
                             {1700, 0},
                             {1900, 0.8f},
                             {2300, 0},
                             {3600, 0}}),
         Of(kExprHeadPitch,
            {{0, 0}, {700, 2}, {1000, 12}, {1400, 3}, {1800, 14}, {2300, 4}, {3600, 0}})});
    // Head pitch reaches 14 within 200 ms, then settles at 8. The eyes are shut from 250 to 1500
    // ms, and the jaw opens only from 150 to 1300 ms.
    add("doh", 2600,
        {Pulse(kExprEyesClosed, 1.0f, 100, 250, 1500, 1800),
         Pulse(kExprBrowsDown, 0.7f, 0, 250, 1900, 2600), Pulse(kExprSad, 0.5f, 0, 250, 1900, 2600),
         Pulse(kExprJawOpen, 0.55f, 150, 300, 900, 1300),
         Of(kExprHeadPitch, {{0, 0}, {200, 14}, {500, 8}, {1500, 8}, {2600, 0}}),
         Pulse(kExprHeadRoll, -6.0f, 100, 300, 1500, 2600)});
    // The yaw Swing uses a 120 ms half period over only 300 to 1200 ms. That gives seven quick
    // peaks, from 360 to 1080 ms.
    add("angry", 3000,
        {Pulse(kExprBrowsDown, 1.5f, 0, 300, 2400, 3000),
         Pulse(kExprSneer, 0.5f, 0, 300, 2400, 3000),
         Pulse(kExprLipsPressed, 0.7f, 0, 300, 2400, 3000),
         Pulse(kExprBlush, 0.9f, 0, 600, 2400, 3000),
         Pulse(kExprHeadPitch, 6.0f, 0, 300, 2400, 3000),
         Swing(kExprHeadYaw, 3.0f, 120, 300, 1200)});
    // Gaze X and head yaw share the same turn times (400, 1000, 1400, 2000, 2400 and 3000 ms) with
    // matching signs, so eyes and head turn the same way together. Gaze X returns to 0 at 3500 ms,
    // yaw at 3600.
    add("wasn't me", 3600,
        {Of(kExprGazeX, {{0, 0},
                         {400, -0.8f},
                         {1000, -0.8f},
                         {1400, 0.8f},
                         {2000, 0.8f},
                         {2400, -0.5f},
                         {3000, -0.5f},
                         {3500, 0}}),
         Pulse(kExprGazeY, 0.5f, 0, 400, 3000, 3500), Pulse(kExprPucker, 0.8f, 0, 400, 3000, 3600),
         Pulse(kExprBrowsUp, 0.7f, 0, 400, 3000, 3600),
         Pulse(kExprHeadRoll, 6.0f, 0, 500, 3000, 3600),
         Of(kExprHeadYaw, {{0, 0},
                           {400, -5},
                           {1000, -5},
                           {1400, 5},
                           {2000, 5},
                           {2400, -3},
                           {3000, -3},
                           {3600, 0}})});
    add("worried", 3600,
        {Pulse(kExprSad, 0.8f, 0, 500, 3000, 3600), Pulse(kExprBrowsUp, 0.5f, 0, 500, 3000, 3600),
         Pulse(kExprLipsPressed, 0.4f, 0, 500, 3000, 3600),
         Pulse(kExprEyesWide, 0.4f, 0, 500, 3000, 3600),
         Of(kExprGazeX, {{0, 0},
                         {500, -0.6f},
                         {1100, -0.6f},
                         {1500, 0.6f},
                         {2100, 0.6f},
                         {2500, -0.3f},
                         {3600, 0}}),
         Pulse(kExprHeadPitch, 4.0f, 0, 600, 3000, 3600),
         Swing(kExprHeadRoll, 2.0f, 600, 300, 3000)});
    add("mmm", 3200,
        {Pulse(kExprLipsPressed, 0.6f, 0, 400, 2600, 3200),
         Pulse(kExprSmile, 0.8f, 0, 400, 2600, 3200),
         Pulse(kExprEyesClosed, 0.95f, 100, 500, 2500, 2900),
         Swing(kExprHeadRoll, 6.0f, 700, 200, 2800),
         Pulse(kExprHeadPitch, -4.0f, 0, 500, 2600, 3200),
         Pulse(kExprBlush, 0.3f, 0, 500, 2600, 3200)});
    add("nerd", 3000,
        {Pulse(kExprSmile, 0.8f, 0, 400, 2400, 3000), Pulse(kExprSneer, 0.55f, 0, 400, 2400, 3000),
         Pulse(kExprJawOpen, 0.18f, 0, 400, 2400, 3000),
         Pulse(kExprBrowsUp, 0.8f, 0, 400, 2400, 3000),
         Pulse(kExprEyesWide, 0.6f, 0, 400, 2400, 3000),
         Of(kExprHeadPitch,
            {{0, 0}, {400, -5}, {800, 2}, {1200, -5}, {1600, 2}, {2400, -3}, {3000, 0}})});
    add("lips sealed", 3200,
        {Pulse(kExprLipsPressed, 1.2f, 0, 300, 2600, 3200),
         Pulse(kExprPucker, 0.35f, 0, 300, 2600, 3200),
         Pulse(kExprEyesWide, 0.4f, 0, 300, 2600, 3200),
         Pulse(kExprBrowsUp, 0.4f, 0, 300, 2600, 3200), Pulse(kExprGazeX, 0.6f, 0, 300, 2600, 3100),
         Swing(kExprHeadYaw, 6.0f, 350, 400, 2600)});
    return s;
}

// Returns false both when the file cannot be created and when any write or the close fails. In the
// first case nothing was opened, so there is nothing to close.
bool WriteScript(const std::string& path, const DemoScript& script, const ImageContext* thumbnail) {
    PackageFile out;
    if (!out.Create(path, "xs0")) {
        Trace("make-demo-assets: cannot create " + path);
        return false;
    }
    // Once written turns false, the && skips every later write, so the first failure stops further
    // entries, but Close below still runs.
    bool written = true;
    // The header carries only the duration; tracks follow as their own entries. A script with no
    // tracks gets just the header, the title and whichever optional entries apply.
    const std::vector<uint8_t> header = EmotionScript::EncodeHeader(script.durationMs);
    written = written && out.WriteEntry(PackageEntryHeader::Make("scr", 0, uint32_t(header.size())),
                                        header.data());
    for (const EmotionScript::Track& track : script.tracks) {
        const std::vector<uint8_t> data = EmotionScript::EncodeTrack(track);
        written =
            written &&
            out.WriteEntry(PackageEntryHeader::Make("trk", 0, uint32_t(data.size())), data.data());
    }
    // An empty sample list is the silent case, so no snd entry is written at all.
    if (!script.sound.samples.empty()) {
        const std::vector<uint8_t> data = EmotionScript::EncodeSound(script.sound);
        written =
            written &&
            out.WriteEntry(PackageEntryHeader::Make("snd", 0, uint32_t(data.size())), data.data());
    }
    if (thumbnail != nullptr) {
        written = written && out.WritePicture("thm", thumbnail, 0, false, 0);
    }
    // The terminator is appended explicitly, so the stored size counts it: "smile" is stored as 6
    // bytes.
    const std::string title = script.title + '\0';
    written = written && out.WriteEntry(PackageEntryHeader::Make("Mdsc", 0, uint32_t(title.size())),
                                        title.data());
    // Close runs even after a failed write, so the file is not left open. Its result is combined
    // with the writes into one failure report.
    const bool closed = out.Close();
    if (!written || !closed) {
        Trace("make-demo-assets: writing " + path + " failed");
        return false;
    }
    return true;
}

}  // namespace zo::demo
