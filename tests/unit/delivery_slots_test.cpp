// The delivery thread's hand-over table: latest wins per file name, waiting
// files leave in the order of their first hand-over, replaced ones counted.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/delivery_slots.h"

namespace {

// Steps: "+NAME:BYTES" hands a file over, "-" takes the next one.
struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::vector<std::string> taken;  // "NAME:BYTES" in the order taken
    // Counts hand-overs that overwrote a file still waiting: a, b, c under one name with nothing
    // taken between gives 2, while a, take, b gives 0.
    uint64_t replaced;
};

// Plays the steps in order against the caller's table, so its counters can still be checked
// afterwards. A take that finds nothing adds "none", which keeps one entry in the result for each
// "-".
std::vector<std::string> RunSteps(DeliverySlots& table, const std::vector<std::string>& steps)
{
    std::vector<std::string> taken;
    DeliverySlot file;
    for (const std::string& step : steps) {
        if (step == "-") {
            if (TakeNextFile(table, &file))
                taken.push_back(file.name + ":" + std::string(file.content.begin(), file.content.end()));
            else
                taken.push_back("none");
            continue;
        }
        // The first colon ends the name, so a name cannot hold one, but the bytes may be empty:
        // "+SERVO.LOG:" has its colon at 10, giving the nine characters "SERVO.LOG" and zero
        // bytes.
        const size_t colon = step.find(':');
        const std::string name = step.substr(1, colon - 1);
        const std::string bytes = step.substr(colon + 1);
        HandOverFile(table, name.c_str(), bytes.data(), bytes.size());
    }
    return taken;
}

TEST(DeliverySlots, LatestWinsAndFirstHandOverDecidesTheOrder)
{
    const Case cases[] = {
        {"nothing waits", {"-"}, {"none"}, 0},
        {"one file", {"+SERVO.LOG:a", "-", "-"}, {"SERVO.LOG:a", "none"}, 0},
        {"a newer frame replaces the waiting one", {"+SERVO.LOG:a", "+SERVO.LOG:b", "+SERVO.LOG:c", "-", "-"},
         {"SERVO.LOG:c", "none"}, 2},
        {"the start marker goes before the first frame",
         {"+REMOTE.LOG:start", "+SERVO.LOG:a", "+SERVO.LOG:b", "-", "-"}, {"REMOTE.LOG:start", "SERVO.LOG:b"}, 1},
        {"a replaced file keeps its place in the queue",
         {"+SERVO.LOG:a", "+REMOTE.LOG:stop", "+SERVO.LOG:b", "-", "-"}, {"SERVO.LOG:b", "REMOTE.LOG:stop"}, 1},
        {"a file taken and handed over again goes to the back",
         {"+SERVO.LOG:a", "+REMOTE.LOG:m", "-", "+SERVO.LOG:b", "-", "-"},
         {"SERVO.LOG:a", "REMOTE.LOG:m", "SERVO.LOG:b"}, 0},
        {"a frame sent is never replaced",
         {"+SERVO.LOG:a", "-", "+SERVO.LOG:b", "-"}, {"SERVO.LOG:a", "SERVO.LOG:b"}, 0},
        {"zero bytes and lengths are kept whole", {"+SERVO.LOG:", "-"}, {"SERVO.LOG:"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeliverySlots table;
        EXPECT_EQ(RunSteps(table, c.steps), c.taken);
        EXPECT_EQ(table.replaced, c.replaced);
        // Holds only because each case takes at least as many times as it leaves files waiting; a
        // new case has to drain its table too.
        EXPECT_FALSE(AnyFileWaiting(table));
    }
}

TEST(DeliverySlots, ContentWithZeroBytesIsCopiedByLength)
{
    DeliverySlots table;
    // The other 124 bytes are zero, and so are the second and third: a copy that stopped at a zero
    // would keep one byte.
    const unsigned char frame[128] = {1, 0, 0, 2};
    // The result tells whether a waiting file was replaced: false for the first hand-over, true
    // for the second.
    EXPECT_FALSE(HandOverFile(table, "SERVO.LOG", frame, sizeof frame));
    EXPECT_TRUE(HandOverFile(table, "SERVO.LOG", frame, sizeof frame));
    EXPECT_TRUE(AnyFileWaiting(table));
    // Both hand-overs count here, the replaced one included.
    EXPECT_EQ(table.handedOver, 2u);
    DeliverySlot file;
    ASSERT_TRUE(TakeNextFile(table, &file));
    EXPECT_EQ(file.content, std::vector<uint8_t>(frame, frame + sizeof frame));
}

}  // namespace
