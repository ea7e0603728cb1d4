// The per-channel fit of the servo frame: inversion, trim and limits in that
// order, the bounds of a 16-bit word, and the keys of the "[SERVO]" section
// with their bad values.
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pose/servo_fit.h"

namespace {

// The default limits are the bounds of a 16-bit word, so a case that names no limits is held by
// the word size alone. They also equal the limits of a default ServoChannelFit, which the key
// tests rely on when one limit is missing.
ServoChannelFit Fit(bool invert, int trim, int min = INT16_MIN, int max = INT16_MAX)
{
    ServoChannelFit fit;
    fit.invert = invert;
    fit.trim = static_cast<int16_t>(trim);
    fit.min = static_cast<int16_t>(min);
    fit.max = static_cast<int16_t>(max);
    return fit;
}

// Writes the low byte first, with word n at bytes 2n and 2n + 1. The masks keep the two's
// complement bytes of a negative value: -300 is 0xFED4, so word 12 gets 0xD4 at byte 24 and 0xFE
// at byte 25.
void SetWord(ServoFrame* frame, int word, int value)
{
    frame->bytes[2 * word] = static_cast<uint8_t>(value & 0xFF);
    frame->bytes[2 * word + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// A frame whose bytes differ from each other, so a stray write shows.
ServoFrame Patterned()
{
    ServoFrame frame;
    // The cast wraps at 256: byte 36 is 255 and byte 37 is 6. As 7 is odd, a value comes back only
    // after 256 bytes.
    for (int i = 0; i < kServoFrameBytes; ++i)
        frame.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return frame;
}

// Each case depends on the order invert, trim, limit. With 300, inversion, trim 50 and lower limit
// -200 the value goes to -300, then -250, then -200. Any other order can be told apart by at least
// one of the cases.
TEST(ApplyServoFit, OneChannel)
{
    struct Case {
        const char* what;
        int word;
        ServoChannelFit fit;
        int expected;
    };
    const int lo = INT16_MIN;
    const int hi = INT16_MAX;
    // The arithmetic must be wider than 16 bits until the end. Inverting -32768 gives 32768, and a
    // trim of -1800 then gives 30968; saturating before the trim would give 30967. A sum still
    // outside the word is held at its bound: 32000 + 1800 becomes 32767, it does not wrap to a
    // negative value.
    const Case cases[] = {
        {"default", 123, Fit(false, 0), 123},
        {"default, lowest word", lo, Fit(false, 0), lo},
        {"default, highest word", hi, Fit(false, 0), hi},
        {"inverted", 300, Fit(true, 0), -300},
        {"inverted negative", -415, Fit(true, 0), 415},
        {"inverted zero", 0, Fit(true, 0), 0},
        {"trim up", 120, Fit(false, 25), 145},
        {"trim down", 120, Fit(false, -130), -10},
        {"trim after inversion", 300, Fit(true, 50), -250},
        {"under the lower limit", -900, Fit(false, 0, -450, 1800), -450},
        {"over the upper limit", 900, Fit(false, 0, -1800, 600), 600},
        {"within the limits", 500, Fit(false, 0, -600, 600), 500},
        {"on a limit", 600, Fit(false, 0, -600, 600), 600},
        {"limits after the trim", 580, Fit(false, 50, -1800, 600), 600},
        {"limits after inversion and trim", 300, Fit(true, 50, -200, 1800), -200},
        {"limits on the inverted value", 100, Fit(true, 0, -1800, -150), -150},
        {"equal limits pin the channel", 500, Fit(true, 30, 100, 100), 100},
        {"lowest word inverted saturates", lo, Fit(true, 0), hi},
        {"lowest word inverted, trim taken from the exact value", lo, Fit(true, -1), hi},
        {"lowest word inverted, larger trim", lo, Fit(true, -1800), 30968},
        {"highest word inverted", hi, Fit(true, 0), -hi},
        {"trim past the highest word saturates", 32000, Fit(false, 1800), hi},
        {"trim past the lowest word saturates", -32000, Fit(false, -1800), lo},
        {"saturated, then limited", lo, Fit(true, 0, -1800, 1800), 1800},
    };
    for (const Case& c : cases) {
        for (int channel : {1, 12, 20}) {
            ServoFit fit;
            // The fit array starts at channel 1, hence the - 1, while the frame's word numbers
            // match the channel numbers because word 0 comes before them. Channels 1, 12 and 20
            // test both ends and the middle for an index that is off by one.
            fit.channels[channel - 1] = c.fit;
            ServoFrame frame = Patterned();
            SetWord(&frame, channel, c.word);
            // The expected frame is copied before the fit runs and differs in one word, so the
            // comparison of all bytes finds a write to a neighbouring channel or past the
            // channels.
            ServoFrame expected = frame;
            SetWord(&expected, channel, c.expected);
            ApplyServoFit(fit, &frame);
            EXPECT_EQ(ServoFrameWord(frame, channel), c.expected) << c.what << ", channel " << channel;
            EXPECT_EQ(std::memcmp(frame.bytes, expected.bytes, kServoFrameBytes), 0)
                << c.what << ", channel " << channel << ": other bytes changed";
        }
    }
}

// A default fit must change nothing, including the bytes outside the channel words, so it can be
// applied whether or not any channel has been configured.
TEST(ApplyServoFit, DefaultFitKeepsEveryByte)
{
    ServoFrame frame = Patterned();
    ServoFrame before = frame;
    ApplyServoFit(ServoFit(), &frame);
    EXPECT_EQ(std::memcmp(frame.bytes, before.bytes, kServoFrameBytes), 0);
}

TEST(ApplyServoFit, TemplateChannelsToo)
{
    // All angles 0, standing: words 1..20 as the mapping gives them.
    const int built[20] = {0, 120, -300, 115, 0, 0, -120, 260, -145, 0,
                           900, 900, 71, -120, 900, 610, 435, -900, -590, -415};
    // The fit acts on the finished words, whether they were measured or come from the template.
    // Traced: word 2 is 120 - 20 = 100; word 11 is 900 inverted to -900; word 17 is 435 cut to
    // 300; word 20 is -415 inverted to 415, plus 15 is 430, cut to 400.
    ServoFit fit;
    fit.channels[2 - 1] = Fit(false, -20);              // template value
    fit.channels[11 - 1] = Fit(true, 0);                // shoulder turn
    fit.channels[17 - 1] = Fit(false, 0, -1800, 300);   // right elbow, gate closed: template value
    fit.channels[20 - 1] = Fit(true, 15, -1800, 400);   // left elbow
    ServoFrame frame = MakeServoFrame(PoseAngles{}, false, 300);
    ServoFrame before = frame;
    ApplyServoFit(fit, &frame);

    std::map<int, int> changed = {{2, 100}, {11, -900}, {17, 300}, {20, 400}};
    for (int word = 1; word <= 20; ++word) {
        // count() is asked first because operator[] on the map would insert a 0 for a missing
        // word.
        int expected = changed.count(word) ? changed[word] : built[word - 1];
        EXPECT_EQ(ServoFrameWord(frame, word), expected) << "word " << word;
    }
    // The speed 300 is 0x012C, and both leading bytes hold its low byte 0x2C. The fit must leave
    // them alone, as it must the bytes from 42 on: words 0 to 20 take 21 * 2 = 42 bytes.
    EXPECT_EQ(frame.bytes[0], 0x2C);
    EXPECT_EQ(frame.bytes[1], 0x2C);
    EXPECT_EQ(std::memcmp(frame.bytes + 42, before.bytes + 42, kServoFrameBytes - 42), 0);
}

using Keys = std::map<std::string, std::string>;

// Stands in for the settings file with a map. The lookup returns false for a missing key and
// leaves the value untouched; an empty string is returned as found, so treating it as missing is
// up to ServoFitFromKeys.
ServoFit FromKeys(const Keys& keys)
{
    return ServoFitFromKeys([&](const std::string& key, std::string* value) {
        auto it = keys.find(key);
        if (it == keys.end())
            return false;
        *value = it->second;
        return true;
    });
}

TEST(ServoFitFromKeys, ChannelEntries)
{
    struct Case {
        const char* what;
        Keys keys;
        std::vector<std::pair<int, ServoChannelFit>> fitted;  // every other channel at its default
    };
    // Both strings mean 5 and differ in length alone: 64 characters are accepted and 65 refused,
    // however small the number is.
    const std::string digits64 = std::string(63, '0') + "5";
    const std::string digits65 = std::string(64, '0') + "5";
    // Keys are bounded by -1800 and 1800, but a limit that is not given stays at the 16-bit bound.
    // A channel is taken whole or not at all: TRIM_1 at 1801 also discards a valid INVERT_1, while
    // TRIM_2 still counts.
    const Case cases[] = {
        {"no keys", {}, {}},
        {"inverted", {{"INVERT_1", "1"}}, {{1, Fit(true, 0)}}},
        {"not inverted", {{"INVERT_1", "0"}}, {}},
        {"every key", {{"INVERT_9", "1"}, {"TRIM_9", "-25"}, {"MIN_9", "-400"}, {"MAX_9", "600"}},
         {{9, Fit(true, -25, -400, 600)}}},
        {"the bounds", {{"TRIM_20", "-1800"}, {"MIN_20", "-1800"}, {"MAX_20", "1800"}, {"TRIM_19", "1800"}},
         {{20, Fit(false, -1800, -1800, 1800)}, {19, Fit(false, 1800)}}},
        {"a lower limit alone", {{"MIN_6", "-100"}}, {{6, Fit(false, 0, -100, INT16_MAX)}}},
        {"an upper limit alone", {{"MAX_6", "-100"}}, {{6, Fit(false, 0, INT16_MIN, -100)}}},
        {"equal limits", {{"MIN_5", "50"}, {"MAX_5", "50"}}, {{5, Fit(false, 0, 50, 50)}}},
        {"signs and leading zeros", {{"TRIM_1", "+5"}, {"TRIM_2", "-0"}, {"TRIM_3", "007"}, {"TRIM_4", digits64}},
         {{1, Fit(false, 5)}, {3, Fit(false, 7)}, {4, Fit(false, 5)}}},
        {"an empty value counts as missing", {{"INVERT_8", "1"}, {"TRIM_8", ""}}, {{8, Fit(true, 0)}}},
        {"channels 0 and 21 do not exist", {{"TRIM_0", "5"}, {"TRIM_21", "5"}, {"INVERT_00", "1"}}, {}},
        // One bad key leaves the whole channel at its default, and only that channel.
        {"trim over the bound", {{"INVERT_1", "1"}, {"TRIM_1", "1801"}, {"TRIM_2", "5"}}, {{2, Fit(false, 5)}}},
        {"trim under the bound", {{"TRIM_1", "-1801"}}, {}},
        {"limit over the bound", {{"MAX_3", "1801"}, {"TRIM_3", "5"}}, {}},
        {"limit under the bound", {{"MIN_3", "-99999999999999999999"}, {"TRIM_3", "5"}}, {}},
        {"lower limit above the upper", {{"MIN_5", "100"}, {"MAX_5", "50"}, {"INVERT_5", "1"}}, {}},
        {"inversion other than 0 or 1", {{"INVERT_7", "2"}, {"INVERT_8", "-1"}, {"TRIM_7", "5"}}, {}},
        {"not plain integers",
         {{"TRIM_1", "5.0"}, {"TRIM_2", "0x10"}, {"TRIM_3", "1e3"}, {"TRIM_4", " 5"}, {"TRIM_5", "5 ; five"},
          {"TRIM_6", "--5"}, {"TRIM_7", "+"}, {"TRIM_8", "-"}, {"TRIM_9", "+-5"}, {"TRIM_10", digits65},
          {"TRIM_11", "five"}, {"INVERT_12", "yes"}, {"MAX_13", "5x"}},
         {}},
    };
    for (const Case& c : cases) {
        ServoFit fit = FromKeys(c.keys);
        std::map<int, ServoChannelFit> fitted(c.fitted.begin(), c.fitted.end());
        // Goes through all channels, not just the fitted ones, so a key that reaches the wrong
        // channel or a rejected channel that keeps part of its values is found.
        for (int n = 1; n <= kServoFitChannels; ++n) {
            ServoChannelFit expected = fitted.count(n) ? fitted[n] : ServoChannelFit();
            const ServoChannelFit& got = fit.channels[n - 1];
            EXPECT_EQ(got.invert, expected.invert) << c.what << ", channel " << n;
            EXPECT_EQ(got.trim, expected.trim) << c.what << ", channel " << n;
            EXPECT_EQ(got.min, expected.min) << c.what << ", channel " << n;
            EXPECT_EQ(got.max, expected.max) << c.what << ", channel " << n;
        }
    }
}

}  // namespace
